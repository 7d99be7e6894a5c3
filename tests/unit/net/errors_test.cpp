/*
 * Checks that openError builds "open <name>: <reason>" from the lower-case errno text, keeping
 * empty or spaced names as given.
 */
#include "net/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace scg {
namespace {

TEST(OpenError, NamesTheFileAndTheLowerCaseReason) {
  EXPECT_EQ(openError("missing.net", ENOENT), "open missing.net: no such file or directory");
  EXPECT_EQ(openError("", ENOENT), "open : no such file or directory");
  EXPECT_EQ(openError("a b", EACCES), "open a b: permission denied");
  EXPECT_EQ(openError("dir", EISDIR), "open dir: is a directory");
}

}  // namespace
}  // namespace scg

// libFuzzer entry point: any byte string must parse or fail cleanly, and a parsed net must
// print and copy.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "scg/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  scg::parser p(in);
  if (!p.parse()) {
    std::string text = p.net->String();
    scg::net copy = p.net->Clone();
    (void)text;
    (void)copy;
  }
  return 0;
}

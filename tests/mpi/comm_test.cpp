// The all-to-all of byte buffers, under mpirun with several ranks: whatever the sizes and the
// step an exchange is cut into, every rank receives exactly what each rank sent it, in order.
#include "mpi/comm.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include <string>
#include <vector>

namespace {

// The bytes rank s sends to rank d in a case: a size that varies with both ranks and the case
// (some parts empty), and contents that tell the pair and the position apart.
std::string part(size_t s, size_t d, size_t caseNumber) {
  const size_t size = (s * 7 + d * 13 + caseNumber * 5) % 23 * ((s + d + caseNumber) % 3);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(s * 31 + d * 17 + i);
  return bytes;
}

TEST(Exchange, EveryRankReceivesWhatEachRankSentInAnyStep) {
  dist::comm c;
  const auto n = static_cast<size_t>(c.size()), me = static_cast<size_t>(c.rank());
  // Steps smaller than a part, than all parts, one byte per rank pair, and the default.
  const std::vector<size_t> steps = {1, 2, 5, 3 * n, 64, dist::comm::stepBytes};
  for (size_t k = 0; k < steps.size(); k++) {
    std::vector<std::string> out(n);
    for (size_t d = 0; d < n; d++) out[d] = part(me, d, k);
    std::string in = "left over";
    std::vector<size_t> from;
    EXPECT_TRUE(c.exchange(out, in, from, steps[k]));
    std::string expected;
    std::vector<size_t> expectedFrom = {0};
    for (size_t s = 0; s < n; s++) {
      expected += part(s, me, k);
      expectedFrom.push_back(expected.size());
    }
    EXPECT_EQ(in, expected) << "step " << steps[k];
    EXPECT_EQ(from, expectedFrom) << "step " << steps[k];
  }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  MPI_Finalize();
  return failed;
}

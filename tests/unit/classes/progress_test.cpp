#include "classes/progress.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "diagnosis/diagnoser.hpp"

namespace scg {
namespace {

// Records every report and asks for the next one after `stride` steps.
struct recorder final : Progress {
  explicit recorder(int64_t s) : stride(s) {}
  int64_t Report(const ProgressCounts& c) override {
    seen.push_back(c);
    return stride;
  }
  int64_t stride;
  std::vector<ProgressCounts> seen;
};

// k tokens in p, drained one at a time: k + 1 classes in a chain. Labelled a, so that the two
// copies of the twin machine fire t together and the twin machine is a chain too.
std::string chain(int k) { return "pl p (" + std::to_string(k) + ")\ntr t : a [0,0] p -> q\n"; }

void expectGrowing(const std::vector<ProgressCounts>& seen) {
  for (size_t i = 1; i < seen.size(); i++) {
    EXPECT_LE(seen[i - 1].classes, seen[i].classes);
    EXPECT_LE(seen[i - 1].markings, seen[i].markings);
    EXPECT_LE(seen[i - 1].domains, seen[i].domains);
    EXPECT_LE(seen[i - 1].edges, seen[i].edges);
  }
}

// The first report comes after firstStride classes, then one per stride asked (a stride below
// 1 counts as 1); watching changes nothing in the graph.
TEST(GenerateProgress, ReportsEveryStrideAndLeavesTheGraphAlone) {
  const int k = 3000;  // k + 1 classes, each popped once
  struct Case {
    int64_t stride, calls;
  };
  for (const Case& c : {Case{1, k + 1 - 1023}, Case{0, k + 1 - 1023}, Case{-5, k + 1 - 1023},
                        Case{500, 4}, Case{1 << 20, 1}}) {
    SCOPED_TRACE(c.stride);
    std::istringstream in(chain(k)), again(chain(k));
    SCG watched = NewSCG(in, false), plain = NewSCG(again, false);
    recorder r(c.stride);
    ASSERT_FALSE(watched.Generate(&r));
    ASSERT_FALSE(plain.Generate());
    EXPECT_EQ(std::ssize(r.seen), c.calls);
    expectGrowing(r.seen);
    // At the first report 1023 classes were popped and the next one pushed.
    EXPECT_EQ(r.seen.front(), (ProgressCounts{1024, 1024, 1, 1023}));
    EXPECT_EQ(watched.tables().fprintStatistics(), plain.tables().fprintStatistics());
  }
}

TEST(ExploreProgress, ReportsTheSearchAndLeavesTheVerdictAlone) {
  std::istringstream in(chain(3000)), again(chain(3000));
  std::unique_ptr<Diagnoser> watched = NewDiagnoser(in, "f"), plain = NewDiagnoser(again, "f");
  recorder r(100);
  ASSERT_FALSE(watched->Explore(&r));
  ASSERT_FALSE(plain->Explore());
  ASSERT_FALSE(r.seen.empty());
  expectGrowing(r.seen);
  EXPECT_EQ(r.seen.front().classes, 1024);
  EXPECT_EQ(r.seen.front().edges, 1023);
  std::ostringstream a, b;
  watched->FprintStatistics(a);
  plain->FprintStatistics(b);
  EXPECT_EQ(a.str(), b.str());
  EXPECT_GT(r.seen.back().classes, 2000);
}

}  // namespace
}  // namespace scg

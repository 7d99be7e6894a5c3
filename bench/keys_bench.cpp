// Costs on the filing path of every class: domain and marking keys, and the closure used by
// the strong firing rule.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "classes/dbm.hpp"
#include "net/interval.hpp"
#include "net/marking.hpp"

namespace {

// Six enabled transitions with mixed bounds: some strict, one unbounded, and differences of
// which some are implied by the bounds and some are not.
scg::dbm sixTransitionDomain() {
  const int64_t n = 6;
  scg::dbm d;
  for (int64_t k = 0; k < n; k++) {
    d.a.push_back({k % 3 == 0 ? scg::CLT : scg::CLE, k});
    d.b.push_back(k == 4 ? scg::cinf() : scg::Coeff{scg::CLE, 3 * k + 5});
  }
  for (int64_t i = 0; i < n; i++) {
    for (int64_t j = 0; j < n; j++) {
      if (i == j) continue;
      scg::Coeff implied = scg::csub(d.b[static_cast<size_t>(i)], d.a[static_cast<size_t>(j)]);
      d.g.push_back((i + j) % 2 == 0 ? implied : scg::Coeff{scg::CLE, i - j + 2});
    }
  }
  return d;
}

scg::marking tenAtomMarking() {
  scg::marking m;
  for (int64_t p = 0; p < 10; p++) m = scg::add(std::move(m), 3 * p + 1, p == 7 ? 12 : 1);
  return m;
}

// Text keys and the packed keys that the tables file, built into one reused buffer.
template <class Value>
void keyLoop(benchmark::State& state, void (*append)(std::string&, const Value&), const Value& v) {
  std::string key;
  for (auto _ : state) {
    key.clear();
    append(key, v);
    benchmark::DoNotOptimize(key.data());
  }
}

void BM_DBMKey(benchmark::State& state, void (*append)(std::string&, const scg::dbm&)) {
  keyLoop(state, append, sixTransitionDomain());
}
BENCHMARK_CAPTURE(BM_DBMKey, text, scg::appendDBMKey);
BENCHMARK_CAPTURE(BM_DBMKey, packed, scg::packDBMKey);

void BM_MarkingKey(benchmark::State& state, void (*append)(std::string&, const scg::marking&)) {
  keyLoop(state, append, tenAtomMarking());
}
BENCHMARK_CAPTURE(BM_MarkingKey, text, scg::appendMarkingKey);
BENCHMARK_CAPTURE(BM_MarkingKey, packed, scg::packMarkingKey);

void BM_FW(benchmark::State& state) {
  const scg::dbm base = sixTransitionDomain();
  scg::dbm d = base;
  for (auto _ : state) {
    // Same-size assignment reuses the storage of d, so only the closure is measured.
    d.a = base.a;
    d.b = base.b;
    d.g = base.g;
    d.FW();
    benchmark::DoNotOptimize(d.g.data());
  }
}
BENCHMARK(BM_FW);

}  // namespace

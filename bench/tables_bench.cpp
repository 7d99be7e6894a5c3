// Lookups in the exploration tables as they outgrow the caches: most successors of a class are
// classes met before, so a found key or state is the common case. Each benchmark fills a table
// with N entries, then looks up known entries in a scattered order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "classes/tables.hpp"

namespace {

// A packed-key-like byte string of 28 bytes for entry i, written into k: the key looked up is
// built in place, so the benchmark itself misses no cache.
void keyOf(int64_t i, std::string& k) {
  k.assign(28, '\0');
  for (size_t b = 0; b < k.size(); b++) k[b] = static_cast<char>((i >> (b % 8 * 8)) + b);
}

// A scattered visiting order over n entries (an odd multiplier modulo a power of two).
int64_t scattered(int64_t step, int64_t n) {
  const auto mask = static_cast<uint64_t>(n - 1);
  return static_cast<int64_t>((static_cast<uint64_t>(step) * 0x9E3779B97F4A7C15ULL) & mask);
}

void BM_KeyTableFound(benchmark::State& state) {
  const int64_t n = state.range(0);
  scg::keyTable t;
  std::string k;
  for (int64_t i = 0; i < n; i++) {
    keyOf(i, k);
    (void)t.intern(k);
  }
  int64_t step = 0;
  for (auto _ : state) {
    keyOf(scattered(step++, n), k);
    benchmark::DoNotOptimize(t.intern(k));
  }
}
BENCHMARK(BM_KeyTableFound)->RangeMultiplier(8)->Range(1 << 12, 1 << 22);

void BM_StateTableFound(benchmark::State& state) {
  const int64_t n = state.range(0);
  scg::stateTable t;
  for (int64_t i = 0; i < n; i++) (void)t.intern({i % 4099, i});
  int64_t step = 0;
  for (auto _ : state) {
    int64_t i = scattered(step++, n);
    benchmark::DoNotOptimize(t.intern({i % 4099, i}));
  }
}
BENCHMARK(BM_StateTableFound)->RangeMultiplier(8)->Range(1 << 12, 1 << 22);

}  // namespace

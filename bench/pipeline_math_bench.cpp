// The pipeline's fast power and inverse square root against the library
// calls they stand in for: the specular term and the normalisation of every
// lit vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/sqrt_tables.h"

namespace {

// Evenly spaced values from 0.05 to just under 0.95. None is zero, so the inverse square roots
// stay finite.
std::vector<float> Bases() {
  std::vector<float> v(1024);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.05f + 0.9f * static_cast<float>(i) / static_cast<float>(v.size());
  return v;
}

// Integral exponents as glMaterial's shininess usually holds them.
void BM_FastPowerIntegral(benchmark::State& state) {
  // The inputs are made before the timed loop, and DoNotOptimize keeps the compiler from dropping
  // the unused results.
  const std::vector<float> bases = Bases();
  const float exponent = static_cast<float>(state.range(0));
  for (auto _ : state)
    for (float b : bases) benchmark::DoNotOptimize(warpfFastPower(b, exponent));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bases.size()));
}
// Keep these exponents the same as BM_LibraryPower's, or the two no longer compare like with like.
// 128 is the largest shininess GL accepts.
BENCHMARK(BM_FastPowerIntegral)->Arg(5)->Arg(32)->Arg(128);

void BM_LibraryPower(benchmark::State& state) {
  const std::vector<float> bases = Bases();
  const float exponent = static_cast<float>(state.range(0));
  for (auto _ : state)
    for (float b : bases) benchmark::DoNotOptimize(std::pow(b, exponent));
  // One iteration covers all 1024 bases, so the item rate is per call of the power function.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bases.size()));
}
BENCHMARK(BM_LibraryPower)->Arg(5)->Arg(32)->Arg(128);

void BM_FastInvSqrt(benchmark::State& state) {
  // The table is made before the loop, so the cost of building it stays out of the time per call.
  warpfMakeInverseSqrtLookupTable(nullptr);
  const std::vector<float> values = Bases();
  for (auto _ : state)
    for (float x : values) benchmark::DoNotOptimize(warpfFastInvSqrt(x));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FastInvSqrt);

void BM_LibraryInvSqrt(benchmark::State& state) {
  const std::vector<float> values = Bases();
  for (auto _ : state)
    for (float x : values) benchmark::DoNotOptimize(1.0f / std::sqrt(x));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_LibraryInvSqrt);

}  // namespace

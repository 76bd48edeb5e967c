// Throughput of each CRC-32 kernel over buffers from 64 bytes to 16 MiB, with zlib's crc32 as
// the yardstick. Run: kelvap_crc32_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rom/crc32.hpp"

namespace {

using Kernel = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

// The 16 MiB of random bytes are built once, on first use, and shared by every benchmark; the size
// equals the largest argument in Sizes.
const std::vector<std::uint8_t>& Buffer() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> v(16u << 20);
    std::mt19937 rng(1);
    for (auto& b : v) {
      b = static_cast<std::uint8_t>(rng());
    }
    return v;
  }();
  return bytes;
}

// Each iteration passes in the previous result, so iterations depend on one another and cannot be
// folded; a kernel this processor lacks is reported as skipped instead of being run.
void RunKernel(benchmark::State& state, Kernel kernel, bool available) {
  if (!available) {
    state.SkipWithError("kernel not supported by this processor");
    return;
  }
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* p = Buffer().data();
  // Starts from kCrcInit with no final inversion, since only throughput is measured.
  std::uint32_t crc = kelvap::kCrcInit;
  for (auto _ : state) {
    crc = kernel(crc, p, n);
    benchmark::DoNotOptimize(crc);
  }
  // Iterations times n bytes gives the throughput that the benchmark library reports.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

void BM_Bytewise(benchmark::State& s) { RunKernel(s, kelvap::Crc32Bytewise, true); }
void BM_Slicing(benchmark::State& s) { RunKernel(s, kelvap::Crc32Slicing, true); }
void BM_Pclmulqdq(benchmark::State& s) { RunKernel(s, kelvap::Crc32Clmul, kelvap::HaveClmul()); }
void BM_Vpclmulqdq(benchmark::State& s) { RunKernel(s, kelvap::Crc32Vclmul, kelvap::HaveVclmul()); }
void BM_Dispatch(benchmark::State& s) {
  // The label shows which kernel the dispatcher picked on this processor.
  s.SetLabel(kelvap::Crc32KernelName());
  RunKernel(s, kelvap::Crc32Update, true);
}

void BM_Zlib(benchmark::State& state) {
  const auto n = static_cast<uInt>(state.range(0));
  const std::uint8_t* p = Buffer().data();
  // crc32(0, Z_NULL, 0) returns zlib's initial value.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (auto _ : state) {
    crc = crc32(crc, p, n);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

// Runs each kernel at sizes from 64 bytes to 16 MiB.
void Sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t n : {64, 1024, 16384, 65536, 1 << 20, 16 << 20}) {
    b->Arg(n);
  }
}

BENCHMARK(BM_Zlib)->Apply(Sizes);
BENCHMARK(BM_Bytewise)->Apply(Sizes);
BENCHMARK(BM_Slicing)->Apply(Sizes);
BENCHMARK(BM_Pclmulqdq)->Apply(Sizes);
BENCHMARK(BM_Vpclmulqdq)->Apply(Sizes);
BENCHMARK(BM_Dispatch)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

// Cost of turning a MAC text into the packet, from a click's text up to
// pathological megabyte inputs pasted into the box.
#include <benchmark/benchmark.h>

#include <string>

#include "wake/wake_packet.h"

namespace {

// Built once for the benchmarks that need it; all of them share this one size so their
// bytes-per-second figures compare directly.
constexpr std::size_t kMebibyte = 1U << 20;

// Repeats unit with joiner between pieces until the text reaches a mebibyte, then cuts it to
// exactly kMebibyte, so the last piece may end part-way. For example, with a 17-byte MAC and "-",
// n pieces take 18n-1 bytes, so 58255 pieces give 1048589 bytes and the last 13 are cut.
std::string Fill(const std::string& unit, const std::string& joiner) {
  std::string text;
  while (text.size() < kMebibyte) {
    if (!text.empty()) text += joiner;
    text += unit;
  }
  text.resize(kMebibyte);
  return text;
}

void Run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // DoNotOptimize on the packet's bytes keeps the build from being dropped as unused.
    std::string packet = qitong::BuildWakePacket(text);
    benchmark::DoNotOptimize(packet.data());
  }
  // Throughput is counted in input bytes, so a 17-byte click and a mebibyte paste are measured on
  // the same scale.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_DefaultText(benchmark::State& state) {
  Run(state, "AA-AA-AA-AA-AA-AA");
}
void BM_ColonText(benchmark::State& state) { Run(state, "00:11:22:33:44:55"); }
void BM_MebibyteOfMacs(benchmark::State& state) {
  Run(state, Fill("00-11-22-33-44-55", "-"));
}
void BM_MebibyteSinglePiece(benchmark::State& state) {
  Run(state, std::string(kMebibyte, 'F'));
}
void BM_MebibyteOfDashes(benchmark::State& state) {
  Run(state, std::string(kMebibyte, '-'));
}

// Baseline: what merely copying a mebibyte costs on this machine.
void BM_CopyMebibyte(benchmark::State& state) {
  // Built outside the loop so that only the copy itself is timed.
  const std::string text(kMebibyte, 'F');
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(BM_DefaultText);
BENCHMARK(BM_ColonText);
BENCHMARK(BM_CopyMebibyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MebibyteOfMacs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MebibyteSinglePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MebibyteOfDashes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

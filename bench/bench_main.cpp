// The benchmarks' main: Google Benchmark's console table, with the ratio of
// each pair's counters added to the row of the first of the pair, and after
// the table one line per pair and the goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "bench/bench_pairs.h"

namespace zbench {
namespace {

// The reference's count of rasterizer worker threads, read when its first
// context is made.
constexpr const char* kReferenceThreadsVariable = "LP_NUM_THREADS";

std::vector<PeerPair>& pairs() {
  static std::vector<PeerPair> all;
  return all;
}

// A run's figure: the median of the repetitions where there are several,
// else the single run's.
struct Figures {
  std::map<std::string, double> single, median;
  std::optional<double> of(const std::string& benchmark, const std::string& counter) const {
    const std::string key = benchmark + "|" + counter;
    if (auto m = median.find(key); m != median.end()) return m->second;
    if (auto s = single.find(key); s != single.end()) return s->second;
    return std::nullopt;
  }
};

// Nanoseconds per vertex and per group from the rates, as plain figures.
void derivePerItemTimes(benchmark::BenchmarkReporter::Run& run) {
  const std::pair<const char*, const char*> derived[] = {{kVertexRate, kNsPerVertex}, {kGroupRate, kNsPerGroup}};
  for (const auto& [rate, time] : derived) {
    const auto r = run.counters.find(rate);
    if (r == run.counters.end() || r->second.value <= 0) continue;
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate &&
        (run.aggregate_name == "stddev" || run.aggregate_name == "cv"))
      continue;
    run.counters[time] = benchmark::Counter(1e9 / r->second.value);
  }
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      if (run.error_occurred) continue;
      derivePerItemTimes(run);
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration;
      for (const auto& [name, counter] : run.counters)
        (median ? figures_.median : figures_.single)[run.run_name.function_name + "|" + name] = counter.value;
      if (!median && !single && run.aggregate_name != "mean") continue;
      for (const PeerPair& p : pairs()) {
        if (p.ours != run.run_name.function_name) continue;
        const auto peer = figures_.of(p.peer, p.counter);
        const auto ours = run.counters.find(p.counter);
        if (peer && *peer > 0 && ours != run.counters.end()) run.counters[p.label] = ours->second.value / *peer;
      }
    }
    ConsoleReporter::ReportRuns(shown);
  }

  const Figures& figures() const { return figures_; }

 private:
  Figures figures_;
};

void printSummary(const Figures& f) {
  std::printf("\n");
  for (const PeerPair& p : pairs()) {
    const auto ours = f.of(p.ours, p.counter), peer = f.of(p.peer, p.counter);
    if (ours && peer && *peer > 0)
      std::printf("%s: %s = %.2f\n", p.title.c_str(), p.label.c_str(), *ours / *peer);
    else
      std::printf("%s: %s not measured\n", p.title.c_str(), p.label.c_str());
  }
  const char* threads = std::getenv(kReferenceThreadsVariable);
  std::printf("\nreference worker threads (%s): %s\n", kReferenceThreadsVariable, threads ? threads : "default");
  std::printf("\ngoals:\n");
  // A run without repetitions (as CI's brief one) may time a benchmark a few
  // iterations long, where one late compilation or one busy moment of the
  // machine moves a figure several times over.
  if (f.median.empty())
    std::printf("  (one run without repetitions: figures that show everything runs, not measurements)\n");
  auto ratio = [&](const std::string& ours, const std::string& peer, const std::string& counter) {
    const auto a = f.of(ours, counter), b = f.of(peer, counter);
    return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
  };
  auto line = [](const char* what, std::optional<double> v, bool met, const char* unit) {
    if (v)
      std::printf("  %s: %.2f%s (%s)\n", what, *v, unit, met ? "met" : "not met");
    else
      std::printf("  %s: not measured\n", what);
  };
  const auto lit = ratio("lit_one_light/ours", "lit_one_light/mesa_culled", kVertexRate);
  line("lit strips, one light, at least 3 times the reference's culled rate", lit, lit && *lit >= 3.0, "");
  const auto writer = ratio("packet_writer/fast", "packet_writer/memcpy", "bytes_per_second");
  line("packet writer at least half of memcpy's bandwidth", writer, writer && *writer >= 0.5, "");
  const auto begin = f.of("state_changes/ours", kNsPerGroup);
  line("state-changed glBegin under a microsecond", begin, begin && *begin < 1000.0, " ns");
}

}  // namespace

void addPeerPair(PeerPair pair) { pairs().push_back(std::move(pair)); }
const std::vector<PeerPair>& peerPairs() { return pairs(); }

}  // namespace zbench

int main(int argc, char** argv) {
  // The reference's rasterizer runs on the calling thread, as the driver's
  // host work does: with its own worker threads (one per processor by
  // default) the processor time of their hand-overs on a scene with nothing
  // to draw counts as its geometry work, and its culled rate then depends on
  // how many processors the machine has (about a fifth of the one-thread
  // rate on 15 processors). A value already set in the environment is kept.
  setenv(zbench::kReferenceThreadsVariable, "0", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zbench::SummaryReporter reporter(benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  zbench::printSummary(reporter.figures());
  return 0;
}

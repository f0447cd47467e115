// The scenes on the driver and on Mesa's OSMesa, in one run: each scene on
// five targets, registered so that each of the driver's benchmarks runs
// after the peer it is compared with.
//   mesa_culled  OSMesa with every primitive culled: its geometry work alone;
//   ours         the driver on a board that takes the submissions unread: the
//                host's work alone, up to the DMA stream handed to the board;
//   ours_read    the board decoding and checking every packet, not drawing:
//                the host's work and the simulated board's reading of it;
//   mesa_drawn   OSMesa drawing the sub-pixel triangles;
//   ours_drawn   the driver with the board's engine drawing them.
// The two-geometry-thread pair runs the lit scenes on a machine with
// processor mask 0x3 (the work list and a slave geometry thread) and 0x1.
#include <benchmark/benchmark.h>

#include "bench/bench_pairs.h"
#include "bench/gl_scenes.h"
#include "displaydrv/display_driver.h"

namespace zbench {
namespace {

using frametest::BoardWork;
using frametest::GeometryThreads;
using frametest::Gl;

constexpr uint32_t kOneProcessor = 0x1;
constexpr uint32_t kPacketFramingWords = 2;  // the address and header words of a packet

// Bytes of the DMA stream submitted since the log was last cleared: those
// of the packets the board decoded, else the submissions' byte lengths (a
// board that takes them unread; the work list's segment lists give none).
double streamBytes(const sim::DisplayLog& log) {
  double bytes = 0;
  for (const sim::DecodedPacket& p : log.packets) bytes += 4.0 * (p.count + kPacketFramingWords);
  if (bytes == 0)
    for (const sim::SubmissionEntry& e : log.submissions) bytes += e.byteLength;
  return bytes;
}

// The rates; the summary's reporter adds the nanoseconds per vertex and per
// group from them.
void setCounters(benchmark::State& state, const Scene& scene, double bytes) {
  const double vertices = static_cast<double>(state.iterations()) * static_cast<double>(scene.vertices);
  state.counters[kVertexRate] = benchmark::Counter(vertices, benchmark::Counter::kIsRate);
  if (scene.timedPerGroup) {
    const double groups = static_cast<double>(state.iterations()) * static_cast<double>(scene.groups);
    state.counters[kGroupRate] = benchmark::Counter(groups, benchmark::Counter::kIsRate);
  }
  if (bytes > 0) state.counters["bytes/vertex"] = bytes / vertices;
}

void onMachine(benchmark::State& state, const Scene& scene, BoardWork board, GeometryThreads threads) {
  frametest::GlSession session(0, 0, kWindowWidth, kWindowHeight, 0, kOneProcessor, threads, board);
  if (!session.ready()) {
    state.SkipWithError(session.why().c_str());
    return;
  }
  const Gl gl = frametest::GlSession::systemLibrary();
  scene.setup(gl);
  gl.Finish();
  // One frame first: what is made once per context (the pipeline's
  // variants, the reference's compiled shaders) is not timed.
  scene.frame(gl);
  gl.Finish();
  sim::DisplayDriver& display = session.machine().part<sim::DisplayDriver>();
  display.clearLog();
  double bytes = 0;
  for (auto _ : state) {
    scene.frame(gl);
    gl.Finish();
    // The display driver logs every packet for the tests: what the stream
    // held is counted and the log emptied outside the timed work.
    state.PauseTiming();
    bytes += streamBytes(display.log());
    display.clearLog();
    state.ResumeTiming();
  }
  if (gl.GetError() != GL_NO_ERROR) {
    state.SkipWithError("the scene left a GL error");
    return;
  }
  setCounters(state, scene, bytes);
}

void onMesa(benchmark::State& state, const Scene& scene, bool culled) {
  frametest::OsMesaSession mesa(kWindowWidth, kWindowHeight);
  if (!mesa.ready()) {
    state.SkipWithError(mesa.why().c_str());
    return;
  }
  const Gl& gl = mesa.gl();
  scene.setup(gl);
  if (culled) cullEverything(gl);
  scene.frame(gl);
  gl.Finish();
  for (auto _ : state) {
    scene.frame(gl);
    gl.Finish();
  }
  if (gl.GetError() != GL_NO_ERROR) {
    state.SkipWithError("the scene left a GL error on the reference");
    return;
  }
  setCounters(state, scene, 0);
}

// Timed by the process's processor time, which would count any threads of
// the reference's own (the benchmarks' main runs it on the calling thread)
// and is less disturbed than the wall clock on a shared machine; the
// two-geometry-thread pair by the wall clock, the time the second thread
// saves (the application thread's waits for the slave count there as work).
enum class Clock { Process, Wall };
template <typename Body>
void add(const std::string& name, Body body, Clock clock = Clock::Process) {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), body);
  b->Unit(benchmark::kMicrosecond);
  if (clock == Clock::Wall)
    b->UseRealTime();
  else
    b->MeasureProcessCPUTime();
}

const bool registered = [] {
  for (const Scene& s : scenes()) {
    const std::string base = s.id + "/";
    add(base + "mesa_culled", [&s](benchmark::State& st) { onMesa(st, s, true); });
    add(base + "ours", [&s](benchmark::State& st) { onMachine(st, s, BoardWork::None, GeometryThreads::One); });
    add(base + "ours_read", [&s](benchmark::State& st) { onMachine(st, s, BoardWork::Read, GeometryThreads::One); });
    add(base + "mesa_drawn", [&s](benchmark::State& st) { onMesa(st, s, false); });
    add(base + "ours_drawn", [&s](benchmark::State& st) { onMachine(st, s, BoardWork::Draw, GeometryThreads::One); });
    addPeerPair({s.title, base + "ours", base + "mesa_culled", "ours/mesa"});
    addPeerPair({s.title + ", drawn", base + "ours_drawn", base + "mesa_drawn", "ours/mesa"});
  }
  for (const char* id : {"lit_one_light", "lit_eight_lights"}) {
    const Scene& s = scene(id);
    const std::string base = s.id + "/";
    add(
        base + "ours_mask_0x1", [&s](benchmark::State& st) { onMachine(st, s, BoardWork::None, GeometryThreads::One); },
        Clock::Wall);
    add(
        base + "ours_mask_0x3",
        [&s](benchmark::State& st) { onMachine(st, s, BoardWork::None, GeometryThreads::WorkList); }, Clock::Wall);
    addPeerPair({s.title + ", two geometry threads", base + "ours_mask_0x3", base + "ours_mask_0x1", "0x3/0x1"});
  }
  return true;
}();

}  // namespace
}  // namespace zbench

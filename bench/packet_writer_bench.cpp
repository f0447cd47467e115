// The output stage's fast writer against memcpy of the same bytes: a full
// buffer of a smooth-shaded triangle strip (a colour per vertex, no texture
// or fog words: ten words per vertex packet) written again and again through
// a DMA buffer of the machine's default size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_pairs.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/transform_engine.h"
#include "tests/support/stage_fixture.h"

namespace zbench {
namespace {

constexpr ULONG kRegisterBase = 0x00800000;
constexpr ULONG kWindowOffsets[3] = {0x200, 0x240, 0x280};
constexpr ULONG kTriangleTrigger = 3;
constexpr int kStripMode = 5;  // GL_TRIANGLE_STRIP
constexpr size_t kDmaBytes = 65536;
constexpr size_t kHardLimitBytes = 832;  // kept free before the end of a buffer
constexpr size_t kPacketWords = FORMAT_WORDS_PLAIN + 2;
// The buffers start on a cache line, as the driver's page-aligned DMA buffers
// do, so that every run of the two benchmarks stores to the same places
// within the lines (on the heap's own alignment the figures of both moved by
// a third from one build to the next).
constexpr size_t kLineBytes = 64;

// Words on a cache-line boundary.
struct AlignedWords {
  ULONG* words;
  size_t count;
  explicit AlignedWords(size_t n)
      : words(static_cast<ULONG*>(std::aligned_alloc(kLineBytes, (4 * n + kLineBytes - 1) / kLineBytes * kLineBytes))),
        count(n) {
    std::memset(words, 0, 4 * n);
  }
  ~AlignedWords() { std::free(words); }
  AlignedWords(const AlignedWords&) = delete;
  AlignedWords& operator=(const AlignedWords&) = delete;
  ULONG* data() const { return words; }
  size_t size() const { return count; }
};

// A strip of VERTEX_BUFFER_ROOM vertices in one group, transformed, with a
// colour each, and the ring of the strip's windows and triggers made, as the
// pipeline makes its rings, of the pipe's own nodes and trigger words.
struct StripBuffer : stagetest::StageFixture {
  AlignedWords dma{kDmaBytes / 4};
  // The first header word on a 32-byte boundary, where the driver arms a
  // buffer for packets of this size.
  ULONG* start = dma.data() + DMA_ALIGN / 4;

  StripBuffer() {
    pipe->triggerTemplate[TRIGGER_NONE] = 0;
    pipe->triggerTemplate[TRIGGER_TRIANGLE] = kTriangleTrigger;
    // Windows 0 and 1 wait; from window 2 on every vertex completes a triangle.
    VertexNode* nodes = pipe->nodes;
    for (int k = 0; k < 6; ++k) {
      nodes[k].windowAddress = kRegisterBase + kWindowOffsets[k % 3];
      nodes[k].vertexIndex = static_cast<ULONG>(k % 3);
      nodes[k].trigger = &pipe->triggerTemplate[k >= 2 ? TRIGGER_TRIANGLE : TRIGGER_NONE];
      nodes[k].next = k + 1 < 6 ? &nodes[k + 1] : &nodes[3];
    }
    pipe->ringHeads[kStripMode] = &nodes[0];
    pipe->primitiveMode = kStripMode;
    pipe->format = HardwareVertexFormat{kPacketWords, FORMAT_WORDS_PLAIN, 0};
    pipe->bufferFlags = BUFFER_COLOR_ALL;
    for (int i = 0; i < VERTEX_BUFFER_ROOM; ++i) {
      vertex(0, 0, 0);
      pipe->windowPlanes[0][i] = 10.0f + 0.3f * static_cast<float>(i / 2);
      pipe->windowPlanes[1][i] = 20.0f + 0.6f * static_cast<float>(i % 2);
      pipe->windowPlanes[2][i] = 0.5f;
      buffer->colors[i] = VertexColor{256.0f * static_cast<float>(i) / VERTEX_BUFFER_ROOM, 128.0f, 64.0f, 256.0f};
    }
    group(0, VERTEX_BUFFER_ROOM);
    rewind();
  }
  void rewind() {
    pipe->dma.W = start;
    pipe->dma.L = pipe->dma.lastPacket = start - 2;
  }
  bool full() const {
    return reinterpret_cast<const char*>(pipe->dma.W) + bufferBytes() + kHardLimitBytes >
           reinterpret_cast<const char*>(dma.data() + dma.size());
  }
  static size_t bufferBytes() { return 4 * kPacketWords * VERTEX_BUFFER_ROOM; }
};

void setRates(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(StripBuffer::bufferBytes()));
  state.counters[kVertexRate] =
      benchmark::Counter(static_cast<double>(state.iterations()) * VERTEX_BUFFER_ROOM, benchmark::Counter::kIsRate);
}

void FastWriter(benchmark::State& state) {
  StripBuffer b;
  for (auto _ : state) {
    if (b.full()) b.rewind();
    warpfOutputFastVertexData(b.pipe.get(), 0, VERTEX_BUFFER_ROOM);
    benchmark::ClobberMemory();
  }
  setRates(state);
}

// The same bytes, as the writer leaves them, copied to the same places.
void Memcpy(benchmark::State& state) {
  StripBuffer b;
  warpfOutputFastVertexData(b.pipe.get(), 0, VERTEX_BUFFER_ROOM);
  const AlignedWords packets(StripBuffer::bufferBytes() / 4);
  std::memcpy(packets.data(), b.start - 1, StripBuffer::bufferBytes());
  b.rewind();
  for (auto _ : state) {
    if (b.full()) b.rewind();
    std::memcpy(b.pipe->dma.W - 1, packets.data(), StripBuffer::bufferBytes());
    b.pipe->dma.W += StripBuffer::bufferBytes() / 4;
    benchmark::ClobberMemory();
  }
  setRates(state);
}

const bool registered = [] {
  benchmark::RegisterBenchmark("packet_writer/memcpy", Memcpy);
  benchmark::RegisterBenchmark("packet_writer/fast", FastWriter);
  addPeerPair({"packet writer", "packet_writer/fast", "packet_writer/memcpy", "writer/memcpy", "bytes_per_second"});
  return true;
}();

}  // namespace
}  // namespace zbench

// The board engine's DMA stream: arbitrary words submitted the way the OpenGL
// driver submits them (its context on the machine's window, the words in the
// thread's DMA buffer, the submit escape, so that the display driver's checks
// and the engine's decoding both see them), or fed straight to an engine of
// the harness's own with a window of any small size and position.
//
// An input is a mode byte, what the mode reads next, then the stream's words
// (little-endian). The driver path may split the words into several
// submissions, or into the segments of one work-list submission (whose
// records' marks the input may flip), and may first rewrite words of the
// context's shared-state record, which the display driver reads at every
// submission (its pending loads and its clear request). Every input starts on a board as after
// power-up, with the record as the driver left it and nothing pending, so
// that an input draws the same wherever it runs. After each input the machine
// must be consistent: the window's buffers of their size, the DMA guard zones
// untouched, the refusal log bounded, the kernel running, and the display
// driver still taking a sound submission.
#include <iterator>

#include "displaydrv/stream_decoder.h"
#include "fuzz_machine.h"
#include "oglnt/gl_context.h"
#include "oglnt/zira/pipeline_records.h"

namespace {

constexpr uint8_t MODE_DIRECT = 0x01;        // the harness's own engine, not the driver path
constexpr uint8_t MODE_ALTERNATE = 0x02;     // the alternate submission sub-function
constexpr uint8_t MODE_CONTINUATION = 0x04;  // the submissions say the buffer filled mid-way
constexpr uint8_t MODE_RECORD_EDITS = 0x08;  // shared-state record words rewritten first
constexpr int MODE_SPLIT_SHIFT = 4;          // bits 4-5: submissions the words are split into, minus 1
constexpr uint8_t MODE_SPLIT_MASK = 0x3;
constexpr uint8_t MODE_SEGMENTS = 0x40;  // the parts travel as the segments of a segment list
constexpr uint8_t DIRECT_DOUBLE = 0x01, DIRECT_DEPTH = 0x02, DIRECT_STENCIL = 0x04, DIRECT_CLEAR = 0x08;

constexpr int kRecordEditsMax = 8;
constexpr int32_t kDirectWidthMax = 64, kDirectHeightMax = 48;
// A window lies within the coordinate range GDI gives windows (minimised ones
// sit at -32000).
constexpr int32_t kOriginMin = -32768;

// The board's control word, alone, is a packet every stream may hold.
constexpr uint32_t STATE_FIRST_HEADER = sim::PACKET_KIND_STATE_FIRST << sim::PACKET_KIND_SHIFT;

struct Machine : zfuzz::FuzzMachine {
  Machine() {
    own = DrvCreateLayerContext(dc, 0);
    zfuzz::check(own != 0 && DrvSetContext(dc, own, nullptr) != nullptr, "the application's context is made");
    record = context()->driverSharedState;
    zfuzz::check(record != nullptr, "the context has its display-driver record");
    std::memcpy(&recordAtStart, record, sizeof recordAtStart);
    const std::vector<sim::DmaPairView> pairs = display().dmaPairs();
    zfuzz::check(pairs.size() == 1, "the thread holds one DMA buffer pair");
    pair = pairs[0];
    const sim::DisplayDriverConfig& dd = machine.config().displayDriver;
    bases = sim::RegisterBases{recordAtStart.contextRegisterBase, recordAtStart.ancillaryBankBase + dd.bankAOffset,
                               recordAtStart.ancillaryBankBase + dd.bankBOffset, dd.bankASelect, dd.bankBSelect};
    const sim::WindowSurface* s = display().surface(window);
    zfuzz::check(s != nullptr, "the window has its buffers");
    surfaceAtStart = *s;
  }
  GLContext* context() { return reinterpret_cast<GLContext*>(own); }

  ULONG_PTR own = 0;
  SharedStateRecord* record = nullptr;
  SharedStateRecord recordAtStart{};
  sim::DmaPairView pair{};
  sim::RegisterBases bases{};
  sim::WindowSurface surfaceAtStart;
};

std::vector<uint32_t> streamWords(zfuzz::Input& in, size_t most) {
  std::vector<uint32_t> words;
  while (in.left() >= 4 && words.size() < most) words.push_back(in.u32());
  return words;
}

// The board starts afresh, as after power-up, and the record as the driver
// left it with nothing pending: the stream (or the input's record edits)
// loads every state the input draws with.
void startAlike(Machine& m) {
  m.display().resetBoard();
  std::memcpy(m.record, &m.recordAtStart, sizeof *m.record);
  m.record->driverRequest = 0;
  for (ULONG& g : m.record->pendingGroups) g = 0;
  sim::WindowSurface* s = m.display().mutableSurface(m.window);
  zfuzz::check(s != nullptr, "the window keeps its buffers");
  *s = m.surfaceAtStart;
}

DmaSubmitRecord submission(Machine& m, bool continuation) {
  const sim::DmaPairView::Buffer& a = m.pair.buffers[0];
  DmaSubmitRecord r{};
  r.firstAddressClient = a.client;
  r.firstHeaderDriver = a.driver + 4;
  r.sharedState = m.record;
  r.continuation = continuation ? 1 : 0;
  r.submissionWord = m.pair.submissionWord;
  return r;
}

// Words of buffer A submitted from its start, as the driver does.
int submit(Machine& m, const uint32_t* words, size_t count, ULONG subFunction, bool continuation) {
  if (count != 0) std::memcpy(reinterpret_cast<void*>(m.pair.buffers[0].client), words, count * 4);
  DmaSubmitRecord r = submission(m, continuation);
  r.byteLength = static_cast<ULONG>(count * 4);
  return oglSendSubFunction(subFunction, m.dc, r);
}

// The words as the segments of one work-list submission: each part's first
// word (its first address word) in its record, the rest in buffer A followed
// by the slot for the next address word; the records in buffer B.
int submitSegments(Machine& m, const std::vector<uint32_t>& words, size_t parts, zfuzz::Input& marks, ULONG subFunction,
                   bool continuation) {
  const sim::DmaPairView::Buffer& a = m.pair.buffers[0];
  const sim::DmaPairView::Buffer& b = m.pair.buffers[1];
  auto* store = reinterpret_cast<uint32_t*>(a.client);
  auto* records = reinterpret_cast<uint32_t*>(b.client);
  constexpr size_t kRecordWords = 3;
  size_t at = 0;
  for (size_t k = 0; k < parts; ++k) {
    const size_t from = words.size() * k / parts, to = words.size() * (k + 1) / parts;
    const size_t count = to - from > 1 ? to - from - 1 : 0;
    if (count != 0) std::memcpy(store + at, words.data() + from + 1, count * 4);
    uint32_t* rec = records + k * kRecordWords;
    rec[0] = (SEGMENT_PRESENT | (k + 1 == parts ? SEGMENT_LAST : SEGMENT_ENTRY_DONE) | count) ^
             (static_cast<uint32_t>(marks.byte()) << 24);
    rec[1] = static_cast<uint32_t>(a.driver + at * 4);
    rec[2] = to > from ? words[from] : 0;
    at += count + 1;
  }
  DmaSubmitRecord r = submission(m, continuation);
  r.segmentListClient = b.client;
  r.segmentListDriver = b.driver;
  r.firstSegment = 0;
  r.lastSegment = static_cast<ULONG>(parts - 1);
  return oglSendSubFunction(subFunction, m.dc, r);
}

void checkSurface(const sim::WindowSurface& s, const sim::WindowSurface& like) {
  const size_t pixels = static_cast<size_t>(like.width) * like.height;
  zfuzz::check(s.width == like.width && s.height == like.height, "the window's buffers keep their size");
  zfuzz::check(s.front.size() == pixels && s.back.size() == like.back.size() && s.depth.size() == like.depth.size() &&
                   s.stencil.size() == like.stencil.size(),
               "every plane keeps its size");
}

void driverPath(Machine& m, uint8_t how, zfuzz::Input& in) {
  startAlike(m);
  if (how & MODE_RECORD_EDITS) {
    auto* words = reinterpret_cast<uint32_t*>(m.record);
    constexpr size_t kWords = sizeof(SharedStateRecord) / 4;
    const int edits = in.byte() % (kRecordEditsMax + 1);
    for (int k = 0; k < edits; ++k) {
      const size_t at = in.byte() % kWords;
      words[at] = in.u32();
    }
  }
  const ULONG sub = (how & MODE_ALTERNATE) ? OGLESC_SUBMIT_DMA_ALT : OGLESC_SUBMIT_DMA;
  const size_t parts = ((how >> MODE_SPLIT_SHIFT) & MODE_SPLIT_MASK) + 1;
  const size_t errorsBefore = m.display().log().errors.size();
  const bool continuation = (how & MODE_CONTINUATION) != 0;
  if (how & MODE_SEGMENTS) {
    // The marks come first; every segment takes one more word in buffer A.
    const std::vector<uint8_t> flips = in.bytes(parts);
    zfuzz::Input marks(flips.data(), flips.size());
    const std::vector<uint32_t> words = streamWords(in, m.pair.size / 4 - parts);
    zfuzz::check(submitSegments(m, words, parts, marks, sub, continuation) == 1,
                 "the display driver takes every submission of its context");
  } else {
    const std::vector<uint32_t> words = streamWords(in, m.pair.size / 4);
    for (size_t k = 0; k < parts; ++k) {
      const size_t from = words.size() * k / parts, to = words.size() * (k + 1) / parts;
      zfuzz::check(submit(m, words.data() + from, to - from, sub, continuation) == 1,
                   "the display driver takes every submission of its context");
    }
  }
  for (size_t k = errorsBefore; k < m.display().log().errors.size(); ++k)
    zfuzz::check(m.display().log().errors[k].error != sim::DisplayError::GuardOverrun,
                 "nothing is written past a DMA buffer");

  const sim::WindowSurface* s = m.display().surface(m.window);
  zfuzz::check(s != nullptr, "the window keeps its buffers");
  checkSurface(*s, m.surfaceAtStart);
  zfuzz::check(m.display().engineLog().refusals.size() <= m.machine.config().engine.refusalsKept,
               "the refusal log stays bounded");
  zfuzz::check(m.kernel().bugChecks().empty(), "the kernel did not stop");

  // The display driver still answers a sound submission without an error.
  std::memcpy(m.record, &m.recordAtStart, sizeof *m.record);
  const uint32_t control[] = {sim::registerBlockAddress(sim::BoardRegisterBlock::Control, m.bases),
                              STATE_FIRST_HEADER | 1, 0};
  const size_t before = m.display().log().errors.size();
  zfuzz::check(submit(m, control, std::size(control), OGLESC_SUBMIT_DMA, false) == 1 &&
                   m.display().log().errors.size() == before,
               "a sound submission is still taken without an error");
}

// The harness's own engine: a window of any small size and buffers at any
// place on the screen, the words decoded with the context's register bases.
void directPath(Machine& m, zfuzz::Input& in) {
  static sim::BoardRegisterFile registers;
  static sim::GraphicsEngine engine(registers, m.machine.config().engine);
  registers.reset();
  engine.reset();
  const uint8_t planes = in.byte();
  sim::WindowSurface surface;
  surface.doubleBuffered = (planes & DIRECT_DOUBLE) != 0;
  surface.hasDepth = (planes & DIRECT_DEPTH) != 0;
  surface.hasStencil = (planes & DIRECT_STENCIL) != 0;
  surface.resize(in.byte() % (kDirectWidthMax + 1), in.byte() % (kDirectHeightMax + 1));
  const sim::WindowSurface like = surface;
  sim::EngineTarget target{m.bases, &surface, kOriginMin + in.u16(), kOriginMin + in.u16()};
  if (planes & DIRECT_CLEAR) {
    sim::EngineClear c{};
    c.mask = in.u32();
    c.left = static_cast<int32_t>(in.u32());
    c.top = static_cast<int32_t>(in.u32());
    c.right = static_cast<int32_t>(in.u32());
    c.bottom = static_cast<int32_t>(in.u32());
    c.color = in.u32();
    c.colorWriteMask = in.u32();
    c.depth = in.u32();
    c.stencil = in.u32();
    engine.clear(target, c, 0);
  }
  const std::vector<uint32_t> words = streamWords(in, m.pair.size / 4);
  const sim::DecodeResult r = sim::decodeStream(words.data(), words.size(), m.bases, 0);
  engine.run(target, r.packets, 0);
  checkSurface(surface, like);
  zfuzz::check(engine.log().refusals.size() <= m.machine.config().engine.refusalsKept, "the refusal log stays bounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input in(data, size);
  const uint8_t how = in.byte();
  if (how & MODE_DIRECT)
    directPath(m, in);
  else
    driverPath(m, how, in);
  return 0;
}

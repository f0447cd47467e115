// The work list against the single-thread pipeline, on the whole machine: the
// logical stream the board receives (vertex packets in order, each with the
// register state in force when it arrives, and the clears in their place)
// is the same whether the application thread processes every buffer itself
// or the slave geometry thread takes buffers from the work list, under any
// interleaving of the two threads. The interleavings are played one point at
// a time by a seeded scheduler, so that a failing seed can be played again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "kernel32/kernel32.h"
#include "oglnt/gl_client_entry_points.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "tests/support/aliasing_dma_blocks.h"
#include "tests/support/gl_frame.h"
#include "tests/support/thread_scheduler.h"
#include "user32/window_system.h"

namespace {

using frametest::BoardWork;
using frametest::GeometryThreads;
using frametest::Gl;
using frametest::GlSession;

constexpr uint32_t kVertexKind = 0x80;
constexpr uint32_t kWindowBytes = 0x40;  // one vertex register window
constexpr int kWidth = 96, kHeight = 72;
// Seeded interleavings per scene: fewer under emulation and under the
// thread sanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kSeeds = 12;
#elif defined(__i386__)
constexpr uint32_t kSeeds = 40;
#else
constexpr uint32_t kSeeds = 120;
#endif

// One item of the logical stream.
struct Item {
  enum Kind { Vertex, State, Clear } kind;
  uint32_t address;             // vertex: the window's first register; state: the register
  std::vector<uint32_t> words;  // vertex: data words; state: the new value; clear: mask and rectangle
  bool operator==(const Item&) const = default;
};

std::string describe(const Item& i) {
  std::ostringstream o;
  o << (i.kind == Item::Vertex  ? "vertex"
        : i.kind == Item::State ? "state"
                                : "clear")
    << " @0x" << std::hex << i.address << ":";
  for (uint32_t w : i.words) o << " " << w;
  return o.str();
}

// The logical stream of what the display driver received: per submission,
// the registers it loaded from the shared-state record and the clears it
// carried out, then the submission's packets in order. A register write that
// leaves the register as it was is no item; the changes between two vertices
// count as a set (their order among themselves is nothing the board can see).
class LogicalStream {
 public:
  explicit LogicalStream(const sim::DisplayDriver& display) {
    const sim::DisplayLog& log = display.log();
    const std::vector<sim::BoardWrite> writes = display.boardWrites();
    const std::vector<sim::BoardClear> clears = display.boardClears();
    const uint32_t submissions = static_cast<uint32_t>(log.submissions.size());
    size_t packet = 0;
    for (uint32_t s = 0; s < submissions; ++s) {
      for (const auto& w : writes)
        if (w.submission == s && w.source == sim::BoardWriteSource::SharedState) set(w.address, w.value);
      for (const auto& c : clears)
        if (c.submission == s) {
          flush();
          items_.push_back(
              {Item::Clear, 0, {c.mask, uint32_t(c.left), uint32_t(c.top), uint32_t(c.right), uint32_t(c.bottom)}});
        }
      for (; packet < log.packets.size() && log.packets[packet].submission == s; ++packet) {
        const sim::DecodedPacket& p = log.packets[packet];
        if (p.kind == kVertexKind) {
          flush();
          items_.push_back(vertex(p));
        } else {
          for (size_t k = 0; k < p.data.size(); ++k) set(p.address + 4 * static_cast<uint32_t>(k), p.data[k]);
        }
      }
    }
    flush();
  }
  const std::vector<Item>& items() const { return items_; }
  size_t vertices() const {
    size_t n = 0;
    for (const auto& i : items_) n += i.kind == Item::Vertex;
    return n;
  }

 private:
  // A vertex as the board takes it: the whole register window it lands in.
  // Packets of different lengths that leave a window holding the same words
  // (one writer restating a colour that another left in the window) are the
  // same vertex.
  Item vertex(const sim::DecodedPacket& p) {
    for (size_t k = 0; k < p.data.size(); ++k) windows_[p.address + 4 * static_cast<uint32_t>(k)] = p.data[k];
    const uint32_t base = p.address & ~(kWindowBytes - 1);
    Item item{Item::Vertex, base, {}};
    for (uint32_t r = 0; r < kWindowBytes; r += 4) item.words.push_back(windows_[base + r]);
    // The trigger word is the packet's last: it says what the vertex starts.
    item.words.push_back(p.data.back());
    return item;
  }
  void set(uint32_t address, uint32_t value) {
    auto it = registers_.find(address);
    if (it != registers_.end() && it->second == value) {
      pending_.erase(address);
      return;
    }
    registers_[address] = value;
    pending_[address] = value;
  }
  void flush() {
    for (const auto& [address, value] : pending_) items_.push_back({Item::State, address, {value}});
    pending_.clear();
  }
  std::map<uint32_t, uint32_t> registers_;
  std::map<uint32_t, uint32_t> windows_;
  std::map<uint32_t, uint32_t> pending_;
  std::vector<Item> items_;
};

// The first place where two streams differ, in words.
std::string firstDifference(const std::vector<Item>& a, const std::vector<Item>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return "item " + std::to_string(i) + ": " + describe(a[i]) + " / " + describe(b[i]);
  return "lengths " + std::to_string(a.size()) + " / " + std::to_string(b.size());
}

void ortho(const Gl& gl) {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

// What a scene may do besides GL calls: move its window.
struct SceneContext {
  GlSession& session;
  void moveWindow(int x, int y) {
    session.machine().part<sim::WindowSystem>().moveWindow(session.window(), x, y, kWidth, kHeight);
  }
};

struct Scene {
  const char* name;
  std::function<void(const Gl&, SceneContext&)> script;
  uint32_t dmaBufferBytes = 0;  // 0: the machine's default
};

// Every primitive mode, several groups each, with colours and the state
// changing between groups.
void everyMode(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  const GLenum modes[] = {GL_POINTS,         GL_LINES,        GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                          GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,     GL_QUAD_STRIP, GL_POLYGON};
  int n = 0;
  for (GLenum mode : modes) {
    for (int group = 0; group < 3; ++group) {
      gl.Begin(mode);
      for (int i = 0; i < 7 + group; ++i, ++n) {
        gl.Color3f(float(n % 5) / 4, float(n % 3) / 2, float(n % 7) / 6);
        gl.Vertex2f(4.0f + float((n * 37) % 88), 4.0f + float((n * 53) % 64));
      }
      gl.End();
    }
    // A state change between the modes: a new model-view matrix.
    gl.Translatef(0.5f, 0.25f, 0);
  }
}

// Strips and fans of hundreds of vertices, cut into buffers and carried over.
void longStrips(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 700; ++i) {
    gl.Color3f(float(i % 2), 0.5f, float(i % 11) / 10);
    gl.Vertex2f(2.0f + 0.12f * i, i % 2 ? 60.0f : 10.0f);
  }
  gl.End();
  gl.Begin(GL_TRIANGLE_FAN);
  gl.Vertex2f(48, 36);
  for (int i = 0; i <= 400; ++i)
    gl.Vertex2f(48 + 30 * std::cos(6.2831853f * i / 400), 36 + 30 * std::sin(6.2831853f * i / 400));
  gl.End();
  gl.Begin(GL_LINE_STRIP);
  for (int i = 0; i < 300; ++i) gl.Vertex2f(4.0f + 0.29f * i, 36 + 20 * std::sin(0.1f * i));
  gl.End();
}

// Groups with a viewport, a projection and a clear between them.
void stateBetweenGroups(const Gl& gl, SceneContext&) {
  ortho(gl);
  for (int k = 0; k < 12; ++k) {
    gl.Viewport(k, k / 2, kWidth - 2 * k, kHeight - k);
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < 30; ++i) {
      gl.Color3f(float(k % 2), float(i % 3) / 2, 0.5f);
      gl.Vertex3f(4.0f + float((i * 29 + k) % 88), 4.0f + float((i * 17 + k) % 64), float(i % 5) / 5 - 0.4f);
    }
    gl.End();
    if (k == 5) gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    if (k % 2)
      gl.Frustum(-1, 1, -1, 1, 1, 10);
    else
      gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    if (k % 2) gl.Translatef(-40, -30, -2);
  }
}

// More buffers than the list has entries: a full list drains, submits and
// starts again at its top, several times.
void fullList(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 4200; ++i) {
    gl.Color3f(float(i % 3) / 2, float(i % 2), 0.25f);
    gl.Vertex2f(2.0f + 0.02f * i, i % 2 ? 66.0f : 6.0f);
  }
  gl.End();
}

// The window moves while buffers are queued: the new rectangle is handed
// over to the context while the list is in use.
void windowMovesMidList(const Gl& gl, SceneContext& c) {
  ortho(gl);
  for (int k = 0; k < 6; ++k) {
    gl.Begin(GL_QUADS);
    for (int i = 0; i < 200; ++i) gl.Vertex2f(4.0f + float((i * 7 + k) % 80), 4.0f + float((i * 11) % 60));
    gl.End();
    if (k == 2) c.moveWindow(30, 20);
  }
}

// A lit strip and lit triangles with materials changed inside a group and
// between groups: a buffer after one with material changes, and one before
// it run after it, are lit with the materials in force at their vertices.
void litMaterials(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  const GLfloat light[] = {0.3f, 0.5f, 1.0f, 0.0f};
  gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
  const GLfloat warm[] = {0.9f, 0.4f, 0.1f, 1.0f}, cold[] = {0.1f, 0.3f, 0.8f, 1.0f};
  const GLfloat green[] = {0.2f, 0.8f, 0.3f, 1.0f}, dim[] = {0.05f, 0.05f, 0.2f, 1.0f};
  for (int pass = 0; pass < 2; ++pass) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 520; ++i) {
      // A change early in the strip (its first buffer) and one late in it.
      if (i == 20 + 250 * pass) gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, pass ? cold : warm);
      if (i == 400) gl.Materialfv(GL_FRONT, GL_AMBIENT, dim);
      gl.Normal3f(float(i % 3) / 3, float(i % 5) / 5, 1.0f);
      gl.Vertex2f(2.0f + 0.17f * i, i % 2 ? 66.0f : 6.0f);
    }
    gl.End();
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < 150; ++i) {
      gl.Normal3f(float(i % 4) / 4, 0.5f, 1.0f);
      gl.Vertex2f(4.0f + float((i * 37) % 88), 4.0f + float((i * 53) % 64));
    }
    gl.End();
    // Between two groups, with the buffer still holding material changes.
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, green);
  }
}

// Long stippled line strips and a loop, cut into several buffers each, with
// a repeat factor the pipeline cuts into dashes itself and one the board
// stipples: every buffer goes on in the pattern where the one before left it.
void stippledStrips(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Enable(GL_LINE_STIPPLE);
  const GLint repeats[] = {3, 2};
  for (GLint repeat : repeats) {
    gl.LineStipple(repeat, 0x0F33);
    gl.Begin(GL_LINE_STRIP);
    for (int i = 0; i < 600; ++i) gl.Vertex2f(4.0f + float(i % 88) + 0.3f * float(i % 7), 4.0f + 0.1f * float(i));
    gl.End();
    gl.Begin(GL_LINE_LOOP);
    for (int i = 0; i < 300; ++i)
      gl.Vertex2f(48 + 30 * std::cos(6.2831853f * i / 300), 36 + 30 * std::sin(6.2831853f * i / 300));
    gl.End();
  }
}

// A stippled line strip of more buffers than the list has entries: the
// buffer after a full list goes on in the pattern where the last one before
// it left it.
void stippledStripOverAFullList(const Gl& gl, SceneContext&) {
  ortho(gl);
  gl.Enable(GL_LINE_STIPPLE);
  gl.LineStipple(3, 0x3F1D);
  gl.Begin(GL_LINE_STRIP);
  for (int i = 0; i < 4100; ++i) gl.Vertex2f(4.0f + float(i % 85) + 0.2f * float(i % 5), 4.0f + 0.015f * float(i));
  gl.End();
}

const Scene kScenes[] = {
    {"every primitive mode", everyMode},
    {"long strips", longStrips},
    {"state between groups", stateBetweenGroups},
    {"full list", fullList},
    // A small DMA buffer fills inside entries on both threads.
    {"full DMA buffers inside entries", longStrips, 16384},
    {"window moves mid-list", windowMovesMidList},
    {"lit materials between and inside groups", litMaterials},
    {"long stippled strips", stippledStrips},
};

struct Drawn {
  std::vector<Item> stream;
  long threadMode = 0;
  bool wrapped = false;  // a submission chained the list's last entry
  int continued = 0;     // submissions made because a buffer filled mid-entry
  LONG windowLeft = 0;   // where the frame-buffer object's window stands at the end
  std::vector<int> trace;
  std::string why;
};

// Draws the scene on a fresh machine; with a seed, the two geometry threads
// are played by the scheduler from the first command on. The display driver's
// DMA buffers come from dmaBlocks when it is given.
Drawn draw(const Scene& scene, GeometryThreads threads, const uint32_t* seed = nullptr, std::vector<int> script = {},
           sim::DmaBlockSource* dmaBlocks = nullptr) {
  Drawn out;
  std::unique_ptr<zt::ThreadScheduler> scheduler;
  if (seed != nullptr) scheduler = std::make_unique<zt::ThreadScheduler>(*seed, std::move(script));
  GlSession session(0, 0, kWidth, kHeight, scene.dmaBufferBytes, 1, threads, BoardWork::Draw, dmaBlocks);
  if (!session.ready()) {
    out.why = session.why();
    return out;
  }
  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record->storage;
  const Gl gl = GlSession::systemLibrary();
  SceneContext context{session};
  if (scheduler != nullptr) scheduler->start(storage, session.machine());
  scene.script(gl, context);
  gl.Finish();
  if (scheduler != nullptr) {
    scheduler->stop();
    out.trace = scheduler->trace();
  }
  if (gl.GetError() != GL_NO_ERROR) out.why = "the scene left a GL error";
  out.threadMode = storage->ThreadMode.load();
  const GLContext* gc = record->currentContext;
  if (gc != nullptr && gc->frameBuffer != nullptr) out.windowLeft = gc->frameBuffer->window.left;
  const sim::DisplayDriver& display = session.machine().part<sim::DisplayDriver>();
  for (const auto& e : display.log().errors) out.why += std::string(" ") + sim::displayErrorName(e.error);
  for (const auto& s : display.log().submissions) {
    out.wrapped |= s.segmentList && s.lastSegment + 1 == static_cast<uint32_t>(storage->capacity);
    out.continued += s.continuation != 0;
  }
  out.stream = LogicalStream(display).items();
  return out;
}

class WorkListStream : public ::testing::TestWithParam<Scene> {};

// The slave running freely beside the application thread.
TEST_P(WorkListStream, EqualsTheSingleThreadStream) {
  const Scene& scene = GetParam();
  const Drawn one = draw(scene, GeometryThreads::One);
  ASSERT_TRUE(one.why.empty()) << one.why;
  ASSERT_GT(one.stream.size(), 10u);
  const Drawn list = draw(scene, GeometryThreads::WorkList);
  ASSERT_TRUE(list.why.empty()) << list.why;
  EXPECT_EQ(list.threadMode, MT_MODE_WORKLIST);
  EXPECT_TRUE(list.stream == one.stream) << firstDifference(one.stream, list.stream);
}

// Seeded interleavings: every one gives the single-thread stream, and the
// same seed plays the same interleaving again.
TEST_P(WorkListStream, EverySeededInterleavingEqualsTheSingleThreadStream) {
  const Scene& scene = GetParam();
  const Drawn one = draw(scene, GeometryThreads::One);
  ASSERT_TRUE(one.why.empty()) << one.why;
  int slaveRan = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    const Drawn list = draw(scene, GeometryThreads::WorkList, &seed);
    ASSERT_TRUE(list.why.empty()) << "seed " << seed << ":" << list.why;
    ASSERT_TRUE(list.stream == one.stream) << "seed " << seed << ": " << firstDifference(one.stream, list.stream);
    slaveRan += std::count(list.trace.begin(), list.trace.end(), 1) > 0;
    if (seed == 1) {
      const Drawn again = draw(scene, GeometryThreads::WorkList, &seed);
      EXPECT_EQ(again.trace, list.trace) << "seed 1 played again";
    }
  }
  EXPECT_GT(slaveRan, 0) << "no interleaving let the slave run";
}

INSTANTIATE_TEST_SUITE_P(Scenes, WorkListStream, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

// More buffers than entries: the list fills, is drained and submitted, and
// goes on from its top. The threads are played by seeds, so that what each
// run does is the same every time.
TEST(WorkListHardCases, AFullListSubmitsAndStartsAgain) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Drawn list = draw(kScenes[3], GeometryThreads::WorkList, &seed);
    ASSERT_TRUE(list.why.empty()) << "seed " << seed << ":" << list.why;
    EXPECT_TRUE(list.wrapped) << "seed " << seed;
  }
}

// A small DMA buffer fills inside entries: those submissions carry partial
// segments, and the stream stays whole (checked by the scene's streams).
// Where the buffer fills depends on which thread ran which entry: some of the
// seeded interleavings must fill it inside one.
TEST(WorkListHardCases, ABufferFillingInsideAnEntryIsSubmittedMidEntry) {
  int continued = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Drawn list = draw(kScenes[4], GeometryThreads::WorkList, &seed);
    ASSERT_TRUE(list.why.empty()) << "seed " << seed << ":" << list.why;
    continued += list.continued;
  }
  EXPECT_GT(continued, 0);
}

// A stippled strip through a full list, free-running and under a few seeds.
TEST(WorkListHardCases, AStippledStripGoesOnInItsPatternAcrossAFullList) {
  const Scene scene{"stippled strip over a full list", stippledStripOverAFullList};
  const Drawn one = draw(scene, GeometryThreads::One);
  ASSERT_TRUE(one.why.empty()) << one.why;
  const Drawn free = draw(scene, GeometryThreads::WorkList);
  ASSERT_TRUE(free.why.empty()) << free.why;
  EXPECT_TRUE(free.stream == one.stream) << firstDifference(one.stream, free.stream);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Drawn list = draw(scene, GeometryThreads::WorkList, &seed);
    ASSERT_TRUE(list.why.empty()) << "seed " << seed << ":" << list.why;
    EXPECT_TRUE(list.wrapped) << "seed " << seed;
    EXPECT_TRUE(list.stream == one.stream) << "seed " << seed << ": " << firstDifference(one.stream, list.stream);
  }
}

// The slave's DMA buffers are offered blocks 4 GB and half a buffer from the
// application thread's, whose display-driver addresses, cut to 32 bits as a
// segment record carries them, cover half of theirs: every segment must still
// be read from the buffer it was written in, whichever interleaving runs.
TEST(WorkListHardCases, SegmentsAreReadFromTheirOwnBuffersWhereBlocksLie4GbApart) {
  zt::AliasingDmaBlocks blocks;
  if (!blocks.available()) GTEST_SKIP() << "32-bit addresses: blocks 4 GB apart do not exist";
  const Scene scene{"stippled strip over a full list", stippledStripOverAFullList};
  const Drawn one = draw(scene, GeometryThreads::One);
  ASSERT_TRUE(one.why.empty()) << one.why;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Drawn list = draw(scene, GeometryThreads::WorkList, &seed, {}, &blocks);
    ASSERT_TRUE(list.why.empty()) << "seed " << seed << ":" << list.why;
    EXPECT_TRUE(list.stream == one.stream) << "seed " << seed << ": " << firstDifference(one.stream, list.stream);
  }
  EXPECT_EQ(blocks.taken(), blocks.given());
}

// The window moved while buffers were queued: the context takes the new
// place once the hand-over is applied.
TEST(WorkListHardCases, AWindowMovedMidListReachesTheContext) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Drawn list = draw(kScenes[5], GeometryThreads::WorkList, &seed);
    ASSERT_TRUE(list.why.empty()) << list.why;
    EXPECT_EQ(list.windowLeft, 30) << "seed " << seed;
  }
}

}  // namespace

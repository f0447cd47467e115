// Contexts submitting their own DMA buffers: the windows armed from the
// thread's descriptors, glFlush carrying a clear to the board, the frame-buffer
// words read back in window coordinates, a moved window reaching the context
// once, and the old context's pending state going out on its own device
// context before a switch, a release or a deletion.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "context_fixture.h"
#include "displaydrv/display_driver.h"
#include "leave_cases.h"
#include "oglnt/context_dma.h"
#include "oglnt/device_procs.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/global_read_only_state.h"

namespace oglt {
namespace {

// Drives the driver's context entry points, flushes and frame-buffer reads against a simulated
// display driver, then compares that driver's log and window surfaces with what the context holds.
// Tests that need a current context get it from boundContext and hand it back through
// DrvDeleteContext. Log counts grow through a test, so a check either takes a count before the
// step and compares the difference, or clears the log first. A glcltFlush ahead of the step under
// test gets earlier output out of the way. The window stands away from the screen's origin, so
// mixing up screen and window coordinates changes a result.
constexpr LONG WIN_X = 10, WIN_Y = 20, WIN_W = 64, WIN_H = 48;

// The board's own frame-buffer object and the context side of the DMA buffers.
void installBoardHooks() {
  // Both hook tables are globals shared by the whole process. SetUp assigns them again for every
  // test, which also undoes the three pipeline hooks that the moved-window test replaces.
  gFrameBufferHooks = BoardFrameBufferHooks();
  gPipelineHooks = BoardPipelineHooks();
}

class ContextDmaTest : public ContextTest {
 protected:
  using ContextTest::ContextTest;
  void SetUp() override {
    // The base set-up goes first, so that the board's hooks stand over whatever it put into the
    // same globals.
    ContextTest::SetUp();
    installBoardHooks();
  }

  // A context created and bound on a window at (WIN_X, WIN_Y).
  GLContext* boundContext(HDC* dcOut = nullptr, LONG x = WIN_X, LONG y = WIN_Y) {
    // Returns null only when the creation fails, and then leaves dcOut unwritten. A refused bind
    // is recorded as a test failure but the context is still returned, so the caller can go on and
    // delete it. The caller owns the context.
    HDC dc = window(x, y, WIN_W, WIN_H);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    EXPECT_NE(h, 0u);
    if (h == 0) return nullptr;
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    if (dcOut != nullptr) *dcOut = dc;
    return ctx(h);
  }
  void deleteContext(GLContext* gc) { EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<ULONG_PTR>(gc))); }

  size_t escapes(ULONG subFunction) const {
    size_t n = 0;
    // The comparison adds 0 or 1. The count covers the log since it was last cleared, so callers
    // subtract an earlier count.
    for (const auto& e : display().log().escapes) n += e.escape == OPENGL_CMD && e.subFunction == subFunction;
    return n;
  }
  size_t driverErrors() const {
    // Each logged error becomes a test failure of its own with its name and detail, and the
    // caller's comparison of the returned count comes on top. A test that expects an error in the
    // log therefore cannot use this helper.
    for (const auto& e : display().log().errors) ADD_FAILURE() << sim::displayErrorName(e.error) << " " << e.detail;
    return display().log().errors.size();
  }
  // Inside a const member m is const too; the cast lets const helpers such as escapes reach the
  // display driver through this one accessor.
  sim::DisplayDriver& display() const { return const_cast<DriverMachine&>(m).display(); }

  // The GL buffer name the context's colour clears land in.
  static GLenum drawnBuffer(const GLContext* gc) {
    return gc->frameBuffer->mainLocation == KEL_READ_BACK ? GL_BACK : GL_FRONT;
  }
};

// Old pixels: every window pixel its own value.
uint32_t oldPixel(LONG wx, LONG wy) {
  // The column sits in the low byte and the row in the byte above it, so values are unique while
  // both stay below 256. Pixel (4, 6) is 0xA5000604.
  return 0xA5000000u | (static_cast<uint32_t>(wy) << 8) | static_cast<uint32_t>(wx);
}

// Writes straight into the surface, whose row 0 is the window's top row. Front and back get the
// same pattern, and depth and stencil get one constant each; the test that must tell the planes
// apart fills them itself.
void fillOld(sim::WindowSurface& s) {
  for (LONG wy = 0; wy < s.height; ++wy)
    for (LONG wx = 0; wx < s.width; ++wx) {
      size_t at = static_cast<size_t>(wy) * s.width + wx;
      s.front[at] = oldPixel(wx, wy);
      if (s.doubleBuffered) s.back[at] = oldPixel(wx, wy);
      if (s.hasDepth) s.depth[at] = 0x123;
      if (s.hasStencil) s.stencil[at] = 2;
    }
}

// ---------------------------------------------------------------------------

class ContextDmaThreadsTest : public ContextDmaTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Two processors and the setting 0 give the storage a slave geometry thread.
  ContextDmaThreadsTest()
      : ContextDmaTest(GetParam(), GetParam() == 0x3u ? std::optional<uint32_t>(0) : std::nullopt) {}
  LONG threads() const { return GetParam() == 0x3u ? 2 : 1; }
};

TEST_P(ContextDmaThreadsTest, CreationArmsEveryGeometryThreadsWindowFromItsOwnDescriptor) {
  if (threads() == 2) {
    // The slave asks for its buffer pair on its own thread. Without this wait the creation below
    // could run before the slave's descriptor is filled, and its window would have nothing to be
    // armed from.
    ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  }
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, threads());
  for (LONG i = 0; i < s->count; ++i) {
    const DmaBufferDescriptor& d = s->dmaDescriptors[i];
    const DmaWindow& w = s->pipeStates[i]->dma;
    // The client address is rounded down to a multiple of 32 and 56 is added. A buffer at 0x10014
    // rounds to 0x10000 and starts at 0x10038.
    ULONG_PTR start = (d.bufferAClient & ~ULONG_PTR{31}) + 56;
    EXPECT_EQ(w.bufferClient[0], d.bufferAClient) << i;
    EXPECT_EQ(w.bufferClient[1], d.bufferBClient) << i;
    EXPECT_EQ(w.size, d.size) << i;
    EXPECT_EQ(w.submissionWord, s->dmaDescriptors[0].submissionWord) << "thread 0's word for every thread " << i;
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(w.W), start) << i;
    // The mark lies seven eighths of the buffer's size past the start, less 320 bytes. For a size
    // of 65536 that is 57344 - 320 = 57024 bytes past the start.
    EXPECT_EQ(w.submitMark, start + (7 * ULONG_PTR{d.size}) / 8 - 320) << i;
    EXPECT_EQ(w.current, 0) << i;
    EXPECT_EQ(w.threadIndex, i);
  }
  // The application word comes from the last thread's descriptor while the submission word comes
  // from the first. With one thread both are index 0, so only the run with two threads can tell
  // them apart.
  EXPECT_EQ(globalReadOnlyState.applicationWord, s->dmaDescriptors[s->count - 1].applicationWord);
  EXPECT_TRUE(DrvDeleteContext(h));
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoGeometryThreads, ContextDmaThreadsTest, ::testing::Values(0x1u, 0x3u));

// The slave's own request for its pair (the third of the process) is answered
// with a pair too small to work in: the slave gives it back and leaves.
class SlavePairTooSmallTest : public ContextDmaTest {
 protected:
  SlavePairTooSmallTest() : ContextDmaTest(0x3, 0) {
    // The edit is placed in the constructor, so it is in force before SetUp runs. It shrinks only
    // the size in the reply and passes the result through, so the request still ends as it would
    // have, with the two buffer addresses in the reply intact.
    m.display().editAnswer(OGLESC_GET_DMA_BUFFERS, 3, [](int result, uint8_t* reply, int bytes) {
      DmaBufferDescriptor d;
      std::memcpy(&d, reply, sizeof d);
      d.size = DMA_BUFFER_MIN_BYTES / 2;
      std::memcpy(reply, &d, sizeof d);
      return result;
    });
  }
};

TEST_F(SlavePairTooSmallTest, TheGivenBackPairIsNotUsedByALaterContext) {
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 2);
  // The slave gives its pair back on its own thread, so the pair count and the cleared descriptor
  // can be checked only once its record says it has left.
  ASSERT_TRUE(eventually([&] { return s->statusRecords[1].status == MT_STATUS_EXITED; }));
  EXPECT_EQ(m.display().dmaPairCount(), 1u) << "the slave's pair went back to the display driver";
  EXPECT_EQ(s->dmaDescriptors[1].bufferAClient, 0u);
  EXPECT_EQ(s->dmaDescriptors[1].bufferBClient, 0u);
  // Creation arms only the application thread's window; the slave's stays empty.
  GLContext* gc = boundContext();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(s->pipeStates[1]->dma.W, nullptr);
  EXPECT_EQ(s->pipeStates[1]->dma.bufferClient[0], 0u);
  glFlush();
  EXPECT_EQ(driverErrors(), 0u);
  EXPECT_TRUE(DrvReleaseContext(reinterpret_cast<ULONG_PTR>(gc)));
  deleteContext(gc);
}

TEST_F(ContextDmaTest, BindingOnAnotherThreadArmsThatThreadsWindowAndSubmitsThere) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  const ULONG_PTR h = reinterpret_cast<ULONG_PTR>(gc);
  onNewThread([&] {
    ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    ThreadGlobalStorage* s = DriverMachine::storage();
    ASSERT_NE(s, nullptr);
    // The storage belongs to the calling thread, so binding here must move the context from the
    // first thread's pipe state to this one's. The buffer addresses and submission word below then
    // have to match this thread's descriptor.
    ASSERT_EQ(gc->pipeState, s->pipeStates[0]);
    const DmaWindow& w = gc->pipeState->dma;
    EXPECT_EQ(w.bufferClient[0], s->dmaDescriptors[0].bufferAClient);
    EXPECT_EQ(w.submissionWord, s->dmaDescriptors[0].submissionWord);
    const size_t sent = display().log().submissions.size();
    glcltFlush();
    EXPECT_EQ(display().log().submissions.size(), sent + 1);
    EXPECT_EQ(display().log().errorCount(sim::DisplayError::UnknownSubmissionWord), 0u);
    // Released on the thread that has it current, before that thread ends; the deletion then comes
    // from the test's own thread.
    EXPECT_TRUE(DrvReleaseContext(h));
  });
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

// ---------------------------------------------------------------------------

// Which submission the display driver refuses: none, the flush's, or the one
// the read makes first. The request travels in the shared state all the same.
class ClearReadBackTest : public ContextDmaTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClearReadBackTest, AClearInsideTheScissorReachesTheBoardAtTheFlushAndReadsBack) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  sim::WindowSurface* s = display().mutableSurface(WindowFromDC(dc));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->hasDepth && s->hasStencil);
  fillOld(*s);
  // The first validation sets the board's scissor from the viewport; the
  // scissor below is set after it.
  glcltFlush();
  FrameBufferObject* fb = gc->frameBuffer;
  // Columns 4-19, rows 6-15 from the window's top: screen pixels, inclusive edges.
  const LONG scissor[4] = {WIN_X + 4, WIN_Y + 6, WIN_X + 19, WIN_Y + 15};
  KelSetScissorEnable(fb, 1);
  KelSetScissorRect(fb, scissor);
  // Validation leaves depth writes off while the depth test is off; the
  // board's depth clear goes through its depth write mask.
  KelSetDepthBufWriteEnable(fb, 1);
  KelSetClearColorRGBA(fb, 1, 0, 0, 1);
  KelSetClearDepth(fb, 0.5f);
  KelSetClearStencil(fb, 5);
  KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR | KEL_CLEAR_DEPTH | KEL_CLEAR_STENCIL);
  // A copy is taken because the surface changes later. Index 6 * 64 + 4 = 388 is the scissor's top
  // left pixel, the first one that an early clear would overwrite.
  const std::vector<uint32_t> before = drawnBuffer(gc) == GL_BACK ? s->back : s->front;
  EXPECT_EQ(before[6 * WIN_W + 4], oldPixel(4, 6)) << "a clear is only a request until the flush";

  const size_t sent = display().log().submissions.size();
  // The count starts from this call: 1 refuses the submission of the flush below, and 2 lets that
  // one through and refuses the next, which the first read makes. Arming it any earlier would hit
  // another submission.
  if (GetParam() != 0) display().failSubFunction(OGLESC_SUBMIT_DMA, GetParam());
  glcltFlush();

  struct Plane {
    GLenum buffer;
    uint32_t cleared;
    uint32_t (*old)(LONG wx, LONG wy);
  };
  // The depth word follows from the clear value 0.5: half of the largest 24-bit value, 16777215,
  // is 8388607.5, and the fraction is dropped. Each plane also carries the function that gives its
  // value outside the scissor.
  const Plane planes[] = {
      {drawnBuffer(gc), 0xFFFF0000u, oldPixel},  // red: alpha, red, green, blue from the top
      {GL_DEPTH_COMPONENT, 8388607u, [](LONG, LONG) { return 0x123u; }},
      // Stencil words hold the value in their top four bits.
      {GL_STENCIL_INDEX, 5u << BOARD_STENCIL_SHIFT, [](LONG, LONG) { return 2u << BOARD_STENCIL_SHIFT; }},
  };
  for (const Plane& p : planes) {
    // The filler matches no expected value, so a word that the read leaves unwritten counts as
    // wrong.
    std::vector<ULONG> got(WIN_W * WIN_H, 0xDEADBEEF);
    gc->procs.getFrameBufferWords(gc, p.buffer, 0, 0, WIN_W, WIN_H, got.data());
    int wrong = 0;
    for (LONG gy = 0; gy < WIN_H; ++gy)
      for (LONG gx = 0; gx < WIN_W; ++gx) {
        // With 48 rows, output row 47 is the window's top row 0. The cleared rows 6 to 15 from the
        // top therefore come out as rows 41 down to 32.
        const LONG wy = WIN_H - 1 - gy;  // row 0 out is the window's bottom row
        const bool inside = gx >= 4 && gx < 20 && wy >= 6 && wy < 16;
        const uint32_t want = inside ? p.cleared : p.old(gx, wy);
        // The counter is touched only on a mismatch. The first three in each plane are reported
        // with their position, and the rest only add to the total checked below.
        if (got[static_cast<size_t>(gy) * WIN_W + gx] != want && wrong++ < 3)
          ADD_FAILURE() << "buffer 0x" << std::hex << p.buffer << std::dec << " at " << gx << "," << gy;
      }
    EXPECT_EQ(wrong, 0) << "buffer 0x" << std::hex << p.buffer;
  }
  EXPECT_EQ(display().boardClears().size(), 1u) << "the clear is carried out once";
  // Guards the index on the next line. A refused submission is not logged, so when the flush was
  // refused the entry at sent is a later one, and it must still name this context's shared state.
  ASSERT_GT(display().log().submissions.size(), sent);
  EXPECT_EQ(display().log().submissions[sent].sharedState, reinterpret_cast<ULONG_PTR>(gc->driverSharedState));
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

std::string refusedName(const ::testing::TestParamInfo<int>& i) {
  // Indexed by the parameter itself, so the names must stay in step with the values 0, 1 and 2 of
  // the instantiation below.
  static const char* const names[] = {"None", "TheFlushes", "TheReads"};
  return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(RefusedSubmission, ClearReadBackTest, ::testing::Values(0, 1, 2), refusedName);

// ---------------------------------------------------------------------------

struct ReadCase {
  // Also becomes the test's name once each character that is not a letter or digit is replaced by
  // an underscore, so the texts must still differ after that.
  const char* shows;
  LONG x, y, width, height;
  bool escape;  // a read goes to the display driver
};

class FrameBufferWordsTest : public ContextDmaTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FrameBufferWordsTest, ReadsWindowCoordinatesFromTheBottomLeftAndZerosOutsideTheDrawable) {
  const ReadCase& c = GetParam();
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  sim::WindowSurface* s = display().mutableSurface(WindowFromDC(dc));
  ASSERT_NE(s, nullptr);
  fillOld(*s);
  glcltFlush();
  const size_t reads = escapes(OGLESC_READ_RECT);
  std::vector<ULONG> got(static_cast<size_t>(c.width) * c.height, 0xDEADBEEF);
  kelfget_fb_words(gc, GL_FRONT, c.x, c.y, c.width, c.height, got.data());
  // A rectangle that is partly outside still costs exactly one read, for the part inside. One that
  // misses the drawable costs none, since its zeros need no answer from the display driver.
  EXPECT_EQ(escapes(OGLESC_READ_RECT) - reads, c.escape ? 1u : 0u);
  for (LONG r = 0; r < c.height; ++r)
    for (LONG col = 0; col < c.width; ++col) {
      // Widened to 64 bits because the sum can leave the range of LONG: from INT_MAX, column 1 is
      // 2147483648, which must count as outside instead of wrapping to a negative number.
      const int64_t gx = int64_t{c.x} + col, gy = int64_t{c.y} + r;
      const bool inside = gx >= 0 && gx < WIN_W && gy >= 0 && gy < WIN_H;
      const uint32_t want = inside ? oldPixel(static_cast<LONG>(gx), static_cast<LONG>(WIN_H - 1 - gy)) : 0u;
      ASSERT_EQ(got[static_cast<size_t>(r) * c.width + col], want) << "row " << r << " column " << col;
    }
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

// The expected overlap follows from the numbers. The rectangle at (-3, -2) of 8 by 5 has 5 columns
// and 3 rows inside, and the one at (60, 45) of 9 by 7 has 4 columns and 3 rows inside; their
// other words must be zero.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FrameBufferWordsTest,
    ::testing::Values(ReadCase{"y 0 is the bottom row", 0, 0, 1, 1, true},
                      ReadCase{"top right pixel", WIN_W - 1, WIN_H - 1, 1, 1, true},
                      ReadCase{"inside", 5, 3, 7, 4, true}, ReadCase{"the whole window", 0, 0, WIN_W, WIN_H, true},
                      ReadCase{"past the left and bottom edges", -3, -2, 8, 5, true},
                      ReadCase{"past the right and top edges", WIN_W - 4, WIN_H - 3, 9, 7, true},
                      ReadCase{"wider and taller than the window", -1, -1, WIN_W + 2, WIN_H + 2, true},
                      ReadCase{"wholly outside", WIN_W + 5, 2, 4, 4, false},
                      ReadCase{"wholly below", 2, -10, 4, 4, false},
                      ReadCase{"at the end of the integers", INT_MAX, 7, 15, 15, false},
                      ReadCase{"at the start of the integers", 2, INT_MIN, 4, 4, false}),
    [](const ::testing::TestParamInfo<ReadCase>& i) {
      std::string n = i.param.shows;
      // Test names may hold only letters, digits and underscores. The cast to unsigned char is
      // needed because isalnum is undefined for negative character values.
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

TEST_F(ContextDmaTest, EachBufferNameReadsItsOwnPlane) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  sim::WindowSurface* s = display().mutableSurface(WindowFromDC(dc));
  ASSERT_TRUE(s != nullptr && s->doubleBuffered && s->hasDepth && s->hasStencil);
  // Every plane its own values: (x, y) tagged by the plane.
  for (LONG wy = 0; wy < s->height; ++wy)
    for (LONG wx = 0; wx < s->width; ++wx) {
      size_t at = static_cast<size_t>(wy) * s->width + wx;
      s->front[at] = 0x11000000u | static_cast<uint32_t>(wy << 8 | wx);
      s->back[at] = 0x22000000u | static_cast<uint32_t>(wy << 8 | wx);
      s->depth[at] = 0x00330000u | static_cast<uint32_t>(wy << 8 | wx);
      // Kept to four bits, since a stencil word read back holds the value in its top four bits and
      // a larger one would not fit.
      s->stencil[at] = static_cast<uint8_t>((wx + wy) & 0xF);
    }
  glcltFlush();
  struct Row {
    GLenum buffer;
    uint32_t (*want)(LONG wx, LONG wy);
  };
  const Row rows[] = {
      {GL_FRONT, [](LONG x, LONG y) { return 0x11000000u | static_cast<uint32_t>(y << 8 | x); }},
      {GL_BACK, [](LONG x, LONG y) { return 0x22000000u | static_cast<uint32_t>(y << 8 | x); }},
      {GL_DEPTH_COMPONENT, [](LONG x, LONG y) { return 0x00330000u | static_cast<uint32_t>(y << 8 | x); }},
      {GL_STENCIL_INDEX, [](LONG x, LONG y) { return static_cast<uint32_t>((x + y) & 0xF) << BOARD_STENCIL_SHIFT; }},
      {KEL_READ_BACK, [](LONG x, LONG y) { return 0x22000000u | static_cast<uint32_t>(y << 8 | x); }},  // passed on
  };
  for (const Row& r : rows) {
    std::vector<ULONG> got(6 * 2);
    // The rectangle is neither square nor at the origin, so swapped coordinates or a wrong row
    // length show up. Its two rows are window rows 42 and 41 from the top.
    kelfget_fb_words(gc, r.buffer, 3, 5, 6, 2, got.data());
    for (LONG k = 0; k < 2; ++k)
      for (LONG c = 0; c < 6; ++c)
        EXPECT_EQ(got[static_cast<size_t>(k) * 6 + c], r.want(3 + c, WIN_H - 1 - (5 + k)))
            << "buffer 0x" << std::hex << r.buffer << std::dec << " row " << k << " column " << c;
  }
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

TEST_F(ContextDmaTest, AReadThatCannotBeCarriedOutReadsZeros) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  fillOld(*display().mutableSurface(WindowFromDC(dc)));
  glcltFlush();
  std::vector<ULONG> got(16, 0xDEADBEEF);
  // The display driver refuses the read.
  display().failSubFunction(OGLESC_READ_RECT, 1);
  kelfget_fb_words(gc, GL_FRONT, 1, 1, 4, 4, got.data());
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](ULONG v) { return v == 0; }));
  // The block for the part inside the drawable cannot be had.
  const size_t blocks = liveBlocks();
  // Filled again so that the zeros checked below must come from the second read and are not left
  // over from the first.
  std::fill(got.begin(), got.end(), 0xDEADBEEF);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  // Starting at -2 leaves only two of the four columns inside the drawable, which is the case
  // where the read needs a block of its own.
  kelfget_fb_words(gc, GL_FRONT, -2, 1, 4, 4, got.data());
  // Switched off before the checks, so that allocations made after this read succeed again.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](ULONG v) { return v == 0; }));
  EXPECT_EQ(liveBlocks(), blocks);
  EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
  deleteContext(gc);
}

// ---------------------------------------------------------------------------

struct WindowAnswerProbe {
  int screenSizes = 0, drawables = 0, matrices = 0;
  ULONG screen[2] = {};
  LONG drawable[4] = {};
};
// The hook lambdas capture nothing, so what they see has to go into a global. The test resets it
// before installing them.
WindowAnswerProbe gWindowProbe;

TEST_F(ContextDmaTest, AMovedAndResizedWindowReachesTheContextAtTheNextSubmissionOnce) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  gWindowProbe = {};
  // Installed after the bind, so calls made while the context was created and bound are not
  // counted.
  gPipelineHooks.screenSize = [](GLContext*, ULONG w, ULONG h) {
    gWindowProbe.screenSizes++, gWindowProbe.screen[0] = w, gWindowProbe.screen[1] = h;
  };
  gPipelineHooks.drawable = [](GLContext*, LONG x, LONG y, LONG w, LONG h) {
    gWindowProbe.drawables++;
    gWindowProbe.drawable[0] = x, gWindowProbe.drawable[1] = y, gWindowProbe.drawable[2] = w,
    gWindowProbe.drawable[3] = h;
  };
  gPipelineHooks.beginChangedMatrix = [](GLContext*, ULONG) { gWindowProbe.matrices++; };
  // The software colour buffer follows the window too (validation turns the
  // buffers on when the path selection wants them).
  setFlag(gc, CF_SOFTWARE_BUFFERS_WANTED);
  setFlag(gc, CF_SOFTWARE_BUFFERS_ON);
  // Emptied so that the window bit found after the move can only have been set after this point.
  gc->changeFlags2 = 0;
  glcltFlush();
  ASSERT_EQ(gWindowProbe.drawables, 0) << "nothing moved yet";

  ASSERT_TRUE(m.windows().moveWindow(WindowFromDC(dc), 30, 40, 80, 60));
  EXPECT_EQ(gc->windowLeft, WIN_X) << "the context learns it from the next submission's answer";
  glcltFlush();
  EXPECT_EQ(gc->windowLeft, 30);
  EXPECT_EQ(gc->windowTop, 40);
  EXPECT_EQ(gc->windowWidth, 80);
  EXPECT_EQ(gc->windowHeight, 60);
  const FbRect& fw = gc->frameBuffer->window;
  // The frame buffer keeps edges, not a size, and the right and bottom ones are exclusive: 30 + 80
  // = 110 and 40 + 60 = 100.
  EXPECT_EQ((std::vector<LONG>{fw.left, fw.top, fw.right, fw.bottom}), (std::vector<LONG>{30, 40, 110, 100}));
  EXPECT_EQ(gc->changeFlags2 & CHANGE2_WINDOW, CHANGE2_WINDOW);
  EXPECT_EQ(gc->accumBuffer.width, 80);
  EXPECT_EQ(gc->accumBuffer.height, 60);
  ASSERT_NE(gc->drawBuffer, nullptr);
  EXPECT_EQ(gc->drawBuffer->width, 80);
  EXPECT_EQ(gc->drawBuffer->height, 60);
  const RECT screen = m.windows().screenRect();
  EXPECT_EQ(gWindowProbe.screenSizes, 1);
  EXPECT_EQ(gWindowProbe.screen[0], static_cast<ULONG>(screen.right));
  EXPECT_EQ(gWindowProbe.screen[1], static_cast<ULONG>(screen.bottom));
  EXPECT_EQ((std::vector<LONG>(std::begin(gWindowProbe.drawable), std::end(gWindowProbe.drawable))),
            (std::vector<LONG>{30, 40, 80, 60}));
  EXPECT_EQ(gWindowProbe.matrices, 1);
  // The change mark in the shared state is down again once the context has taken the new window.
  // If it stayed up, the next flush would handle the same move a second time.
  EXPECT_EQ(gc->driverSharedState->windowChange & SSR_WINDOW_CHANGED, 0u);

  // Once: the next submission finds nothing new.
  glcltFlush();
  EXPECT_EQ(gWindowProbe.drawables, 1);
  EXPECT_EQ(gWindowProbe.matrices, 1);
  // Reads now use the moved window.
  std::vector<ULONG> got(1, 0xDEADBEEF);
  sim::WindowSurface* s = display().mutableSurface(WindowFromDC(dc));
  ASSERT_EQ(s->width, 80);
  // Row 59 is the last of the 60 rows, so this is the bottom right pixel, which the read below
  // names as (79, 0). The surface pointer is fetched anew after the move because the window has a
  // new size.
  s->front[static_cast<size_t>(59) * 80 + 79] = 0x12345678;
  kelfget_fb_words(gc, GL_FRONT, 79, 0, 1, 1, got.data());
  EXPECT_EQ(got[0], 0x12345678u);
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

TEST_F(ContextDmaTest, GlFlushInsideBeginEndIsAnErrorAndSendsNothing) {
  GLContext* gc = boundContext();
  ASSERT_NE(gc, nullptr);
  // Sends whatever is pending before the count is taken, so an unchanged count afterwards is down
  // to the refused calls.
  glcltFinish();
  const size_t sent = display().log().submissions.size();
  setFlag(gc, CF_IN_BEGIN);
  glcltFlush();
  glcltFinish();
  clearFlag(gc, CF_IN_BEGIN);
  EXPECT_EQ(display().log().submissions.size(), sent);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  // The error is cleared by hand so that the context is deleted without one pending.
  gc->glErrorCode = GL_NO_ERROR;
  deleteContext(gc);
}

// ---------------------------------------------------------------------------

class OldContextTest : public ContextDmaTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(OldContextTest, PendingStateGoesOutOnTheOldDeviceContextFirst) {
  const LeaveCase& c = GetParam();
  HDC dcA = nullptr;
  GLContext* a = boundContext(&dcA, 0, 0);
  ASSERT_NE(a, nullptr);
  HDC dcB = window(100, 0, WIN_W, WIN_H);
  ULONG_PTR hB = DrvCreateLayerContext(dcB, 0);
  ASSERT_NE(hB, 0u);
  // Both windows' device contexts as the display driver sees them.
  ULONG_PTR objectA = 0;
  // Only A has been bound so far, so the last bind in the log names A's device context. This has
  // to be read before the log is cleared below.
  for (const auto& e : display().log().escapes)
    if (e.escape == OPENGL_CMD && e.subFunction == OGLESC_BIND_CONTEXT) objectA = e.windowObject;
  ASSERT_NE(objectA, 0u);
  glcltFlush();
  KelOglClear(a->frameBuffer, 0, 0, KEL_CLEAR_DEPTH);  // pending on A only
  // Both copies are taken before leaving, because a deletion destroys the context and its fields
  // can no longer be read through it. The address is kept as a number for the comparison, and the
  // pointer is followed only where the context survives.
  const ULONG_PTR recordA = reinterpret_cast<ULONG_PTR>(a->driverSharedState);
  SharedStateRecord* driverA = a->driverSharedState;
  display().clearLog();

  ASSERT_TRUE(LeaveContext(c.how, reinterpret_cast<ULONG_PTR>(a), dcB, hB));
  const auto& log = display().log();
  ASSERT_FALSE(log.submissions.empty());
  EXPECT_EQ(log.submissions[0].sharedState, recordA);
  // The log's size stands for not found. The loop keeps the first position of each escape, so a
  // later submission cannot hide one that came after the switch.
  size_t submitAt = log.escapes.size(), nextAt = log.escapes.size();
  for (size_t k = 0; k < log.escapes.size(); ++k) {
    const auto& e = log.escapes[k];
    if (e.escape != OPENGL_CMD) continue;
    if (e.subFunction == OGLESC_SUBMIT_DMA && submitAt == log.escapes.size()) submitAt = k;
    if (e.subFunction == c.escape && nextAt == log.escapes.size()) nextAt = k;
  }
  ASSERT_LT(submitAt, log.escapes.size());
  EXPECT_LT(submitAt, nextAt) << "the old context's buffer goes first";
  EXPECT_EQ(log.escapes[submitAt].windowObject, objectA) << "on the old context's device context";
  // After a deletion the context and its record are gone, so the record must not be read nor the
  // context deleted again.
  if (c.how != Leave::Delete) {
    EXPECT_NE(driverA->clearRequest, 0u) << "the pending clear was handed to the display driver";
    EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<ULONG_PTR>(a)));
  }
  EXPECT_EQ(driverErrors(), 0u);
  EXPECT_TRUE(DrvDeleteContext(hB));
}

INSTANTIATE_TEST_SUITE_P(Leaving, OldContextTest, ::testing::ValuesIn(kLeaveCases), LeaveCaseName);

// A depth-only vertex packet into vertex window 0 (a shape the board takes).
void writeVertex(GLContext* gc, ULONG z) {
  DmaWindow& w = gc->pipeState->dma;
  // The address word goes just before the header, in the slot that the previous packet left free.
  w.W[-1] = gc->registerBase + 0x200 + 14 * 4;
  w.W[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
  w.W[1] = z;
  // L ends on the data word, and W moves two words past it to leave a slot for the next packet's
  // address. With W at word 100, the address is at 99, the header at 100 and the data at 101; L
  // becomes 101 and W 103, so the next address goes to 102.
  w.L = w.W + 1;
  w.W = w.L + 2;
}

TEST_F(ContextDmaTest, CreatingAContextSendsThePacketsTheCurrentOneLeftInTheBufferFirst) {
  HDC dc = nullptr;
  GLContext* a = boundContext(&dc);
  ASSERT_NE(a, nullptr);
  glcltFlush();
  writeVertex(a, 7);
  // Cleared after the packet is written, so the one submission found below must come from the
  // creation.
  display().clearLog();
  ULONG_PTR hB = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(hB, 0u);
  const auto& log = display().log();
  ASSERT_EQ(log.submissions.size(), 1u);
  EXPECT_EQ(log.submissions[0].sharedState, reinterpret_cast<ULONG_PTR>(a->driverSharedState));
  EXPECT_EQ(log.submissions[0].packets, 1u);
  ASSERT_EQ(log.packets.size(), 1u);
  // The value 7 written above identifies the packet as the one left in the buffer.
  EXPECT_EQ(log.packets[0].data, std::vector<uint32_t>{7});
  EXPECT_EQ(a->pipeState->dma.W, a->pipeState->dma.segmentStart) << "the window starts anew, empty";
  EXPECT_EQ(driverErrors(), 0u);
  EXPECT_TRUE(DrvDeleteContext(hB));
  deleteContext(a);
}

TEST_F(ContextDmaTest, AFailedSubmissionStillSwitchesTheContextsBuffer) {
  GLContext* gc = boundContext();
  ASSERT_NE(gc, nullptr);
  glcltFlush();
  writeVertex(gc, 1);
  const LONG before = gc->pipeState->dma.current;
  const size_t sent = display().log().submissions.size();
  display().failSubFunction(OGLESC_SUBMIT_DMA, 1);
  glcltFlush();
  EXPECT_EQ(display().log().submissions.size(), sent) << "the display driver did nothing";
  EXPECT_NE(gc->pipeState->dma.current, before);
  // The other buffer must be usable straight away. The submission that follows carries one packet,
  // this one, so the vertex from the refused buffer is not sent again.
  writeVertex(gc, 2);
  glcltFlush();
  ASSERT_EQ(display().log().submissions.size(), sent + 1);
  EXPECT_EQ(display().log().submissions.back().packets, 1u);
  EXPECT_EQ(driverErrors(), 0u);
  deleteContext(gc);
}

}  // namespace
}  // namespace oglt

// The pick procedures of a context: the colour records its draw and read
// buffers use, the store procedure it caches, and the set-up of feedback,
// selection and the ten pixel maps at the soft reset.
#include <cstring>

#include "context_fixture.h"
#include "oglnt/pick_procs.h"
#include "oglnt/pixel_maps.h"

namespace oglt {
namespace {

// Formats: 1 RGBA double-buffered, 5 RGBA single, 6 colour index double.
struct PickCase {
  int format;
  bool doubleBuffered;
  // The store procedure follows the colour mode, not the buffering: formats 1 and 5 are both RGBA
  // and expect the same one, while colour index format 6 expects another.
  BufferStoreProc store;
};

TEST_F(ContextTest, ANewContextDrawsAndReadsTheBufferItsStateNames) {
  const PickCase cases[] = {{1, true, &_cw_StoreRGBTS}, {5, false, &_cw_StoreRGBTS}, {6, true, &_cw_Store8}};
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.format);
    ULONG_PTR h = DrvCreateLayerContext(window(0, 0, 16, 16, c.format), 0);
    ASSERT_NE(h, 0u);
    GLContext* gc = ctx(h);
    // A fresh context starts on its back record when it is double-buffered and on its front record
    // otherwise, for drawing and reading alike. No pick is called here, so creation itself must
    // have run it.
    BufferRecord* expected = c.doubleBuffered ? gc->backBuffer : gc->frontBuffer;
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(gc->drawBuffer, expected);
    EXPECT_EQ(gc->readBuffer, expected);
    EXPECT_EQ(gc->drawStore, c.store);
    EXPECT_EQ(gc->pickAllProcs, &__glGenericPickAllProcs);
    EXPECT_EQ(gc->pickBufferProcs, &__glGenericPickBufferProcs);
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

// Each row: the resolved draw and read buffers, and the records chosen.
struct BufferChoice {
  const char* what;
  bool doubleBuffered;
  GLenum draw, read;
  // True expects the back record, false the front one. Draw and read are kept apart because the
  // last row sends them to different records.
  bool drawBack, readBack;
};

TEST_F(ContextTest, ThePickChoosesTheRecordsOfTheResolvedBuffers) {
  const BufferChoice cases[] = {
      {"front of a double-buffered context", true, GL_FRONT, GL_FRONT, false, false},
      {"back of a double-buffered context", true, GL_BACK, GL_BACK, true, true},
      {"front and back, double-buffered: the back record", true, GL_FRONT_AND_BACK, GL_BACK, true, true},
      {"front and back, single-buffered: the front record", false, GL_FRONT_AND_BACK, GL_FRONT, false, false},
      {"read front, draw back", true, GL_BACK, GL_FRONT, true, false},
  };
  for (const BufferChoice& c : cases) {
    SCOPED_TRACE(c.what);
    ULONG_PTR h = DrvCreateLayerContext(window(0, 0, 16, 16, c.doubleBuffered ? 1 : 5), 0);
    ASSERT_NE(h, 0u);
    GLContext* gc = ctx(h);
    // The resolved buffers are written straight into the state, so the records checked below can
    // come only from the pick that follows. Formats 1 and 5 are both RGBA, which is why one store
    // procedure fits every row.
    gc->colorBuffer.drawBufferResolved = c.draw;
    gc->pixelMode.readBufferResolved = c.read;
    gc->pickAllProcs(gc);
    EXPECT_EQ(gc->drawBuffer, c.drawBack ? gc->backBuffer : gc->frontBuffer);
    EXPECT_EQ(gc->readBuffer, c.readBack ? gc->backBuffer : gc->frontBuffer);
    EXPECT_EQ(gc->drawStore, &_cw_StoreRGBTS);
    // A value that names no record of the context leaves the choice.
    BufferRecord* draw = gc->drawBuffer;
    BufferRecord* read = gc->readBuffer;
    // GL_LEFT is no choice for drawing and GL_FRONT_AND_BACK none for reading, so both pointers
    // must stay as the previous pick left them, even in a double-buffered context.
    gc->colorBuffer.drawBufferResolved = GL_LEFT;
    gc->pixelMode.readBufferResolved = GL_FRONT_AND_BACK;
    __glGenericPickBufferProcs(gc);
    EXPECT_EQ(gc->drawBuffer, draw);
    EXPECT_EQ(gc->readBuffer, read);
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

TEST_F(ContextTest, FeedbackAndSelectionStartEmptyAndMarkTheRenderModeChanged) {
  ULONG_PTR h = DrvCreateLayerContext(window(0, 0, 16, 16), 0);
  ASSERT_NE(h, 0u);
  GLContext* gc = ctx(h);
  SelectRecord& s = gc->renderMode.select;
  EXPECT_EQ(s.nameStackTop, &s.nameStack[0]);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.hitCount, 0);

  GLuint names[4];
  GLfloat values[4];
  // Every field is given a value that differs from its start, so a field that the set-up skips
  // shows up below. The arrays are locals of the test body and so outlive the context, whose
  // feedback record still points at values when it is deleted.
  s.overflow = s.hitOpen = 1;
  s.buffer = s.writePosition = names;
  s.size = 4;
  s.hitCount = 2;
  s.nameStackTop = &s.nameStack[3];
  gc->renderMode.feedback.overflow = 1;
  gc->renderMode.feedback.buffer = values;
  // Cleared before each set-up call, so the equality below proves that this call raised the flag,
  // and raised no other bit with it.
  gc->changeFlags = 0;
  __glInitFeedback(gc);
  EXPECT_EQ(gc->renderMode.feedback.overflow, 0);
  EXPECT_EQ(gc->renderMode.feedback.buffer, values) << "the feedback buffer stays";
  EXPECT_EQ(gc->changeFlags, 0x200000u);
  gc->changeFlags = 0;
  __glInitSelect(gc);
  EXPECT_EQ(s.overflow, 0);
  EXPECT_EQ(s.hitOpen, 0);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.writePosition, nullptr);
  EXPECT_EQ(s.size, 0);
  EXPECT_EQ(s.hitCount, 0);
  EXPECT_EQ(s.nameStackTop, &s.nameStack[0]);
  EXPECT_EQ(gc->changeFlags, 0x200000u);
  EXPECT_TRUE(DrvDeleteContext(h));
}

TEST_F(ContextTest, EveryPixelMapStartsAsOneZeroAndOnlyMapNamesAreTaken) {
  // Counted before the context exists, so the comparison at the end covers every block that
  // creating, using and deleting it leaves behind.
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR h = DrvCreateLayerContext(window(0, 0, 16, 16), 0);
  ASSERT_NE(h, 0u);
  GLContext* gc = ctx(h);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const GLPixelMap& map = gc->pixelMode.maps.map[i];
    ASSERT_EQ(map.size, 1);
    ASSERT_NE(map.values, nullptr);
    uint32_t bits;
    // Comparing the bit pattern lets one check serve maps of integers and of floats. A float -0.0
    // would fail it, since its sign bit is set.
    std::memcpy(&bits, map.values, 4);
    EXPECT_EQ(bits, 0u) << "integer 0 and float 0.0 alike";
  }
  // The names next to the valid range on either side: 0x0C79 belongs to map 9 below, so the ten
  // names run from 0x0C70 to 0x0C79. The error is cleared for each name, or the first error would
  // satisfy the second check.
  for (GLenum name : {0x0C6Fu, 0x0C7Au}) {
    gc->glErrorCode = GL_NO_ERROR;
    __glInitDefaultPixelMap(gc, name);
    EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM) << std::hex << name;
  }
  // The value cannot be had: the map holds no array.
  gc->glErrorCode = GL_NO_ERROR;
  // The failing call overwrites this pointer with null and does not free the array. Without the
  // saved copy the block could not be released below and the final count would be one too high.
  void* held = gc->pixelMode.maps.map[9].values;
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  __glInitDefaultPixelMap(gc, 0x0C79);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(gc->pixelMode.maps.map[9].values, nullptr);
  EXPECT_EQ(gc->pixelMode.maps.map[9].size, 0);
  EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
  __glFree(gc, held);  // the array it held is not released by the default
  EXPECT_TRUE(DrvDeleteContext(h));
  EXPECT_EQ(liveBlocks(), baseBlocks) << "deletion frees the maps";
}

}  // namespace
}  // namespace oglt

// Selection hit records written straight into a pipe state's selection
// record: depths outside [0, 1] (a raster position, or a window depth a
// projection pushed beyond the range) are clamped before their unsigned
// conversion, an open record widens, and a record cut short by the end of
// the buffer sets the overflow byte.
#include <gtest/gtest.h>

#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/selection_output.h"
#include "tests/support/stage_fixture.h"

namespace {

struct SelectionFixture : stagetest::StageFixture {
  GLuint words[8] = {};
  explicit SelectionFixture(GLint size) {
    SelectRecord& s = pipe->select;
    s.buffer = words;
    s.writePosition = words;
    s.size = size;
    s.nameStackTop = s.nameStack;
    *s.nameStackTop++ = 42;
    pipe->selectRecord = &s;
  }
};

TEST(SelectionOutput, DepthsOutsideTheRangeAreClampedAndWidenTheOpenRecord) {
  SelectionFixture f(8);
  warpfSelectRasterPosHit(f.pipe.get(), 1.5f);  // opens the record at the far end
  warpfSelectRasterPosHit(f.pipe.get(), 0.25f);
  warpfSelectRasterPosHit(f.pipe.get(), -0.5f);  // widens it to the near end
  EXPECT_EQ(f.pipe->select.hitCount, 1);
  EXPECT_EQ(f.words[0], 1u);  // one name
  EXPECT_EQ(f.words[1], 0u);
  EXPECT_EQ(f.words[2], 4294966784u);  // 1.0 x the depth scale
  EXPECT_EQ(f.words[3], 42u);
  EXPECT_EQ(f.pipe->select.overflow, 0);
}

TEST(SelectionOutput, ARecordCutShortSetsTheOverflow) {
  SelectionFixture f(3);
  warpfSelectRasterPosHit(f.pipe.get(), 0.5f);
  EXPECT_EQ(f.pipe->select.overflow, 1);
  EXPECT_EQ(f.pipe->select.hitCount, 1);
  EXPECT_EQ(f.words[1], 2147483392u);  // 0.5 x 4294966784
  // Nothing more is written once the buffer is full.
  f.pipe->select.hitOpen = 0;
  warpfSelectRasterPosHit(f.pipe.get(), 0.25f);
  EXPECT_EQ(f.pipe->select.hitCount, 1);
  EXPECT_EQ(f.pipe->select.writePosition, f.words + 3);
}

}  // namespace

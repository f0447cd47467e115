// glPushClientAttrib and glPopClientAttrib over the pixel store and the
// vertex arrays, with their stack errors and depth queries; and glHint, whose
// hints the queries answer.
#include <functional>

#include "oglnt/enable_state.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// Each test changes client or hint state through the glclt entry points on the context the base
// fixture made current, then reads it back through the GL queries. The stack tests follow one
// path: set, push, change, pop, query, so a value that returns can only have come from the pushed
// entry. Errors are read at the points where they are expected, because reading one also clears it
// for the next check.
class ClientAttributeStackTest : public StateCommandTest {
 protected:
  void SetUp() override {
    StateCommandTest::SetUp();
    ASSERT_NE(current(), nullptr);
  }
  static GLint integer(GLenum pname) {
    // A query that writes nothing leaves -1, which equals no value the EXPECT_EQ checks expect.
    GLint v = -1;
    glcltGetIntegerv(pname, &v);
    return v;
  }
};

TEST_F(ClientAttributeStackTest, EachGroupGivesBackItsStateAndOnlyItsState) {
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glcltPixelStorei(GL_PACK_ROW_LENGTH, 7);
  glcltPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glcltPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Not set before the push, so the pop must bring back its default too, not just values set by a
  // call.
  glcltPixelStorei(GL_UNPACK_SWAP_BYTES, 1);
  // Changed after a push that named the pixel store only, so this bit has to outlive the pop.
  gc_->enabledArrayMask |= ARRAY_ENABLE_COLOR;
  glcltPopClientAttrib();
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 2);
  EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 7);
  EXPECT_EQ(integer(GL_UNPACK_SWAP_BYTES), GL_FALSE);
  EXPECT_TRUE(glcltIsEnabled(GL_COLOR_ARRAY)) << "the vertex arrays were not pushed";
  // Clears the colour bit so that the second half starts with no array enabled.
  gc_->enabledArrayMask = 0;

  static const GLfloat vertices[8] = {};
  glcltEnableClientState(GL_VERTEX_ARRAY);
  glcltPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glcltDisableClientState(GL_VERTEX_ARRAY);
  glcltEnableClientState(GL_NORMAL_ARRAY);
  // The stride of 8 is new since the push; its absence after the pop shows that the pointer's
  // parameters come back along with the enable bits.
  glcltVertexPointer(2, GL_FLOAT, 8, vertices);
  glcltPopClientAttrib();
  EXPECT_TRUE(glcltIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glcltIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_NE(integer(GL_VERTEX_ARRAY_STRIDE), 8);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClientAttributeStackTest, DepthsAndErrors) {
  EXPECT_EQ(integer(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH), 16);
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  glcltPopClientAttrib();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  // Sixteen pushes fill the stack exactly. The seventeenth is refused and must leave the depth at
  // 16, so sixteen pops then empty it without an underflow.
  for (int i = 0; i < 16; ++i) glcltPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 16);
  glcltPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 16);
  for (int i = 0; i < 16; ++i) glcltPopClientAttrib();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), 0) << "the server stack is another stack";
}

TEST_F(ClientAttributeStackTest, HintsAreStoredAndAnswered) {
  const struct {
    GLenum target;
    GLenum mode;
  } rows[] = {
      {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}, {GL_POINT_SMOOTH_HINT, GL_FASTEST}, {GL_LINE_SMOOTH_HINT, GL_NICEST},
      {GL_POLYGON_SMOOTH_HINT, GL_FASTEST},        {GL_FOG_HINT, GL_NICEST},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.target);
    EXPECT_EQ(integer(r.target), GL_DONT_CARE);
    glcltHint(r.target, r.mode);
    EXPECT_EQ(integer(r.target), static_cast<GLint>(r.mode));
    EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glcltHint(GL_FOG_HINT, GL_LINE);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "a mode no hint takes";
  glcltHint(GL_FOG, GL_NICEST);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "no hint of that name";
  // Target and mode are both valid here, so only the open glBegin can cause the refusal. The error
  // is read after glcltEnd, since glGetError is itself not allowed in between.
  glcltBegin(GL_POINTS);
  glcltHint(GL_FOG_HINT, GL_FASTEST);
  glcltEnd();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(integer(GL_FOG_HINT), GL_NICEST) << "refused hints change nothing";
}

}  // namespace
}  // namespace oglt

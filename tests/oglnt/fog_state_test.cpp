// glFog on a context of the board: a mode given as a float that names no
// mode (beyond any 32-bit integer, or no number at all) is refused with
// GL_INVALID_ENUM and changes nothing.
#include <limits>

#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_context.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

class FogStateTest : public StateCommandTest {};

TEST_F(FogStateTest, AModeNoIntegerHoldsIsRefused) {
  ASSERT_NE(current(), nullptr);
  glcltFogi(GL_FOG_MODE, GL_LINEAR);
  ASSERT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (const GLfloat mode : {1e30f, -1e30f, 4294977025.0f, std::numeric_limits<GLfloat>::infinity(),
                             std::numeric_limits<GLfloat>::quiet_NaN()}) {
    SCOPED_TRACE(mode);
    settle();
    glcltFogf(GL_FOG_MODE, mode);
    EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    GLint now = 0;
    glcltGetIntegerv(GL_FOG_MODE, &now);
    EXPECT_EQ(now, GL_LINEAR);
    EXPECT_EQ(gc_->changeFlags, 0u);
    EXPECT_EQ(itemsMarked(), 0);
  }
  // The same mode as an exact float is taken.
  glcltFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_EXP2));
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint now = 0;
  glcltGetIntegerv(GL_FOG_MODE, &now);
  EXPECT_EQ(now, GL_EXP2);
}

}  // namespace
}  // namespace oglt

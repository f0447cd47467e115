// glRect seen from the buffers handed over for processing: every form stores
// one GL_QUADS group of four corners in the z = 0 plane in the same order,
// the corners take the current attributes, and glRect inside a group is
// refused without storing anything.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "processed_buffer_log.h"

namespace oglt {
namespace {

using RectangleTest = VertexInputTest;

struct RectForm {
  const char* name;
  std::function<void()> draw;  // the rectangle from (1, -2) to (3, 5)
};

const std::vector<RectForm>& everyForm() {
  static const GLfloat f1[2] = {1, -2}, f2[2] = {3, 5};
  static const GLdouble d1[2] = {1, -2}, d2[2] = {3, 5};
  static const GLint i1[2] = {1, -2}, i2[2] = {3, 5};
  static const GLshort s1[2] = {1, -2}, s2[2] = {3, 5};
  static const std::vector<RectForm> forms = {
      {"glRectf", [] { glRectf(1, -2, 3, 5); }}, {"glRectfv", [] { glRectfv(f1, f2); }},
      {"glRectd", [] { glRectd(1, -2, 3, 5); }}, {"glRectdv", [] { glRectdv(d1, d2); }},
      {"glRecti", [] { glRecti(1, -2, 3, 5); }}, {"glRectiv", [] { glRectiv(i1, i2); }},
      {"glRects", [] { glRects(1, -2, 3, 5); }}, {"glRectsv", [] { glRectsv(s1, s2); }},
  };
  return forms;
}

TEST_F(RectangleTest, EveryFormStoresTheFourCornersOfOneQuad) {
  const std::vector<std::array<float, 4>> corners = {{1, -2, 0, 1}, {3, -2, 0, 1}, {3, 5, 0, 1}, {1, 5, 0, 1}};
  for (const RectForm& form : everyForm()) {
    SCOPED_TRACE(form.name);
    processedBuffers().clear();
    form.draw();
    EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
    EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN)) << "the rectangle's group is closed";
    glFlush();
    const auto drawn = drawnBuffers();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_QUADS));
    EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{4}));
    EXPECT_EQ(drawn[0].positions, corners);
  }
}

TEST_F(RectangleTest, ReversedCornersAndSignedShortsKeepTheirOrder) {
  glRects(-1, -1, 1, 1);
  glRectf(2, 3, 0, 1);  // x1 > x2 and y1 > y2: the winding turns the other way
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u) << "consecutive rectangles share a buffer";
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{4, 4}));
  const std::vector<std::array<float, 4>> expected = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1},
                                                      {2, 3, 0, 1},   {0, 3, 0, 1},  {0, 1, 0, 1}, {2, 1, 0, 1}};
  EXPECT_EQ(drawn[0].positions, expected);
}

TEST_F(RectangleTest, TheCornersTakeTheAttributesGivenBeforeTheRectangle) {
  // The first rectangle opens a buffer of quads; the colour given after it
  // waits at the slot of the second rectangle's first corner, and completion
  // passes it on to the other three.
  glRectf(0, 0, 1, 1);
  glColor4f(0.5f, 0.25f, 1.0f, 0.75f);
  glRectf(2, 2, 3, 3);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].colors.size(), 8u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(drawn[0].colors[i], (std::array<float, 4>{256, 256, 256, 256}))
        << "corner " << i << ": the current colour";
  for (int i = 4; i < 8; ++i)
    EXPECT_EQ(drawn[0].colors[i], (std::array<float, 4>{128, 64, 256, 192})) << "corner " << i;
  float current[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(current[2], 1.0f) << "the colour stays current after the rectangle";
}

TEST_F(RectangleTest, ARectangleInsideAGroupIsRefused) {
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0);
  const LONG stored = gc->vertexCount;
  glRectf(0, 0, 1, 1);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  EXPECT_EQ(gc->vertexCount, stored) << "nothing stored";
  EXPECT_TRUE(testFlag(gc, CF_IN_BEGIN)) << "the application's group stays open";
  glVertex2f(1, 0);
  glVertex2f(0, 1);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_TRIANGLES));
  EXPECT_EQ(drawn[0].positions.size(), 3u);
}

}  // namespace
}  // namespace oglt

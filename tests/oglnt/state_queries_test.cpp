// The state queries as an application sees them: the defaults of a new
// context through glGetIntegerv and its siblings, the conversion of each kind
// into each requested type, the error word through glGetError, the creation
// strings through glGetString, and the rule that a query inside glBegin/glEnd,
// a query of state not held yet and an unknown pname write nothing.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/state_queries.h"
#include "oglnt/zira/pipeline_records.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// A bit pattern that no expected value in these tests uses, so an integer still equal to it was
// never written. The other types have their own marks: -777.0 for floats and doubles, and 0xEE for
// booleans, which is neither GL_TRUE nor GL_FALSE.
constexpr GLint kUnwritten = 0x5A5A5A5A;

// Gives each test a context built through the driver's own Drv entry points and made current. The
// tests then call the glclt functions directly and can also read or change the GLContext behind
// them.
class StateQueryTest : public ContextTest {
 protected:
  // The board's hooks are installed after the base class has set itself up; the viewport limit
  // test later resizes a window through this same table.
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
  }
  void TearDown() override {
    // Each context is released before it is deleted, and all of them go before the base class
    // tears down what they were built on. A test may leave several here, since every call of
    // current() adds one.
    for (ULONG_PTR h : contexts_) {
      DrvReleaseContext(h);
      DrvDeleteContext(h);
    }
    ContextTest::TearDown();
  }
  // A context current on the test's thread, on a width x height window of the format.
  GLContext* current(int format = 1, LONG width = 64, LONG height = 48) {
    // Creating, recording and binding happen in this order so that a context whose binding fails
    // is still in contexts_ and gets deleted in TearDown.
    HDC dc = window(0, 0, width, height, format);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    // EXPECT is used because the ASSERT macros need a function returning void. A failed creation
    // comes back as nullptr, so callers check the result with ASSERT_NE before using it.
    EXPECT_NE(h, 0u);
    if (h == 0) return nullptr;
    contexts_.push_back(h);
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    return ctx(h);
  }
  // glGetIntegerv into a guarded array: the values written, up to the first
  // element left untouched.
  static std::vector<GLint> integers(GLenum pname) {
    // One element more than the largest answer, so a query that writes the full
    // STATE_QUERY_MAX_VALUES still leaves a mark to stop at.
    GLint v[STATE_QUERY_MAX_VALUES + 1];
    std::fill(std::begin(v), std::end(v), kUnwritten);
    glcltGetIntegerv(pname, v);
    std::vector<GLint> out;
    // The length of the result is part of the check: a query writing two values yields a vector of
    // two, and one that writes nothing yields an empty vector. Comparing with an expected vector
    // therefore catches missing and surplus values together.
    for (GLint x : v) {
      if (x == kUnwritten) break;
      out.push_back(x);
    }
    return out;
  }

  // Handles of the contexts made by current(), in order of creation; TearDown releases and deletes
  // them.
  std::vector<ULONG_PTR> contexts_;
};

// Goes through the integer query wherever an integer can show the default, so many rows also
// exercise the conversion. A colour of 1.0 is normalised and becomes INT_MAX, while a line width
// of 1.0 is a plain float and becomes 1.
TEST_F(StateQueryTest, NewContextAnswersItsDefaults) {
  GLContext* gc = current(1, 64, 48);
  ASSERT_NE(gc, nullptr);
  struct Row {
    GLenum pname;
    std::vector<GLint> expected;
    const char* shows;
  };
  // Values that depend on the setup follow from format 1 and the 64 x 48 window. The stencil masks
  // are 15 because four bits give 2^4 - 1, and the texture limit is 1024 because 11 levels run
  // from 2^10 down to 2^0.
  const Row rows[] = {
      {GL_VIEWPORT, {0, 0, 64, 48}, "the viewport is the drawable"},
      {GL_MAX_VIEWPORT_DIMS, {1280, 1024}, "the screen the board drives"},
      {GL_DEPTH_FUNC, {GL_LESS}, "depth function"},
      {GL_DEPTH_WRITEMASK, {GL_TRUE}, "depth writes"},
      {GL_DEPTH_CLEAR_VALUE, {1}, "depth clear value, rounded"},
      {GL_CURRENT_COLOR, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, "white, limited to the largest integer"},
      {GL_CURRENT_INDEX, {1}, "1.0 in an RGBA context"},
      {GL_COLOR_CLEAR_VALUE, {0, 0, 0, 0}, "clear colour"},
      {GL_ACCUM_CLEAR_VALUE, {0, 0, 0, 0}, "accumulation clear value"},
      {GL_COLOR_WRITEMASK, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, "colour write masks"},
      {GL_INDEX_WRITEMASK, {0}, "no index mask in RGBA"},
      {GL_ALPHA_TEST_FUNC, {GL_ALWAYS}, "alpha function"},
      {GL_ALPHA_TEST_REF, {0}, "alpha reference"},
      {GL_BLEND_SRC, {GL_ONE}, "blend source"},
      {GL_BLEND_DST, {GL_ZERO}, "blend destination"},
      {GL_LOGIC_OP_MODE, {GL_COPY}, "logic op"},
      {GL_DRAW_BUFFER, {GL_BACK}, "double-buffered: the back buffer"},
      {GL_READ_BUFFER, {GL_BACK}, "double-buffered: the back buffer"},
      {GL_STENCIL_FUNC, {GL_ALWAYS}, "stencil function"},
      {GL_STENCIL_REF, {0}, "stencil reference"},
      {GL_STENCIL_VALUE_MASK, {15}, "the board's four stencil bits"},
      {GL_STENCIL_WRITEMASK, {15}, "the board's four stencil bits"},
      {GL_STENCIL_FAIL, {GL_KEEP}, "stencil fail"},
      {GL_STENCIL_PASS_DEPTH_FAIL, {GL_KEEP}, "stencil depth fail"},
      {GL_STENCIL_PASS_DEPTH_PASS, {GL_KEEP}, "stencil depth pass"},
      {GL_STENCIL_CLEAR_VALUE, {0}, "stencil clear"},
      {GL_RED_SCALE, {1}, "pixel scale"},
      {GL_DEPTH_SCALE, {1}, "pixel depth scale"},
      {GL_ZOOM_X, {1}, "pixel zoom"},
      {GL_ZOOM_Y, {1}, "pixel zoom"},
      {GL_PACK_ALIGNMENT, {4}, "pack alignment"},
      {GL_UNPACK_ALIGNMENT, {4}, "unpack alignment"},
      {GL_PERSPECTIVE_CORRECTION_HINT, {GL_DONT_CARE}, "hint"},
      {GL_POINT_SMOOTH_HINT, {GL_DONT_CARE}, "hint"},
      {GL_LINE_SMOOTH_HINT, {GL_DONT_CARE}, "hint"},
      {GL_POLYGON_SMOOTH_HINT, {GL_DONT_CARE}, "hint"},
      {GL_FOG_HINT, {GL_DONT_CARE}, "hint"},
      {GL_LIST_BASE, {0}, "list base"},
      {GL_MAX_LIST_NESTING, {64}, "list nesting"},
      {GL_RENDER_MODE, {GL_RENDER}, "render mode"},
      {GL_ATTRIB_STACK_DEPTH, {0}, "nothing pushed"},
      {GL_RGBA_MODE, {GL_TRUE}, "RGBA"},
      {GL_INDEX_MODE, {GL_FALSE}, "RGBA"},
      {GL_DOUBLEBUFFER, {GL_TRUE}, "the format is double-buffered"},
      {GL_STEREO, {GL_FALSE}, "the format has no stereo buffers"},
      {GL_AUX_BUFFERS, {0}, "no auxiliary buffers"},
      {GL_MAX_TEXTURE_SIZE, {1024}, "11 texture levels"},
      {GL_MAX_EVAL_ORDER, {30}, "limit"},
      {GL_MAX_LIGHTS, {8}, "limit"},
      {GL_MAX_CLIP_PLANES, {6}, "limit"},
      {GL_MAX_PIXEL_MAP_TABLE, {65536}, "limit"},
      {GL_MAX_ATTRIB_STACK_DEPTH, {16}, "limit"},
      {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, {16}, "limit"},
      {GL_MAX_MODELVIEW_STACK_DEPTH, {32}, "limit"},
      {GL_MAX_PROJECTION_STACK_DEPTH, {10}, "limit"},
      {GL_MAX_TEXTURE_STACK_DEPTH, {10}, "limit"},
      {GL_MAX_NAME_STACK_DEPTH, {128}, "limit"},
      {GL_SUBPIXEL_BITS, {3}, "limit"},
      {GL_POINT_SIZE_RANGE, {1, 11}, "point sizes"},
      {GL_LINE_WIDTH_RANGE, {1, 11}, "line widths"},
      {GL_LINE_WIDTH_GRANULARITY, {1}, "1.0"},
      {GL_RED_BITS, {8}, "pixel format"},
      {GL_GREEN_BITS, {8}, "pixel format"},
      {GL_BLUE_BITS, {8}, "pixel format"},
      {GL_ALPHA_BITS, {8}, "pixel format"},
      {GL_INDEX_BITS, {0}, "RGBA"},
      {GL_DEPTH_BITS, {24}, "three bytes per depth element"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(integers(r.pname), r.expected) << FindStateQuery(r.pname)->name << ": " << r.shows;
    // The error word is read straight from the context, which leaves it in place. glcltGetError
    // would clear it, and the check at the end of the test would then no longer cover the table.
    EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR) << FindStateQuery(r.pname)->name;
  }
  // An integer cannot show 0.125, so the float query carries the real check and the integer query
  // only confirms the rounding to 0.
  GLfloat granularity = 0;
  glcltGetFloatv(GL_POINT_SIZE_GRANULARITY, &granularity);
  EXPECT_EQ(granularity, 0.125f);
  EXPECT_EQ(integers(GL_POINT_SIZE_GRANULARITY), std::vector<GLint>{0}) << "0.125 is nearest 0";
  GLdouble clear = 0;
  glcltGetDoublev(GL_DEPTH_CLEAR_VALUE, &clear);
  EXPECT_EQ(clear, 1.0);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

// Runs the same queries under five pixel formats. Each row makes a further context current, so the
// answers must come from the context bound last and not from one bound earlier.
TEST_F(StateQueryTest, BitsAndBuffersFollowThePixelFormat) {
  struct Row {
    int format;
    // The accum column is the size of one component and is compared with all four accumulation
    // queries. In the colour index row red is 0 and index is 8; the RGBA rows have it the other
    // way round.
    GLint stencil, depth, accum, red, index;
    GLboolean doubleBuffered, rgba;
    GLenum drawBuffer;
  };
  const Row rows[] = {
      {1, 4, 24, 16, 8, 0, GL_TRUE, GL_TRUE, GL_BACK},   // stencil, depth, accumulation
      {2, 0, 24, 16, 8, 0, GL_TRUE, GL_TRUE, GL_BACK},   // no stencil
      {3, 0, 0, 0, 8, 0, GL_TRUE, GL_TRUE, GL_BACK},     // colour only
      {5, 0, 24, 0, 8, 0, GL_FALSE, GL_TRUE, GL_FRONT},  // single-buffered
      {6, 4, 24, 0, 0, 8, GL_TRUE, GL_FALSE, GL_BACK},   // colour index
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "pixel format " << r.format);
    ASSERT_NE(current(r.format), nullptr);
    EXPECT_EQ(integers(GL_STENCIL_BITS), std::vector<GLint>{r.stencil});
    EXPECT_EQ(integers(GL_DEPTH_BITS), std::vector<GLint>{r.depth});
    for (GLenum p : {GL_ACCUM_RED_BITS, GL_ACCUM_GREEN_BITS, GL_ACCUM_BLUE_BITS, GL_ACCUM_ALPHA_BITS})
      EXPECT_EQ(integers(p), std::vector<GLint>{r.accum});
    EXPECT_EQ(integers(GL_RED_BITS), std::vector<GLint>{r.red});
    EXPECT_EQ(integers(GL_INDEX_BITS), std::vector<GLint>{r.index});
    // The second byte guards the first: a boolean query that stored a whole GLint would overwrite
    // it.
    GLboolean b[2] = {0xEE, 0xEE};
    glcltGetBooleanv(GL_DOUBLEBUFFER, b);
    EXPECT_EQ(b[0], r.doubleBuffered);
    EXPECT_EQ(b[1], 0xEE);
    glcltGetBooleanv(GL_RGBA_MODE, b);
    EXPECT_EQ(b[0], r.rgba);
    glcltGetBooleanv(GL_INDEX_MODE, b);
    // GL_INDEX_MODE must be the exact opposite of GL_RGBA_MODE, so the table needs no column for
    // it.
    EXPECT_EQ(b[0], !r.rgba);
    EXPECT_EQ(integers(GL_DRAW_BUFFER), std::vector<GLint>{static_cast<GLint>(r.drawBuffer)});
    EXPECT_EQ(integers(GL_READ_BUFFER), std::vector<GLint>{static_cast<GLint>(r.drawBuffer)});
    // The current index is 1.0 in the RGBA formats too, although those have no index bits.
    GLfloat index = 0;
    glcltGetFloatv(GL_CURRENT_INDEX, &index);
    EXPECT_EQ(index, 1.0f);
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  }
}

TEST_F(StateQueryTest, StereoAnswersTheVisualsFlag) {
  GLContext* gc = current(1);
  ASSERT_NE(gc, nullptr);
  GLboolean b = 0xEE;
  glcltGetBooleanv(GL_STEREO, &b);
  EXPECT_EQ(b, GL_FALSE) << "no pixel format of the board has stereo buffers";
  // The flag is set by hand because no format can supply it. The query answers GL_TRUE straight
  // afterwards, so it reads the visual on each call and keeps no copy from creation.
  gc->visual.stereo = 1;  // a visual with left and right buffers
  glcltGetBooleanv(GL_STEREO, &b);
  EXPECT_EQ(b, GL_TRUE);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

// In mirrored depth mode the range given to the board can run opposite to the one the application
// set. The query must answer the application's near and far, in the order given.
TEST_F(StateQueryTest, DepthRangeAnswersBothValuesInMirroredDepthMode) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  // An application that reverses the range every frame: from the sixth
  // reversal the board's range keeps its direction.
  for (int k = 0; k < 7; ++k) {
    if (k % 2 == 0)
      glcltDepthRange(0.25, 0.75);
    else
      glcltDepthRange(0.75, 0.25);
  }
  ASSERT_TRUE(testFlag(gc, CF_MIRRORED_DEPTH));
  // The third element guards against a query that writes more than the two range values.
  GLdouble d[3] = {-777.0, -777.0, -777.0};
  glcltGetDoublev(GL_DEPTH_RANGE, d);
  EXPECT_EQ(d[0], 0.25);
  EXPECT_EQ(d[1], 0.75);
  EXPECT_EQ(d[2], -777.0);
  // One more reversal while the mode is already on. Near must now answer 0.75, which shows that
  // the query follows the latest call and not the direction the mode settled on.
  glcltDepthRange(0.75, 0.25);
  GLfloat f[3] = {-777.0f, -777.0f, -777.0f};
  glcltGetFloatv(GL_DEPTH_RANGE, f);
  EXPECT_EQ(f[0], 0.75f) << "near as given, though the board's range runs the other way";
  EXPECT_EQ(f[1], 0.25f);
  EXPECT_EQ(f[2], -777.0f);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(StateQueryTest, MaxViewportDimsIsTheScreenWhateverTheWindow) {
  struct Row {
    LONG width, height;
  };
  // The expected limit comes from the simulated machine's configuration, so this test holds for
  // whatever screen size the fixture sets up.
  const sim::ScreenConfig& screen = m.machine.config().screen;
  for (Row r : {Row{64, 48}, Row{200, 100}, Row{1, 300}}) {
    GLContext* gc = current(1, r.width, r.height);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(integers(GL_MAX_VIEWPORT_DIMS), (std::vector<GLint>{screen.width, screen.height}));
    // A window that grows keeps the same limit: it can grow up to the screen.
    gFrameBufferHooks.setGeometry(gc->frameBuffer, 0, 0, r.width + 50, r.height + 50);
    EXPECT_EQ(integers(GL_MAX_VIEWPORT_DIMS), (std::vector<GLint>{screen.width, screen.height}));
  }
}

// __glConvertResult, one row per kind and requested type.
TEST(StateQueryConversion, EachKindConvertsIntoEachType) {
  // The conversion needs no driver or window, only a context that holds the four inverse colour
  // scales. They all differ, so a component multiplied by its neighbour's scale gives a wrong
  // result.
  auto gc = std::make_unique<GLContext>();
  gc->frontBufferRecord.oneOverRedScale = 1.0f / 256.0f;
  gc->frontBufferRecord.oneOverGreenScale = 0.5f;
  gc->frontBufferRecord.oneOverBlueScale = 0.25f;
  gc->frontBufferRecord.oneOverAlphaScale = 1.0f;
  struct Row {
    QueryKind kind;
    double in;  // stored as the kind's type
    QueryResultType type;
    // A double holds every GLfloat, GLint and GLboolean value exactly, so one column serves all
    // result types; the switch below narrows it to the type requested.
    double expected;
    const char* shows;
  };
  using K = QueryKind;
  using T = QueryResultType;
  // Each row converts a single value, so the SCALED_COLOR rows reach red's scale alone. For 256.0
  // asked as an integer, 256 times 1/256 gives 1.0, which is then treated as a normalised value:
  // 2^31, limited to INT_MAX.
  const Row rows[] = {
      {K::FLOAT, 0.6, T::INTEGER, 1, "the nearest integer"},
      {K::FLOAT, -0.6, T::INTEGER, -1, "the nearest integer, not truncate(-0.6 + 0.5) = 0"},
      {K::FLOAT, 2.5, T::INTEGER, 3, "a half goes away from zero"},
      {K::FLOAT, -2.5, T::INTEGER, -3, "a half goes away from zero, not truncate(-2.0)"},
      {K::FLOAT, 2.49, T::INTEGER, 2, "below the half"},
      {K::FLOAT, -2.49, T::INTEGER, -2, "above the half"},
      {K::FLOAT, -0.4, T::INTEGER, 0, "the nearest integer is 0"},
      {K::FLOAT, 3e9, T::INTEGER, INT_MAX, "beyond the integers: limited"},
      {K::FLOAT, -3e9, T::INTEGER, INT_MIN, "beyond the integers: limited"},
      {K::FLOAT, 0.0, T::BOOLEAN, GL_FALSE, "0.0 is FALSE"},
      {K::FLOAT, 0.2, T::BOOLEAN, GL_TRUE, "non-zero is TRUE"},
      {K::FLOAT, -0.2, T::BOOLEAN, GL_TRUE, "non-zero is TRUE"},
      {K::FLOAT, 0.1, T::DOUBLE, static_cast<double>(0.1f), "widened, not rounded again"},
      {K::FLOAT, 0.1, T::FLOAT, 0.1f, "as is"},
      {K::INTEGER, 7, T::FLOAT, 7, "converted"},
      {K::INTEGER, -7, T::DOUBLE, -7, "converted"},
      {K::INTEGER, INT_MAX, T::INTEGER, INT_MAX, "as is"},
      {K::INTEGER, 0, T::BOOLEAN, GL_FALSE, "0 is FALSE"},
      {K::INTEGER, -3, T::BOOLEAN, GL_TRUE, "non-zero is TRUE"},
      {K::BOOLEAN, 2, T::INTEGER, 2, "the byte given to glColorMask"},
      {K::BOOLEAN, 2, T::FLOAT, 2, "the byte value"},
      {K::BOOLEAN, 1, T::DOUBLE, 1, "the byte value"},
      {K::BOOLEAN, 2, T::BOOLEAN, GL_TRUE, "non-zero is TRUE"},
      {K::BOOLEAN, 0, T::BOOLEAN, GL_FALSE, "zero is FALSE"},
      {K::NORMALISED, 1.0, T::INTEGER, INT_MAX, "2^31 is limited to the largest integer"},
      {K::NORMALISED, 0.5, T::INTEGER, 1073741824, "half of 2^31"},
      {K::NORMALISED, -1.0, T::INTEGER, INT_MIN, "-2^31 fits"},
      {K::NORMALISED, -2.0, T::INTEGER, INT_MIN, "below -1.0: limited"},
      {K::NORMALISED, 0.0, T::BOOLEAN, GL_FALSE, "0.0 is FALSE"},
      {K::NORMALISED, 0.25, T::FLOAT, 0.25, "as is"},
      {K::NORMALISED, 0.1, T::DOUBLE, static_cast<double>(0.1f), "widened"},
      {K::SCALED_COLOR, 128.0, T::FLOAT, 0.5, "red times its inverse scale 1/256"},
      {K::SCALED_COLOR, 256.0, T::INTEGER, INT_MAX, "1.0 after the scale, limited"},
      {K::SCALED_COLOR, 64.0, T::DOUBLE, 0.25, "red scaled, widened"},
      {K::SCALED_COLOR, 1.0, T::BOOLEAN, GL_TRUE, "non-zero is TRUE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shows);
    // Only the row's own kind is converted: -2.5 or 3e9 has no GLint or
    // GLboolean value.
    const GLfloat f = static_cast<GLfloat>(r.in);
    const GLint n = r.kind == K::INTEGER ? static_cast<GLint>(r.in) : 0;
    const GLboolean b = r.kind == K::BOOLEAN ? static_cast<GLboolean>(r.in) : GLboolean{GL_FALSE};
    // The pointer must lead to storage of the kind's own type, because the conversion sees only a
    // void pointer and the kind. FLOAT, NORMALISED and SCALED_COLOR are all stored as GLfloat.
    const void* in = r.kind == K::INTEGER   ? static_cast<const void*>(&n)
                     : r.kind == K::BOOLEAN ? static_cast<const void*>(&b)
                                            : static_cast<const void*>(&f);
    union {
      GLfloat f;
      GLdouble d;
      GLint n;
      GLboolean b;
    } out[2];
    // Filling both elements with 0xA5 makes any byte the conversion leaves alone recognisable, and
    // a boolean that was not written reads as neither GL_TRUE nor GL_FALSE.
    std::memset(out, 0xA5, sizeof out);
    __glConvertResult(gc.get(), r.kind, in, r.type, out, 1);
    switch (r.type) {
      case T::FLOAT: EXPECT_EQ(out[0].f, static_cast<GLfloat>(r.expected)); break;
      case T::DOUBLE: EXPECT_EQ(out[0].d, r.expected); break;
      case T::INTEGER: EXPECT_EQ(out[0].n, static_cast<GLint>(r.expected)); break;
      case T::BOOLEAN:
        EXPECT_EQ(out[0].b, static_cast<GLboolean>(r.expected));
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(out)[1], 0xA5) << "one byte per boolean";
        break;
    }
    // The second element starts right behind the space of a GLdouble, the widest result type.
    // Booleans also have the tighter check on byte 1 above.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out[1])[0], 0xA5) << "one value written";
  }
  // The scaled colour's components take their own inverse scales.
  const GLfloat fog[4] = {256.0f, 2.0f, 4.0f, 0.5f};
  GLfloat answered[4] = {};
  // With a count of 4 the scale follows the component: 256/256, 2 x 0.5 and 4 x 0.25 each give
  // 1.0, and alpha stays 0.5 because its scale is 1.0.
  __glConvertResult(gc.get(), K::SCALED_COLOR, fog, T::FLOAT, answered, 4);
  EXPECT_EQ(answered[0], 1.0f);
  EXPECT_EQ(answered[1], 1.0f);
  EXPECT_EQ(answered[2], 1.0f);
  EXPECT_EQ(answered[3], 0.5f);
}

// Walks the query table itself, so a row added there is tested without a change here. Only rows
// with the source STATE are asked; the next test covers the others.
TEST_F(StateQueryTest, EveryHeldPnameAnswersItsCountInEachType) {
  ASSERT_NE(current(), nullptr);
  size_t held = 0;
  for (size_t i = 0; i < kStateQueryCount; ++i) {
    const StateQueryInfo& q = kStateQueries[i];
    // The guarded arrays below rely on this bound: a larger count would put the guard element
    // q.count outside them.
    EXPECT_LE(q.count, STATE_QUERY_MAX_VALUES) << q.name;
    // The lookup has to return this very row. If two rows shared a pname, one of them would get
    // the other's address back and fail.
    EXPECT_EQ(FindStateQuery(q.pname), &q) << q.name << " is listed once";
    if (q.source != QuerySource::STATE) continue;
    ++held;
    GLdouble d[STATE_QUERY_MAX_VALUES + 1];
    GLfloat f[STATE_QUERY_MAX_VALUES + 1];
    GLint n[STATE_QUERY_MAX_VALUES + 1];
    GLboolean b[STATE_QUERY_MAX_VALUES + 1];
    std::fill(std::begin(d), std::end(d), -777.0);
    std::fill(std::begin(f), std::end(f), -777.0f);
    std::fill(std::begin(n), std::end(n), kUnwritten);
    std::fill(std::begin(b), std::end(b), 0xEE);
    glcltGetDoublev(q.pname, d);
    glcltGetFloatv(q.pname, f);
    glcltGetIntegerv(q.pname, n);
    glcltGetBooleanv(q.pname, b);
    // One read covers the four queries above, because the error word keeps the first error until
    // it is read.
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR) << q.name;
    for (int k = 0; k < q.count; ++k) {
      EXPECT_NE(d[k], -777.0) << q.name << " value " << k;
      // All types are converted from the same stored value, so narrowing the double must give
      // exactly the float, and the boolean must be GL_TRUE just where the double is not 0.0.
      EXPECT_EQ(static_cast<GLfloat>(d[k]), f[k]) << q.name << " double and float agree";
      EXPECT_TRUE(b[k] == GL_TRUE || b[k] == GL_FALSE) << q.name;
      EXPECT_EQ(b[k], d[k] != 0.0 ? GL_TRUE : GL_FALSE) << q.name;
    }
    EXPECT_EQ(d[q.count], -777.0) << q.name << " writes " << int{q.count};
    EXPECT_EQ(f[q.count], -777.0f) << q.name;
    EXPECT_EQ(n[q.count], kUnwritten) << q.name;
    EXPECT_EQ(b[q.count], 0xEE) << q.name;
  }
  // A lower limit and not an exact count, so the context may come to answer more pnames without
  // breaking the test.
  EXPECT_GE(held, 76u) << "the pnames the context answers today";
}

// Compares two accounts of the same thing: the list from MissingStateQueries and the source given
// in each table row. A pname on the list must record the error and leave the caller's memory
// alone.
TEST_F(StateQueryTest, StateNotHeldYetRecordsInvalidOperationAndIsListed) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  const auto missing = MissingStateQueries();
  // Looks a name up in the list and returns what it waits for. A name not on the list gives an
  // empty string, which the checks below take to mean that the state is held.
  auto waitsFor = [&](std::string_view name) -> std::string {
    for (const MissingStateQuery& m : missing)
      if (m.name == name) return std::string(m.waitsFor);
    return {};
  };
  EXPECT_EQ(waitsFor("GL_LIST_MODE"), "") << "held";
  EXPECT_EQ(waitsFor("GL_LIST_INDEX"), "") << "held";
  EXPECT_EQ(waitsFor("GL_RED_BIAS"), "") << "held";
  EXPECT_EQ(waitsFor("GL_VIEWPORT"), "") << "held";
  EXPECT_EQ(waitsFor("GL_POINT_SIZE"), "") << "held";
  EXPECT_EQ(waitsFor("GL_FOG_COLOR"), "") << "held";
  // GL_DITHER speaks for every row with the source ENABLE: either all of them are listed or none
  // is.
  const bool enablesMissing = !waitsFor("GL_DITHER").empty();  // while glIsEnabled has no body
  size_t pending = 0;
  for (size_t i = 0; i < kStateQueryCount; ++i) {
    const StateQueryInfo& q = kStateQueries[i];
    const bool listed = !waitsFor(q.name).empty();
    EXPECT_EQ(listed, q.source == QuerySource::PENDING || (q.source == QuerySource::ENABLE && enablesMissing))
        << q.name;
    if (!listed) continue;
    ++pending;
    GLint n[2] = {kUnwritten, kUnwritten};
    GLdouble d = -777.0;
    glcltGetIntegerv(q.pname, n);
    // The error is read after each query, which also clears it, so the second check can only pass
    // if the double query recorded an error of its own.
    EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION) << q.name;
    glcltGetDoublev(q.pname, &d);
    EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION) << q.name;
    EXPECT_EQ(n[0], kUnwritten) << q.name;
    EXPECT_EQ(d, -777.0) << q.name;
  }
  // Every listed row was counted once, so equal totals mean that the list holds no duplicate and
  // no name absent from the table.
  EXPECT_EQ(pending, missing.size());
  // Printed on every run, passing or not, so the test log shows which pnames are still waiting and
  // for what.
  std::cout << missing.size() << " pnames wait for their state:";
  for (const MissingStateQuery& m : missing) std::cout << ' ' << m.name << " (" << m.waitsFor << ")";
  std::cout << '\n';
}

TEST_F(StateQueryTest, UnknownPnameRecordsInvalidEnumAndWritesNothing) {
  ASSERT_NE(current(), nullptr);
  // GL_TEXTURE_WIDTH is a genuine OpenGL constant, but it belongs to another query function, so
  // the lookup must refuse it just like the two arbitrary numbers.
  for (GLenum pname : {GLenum{0}, GLenum{GL_TEXTURE_WIDTH}, GLenum{0xFFFF}}) {
    SCOPED_TRACE(pname);
    GLint n = kUnwritten;
    GLfloat f = -777.0f;
    GLboolean b = 0xEE;
    glcltGetIntegerv(pname, &n);
    EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
    glcltGetFloatv(pname, &f);
    glcltGetBooleanv(pname, &b);
    EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
    EXPECT_EQ(n, kUnwritten);
    EXPECT_EQ(f, -777.0f);
    EXPECT_EQ(b, 0xEE);
  }
}

TEST_F(StateQueryTest, GetErrorAnswersTheFirstErrorOnceThenNoError) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  GLint n;
  glcltGetIntegerv(0, &n);              // GL_INVALID_ENUM
  glcltGetIntegerv(GL_POINT_SIZE, &n);  // GL_INVALID_OPERATION: the first error stays
  // Looking at the field does not consume the error, so the next line still finds it. The first
  // glcltGetError returns it and resets the word, and the two after that find nothing.
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(StateQueryTest, GetStringAnswersTheCreationStrings) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  struct Row {
    GLenum name;
    const char* expected;
  };
  for (Row r : {Row{GL_VENDOR, "Calderwyn"}, Row{GL_RENDERER, "Calderwyn Vistrel Technology"},
                Row{GL_VERSION, "1.1 3.0"}, Row{GL_EXTENSIONS, "GL_EXT_bgra"}}) {
    const GLubyte* s = glcltGetString(r.name);
    ASSERT_NE(s, nullptr) << r.expected;
    EXPECT_STREQ(reinterpret_cast<const char*>(s), r.expected);
  }
  EXPECT_EQ(glcltGetString(GL_VERSION), reinterpret_cast<const GLubyte*>(gc->versionString))
      << "the creation string itself, not a copy";
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  // An unknown name gives a null pointer together with the error, so a caller has to test the
  // result before using it as a string.
  EXPECT_EQ(glcltGetString(0), nullptr);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(glcltGetString(GL_TEXTURE_2D), nullptr);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
}

// Each query function tests for an open group before anything else. The error word is handled
// directly here, since glcltGetError neither reports nor clears it inside a group.
TEST_F(StateQueryTest, InsideBeginEndEveryQueryRecordsInvalidOperationAndWritesNothing) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  // Setting the flag directly opens the group as far as the queries can tell, without issuing a
  // real glBegin.
  setFlag(gc, CF_IN_BEGIN);
  GLint n[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  GLfloat f = -777.0f;
  GLdouble d = -777.0;
  GLboolean b = 0xEE;
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR) << "inside a group glGetError answers no error";
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "and the pending error stays";
  // The word keeps its first error, so without this reset the next check would pass on the error
  // left by the previous call. The same reset follows each check below.
  gc->glErrorCode = GL_NO_ERROR;
  glcltGetFloatv(GL_DEPTH_CLEAR_VALUE, &f);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  glcltGetDoublev(GL_DEPTH_CLEAR_VALUE, &d);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  glcltGetBooleanv(GL_DOUBLEBUFFER, &b);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  EXPECT_EQ(glcltGetString(GL_VERSION), nullptr);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  // Pname 0 outside a group records GL_INVALID_ENUM, so the error found here tells which of the
  // two tests comes first.
  glcltGetIntegerv(0, n);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "the group is tested before the pname";
  EXPECT_EQ(n[0], kUnwritten);
  EXPECT_EQ(n[3], kUnwritten);
  EXPECT_EQ(f, -777.0f);
  EXPECT_EQ(d, -777.0);
  EXPECT_EQ(b, 0xEE);
  // With the group closed glcltGetError works again and delivers the error still pending from the
  // last query, once.
  clearFlag(gc, CF_IN_BEGIN);
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

// A query must first bring the context up to date when vertices or attributes are waiting. Each
// step below leaves a single reason for that, so a missing test for one of them cannot hide behind
// another.
TEST_F(StateQueryTest, WaitingVerticesAndGivenAttributesAreBroughtUpToDateFirst) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  InputPointerSet& in = gc->inputPointers;
  // The pointers are about to refer to the local array given, so the saved set must be put back
  // before the test returns; TearDown still uses the context after that array is gone.
  const InputPointerSet saved = in;
  ULONG given[4] = {};
  in.colorGivenBits = &given[0];
  in.stGivenBits = &given[1];
  in.rqGivenBits = &given[2];
  in.normalGivenBits = &given[3];
  GLint n[4];

  // gDrained collects the contexts that were drained. It is emptied before a step so that its
  // contents belong to that step alone.
  gDrained.clear();
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_TRUE(gDrained.empty()) << "nothing waits";

  given[0] = 1;  // a colour given since the last drain
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_EQ(gDrained, std::vector<GLContext*>{gc});

  gDrained.clear();
  // The colour word is cleared by hand so that the vertex count is the only thing left waiting.
  given[0] = 0;
  gc->vertexCount = 3;
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_EQ(gDrained.size(), 1u) << "vertices wait";
  gc->vertexCount = 0;

  // Compiling a list (not executing it): the given words are cleared, nothing drained.
  gDrained.clear();
  // These are the three words the colour step did not touch. While a list is only compiled, the
  // query must clear them without draining.
  given[1] = given[2] = given[3] = 1;
  setFlag(gc, CF_LIST_COMPILING);
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_TRUE(gDrained.empty());
  EXPECT_EQ(given[1] | given[2] | given[3], 0u);
  // Compiling and executing: drained.
  given[3] = 1;
  // CF_LIST_COMPILING is still set from the step above. Both flags together mean that the commands
  // also execute, so the waiting attribute has to be drained after all.
  setFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  glcltGetIntegerv(GL_VIEWPORT, n);
  EXPECT_EQ(gDrained.size(), 1u);
  clearFlag(gc, CF_LIST_COMPILING);
  clearFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  in = saved;
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

// The same queries through the system OpenGL library's standard names.
class StateQueryThroughLibraryTest : public ::testing::Test {
 protected:
  StateQueryThroughLibraryTest()
      : m(sim::Machine::Defaults()
              .processors(1)
              .openglDriver(DRIVER_NAME)
              .inProcessModule(DRIVER_NAME, &DllInitialize, vm2oglContextExports())) {}
  // Each test must delete the contexts it creates, or this count stays above zero.
  void TearDown() override { EXPECT_EQ(CWdContextCount, 0); }
  DriverMachine m;
};

TEST_F(StateQueryThroughLibraryTest, AnApplicationReadsStringsDefaultsAndErrors) {
  HWND hwnd = m.windows().createWindow(0, 0, 320, 240);
  HDC dc = GetDC(hwnd);
  // Format 2 has no stencil, which the GL_STENCIL_BITS query below relies on.
  ASSERT_TRUE(SetPixelFormat(dc, 2, nullptr));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "1.1 3.0");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Calderwyn");
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  // The viewport takes the window's size when the context is first made current, here 320 x 240.
  EXPECT_EQ(v[2], 320);
  EXPECT_EQ(v[3], 240);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, v);
  EXPECT_EQ(v[0], 1024);
  glGetIntegerv(GL_STENCIL_BITS, v);
  // The element still held 1024 from the query before, so a 0 here was really written.
  EXPECT_EQ(v[0], 0) << "pixel format 2 has no stencil";
  GLfloat c[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_CURRENT_COLOR, c);
  // Asked as a float, the current colour is 1.0; the integer query in the defaults test gives
  // INT_MAX for the same state.
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[3], 1.0f);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(glGetString(0), nullptr);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  // The context is unbound and then deleted, which brings the count checked in TearDown back to
  // zero.
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
  ReleaseDC(hwnd, dc);
}

}  // namespace
}  // namespace oglt

// glPixelStore, glPixelTransfer, glPixelZoom and glPixelMap as an application
// sees them through the queries: the defaults of a new context, the rounding
// of float values, the accepted values and the errors in their order, the
// attribute items, the buffer procedures chosen again, and what glPopAttrib
// and glPopClientAttrib give back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// A pattern that no test expects as an answer, so an integer slot still holding it shows that the
// query wrote nothing there.
constexpr GLint kUnwritten = 0x5A5A5A5A;

// Fixture for the pixel state tests. The static helpers each wrap one query form and preset the
// result to a value the tests don't expect, so a refused query fails the comparison instead of
// passing by luck.
class PixelStateTest : public StateCommandTest {
 protected:
  // The base fixture must run first, because it provides the context that the assertion needs.
  // settle() comes last so that marks and change bits left by creating the context are not counted
  // against the first call of a test.
  void SetUp() override {
    StateCommandTest::SetUp();
    ASSERT_NE(current(), nullptr);
    settle();
  }
  // Use it for names that answer one value: the second slot is a guard, and a query that writes
  // two values fails here rather than in the caller.
  static GLint integer(GLenum pname) {
    GLint v[2] = {kUnwritten, kUnwritten};
    glcltGetIntegerv(pname, v);
    EXPECT_EQ(v[1], kUnwritten) << "one value";
    return v[0];
  }
  // The preset -777 stays in place if the query is refused, and no expected value in these tests
  // equals it.
  static GLfloat real(GLenum pname) {
    GLfloat v = -777.0f;
    glcltGetFloatv(pname, &v);
    return v;
  }
  // 0xEE is neither GL_TRUE nor GL_FALSE, so a query that writes nothing cannot be mistaken for a
  // flag that is set or clear.
  static GLboolean flag(GLenum pname) {
    GLboolean v = 0xEE;
    glcltGetBooleanv(pname, &v);
    return v;
  }
  // Reading the error also clears it. The loops depend on this: each case reads its error, so the
  // next one starts from GL_NO_ERROR.
  static GLenum error() { return glcltGetError(); }

  // Counts the calls of the context's pick procedure while a test runs.
  void countPicks() {
    // The counter is reset and the present procedure is saved before the hook goes in; with the
    // order reversed, the hook would save itself and call itself without end.
    sPicks = 0;
    sPick = gc_->pickAllProcs;
    // A lambda without captures converts to the plain function pointer that the context holds,
    // which is why the counter and the saved procedure are static members. The hook passes the
    // call on, so the context still gets its procedures chosen.
    gc_->pickAllProcs = [](GLContext* gc) {
      ++sPicks;
      if (sPick != nullptr) sPick(gc);
    };
  }
  // The saved procedure goes back before the base fixture takes the context down. gc_ is tested
  // because this also runs after a failed SetUp, and sPick is cleared because a static would
  // otherwise carry over into the next test.
  void TearDown() override {
    if (sPick != nullptr && gc_ != nullptr) gc_->pickAllProcs = sPick;
    sPick = nullptr;
    StateCommandTest::TearDown();
  }
  static inline int sPicks = 0;
  static inline void (*sPick)(GLContext*) = nullptr;
};

// ---------------------------------------------------------------------------
// Defaults.

TEST_F(PixelStateTest, ANewContextHoldsTheDefaults) {
  const GLenum zeroIntegers[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_ROW_LENGTH,
                                 GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS, GL_INDEX_SHIFT,        GL_INDEX_OFFSET};
  for (GLenum p : zeroIntegers) EXPECT_EQ(integer(p), 0) << p;
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
  const GLenum falseFlags[] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_PACK_SWAP_BYTES,
                               GL_PACK_LSB_FIRST,    GL_MAP_COLOR,        GL_MAP_STENCIL};
  for (GLenum p : falseFlags) EXPECT_EQ(flag(p), GL_FALSE) << p;
  const GLenum ones[] = {GL_RED_SCALE,   GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE,
                         GL_DEPTH_SCALE, GL_ZOOM_X,      GL_ZOOM_Y};
  for (GLenum p : ones) EXPECT_EQ(real(p), 1.0f) << p;
  const GLenum zeros[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS};
  for (GLenum p : zeros) EXPECT_EQ(real(p), 0.0f) << p;
  // The ten size names are consecutive values, so the loop reaches the size of each map. A default
  // map has one entry, not zero.
  for (GLenum m = GL_PIXEL_MAP_I_TO_I_SIZE; m <= GL_PIXEL_MAP_A_TO_A_SIZE; ++m) EXPECT_EQ(integer(m), 1) << m;
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// glPixelStore.

struct StoreCase {
  const char* what;
  // Selects glPixelStoref when true and glPixelStorei when false.
  bool floatForm;
  GLenum pname;
  GLfloat value;  // the i form takes it as an integer
  GLenum error;
  GLint expected;  // the query's answer afterwards (GL_TRUE / GL_FALSE for the flags)
};

// Each case first stores a known accepted value, then makes the call under test, then compares
// both the error and the queried value. For a refused value the expected answer is therefore the
// preset: 2 for an alignment, 9 for a length or skip.
TEST_F(PixelStateTest, PixelStoreRoundsChecksAndStoresEachMode) {
  // Float values are rounded to the nearest integer before the range check: -0.4 becomes 0 and is
  // accepted, while -0.6 becomes -1 and is refused. Alignment 3.4 becomes 3, which is not one of
  // 1, 2, 4 and 8. The flags are not rounded, they are tested against zero: 0.3 gives GL_TRUE,
  // although rounding would have made it 0.
  const StoreCase cases[] = {
      {"alignment 3.6 rounds to 4", true, GL_UNPACK_ALIGNMENT, 3.6f, GL_NO_ERROR, 4},
      {"alignment 3.4 rounds to 3, refused", true, GL_UNPACK_ALIGNMENT, 3.4f, GL_INVALID_VALUE, 2},
      {"alignment 8", false, GL_PACK_ALIGNMENT, 8, GL_NO_ERROR, 8},
      {"alignment 1", false, GL_UNPACK_ALIGNMENT, 1, GL_NO_ERROR, 1},
      {"alignment 0 refused", false, GL_PACK_ALIGNMENT, 0, GL_INVALID_VALUE, 2},
      {"alignment 16 refused", false, GL_UNPACK_ALIGNMENT, 16, GL_INVALID_VALUE, 2},
      {"swap bytes from 0.3", true, GL_PACK_SWAP_BYTES, 0.3f, GL_NO_ERROR, GL_TRUE},
      {"swap bytes from 0.0", true, GL_UNPACK_SWAP_BYTES, 0.0f, GL_NO_ERROR, GL_FALSE},
      {"LSB first from 2", false, GL_UNPACK_LSB_FIRST, 2, GL_NO_ERROR, GL_TRUE},
      {"LSB first from -1", false, GL_PACK_LSB_FIRST, -1, GL_NO_ERROR, GL_TRUE},
      {"row length -0.4 rounds to 0", true, GL_PACK_ROW_LENGTH, -0.4f, GL_NO_ERROR, 0},
      {"row length 2.5 rounds to 3", true, GL_UNPACK_ROW_LENGTH, 2.5f, GL_NO_ERROR, 3},
      {"row length -1 refused", false, GL_UNPACK_ROW_LENGTH, -1, GL_INVALID_VALUE, 9},
      {"skip rows -0.6 rounds to -1, refused", true, GL_PACK_SKIP_ROWS, -0.6f, GL_INVALID_VALUE, 9},
      {"skip rows 12", false, GL_UNPACK_SKIP_ROWS, 12, GL_NO_ERROR, 12},
      {"skip pixels 5", false, GL_PACK_SKIP_PIXELS, 5, GL_NO_ERROR, 5},
      {"skip pixels 0", false, GL_UNPACK_SKIP_PIXELS, 0, GL_NO_ERROR, 0},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A known value first, so that a refused value shows it kept the old one.
    const bool isFlag = c.pname == GL_PACK_SWAP_BYTES || c.pname == GL_UNPACK_SWAP_BYTES ||
                        c.pname == GL_PACK_LSB_FIRST || c.pname == GL_UNPACK_LSB_FIRST;
    const bool isAlignment = c.pname == GL_PACK_ALIGNMENT || c.pname == GL_UNPACK_ALIGNMENT;
    // 2 is a legal alignment that no accepted alignment case stores, and 9 is likewise absent from
    // the accepted lengths and skips. An accepted call must therefore change the answer, and a
    // refused one must leave it.
    glcltPixelStorei(c.pname, isFlag ? 0 : (isAlignment ? 2 : 9));
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.floatForm)
      glcltPixelStoref(c.pname, c.value);
    else
      glcltPixelStorei(c.pname, static_cast<GLint>(c.value));
    EXPECT_EQ(error(), c.error);
    if (isFlag)
      EXPECT_EQ(flag(c.pname), static_cast<GLboolean>(c.expected));
    else
      EXPECT_EQ(integer(c.pname), c.expected);
  }
}

// The value -5 would be refused for an alignment, a row length or a skip. Getting GL_INVALID_ENUM
// instead of GL_INVALID_VALUE shows that the name is looked at first.
TEST_F(PixelStateTest, PixelStoreTestsTheNameBeforeTheValue) {
  for (GLenum pname : {GLenum{GL_ZOOM_X}, GLenum{0x0CF6}, GLenum{0x0D06}, GLenum{0}}) {
    glcltPixelStorei(pname, -5);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << pname;
    glcltPixelStoref(pname, 3.0f);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << pname;
  }
}

// Each mode is set in one of the two sets and read back in both, so a store that landed in the
// wrong set, or in both, would show.
TEST_F(PixelStateTest, PixelStoreSetsEachSetApart) {
  glcltPixelStorei(GL_PACK_ROW_LENGTH, 11);
  glcltPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  glcltPixelStorei(GL_PACK_LSB_FIRST, 1);
  EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 11);
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
  EXPECT_EQ(integer(GL_UNPACK_SKIP_PIXELS), 3);
  EXPECT_EQ(integer(GL_PACK_SKIP_PIXELS), 0);
  EXPECT_EQ(flag(GL_PACK_LSB_FIRST), GL_TRUE);
  EXPECT_EQ(flag(GL_UNPACK_LSB_FIRST), GL_FALSE);
  EXPECT_EQ(itemsMarked(), 0) << "the store modes belong to no attribute item";
  // The store modes leave the change bits alone as well, so setting one asks for no revalidation
  // through them.
  EXPECT_EQ(gc_->changeFlags, 0u);
}

// ---------------------------------------------------------------------------
// glPixelTransfer and glPixelZoom.

struct TransferCase {
  const char* what;
  bool floatForm;
  GLenum pname;
  GLfloat value;
  GLenum error;
  // Held as a double because the answer is read with glGetDoublev. A float widens to double
  // exactly, so the red scale case expects 0.3f and not 0.3, which is a different double.
  double expected;  // the query's answer (1 / 0 for the flags)
};

// Shift and offset are rounded in the float form, with halves going away from zero: -1.5 gives -2
// and 2.5 gives 3. Scales and biases are stored as given, with no clamping, and the two map flags
// become 1 for a nonzero value.
TEST_F(PixelStateTest, PixelTransferStoresEachValueInItsForm) {
  const TransferCase cases[] = {
      {"shift -1.5 rounds to -2", true, GL_INDEX_SHIFT, -1.5f, GL_NO_ERROR, -2},
      {"shift 2.5 rounds to 3", true, GL_INDEX_SHIFT, 2.5f, GL_NO_ERROR, 3},
      {"shift -3 as given", false, GL_INDEX_SHIFT, -3, GL_NO_ERROR, -3},
      {"offset 0.49 rounds to 0", true, GL_INDEX_OFFSET, 0.49f, GL_NO_ERROR, 0},
      {"offset 700 as given", false, GL_INDEX_OFFSET, 700, GL_NO_ERROR, 700},
      {"red scale as given", true, GL_RED_SCALE, 0.3f, GL_NO_ERROR, 0.3f},
      {"green scale from an integer", false, GL_GREEN_SCALE, 3, GL_NO_ERROR, 3.0},
      {"blue scale negative", true, GL_BLUE_SCALE, -2.25f, GL_NO_ERROR, -2.25},
      {"alpha scale", true, GL_ALPHA_SCALE, 0.5f, GL_NO_ERROR, 0.5},
      {"depth scale", false, GL_DEPTH_SCALE, 2, GL_NO_ERROR, 2.0},
      {"red bias", true, GL_RED_BIAS, -0.125f, GL_NO_ERROR, -0.125},
      {"green bias", true, GL_GREEN_BIAS, 0.75f, GL_NO_ERROR, 0.75},
      {"blue bias from an integer", false, GL_BLUE_BIAS, -1, GL_NO_ERROR, -1.0},
      {"alpha bias", true, GL_ALPHA_BIAS, 0.0625f, GL_NO_ERROR, 0.0625},
      {"depth bias", true, GL_DEPTH_BIAS, 0.25f, GL_NO_ERROR, 0.25},
      {"map colour from 0.5", true, GL_MAP_COLOR, 0.5f, GL_NO_ERROR, 1},
      {"map colour from 0", false, GL_MAP_COLOR, 0, GL_NO_ERROR, 0},
      {"map stencil from 7", false, GL_MAP_STENCIL, 7, GL_NO_ERROR, 1},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the marks of the case before, so the count of one below belongs to this call alone.
    // The transfer values themselves are not reset and build up over the loop.
    settle();
    if (c.floatForm)
      glcltPixelTransferf(c.pname, c.value);
    else
      glcltPixelTransferi(c.pname, static_cast<GLint>(c.value));
    EXPECT_EQ(error(), c.error);
    GLdouble answer = -777.0;
    glcltGetDoublev(c.pname, &answer);
    EXPECT_EQ(answer, c.expected);
    EXPECT_TRUE(itemMarked(141)) << "pixel transfer item";
    EXPECT_EQ(itemsMarked(), 1);
    EXPECT_EQ(gc_->changeFlags, 0u) << "no change bit";
  }
  // What the last cases for each flag leave behind: colour mapping was set by 0.5 and cleared by
  // 0, stencil mapping was set by 7.
  EXPECT_EQ(flag(GL_MAP_COLOR), GL_FALSE);
  EXPECT_EQ(flag(GL_MAP_STENCIL), GL_TRUE);
}

// The zoom factors can be queried like transfer values but are not set through glPixelTransfer,
// and a store mode is not accepted here either. A refused name must mark no attribute item.
TEST_F(PixelStateTest, PixelTransferRefusesTheZoomAndUnknownNames) {
  for (GLenum pname : {GLenum{GL_ZOOM_X}, GLenum{GL_ZOOM_Y}, GLenum{0x0D20}, GLenum{GL_UNPACK_ALIGNMENT}}) {
    settle();
    glcltPixelTransferi(pname, 2);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << pname;
    glcltPixelTransferf(pname, 2.0f);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << pname;
    EXPECT_EQ(itemsMarked(), 0);
  }
  // Both calls offered 2 for the zoom names, so a value that slipped through would read 2 here and
  // not the default 1.
  EXPECT_EQ(real(GL_ZOOM_X), 1.0f);
  EXPECT_EQ(real(GL_ZOOM_Y), 1.0f);
}

// A negative factor and a zero factor are both legal: neither records an error, and both read back
// exactly as given.
TEST_F(PixelStateTest, PixelZoomStoresBothFactorsUnchecked) {
  glcltPixelZoom(-2.5f, 0.0f);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(real(GL_ZOOM_X), -2.5f);
  EXPECT_EQ(real(GL_ZOOM_Y), 0.0f);
  EXPECT_TRUE(itemMarked(142)) << "pixel zoom item";
  EXPECT_EQ(itemsMarked(), 1);
  EXPECT_EQ(gc_->changeFlags, 0u);
}

// ---------------------------------------------------------------------------
// glPixelMap.

// The entries of a map as glGetPixelMapfv answers them.
std::vector<GLfloat> mapFloats(GLenum map) {
  GLint size = 0;
  // Map names and size names run in the same order, so the distance from the first map name gives
  // the size name. For GL_PIXEL_MAP_G_TO_G that is 0x0C77 - 0x0C70 + 0x0CB0 = 0x0CB7, which is
  // GL_PIXEL_MAP_G_TO_G_SIZE.
  glcltGetIntegerv(map - GL_PIXEL_MAP_I_TO_I + GL_PIXEL_MAP_I_TO_I_SIZE, &size);
  // One slot more than the map has entries. It must keep its preset, which shows that the query
  // wrote no more than the reported size; it is dropped again before the entries are returned.
  std::vector<GLfloat> v(static_cast<size_t>(size) + 1, -777.0f);
  glcltGetPixelMapfv(map, v.data());
  EXPECT_EQ(v.back(), -777.0f) << "size entries";
  v.pop_back();
  return v;
}
// Reads through the unsigned form, which can carry index entries that a float cannot hold exactly.
// The size name is derived as in mapFloats.
std::vector<GLuint> mapUnsigned(GLenum map) {
  GLint size = 0;
  glcltGetIntegerv(map - GL_PIXEL_MAP_I_TO_I + GL_PIXEL_MAP_I_TO_I_SIZE, &size);
  std::vector<GLuint> v(static_cast<size_t>(size));
  glcltGetPixelMapuiv(map, v.data());
  return v;
}

enum class MapForm { FLOAT, UINT, USHORT };
struct MapCase {
  const char* what;
  MapForm form;
  GLenum map;
  // Kept apart from the number of values, because the cases with counts -1 and 65537 supply no
  // array at all. The call has to refuse those counts before it reads any entry.
  GLsizei count;
  // A double holds each 32-bit unsigned value exactly, so one list type serves the three forms.
  std::vector<double> values;  // converted to the form's type
  GLenum error;
  std::vector<GLfloat> expected;  // the float answer afterwards (the old map {0.25, 0.5} when refused)
};

// Each case replaces a known map of two entries, then checks the error, the attribute mark and the
// entries read back as floats. Accepted calls replace the size as well as the contents; refused
// calls leave both.
TEST_F(PixelStateTest, PixelMapChecksConvertsAndStoresEachForm) {
  // One past the last map name, so it is the nearest value that names no map.
  constexpr GLenum kBadName = GL_PIXEL_MAP_A_TO_A + 1;
  // Maps indexed by a colour or stencil index need a power of two as size, hence 3 and 6 are
  // refused there while R_TO_R takes 3. For maps holding colour components, unsigned values are
  // scaled so that the type's maximum is 1.0: 2147483648 / 4294967295 is 0.5 to float precision.
  // I_TO_I and S_TO_S take integers unscaled. The count's range is tested before the name: 65537
  // with a bad name gives GL_INVALID_VALUE, a count of 1 gives GL_INVALID_ENUM.
  const MapCase cases[] = {
      {"index map of 3 refused", MapForm::FLOAT, GL_PIXEL_MAP_I_TO_I, 3, {1, 2, 3}, GL_INVALID_VALUE, {0.25f, 0.5f}},
      {"I_TO_A of 6 refused",
       MapForm::USHORT,
       GL_PIXEL_MAP_I_TO_A,
       6,
       {1, 2, 3, 4, 5, 6},
       GL_INVALID_VALUE,
       {0.25f, 0.5f}},
      {"colour map of 3 accepted",
       MapForm::FLOAT,
       GL_PIXEL_MAP_R_TO_R,
       3,
       {0.1, 0.2, 0.3},
       GL_NO_ERROR,
       {0.1f, 0.2f, 0.3f}},
      {"colour values kept unclamped", MapForm::FLOAT, GL_PIXEL_MAP_G_TO_G, 2, {-0.5, 2.0}, GL_NO_ERROR, {-0.5f, 2.0f}},
      {"float index values rounded", MapForm::FLOAT, GL_PIXEL_MAP_I_TO_I, 2, {2.6, -1.3}, GL_NO_ERROR, {3, -1}},
      {"float index halves away from zero", MapForm::FLOAT, GL_PIXEL_MAP_S_TO_S, 2, {2.5, -2.5}, GL_NO_ERROR, {3, -3}},
      {"I_TO_R holds floats",
       MapForm::FLOAT,
       GL_PIXEL_MAP_I_TO_R,
       4,
       {0.5, 1.5, 2.6, -1},
       GL_NO_ERROR,
       {0.5f, 1.5f, 2.6f, -1}},
      {"unsigned 0xFFFFFFFF is 1.0", MapForm::UINT, GL_PIXEL_MAP_A_TO_A, 1, {4294967295.0}, GL_NO_ERROR, {1.0f}},
      {"unsigned 2^31 is 0.5", MapForm::UINT, GL_PIXEL_MAP_B_TO_B, 2, {2147483648.0, 0}, GL_NO_ERROR, {0.5f, 0.0f}},
      {"unsigned index as given", MapForm::UINT, GL_PIXEL_MAP_I_TO_I, 2, {7, 65536}, GL_NO_ERROR, {7, 65536}},
      {"short 0 and 65535 are 0.0 and 1.0",
       MapForm::USHORT,
       GL_PIXEL_MAP_R_TO_R,
       2,
       {0, 65535},
       GL_NO_ERROR,
       {0.0f, 1.0f}},
      {"short index zero-extended", MapForm::USHORT, GL_PIXEL_MAP_S_TO_S, 1, {65535}, GL_NO_ERROR, {65535}},
      {"count 0 gives the default", MapForm::FLOAT, GL_PIXEL_MAP_I_TO_G, 0, {}, GL_NO_ERROR, {0.0f}},
      {"negative count refused", MapForm::FLOAT, GL_PIXEL_MAP_R_TO_R, -1, {}, GL_INVALID_VALUE, {0.25f, 0.5f}},
      {"a bad name with a good count", MapForm::FLOAT, kBadName, 1, {1}, GL_INVALID_ENUM, {}},
      {"count 65537 before a bad name", MapForm::FLOAT, kBadName, 65537, {}, GL_INVALID_VALUE, {}},
      {"count 65537 of a good name", MapForm::UINT, GL_PIXEL_MAP_A_TO_A, 65537, {}, GL_INVALID_VALUE, {0.25f, 0.5f}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool goodName = c.map >= GL_PIXEL_MAP_I_TO_I && c.map <= GL_PIXEL_MAP_A_TO_A;
    // These two maps hold integers; the other eight hold floats. I_TO_R is indexed by an integer
    // but still keeps 2.6 as it is.
    const bool integers = c.map == GL_PIXEL_MAP_I_TO_I || c.map == GL_PIXEL_MAP_S_TO_S;
    // A known old map of two entries.
    if (goodName) {
      const GLfloat old[2] = {0.25f, 0.5f};
      // The integer maps would round 0.25 and 0.5, so they start from two zeros instead.
      const GLuint oldIndexes[2] = {0, 0};
      if (integers)
        glcltPixelMapuiv(c.map, 2, oldIndexes);
      else
        glcltPixelMapfv(c.map, 2, old);
      ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Storing the old map marked the pixel maps item, so the mark is cleared here; otherwise a
    // refused call would seem to have marked it.
    settle();
    std::vector<GLfloat> f;
    std::vector<GLuint> u;
    std::vector<GLushort> s;
    // Each case's values in its own form only: a float form may hold values
    // no unsigned type can.
    for (double v : c.values) {
      if (c.form == MapForm::FLOAT) f.push_back(static_cast<GLfloat>(v));
      if (c.form == MapForm::UINT) u.push_back(static_cast<GLuint>(v));
      if (c.form == MapForm::USHORT) s.push_back(static_cast<GLushort>(v));
    }
    switch (c.form) {
      // For the cases without values the vector is empty and data() points to no entries. Such a
      // call works only because a count of 0 or a refused count leaves the pointer unread.
      case MapForm::FLOAT: glcltPixelMapfv(c.map, c.count, f.data()); break;
      case MapForm::UINT: glcltPixelMapuiv(c.map, c.count, u.data()); break;
      case MapForm::USHORT: glcltPixelMapusv(c.map, c.count, s.data()); break;
    }
    EXPECT_EQ(error(), c.error);
    EXPECT_EQ(itemMarked(143), c.error == GL_NO_ERROR) << "pixel maps item";
    // A bad name has no map to read back, so the error and the mark are all there is to check.
    if (!goodName) continue;
    std::vector<GLfloat> expected = c.expected;
    // The table writes the old map as {0.25, 0.5} throughout; for the integer maps the old entries
    // are the two zeros stored above.
    if (c.error != GL_NO_ERROR && integers) expected = {0.0f, 0.0f};
    EXPECT_EQ(mapFloats(c.map), expected);
  }
}

// 0x7FFFFFFF has no exact float form and would come back as 0x80000000 if the entry passed through
// a float on the way in or out.
TEST_F(PixelStateTest, IndexMapsAnswerTheirIntegersUnchanged) {
  const GLuint entries[4] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
  glcltPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 4, entries);
  EXPECT_EQ(mapUnsigned(GL_PIXEL_MAP_I_TO_I), (std::vector<GLuint>{0, 1, 0x7FFFFFFF, 0xFFFFFFFF}));
  GLint size = 0;
  glcltGetIntegerv(GL_PIXEL_MAP_I_TO_I_SIZE, &size);
  EXPECT_EQ(size, 4);
}

// 65536 is the largest count accepted, one below the refused 65537, and as a power of two it also
// suits an index map. Its last index, 65535, is the largest GLushort, so the ramp has no repeated
// value.
TEST_F(PixelStateTest, AMapTakesUpTo65536Entries) {
  std::vector<GLushort> ramp(65536);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<GLushort>(i);
  glcltPixelMapusv(GL_PIXEL_MAP_I_TO_I, 65536, ramp.data());
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<GLuint> back = mapUnsigned(GL_PIXEL_MAP_I_TO_I);
  ASSERT_EQ(back.size(), 65536u);
  EXPECT_EQ(back[0], 0u);
  EXPECT_EQ(back[65535], 65535u);
}

// The new array has to be obtained before the old one is given up. A failed call then leaves size
// and entries as they were, and marks nothing.
TEST_F(PixelStateTest, AMapWhoseArrayCannotBeHadKeepsItsOldEntries) {
  const GLfloat old[2] = {0.25f, 0.5f};
  glcltPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, old);
  settle();
  const GLfloat entries[4] = {1, 2, 3, 4};
  // The fault is armed just before the call and switched off right after it, so the queries and
  // the teardown allocate normally.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  glcltPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, entries);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(mapFloats(GL_PIXEL_MAP_R_TO_R), (std::vector<GLfloat>{0.25f, 0.5f}));
  EXPECT_FALSE(itemMarked(143));
  // The default single value cannot be had either: the old map stays too.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  // A count of 0 still needs storage for its one default entry, so this path can run out of memory
  // too.
  glcltPixelMapfv(GL_PIXEL_MAP_R_TO_R, 0, entries);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(mapFloats(GL_PIXEL_MAP_R_TO_R), (std::vector<GLfloat>{0.25f, 0.5f}));
}

// ---------------------------------------------------------------------------
// Between glBegin and glEnd, and the buffer procedures.

struct Call {
  const char* what;
  void (*call)();
  bool picks;  // the buffer procedures are chosen again after it
};
// Two tests run this table: one expects each call to be refused between glBegin and glEnd, the
// other expects each to succeed, so a new row must suit both.
const Call kCalls[] = {
    {"glPixelStoref", [] { glcltPixelStoref(GL_UNPACK_ALIGNMENT, 1.0f); }, true},
    {"glPixelStorei", [] { glcltPixelStorei(GL_PACK_SKIP_ROWS, 3); }, true},
    {"glPixelTransferf", [] { glcltPixelTransferf(GL_RED_SCALE, 0.5f); }, true},
    {"glPixelTransferi", [] { glcltPixelTransferi(GL_INDEX_OFFSET, 4); }, true},
    {"glPixelZoom", [] { glcltPixelZoom(2.0f, 3.0f); }, true},
    {"glPixelMapfv",
     [] {
       // The array ends with the lambda, which is allowed because glPixelMap copies the entries
       // during the call.
       const GLfloat v[2] = {0.5f, 1.0f};
       glcltPixelMapfv(GL_PIXEL_MAP_G_TO_G, 2, v);
     },
     false},
    {"glPixelMapuiv",
     [] {
       const GLuint v[2] = {1, 2};
       glcltPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 2, v);
     },
     false},
    {"glPixelMapusv",
     [] {
       const GLushort v[1] = {9};
       glcltPixelMapusv(GL_PIXEL_MAP_S_TO_S, 1, v);
     },
     false},
};

// Compares the whole pixel mode state byte for byte against a copy taken before the first call.
// Copying with memcpy brings any padding along, so the later memcmp cannot fail on padding alone.
TEST_F(PixelStateTest, InsideBeginEveryBodyRecordsInvalidOperationAndChangesNothing) {
  GLPixelModeState before;
  std::memcpy(&before, &gc_->pixelMode, sizeof before);
  for (const Call& c : kCalls) {
    SCOPED_TRACE(c.what);
    glcltBegin(GL_POINTS);
    c.call();
    // The error is read after glEnd, because glGetError is itself not allowed between glBegin and
    // glEnd.
    glcltEnd();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(std::memcmp(&gc_->pixelMode, &before, sizeof before), 0) << "nothing changed";
    EXPECT_EQ(itemsMarked(), 0);
  }
}

// Counts the calls of the pick procedure for each entry of the table. Exactly one is expected
// after a store, transfer or zoom call, so choosing twice fails as well as not choosing at all.
TEST_F(PixelStateTest, StoreTransferAndZoomChooseTheBufferProceduresAgainAndMapsDoNot) {
  countPicks();
  for (const Call& c : kCalls) {
    sPicks = 0;
    c.call();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    EXPECT_EQ(sPicks, c.picks ? 1 : 0) << c.what;
  }
  // A refused value chooses nothing.
  sPicks = 0;
  // One call fails on its value, since 3 is no legal alignment, and the other on its name. Neither
  // may reach the pick procedure.
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 3);
  glcltPixelTransferi(GL_ZOOM_X, 1);
  EXPECT_EQ(sPicks, 0);
  // Takes the recorded error away, so that none is left pending when the test ends.
  error();
}

// ---------------------------------------------------------------------------
// The attribute stacks.

TEST_F(PixelStateTest, PopAttribGivesBackTransferZoomMapsAndNotTheStoreModes) {
  // The green map and the red bias get values other than the defaults before the push. The pop
  // must then bring back the saved values; merely resetting to defaults would give 0.0 for the
  // bias and fail.
  const GLfloat greens[2] = {0.25f, 0.75f};
  glcltPixelMapfv(GL_PIXEL_MAP_G_TO_G, 2, greens);
  glcltPixelTransferf(GL_RED_BIAS, 0.5f);
  glcltPushAttrib(GL_PIXEL_MODE_BIT);
  glcltPixelTransferf(GL_RED_BIAS, -1.0f);
  glcltPixelTransferi(GL_INDEX_SHIFT, 5);
  glcltPixelTransferi(GL_MAP_STENCIL, 1);
  glcltPixelZoom(4.0f, -1.0f);
  // A map of another size than the saved one, so the pop has to restore the number of entries
  // along with their values.
  const GLfloat one[1] = {1.0f};
  glcltPixelMapfv(GL_PIXEL_MAP_G_TO_G, 1, one);
  // Changed between push and pop on purpose: the store modes are client state, so
  // GL_PIXEL_MODE_BIT does not save them and both new values survive.
  glcltPixelStorei(GL_UNPACK_ROW_LENGTH, 17);
  glcltPixelStorei(GL_PACK_ALIGNMENT, 1);
  glcltPopAttrib();
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(real(GL_RED_BIAS), 0.5f);
  EXPECT_EQ(integer(GL_INDEX_SHIFT), 0);
  EXPECT_EQ(flag(GL_MAP_STENCIL), GL_FALSE);
  EXPECT_EQ(real(GL_ZOOM_X), 1.0f);
  EXPECT_EQ(real(GL_ZOOM_Y), 1.0f);
  EXPECT_EQ(mapFloats(GL_PIXEL_MAP_G_TO_G), (std::vector<GLfloat>{0.25f, 0.75f}));
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 17) << "the store modes are not restored";
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
}

// Two modes are set before the push and cleared after it, two others go from default to changed.
// The pop therefore has to restore both set and default values, across the pack and unpack sets.
TEST_F(PixelStateTest, PopClientAttribGivesBackBothStoreSets) {
  glcltPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  glcltPixelStorei(GL_PACK_SWAP_BYTES, 1);
  glcltPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glcltPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glcltPixelStorei(GL_PACK_SWAP_BYTES, 0);
  glcltPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  glcltPixelStorei(GL_PACK_ALIGNMENT, 8);
  glcltPixelTransferi(GL_INDEX_OFFSET, 3);
  glcltPopClientAttrib();
  EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 2);
  EXPECT_EQ(flag(GL_PACK_SWAP_BYTES), GL_TRUE);
  EXPECT_EQ(flag(GL_UNPACK_LSB_FIRST), GL_FALSE);
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
  EXPECT_EQ(integer(GL_INDEX_OFFSET), 3) << "the transfer is no client state";
}

// glPolygonStipple reads its pattern through the unpack modes. Restoring a saved pattern must not,
// since the application may have changed those modes after the push.
TEST_F(PixelStateTest, PopAttribReadsTheSavedStippleWhateverTheUnpackModes) {
  GLubyte pattern[128];
  // The bytes run from 3 to 130, so none is zero and each differs from the blank pattern stored
  // over it later.
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<GLubyte>(i + 3);
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glcltPolygonStipple(pattern);
  glcltPushAttrib(GL_POLYGON_STIPPLE_BIT);
  const GLubyte zeros[128] = {};
  glcltPolygonStipple(zeros);
  // Any of these modes would spoil a pattern read through them. Least significant bit first
  // reverses the bits in each byte, the skip shifts each row by three bits, and a row length of 50
  // at alignment 1 puts rows 7 bytes apart instead of 4.
  glcltPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  glcltPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  glcltPixelStorei(GL_UNPACK_ROW_LENGTH, 50);
  glcltPopAttrib();
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  // Reads the context's own copy, so the comparison does not pass through the pack modes as a
  // query would.
  EXPECT_EQ(std::memcmp(gc_->polygonStipple.pattern, pattern, sizeof pattern), 0);
  EXPECT_EQ(integer(GL_UNPACK_SKIP_PIXELS), 3) << "the modes are the application's again";
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 50);
  EXPECT_EQ(flag(GL_UNPACK_LSB_FIRST), GL_TRUE);
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
}

}  // namespace
}  // namespace oglt

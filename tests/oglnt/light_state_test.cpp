// glLight, glLightModel and glMaterial as an application sees them: what each
// parameter stores, the change bits and attribute items it raises once (and
// not on a repeat where the value is compared), the errors that change
// nothing, the scalar forms that reach the vector bodies through the execute
// table, and the materials that travel with the vertices of a glBegin group.
#include <cmath>
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/light_state.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

class LightStateTest : public StateCommandTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because gc_ and the current context are needed by the lines
    // after it. settle() then leaves no change bits or marked items, so a test counts only what
    // its own calls raise.
    StateCommandTest::SetUp();
    ASSERT_NE(current(), nullptr);
    settle();
  }
  // Returns a reference into the live context, so a later read through it sees the effect of calls
  // made in between; snapshot() is the one that copies.
  const GLLightRecord& light(int i) const { return gc_->lighting.lights[i]; }
  // Every light, light-model and material field, to compare before and after.
  GLLightingState snapshot() const { return gc_->lighting; }
  // Bytes are compared instead of values, so even a change from 0.0 to -0.0 counts as a
  // difference.
  bool same(const GLLightingState& a, const GLLightingState& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }
  // The comparison allows a few units in the last place, which the divisions and matrix products
  // behind the stored values need.
  static void expect4(const float* got, float a, float b, float c, float d) {
    EXPECT_FLOAT_EQ(got[0], a);
    EXPECT_FLOAT_EQ(got[1], b);
    EXPECT_FLOAT_EQ(got[2], c);
    EXPECT_FLOAT_EQ(got[3], d);
  }
};

// One light parameter with values, the values it stores on an identity
// model-view and its first attribute item (light i's is that plus i).
struct LightRow {
  const char* name;
  GLenum pname;
  // What the application passes. The scalar rows fill only the first value and the rest are zero.
  GLfloat given[4];
  GLfloat stored[4];
  // How many stored values are compared. The spot direction takes three values but compares four,
  // to show that the given 7 is not kept and the fourth is stored as 0.
  int count;
  int item;
  // Scalar fields are returned by address, so one loop can read one value or four through the same
  // pointer type. The lambdas capture nothing, which lets them convert to a plain function
  // pointer.
  const GLfloat* (*field)(const GLLightRecord&);
};

// The rows run in order on one light, and each must differ from what that light holds at its turn,
// or its first call would mark nothing. The positional row is divided by its w of 2, giving 0.5, 1
// and 1.5 with w kept. The directional row has w 0 and is stored as given, with its length of 5.
// First items lie 8 apart, one for each light.
const LightRow kLightRows[] = {
    {"ambient",
     GL_AMBIENT,
     {0.1f, 0.2f, 0.3f, 0.4f},
     {0.1f, 0.2f, 0.3f, 0.4f},
     4,
     25,
     [](const GLLightRecord& l) -> const GLfloat* { return l.ambient; }},
    {"diffuse",
     GL_DIFFUSE,
     {0.5f, 0.25f, 2.0f, 1.0f},
     {0.5f, 0.25f, 2.0f, 1.0f},
     4,
     33,
     [](const GLLightRecord& l) -> const GLfloat* { return l.diffuse; }},
    {"specular",
     GL_SPECULAR,
     {0.0f, 1.0f, 0.0f, 0.5f},
     {0.0f, 1.0f, 0.0f, 0.5f},
     4,
     41,
     [](const GLLightRecord& l) -> const GLfloat* { return l.specular; }},
    {"positional",
     GL_POSITION,
     {1.0f, 2.0f, 3.0f, 2.0f},
     {0.5f, 1.0f, 1.5f, 2.0f},
     4,
     49,
     [](const GLLightRecord& l) -> const GLfloat* { return l.position; }},
    {"directional",
     GL_POSITION,
     {0.0f, 3.0f, 4.0f, 0.0f},
     {0.0f, 3.0f, 4.0f, 0.0f},
     4,
     49,
     [](const GLLightRecord& l) -> const GLfloat* { return l.position; }},
    {"spot direction",
     GL_SPOT_DIRECTION,
     {0.0f, -1.0f, 0.0f, 7.0f},
     {0.0f, -1.0f, 0.0f, 0.0f},
     4,
     81,
     [](const GLLightRecord& l) -> const GLfloat* { return l.spotDirection; }},
    {"exponent",
     GL_SPOT_EXPONENT,
     {128.0f},
     {128.0f},
     1,
     89,
     [](const GLLightRecord& l) -> const GLfloat* { return &l.spotExponent; }},
    {"cutoff",
     GL_SPOT_CUTOFF,
     {90.0f},
     {90.0f},
     1,
     97,
     [](const GLLightRecord& l) -> const GLfloat* { return &l.spotCutoff; }},
    {"constant",
     GL_CONSTANT_ATTENUATION,
     {0.0f},
     {0.0f},
     1,
     57,
     [](const GLLightRecord& l) -> const GLfloat* { return &l.constantAttenuation; }},
    {"linear",
     GL_LINEAR_ATTENUATION,
     {0.25f},
     {0.25f},
     1,
     65,
     [](const GLLightRecord& l) -> const GLfloat* { return &l.linearAttenuation; }},
    {"quadratic",
     GL_QUADRATIC_ATTENUATION,
     {3.0f},
     {3.0f},
     1,
     73,
     [](const GLLightRecord& l) -> const GLfloat* { return &l.quadraticAttenuation; }},
};

TEST_F(LightStateTest, EachLightParameterStoresAndMarksOnceAndNothingOnARepeat) {
  // A light other than 0 shows that the item moves with the light: a position on light 3 marks 49
  // + 3 = 52.
  constexpr int kLight = 3;
  for (const LightRow& r : kLightRows) {
    SCOPED_TRACE(r.name);
    glcltLightfv(GL_LIGHT0 + kLight, r.pname, r.given);
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    const GLfloat* got = r.field(light(kLight));
    for (int k = 0; k < r.count; ++k) EXPECT_FLOAT_EQ(got[k], r.stored[k]) << k;
    EXPECT_EQ(gc_->changeFlags, CHANGE_LIGHTING);
    // Exactly two items: the parameter's own for this light, and 105, which each of the rows
    // marks. The count catches a stray third one that the two checks below would miss.
    EXPECT_EQ(itemsMarked(), 2);
    EXPECT_TRUE(itemMarked(r.item + kLight));
    EXPECT_TRUE(itemMarked(105));
    // Without clearing here, the bits of the first call would still be up and the repeat could not
    // be told from it.
    settle();
    glcltLightfv(GL_LIGHT0 + kLight, r.pname, r.given);
    EXPECT_EQ(gc_->changeFlags, 0u) << "repeated";
    EXPECT_EQ(itemsMarked(), 0) << "repeated";
    settle();
  }
}

TEST_F(LightStateTest, TheIntegerFormMapsColoursAndConvertsTheOtherValuesPlainly) {
  const GLint diffuse[4] = {0x7FFFFFFF, 0, 0, 0};
  glcltLightiv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  // (2^32 - 1) x 2^-32 is 1.0 in single precision; (2 x 0 + 1) x 2^-32 is 2^-32.
  const float tiny = std::ldexp(1.0f, -32);
  expect4(light(0).diffuse, 1.0f, tiny, tiny, tiny);
  // The luminance is worked out from the stored floats, with weights 0.3, 0.59 and 0.11 for red,
  // green and blue, so it has to follow the integer mapping and not precede it.
  EXPECT_FLOAT_EQ(light(0).diffuseLuminance, 0.3f + 0.59f * tiny + 0.11f * tiny);
  // A position is not a colour, so 2, 4, 6, 2 become the same floats and are then divided by w: 1,
  // 2, 3 with w still 2.
  const GLint position[4] = {2, 4, 6, 2};
  glcltLightiv(GL_LIGHT0, GL_POSITION, position);
  expect4(light(0).position, 1.0f, 2.0f, 3.0f, 2.0f);
  glcltLighti(GL_LIGHT0, GL_SPOT_CUTOFF, 60);
  EXPECT_FLOAT_EQ(light(0).spotCutoff, 60.0f);
  // The cosine is stored 0.0005 below the true one: cos 60 is 0.5, so 0.4995 is expected.
  EXPECT_NEAR(light(0).spotCosCutoff, 0.5 - 0.0005, 1e-6);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(LightStateTest, PositionAndSpotDirectionGoThroughTheModelView) {
  glcltMatrixMode(GL_MODELVIEW);
  glcltTranslatef(10.0f, 20.0f, 30.0f);
  glcltRotatef(90.0f, 0.0f, 0.0f, 1.0f);  // x goes to y, y to -x
  const GLfloat point[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  glcltLightfv(GL_LIGHT1, GL_POSITION, point);
  // The rotation was multiplied in last and so acts first: (1, 0, 0) turns to (0, 1, 0), and the
  // translation then gives (10, 21, 30).
  expect4(light(1).position, 10.0f, 21.0f, 30.0f, 1.0f);
  // Directions ignore the translation.
  const GLfloat direction[4] = {0.0f, 2.0f, 0.0f, 0.0f};
  glcltLightfv(GL_LIGHT1, GL_POSITION, direction);
  // With w 0 only the rotation acts: (0, 2, 0) turns to (-2, 0, 0). The length of 2 is kept, so
  // the direction is not normalised when it is stored.
  EXPECT_NEAR(light(1).position[0], -2.0f, 1e-6);
  EXPECT_NEAR(light(1).position[1], 0.0f, 1e-6);
  EXPECT_NEAR(light(1).position[2], 0.0f, 1e-6);
  EXPECT_EQ(light(1).position[3], 0.0f);
  const GLfloat spot[3] = {1.0f, 0.0f, 0.0f};
  // Only three values are passed, since a spot direction has no w; the fourth stored value must
  // come out as 0 by itself.
  glcltLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spot);
  EXPECT_NEAR(light(1).spotDirection[0], 0.0f, 1e-6);
  EXPECT_NEAR(light(1).spotDirection[1], 1.0f, 1e-6);
  EXPECT_EQ(light(1).spotDirection[3], 0.0f);
}

TEST_F(LightStateTest, AZeroPositionStandsForTheDefaultDirectionAndIsNeverCompared) {
  const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The second pass sends the same zeros while the light already holds the default direction. If
  // the value were compared, that pass would raise no bit and mark no item.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    glcltLightfv(GL_LIGHT2, GL_POSITION, zero);
    expect4(light(2).position, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(gc_->changeFlags, CHANGE_LIGHTING);
    EXPECT_TRUE(itemMarked(49 + 2));
    settle();
  }
}

TEST_F(LightStateTest, ACutoffOf180KeepsTheCosineAndOthersOutsideTheRangeAreRefused) {
  glcltLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 45.0f);
  // cos 45 less the same 0.0005, about 0.7066.
  const float cos45 = static_cast<float>(std::sqrt(0.5) - 0.0005);
  EXPECT_NEAR(light(0).spotCosCutoff, cos45, 1e-6);
  // 180 is accepted although it lies above 90. Its own cosine would be -1, so finding the old
  // value afterwards proves that the field was left alone.
  glcltLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  EXPECT_EQ(light(0).spotCutoff, 180.0f);
  EXPECT_NEAR(light(0).spotCosCutoff, cos45, 1e-6) << "a light that is no spot keeps its cosine";
  settle();
  const GLLightingState before = snapshot();
  // 120 lies between the two accepted cases, 0 to 90 and exactly 180, so a plain upper limit of
  // 180 would wrongly let it through.
  glcltLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 120.0f);
  EXPECT_EQ(glcltGetError(), GL_INVALID_VALUE);
  EXPECT_TRUE(same(before, snapshot()));
  EXPECT_EQ(gc_->changeFlags, 0u);
}

// Calls that are refused change no state, raise no change bit and mark no
// item.
TEST_F(LightStateTest, RefusedCallsChangeNothing) {
  const GLfloat v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Both limits are inclusive for the exponent and the shininess: 128 is accepted, so 129 is the
  // first whole number refused above, and -1 the first below 0.
  const GLfloat negative = -1.0f, big = 129.0f;
  const struct {
    const char* name;
    // The lambdas can't capture and still convert to this pointer type, so the test's values reach
    // them as arguments and each row uses the one it needs.
    void (*call)(const GLfloat* v, const GLfloat* negative, const GLfloat* big);
    GLenum error;
  } rows[] = {
      {"light 8", [](const GLfloat* v, const GLfloat*, const GLfloat*) { glcltLightfv(GL_LIGHT0 + 8, GL_AMBIENT, v); },
       GL_INVALID_ENUM},
      {"light pname", [](const GLfloat* v, const GLfloat*, const GLfloat*) { glcltLightfv(GL_LIGHT0, GL_EMISSION, v); },
       GL_INVALID_ENUM},
      {"exponent above 128",
       [](const GLfloat*, const GLfloat*, const GLfloat* big) { glcltLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, big); },
       GL_INVALID_VALUE},
      {"negative exponent",
       [](const GLfloat*, const GLfloat* n, const GLfloat*) { glcltLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, n); },
       GL_INVALID_VALUE},
      {"negative attenuation",
       [](const GLfloat*, const GLfloat* n, const GLfloat*) { glcltLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, n); },
       GL_INVALID_VALUE},
      {"scalar light of a vector pname",
       [](const GLfloat*, const GLfloat*, const GLfloat*) { glcltLightf(GL_LIGHT0, GL_POSITION, 1.0f); },
       GL_INVALID_ENUM},
      {"scalar light model ambient",
       [](const GLfloat*, const GLfloat*, const GLfloat*) { glcltLightModelf(GL_LIGHT_MODEL_AMBIENT, 1.0f); },
       GL_INVALID_ENUM},
      {"light model pname", [](const GLfloat* v, const GLfloat*, const GLfloat*) { glcltLightModelfv(GL_AMBIENT, v); },
       GL_INVALID_ENUM},
      {"material pname",
       [](const GLfloat* v, const GLfloat*, const GLfloat*) { glcltMaterialfv(GL_FRONT, GL_POSITION, v); },
       GL_INVALID_ENUM},
      {"material face",
       [](const GLfloat* v, const GLfloat*, const GLfloat*) { glcltMaterialfv(GL_LEFT, GL_DIFFUSE, v); },
       GL_INVALID_ENUM},
      {"shininess above 128",
       [](const GLfloat*, const GLfloat*, const GLfloat* big) { glcltMaterialfv(GL_FRONT, GL_SHININESS, big); },
       GL_INVALID_VALUE},
      {"negative shininess",
       [](const GLfloat*, const GLfloat*, const GLfloat*) { glcltMateriali(GL_BACK, GL_SHININESS, -1); },
       GL_INVALID_VALUE},
      {"scalar material colour",
       [](const GLfloat*, const GLfloat*, const GLfloat*) { glcltMaterialf(GL_FRONT, GL_DIFFUSE, 1.0f); },
       GL_INVALID_ENUM},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    settle();
    const GLLightingState before = snapshot();
    // A copy taken before the call, so that the live write position can be compared with it: a
    // refused material must not push a record into the save stream.
    const InputPointerSet in = gc_->inputPointers;
    const ULONG changedBits = in.materialChangedBits[0];
    r.call(v, &negative, &big);
    // Reading the error also clears it, so each row starts with none pending and can't pass on the
    // error of the row before.
    EXPECT_EQ(glcltGetError(), r.error);
    EXPECT_TRUE(same(before, snapshot()));
    EXPECT_EQ(gc_->changeFlags, 0u);
    EXPECT_EQ(itemsMarked(), 0);
    EXPECT_EQ(gc_->inputPointers.frontMaterialWrite, in.frontMaterialWrite);
    EXPECT_EQ(in.materialChangedBits[0], changedBits);
  }
}

TEST_F(LightStateTest, LightAndLightModelAreRefusedInsideBeginEndAndMaterialIsNot) {
  glcltBegin(GL_POINTS);
  // The group's start may raise bits of its own, so they are cleared before the calls under test.
  settle();
  // glGetError itself is refused inside the group: the error word is read.
  auto takeError = [this] {
    // Reads the error word and resets it, as glGetError would outside a group. The reset matters
    // because GL keeps the first error until it is read, and a later one would be hidden.
    const GLenum e = gc_->glErrorCode;
    gc_->glErrorCode = GL_NO_ERROR;
    return e;
  };
  const GLLightingState before = snapshot();
  const GLfloat v[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  glcltLightfv(GL_LIGHT0, GL_AMBIENT, v);
  EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
  glcltLightf(GL_LIGHT0, GL_POSITION, 1.0f);  // the group is checked before the parameter
  EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
  glcltLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
  EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
  glcltLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
  // Compared before the material call below, which is allowed to change the same state.
  EXPECT_TRUE(same(before, snapshot()));
  glcltMaterialf(GL_FRONT, GL_SHININESS, 5.0f);
  EXPECT_EQ(takeError(), GL_NO_ERROR);
  // The new shininess is in the lighting state at once, without waiting for glEnd.
  EXPECT_EQ(gc_->lighting.front.shininess, 5.0f);
  glcltEnd();
}

TEST_F(LightStateTest, LightModelFlagsCompareTheTruncatedValueAndAmbientIsNotCompared) {
  // 0.5 is cut to 0, which equals the flag's present state, so the call counts as a repeat and
  // raises nothing.
  glcltLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.5f);
  EXPECT_FALSE(testFlag(gc_, CF_LIGHT_MODEL_TWO_SIDE));
  EXPECT_EQ(gc_->changeFlags, 0u);
  // Any non-zero value turns the flag on. Two-sided lighting raises the facing bit as well, which
  // the local viewer below does not.
  glcltLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 3);
  EXPECT_TRUE(testFlag(gc_, CF_LIGHT_MODEL_TWO_SIDE));
  EXPECT_EQ(gc_->changeFlags, CHANGE_LIGHTING | CHANGE_FACING);
  EXPECT_TRUE(itemMarked(24));
  settle();
  glcltLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
  EXPECT_EQ(gc_->lighting.model.localViewer, 1);
  EXPECT_EQ(gc_->changeFlags, CHANGE_LIGHTING);
  EXPECT_TRUE(itemMarked(23));
  settle();
  // The float 1.0 before and the integer 1 here are the same value after conversion, so the
  // comparison works across the two forms.
  glcltLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  EXPECT_EQ(gc_->changeFlags, 0u) << "repeated";
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};  // the default, stored again
  glcltLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_EQ(gc_->changeFlags, CHANGE_LIGHTING);
  EXPECT_TRUE(itemMarked(22));
  // The integer form maps colours as it does for lights: the largest integer gives 1.0 and 0 gives
  // 2^-32, not 0.
  const GLint full[4] = {0x7FFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  glcltLightModeliv(GL_LIGHT_MODEL_AMBIENT, full);
  expect4(gc_->lighting.model.ambient, 1.0f, std::ldexp(1.0f, -32), 1.0f, 1.0f);
  GLboolean twoSide = GL_FALSE, local = GL_FALSE;
  glcltGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
  glcltGetBooleanv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local);
  // The flag was set with 3, yet the query answers GL_TRUE: the given number is not handed back.
  EXPECT_EQ(twoSide, GL_TRUE);
  EXPECT_EQ(local, GL_TRUE);
  GLfloat answered[4] = {};
  glcltGetFloatv(GL_LIGHT_MODEL_AMBIENT, answered);
  EXPECT_FLOAT_EQ(answered[0], 1.0f);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(LightStateTest, MaterialColoursAreStoredOnTheScaleOf256AndMarkTheirItems) {
  const struct {
    GLenum face, pname;
    uint32_t bits;
    // Rows that name fewer items are filled up with zeros. Both faces share the items: a back
    // ambient marks 16 just as a change to both faces does, and 21 goes with each of the rows.
    int items[3];  // 0 ends
  } rows[] = {
      {GL_FRONT, GL_DIFFUSE, CHANGE_MATERIAL, {17, 21}},
      {GL_BACK, GL_AMBIENT, CHANGE_MATERIAL, {16, 21}},
      {GL_FRONT, GL_SPECULAR, CHANGE_MATERIAL | CHANGE_LIGHTING, {18, 21}},
      {GL_FRONT_AND_BACK, GL_EMISSION, CHANGE_MATERIAL, {19, 21}},
      {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, CHANGE_MATERIAL, {16, 17, 21}},
  };
  // On the scale of 256 these become 256, 0, 128 and 64; all four differ, so swapped components
  // would show.
  const GLfloat v[4] = {1.0f, 0.0f, 0.5f, 0.25f};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pname);
    settle();
    glcltMaterialfv(r.face, r.pname, v);
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    EXPECT_EQ(gc_->changeFlags, r.bits);
    int n = 0;
    for (int item : r.items)
      if (item != 0) {
        EXPECT_TRUE(itemMarked(item)) << item;
        ++n;
      }
    // The total must equal the listed items, so an item marked for a component the call did not
    // name fails here.
    EXPECT_EQ(itemsMarked(), n);
  }
  // The records are read after the loop, so they hold what the rows built up together; each row
  // uses the same four values, so their order does not matter.
  const MaterialChangeRecord& front = gc_->lighting.front;
  const MaterialChangeRecord& back = gc_->lighting.back;
  expect4(front.specular, 256.0f, 0.0f, 128.0f, 64.0f);
  expect4(front.emission, 256.0f, 0.0f, 128.0f, 64.0f);
  // GL_AMBIENT_AND_DIFFUSE on both faces sets the ambient alpha too.
  expect4(front.ambient, 256.0f, 0.0f, 128.0f, 64.0f);
  expect4(back.ambient, 256.0f, 0.0f, 128.0f, 64.0f);
  expect4(back.diffuse, 256.0f, 0.0f, 128.0f, 64.0f);
  // No row sets the back specular, so it keeps its default of black with alpha 1.0, which is 256
  // on this scale. This shows that the front's specular did not reach the back.
  expect4(back.specular, 0.0f, 0.0f, 0.0f, 256.0f);
}

TEST_F(LightStateTest, ShininessStoresItsEpsilonOncePerFaceAndMarksItsItem) {
  glcltMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
  EXPECT_EQ(gc_->changeFlags, CHANGE_MATERIAL | CHANGE_FRONT_SHININESS);
  EXPECT_TRUE(itemMarked(20));
  EXPECT_TRUE(itemMarked(21));
  // 1.0's bits plus a tenth of the way to 2^-8's bits: 0x3F19999A, 0.6.
  EXPECT_EQ(gc_->lighting.front.specularEpsilon, 0.6f);
  EXPECT_EQ(gc_->lighting.back.shininess, 0.0f);
  settle();
  glcltMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
  // Unlike a light parameter, a repeated shininess still raises the material bit; what it leaves
  // out are the face's shininess bit and the items.
  EXPECT_EQ(gc_->changeFlags, CHANGE_MATERIAL) << "repeated: the tables stay";
  EXPECT_EQ(itemsMarked(), 0);
  glcltMateriali(GL_BACK, GL_SHININESS, 20);
  EXPECT_EQ(gc_->changeFlags, CHANGE_MATERIAL | CHANGE_BACK_SHININESS);
  settle();
  // The front already holds 10 and only the back, at 20, differs. One differing face is enough to
  // raise both shininess bits.
  glcltMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);  // differs from the back's
  EXPECT_EQ(gc_->changeFlags, CHANGE_MATERIAL | CHANGE_FRONT_SHININESS | CHANGE_BACK_SHININESS);
  EXPECT_EQ(gc_->lighting.back.shininess, 10.0f);
  EXPECT_EQ(gc_->lighting.back.specularEpsilon, 0.6f);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(LightStateTest, ColourMaterialTakesTheComponentsItTracks) {
  gc_->lighting.colorMaterialFace = GL_FRONT;
  gc_->lighting.colorMaterialMode = GL_DIFFUSE;
  // The tracking is written straight into the context, not set through GL calls, so no change bits
  // are up when the first material call is checked.
  setFlag(gc_, CF_COLOR_MATERIAL);
  const MaterialChangeRecord before = gc_->lighting.front;
  const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  glcltMaterialfv(GL_FRONT, GL_DIFFUSE, red);
  // The diffuse colour is the tracked one, so the call has no effect on the record: the current
  // colour owns that component, and no error or change bit tells the caller.
  EXPECT_EQ(std::memcmp(&before, &gc_->lighting.front, sizeof before), 0);
  EXPECT_EQ(gc_->changeFlags, 0u);
  glcltMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
  // The combined parameter is split: ambient is not tracked and is stored, while the diffuse half
  // is dropped.
  expect4(gc_->lighting.front.ambient, 256.0f, 0.0f, 0.0f, 256.0f);
  expect4(gc_->lighting.front.diffuse, before.diffuse[0], before.diffuse[1], before.diffuse[2], before.diffuse[3]);
  // The back face is not tracked.
  glcltMaterialfv(GL_BACK, GL_DIFFUSE, red);
  expect4(gc_->lighting.back.diffuse, 256.0f, 0.0f, 0.0f, 256.0f);
}

// A dispatch table whose glLightfv, glLightModelfv and glMaterialfv slots
// only count their calls, installed as the current table.
int gCurrentTableCalls = 0;
void countLightfv(GLContext*, GLenum, GLenum, const GLfloat*) { ++gCurrentTableCalls; }
void countLightModelfv(GLContext*, GLenum, const GLfloat*) { ++gCurrentTableCalls; }
void countMaterialfv(GLContext*, GLenum, GLenum, const GLfloat*) { ++gCurrentTableCalls; }

TEST_F(LightStateTest, ScalarFormsReachTheVectorBodiesThroughTheExecuteTable) {
  // The whole table is copied so that slots other than the three replaced ones keep working while
  // the copy is installed.
  CWDispatchTable counting = *gc_->currentDispatch;
  counting.Lightfv = &countLightfv;
  counting.LightModelfv = &countLightModelfv;
  counting.Materialfv = &countMaterialfv;
  CWDispatchTable* const saved = gc_->currentDispatch;
  gc_->currentDispatch = &counting;
  gCurrentTableCalls = 0;
  glcltLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 2.0f);
  glcltLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  glcltMaterialf(GL_FRONT, GL_SHININESS, 3.0f);
  // The saved table goes back before the checks, because the copy is a local and the context must
  // not keep pointing at it after the test returns.
  gc_->currentDispatch = saved;
  EXPECT_EQ(gCurrentTableCalls, 0) << "a list being compiled would record each call twice";
  // A count of 0 alone could also mean that the calls were lost; the stored values show that the
  // real bodies ran.
  EXPECT_EQ(light(0).linearAttenuation, 2.0f);
  EXPECT_TRUE(testFlag(gc_, CF_LIGHT_MODEL_TWO_SIDE));
  EXPECT_EQ(gc_->lighting.front.shininess, 3.0f);
}

TEST_F(LightStateTest, AMaterialAfterAGroupsFirstVertexTakesTheBodyByTheContextsVertexCount) {
  CWDispatchTable counting = *gc_->currentDispatch;
  counting.Materialfv = &countMaterialfv;
  CWDispatchTable* const saved = gc_->currentDispatch;
  const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  glcltBegin(GL_TRIANGLES);
  gc_->currentDispatch = &counting;
  gCurrentTableCalls = 0;
  // No vertex has been given, so the call goes through the current table. The slot only counts,
  // and this red is not stored.
  glcltMaterialfv(GL_FRONT, GL_DIFFUSE, red);  // before the first vertex: the slot
  EXPECT_EQ(gCurrentTableCalls, 1);
  glcltVertex3f(0.0f, 0.0f, 0.0f);
  // The pipe state's count is not the group's.
  if (gc_->pipeState != nullptr) gc_->pipeState->vertexCount = 0;
  glcltMaterialfv(GL_FRONT, GL_DIFFUSE, red);
  EXPECT_EQ(gCurrentTableCalls, 1) << "after the first vertex the change travels with the group";
  gc_->currentDispatch = saved;
  // One vertex has been given, so the change belongs to the next one, and the bit for index 1 is
  // set.
  EXPECT_TRUE(givenBit(gc_->inputPointers.materialChangedBits, 1));
  // The triangle is completed so that the group ends with the three vertices it needs.
  glcltVertex3f(1.0f, 0.0f, 0.0f);
  glcltVertex3f(0.0f, 1.0f, 0.0f);
  glcltEnd();
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(LightStateTest, MaterialChangesInsideAGroupSaveTheMaterialBeforeThemOncePerVertex) {
  const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  glcltBegin(GL_TRIANGLES);
  // A reference, not a copy: the write positions below are read after the calls have moved them.
  const InputPointerSet& in = gc_->inputPointers;
  MaterialChangeRecord* const area = in.frontMaterialArea;
  // The group's first vertex need not sit at index 0 of the buffer, so the bit to look for is
  // counted from here.
  const int start = static_cast<int>(gc_->vertexCount);
  glcltVertex3f(0.0f, 0.0f, 0.0f);
  glcltMaterialfv(GL_FRONT, GL_DIFFUSE, red);
  glcltMaterialfv(GL_FRONT, GL_EMISSION, blue);  // the same vertex: nothing more is saved
  EXPECT_TRUE(givenBit(in.materialChangedBits, start + 1));
  EXPECT_NE(gc_->bufferFlags & BUFFER_MATERIALS, 0u);
  // Two material calls but one saved record. The check is fatal because the lines after it read
  // area[0], which holds nothing meaningful without a save.
  ASSERT_EQ(in.frontMaterialWrite - area, 1);
  // The saved pair is the material the earlier vertex was given with.
  EXPECT_FLOAT_EQ(area[0].diffuse[0], 0.8f * 256.0f);
  EXPECT_FLOAT_EQ(area[0].emission[2], 0.0f);
  // Only the front was changed, yet the back stream moves on by one too. The two streams stay in
  // step, so one change bit per vertex serves both faces.
  EXPECT_EQ(in.backMaterialWrite - in.backMaterialArea, 1);
  glcltVertex3f(1.0f, 0.0f, 0.0f);
  glcltVertex3f(0.0f, 1.0f, 0.0f);
  glcltEnd();
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(LightStateTest, MaterialChangesAfterAGroupNeverOverrunTheSaveStreams) {
  const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  glcltBegin(GL_POINTS);
  glcltVertex3f(0.0f, 0.0f, 0.0f);
  // A change between two vertices puts a first record into the streams, so the loop below starts
  // from streams already in use.
  glcltMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
  glcltVertex3f(0.1f, 0.0f, 0.0f);
  glcltEnd();
  const InputPointerSet& in = gc_->inputPointers;
  // Three times the buffer's capacity in material calls with no vertex between them: one record
  // per call would run past the end of the streams.
  for (int k = 0; k < 3 * VERTEX_BUFFER_CAPACITY; ++k) {
    // The value changes with k, so no call is a repeat of the one before.
    GLfloat v[4] = {k / 400.0f, 0.5f, 0.5f, 1.0f};
    glcltMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v);
    // The limit is checked after each call and is fatal, so the loop stops at the first write
    // position beyond it instead of going on writing.
    ASSERT_LE(in.frontMaterialWrite - in.frontMaterialArea, VERTEX_BUFFER_CAPACITY - 1) << k;
    ASSERT_LE(in.backMaterialWrite - in.backMaterialArea, VERTEX_BUFFER_CAPACITY - 1) << k;
  }
  // The material itself goes on following the calls: it holds the value of the last one, k = 3 x
  // capacity - 1, on the scale of 256.
  EXPECT_FLOAT_EQ(gc_->lighting.front.ambient[0], (3 * VERTEX_BUFFER_CAPACITY - 1) / 400.0f * 256.0f);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

// These functions take only the parameter name, so the test needs no context and no fixture. An
// unknown name gives -1280, the negative of GL_INVALID_ENUM (0x0500), so one result carries either
// a count or an error. The float and integer forms are mixed across the rows.
TEST(LightStateHelpers, ValueCountsOfEveryParameter) {
  const struct {
    int (*size)(GLenum);
    GLenum pname;
    int count;
  } rows[] = {
      {__glLightfv_size, GL_AMBIENT, 4},
      {__glLightfv_size, GL_POSITION, 4},
      {__glLightfv_size, GL_SPOT_DIRECTION, 3},
      {__glLightiv_size, GL_SPOT_EXPONENT, 1},
      {__glLightiv_size, GL_QUADRATIC_ATTENUATION, 1},
      {__glLightfv_size, GL_EMISSION, -1280},
      {__glLightModelfv_size, GL_LIGHT_MODEL_AMBIENT, 4},
      {__glLightModeliv_size, GL_LIGHT_MODEL_TWO_SIDE, 1},
      {__glLightModelfv_size, GL_LIGHT_MODEL_LOCAL_VIEWER, 1},
      {__glLightModelfv_size, GL_AMBIENT, -1280},
      {__glMaterialfv_size, GL_AMBIENT_AND_DIFFUSE, 4},
      {__glMaterialiv_size, GL_EMISSION, 4},
      {__glMaterialfv_size, GL_SHININESS, 1},
      {__glMaterialfv_size, GL_COLOR_INDEXES, 3},
      {__glMaterialiv_size, GL_POSITION, -1280},
  };
  for (const auto& r : rows) EXPECT_EQ(r.size(r.pname), r.count) << r.pname;
}

TEST_F(LightStateTest, ColourHelpersClampAndScaleByTheFrontBuffer) {
  const GLfloat src[4] = {-0.5f, 0.25f, 1.5f, 1.0f};
  GLfloat dst[4];
  __glClampColorf(gc_, dst, src);
  expect4(dst, 0.0f, 0.25f, 1.0f, 1.0f);
  // The lowest integer is written as a subtraction because its positive part does not fit an int.
  // It maps to about -1.0 and is clamped to 0, while 0x40000000 maps to about a half.
  const GLint isrc[4] = {-0x7FFFFFFF - 1, 0, 0x7FFFFFFF, 0x40000000};
  __glClampColori(gc_, dst, isrc);
  EXPECT_FLOAT_EQ(dst[0], 0.0f);
  EXPECT_FLOAT_EQ(dst[2], 1.0f);
  EXPECT_NEAR(dst[3], 0.5, 1e-6);
  // The address of the red scale is used as the start of an array, which relies on the green and
  // blue scales following it directly in the record.
  const float* scale = &gc_->frontBufferRecord.redScale;
  // In the front buffer's units this is a full red, half a green, twice the full blue and a zero
  // alpha, so the result covers the limit, the middle, the overflow and the bottom.
  const GLfloat one[4] = {scale[0], scale[1] * 0.5f, scale[2] * 2.0f, 0.0f};
  GLint out[4];
  __glUnScaleColori(gc_, out, one);
  EXPECT_EQ(out[0], 0x7FFFFFFF) << "a full component saturates";
  EXPECT_NEAR(out[1], 0x40000000, 128) << "half a component, within a unit in the last place of the product";
  EXPECT_EQ(out[2], 0x7FFFFFFF);
  EXPECT_EQ(out[3], 0);
  __glClampRGBColor(gc_, dst, one);
  // The upper limit here is the component's own scale and not 1.0: the doubled blue comes back as
  // exactly one full blue.
  EXPECT_FLOAT_EQ(dst[2], scale[2]);
}

}  // namespace
}  // namespace oglt

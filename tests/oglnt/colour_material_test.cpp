// glColorMaterial: the material components each face and mode hands to the
// current colour, the change bits it raises, the colour given just before it
// reaching the components of the selection it replaces, and its refusals.
#include <array>
#include <string>

#include "driver_fixture.h"
#include "oglnt/colour_material.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_context.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// Each test runs on its own simulated machine with the driver loaded in process, a window and a
// current context. Calls go in through the gl exports, and the results are mostly read straight
// from the context's fields. A selection is held as four component indices; a colour reaches the
// materials through those indices, either when glColorMaterial replaces a selection while colour
// material is on or when the copy routine is called directly. Tests that provoke errors reset the
// error field by hand.
class ColourMaterialTest : public ::testing::Test {
 protected:
  ColourMaterialTest()
      : m(sim::Machine::Defaults()
              .processors(1)
              .openglDriver(DRIVER_NAME)
              .inProcessModule(DRIVER_NAME, &DllInitialize, vm2oglContextExports())) {}
  void SetUp() override {
    HWND hwnd = m.windows().createWindow(0, 0, 64, 48);
    dc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    gc = DriverMachine::record()->currentContext;
    ASSERT_NE(gc, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
  }
  std::array<ULONG, 4> indices() const {
    const ULONG* i = gc->lighting.colorMaterialIndices;
    // Returned by value, so a snapshot taken before a call can be compared with the indices after
    // it.
    return {i[0], i[1], i[2], i[3]};
  }
  // The four colours of a face: ambient, diffuse, specular, emission.
  static std::array<std::array<float, 4>, 4> colours(const MaterialChangeRecord& m) {
    auto c = [](const float* v) { return std::array<float, 4>{v[0], v[1], v[2], v[3]}; };
    // The order matches component numbers 0 to 3, so a front component subscripts the result
    // directly and a back one does so after subtracting 4.
    return {c(m.ambient), c(m.diffuse), c(m.specular), c(m.emission)};
  }
  DriverMachine m;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  GLContext* gc = nullptr;
};

const char* faceName(GLenum f) { return f == GL_FRONT ? "front" : f == GL_BACK ? "back" : "front and back"; }

// The selection table: front components 0-3, back 4-7 (ambient, diffuse,
// specular, emission); two words for the front, two for the back.
struct SelectionCase {
  GLenum face, mode;
  // All four words are filled in every row. A single component fills both words of its face, and a
  // single face repeats its pair: front ambient and diffuse gives 0, 1, 0, 1, while both faces
  // give 0, 1, 4, 5.
  std::array<ULONG, 4> indices;
  bool bothFaces;
  bool lightingChange;  // the back specular colour is selected
};
// Three faces by five modes, fifteen rows in all. A back index is the front one plus 4, so back
// emission is 3 + 4 = 7.
const SelectionCase kSelections[] = {
    {GL_FRONT, GL_AMBIENT, {0, 0, 0, 0}, false, false},
    {GL_FRONT, GL_DIFFUSE, {1, 1, 1, 1}, false, false},
    {GL_FRONT, GL_SPECULAR, {2, 2, 2, 2}, false, false},
    {GL_FRONT, GL_EMISSION, {3, 3, 3, 3}, false, false},
    {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, {0, 1, 0, 1}, false, false},
    {GL_BACK, GL_AMBIENT, {4, 4, 4, 4}, false, false},
    {GL_BACK, GL_DIFFUSE, {5, 5, 5, 5}, false, false},
    {GL_BACK, GL_SPECULAR, {6, 6, 6, 6}, false, true},
    {GL_BACK, GL_EMISSION, {7, 7, 7, 7}, false, false},
    {GL_BACK, GL_AMBIENT_AND_DIFFUSE, {4, 5, 4, 5}, false, false},
    {GL_FRONT_AND_BACK, GL_AMBIENT, {0, 0, 4, 4}, true, false},
    {GL_FRONT_AND_BACK, GL_DIFFUSE, {1, 1, 5, 5}, true, false},
    {GL_FRONT_AND_BACK, GL_SPECULAR, {2, 2, 6, 6}, true, true},
    {GL_FRONT_AND_BACK, GL_EMISSION, {3, 3, 7, 7}, true, false},
    {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, {0, 1, 4, 5}, true, false},
};

TEST_F(ColourMaterialTest, AFreshContextHandsFrontAndBackAmbientAndDiffuseToTheColour) {
  EXPECT_EQ(indices(), (std::array<ULONG, 4>{0, 1, 4, 5}));
  EXPECT_TRUE(testFlag(gc, CF_COLOR_MATERIAL_BOTH));
}

TEST_F(ColourMaterialTest, EachFaceAndModeSelectsItsComponents) {
  for (const SelectionCase& c : kSelections) {
    const std::string what = std::string(faceName(c.face)) + " mode " + std::to_string(c.mode);
    // Zeroed for each row so that the bits checked below come from this call. Otherwise the
    // lighting bit raised by the back specular row could still be seen in the back emission row
    // after it.
    gc->changeFlags = 0;
    glColorMaterial(c.face, c.mode);
    ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR) << what;
    EXPECT_EQ(indices(), c.indices) << what;
    EXPECT_EQ(testFlag(gc, CF_COLOR_MATERIAL_BOTH), c.bothFaces) << what;
    EXPECT_NE(gc->changeFlags & CHANGE_MATERIAL, 0u) << what;
    EXPECT_EQ((gc->changeFlags & CHANGE_LIGHTING) != 0, c.lightingChange) << what;
    GLint face = 0, mode = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    EXPECT_EQ(face, static_cast<GLint>(c.face)) << what;
    EXPECT_EQ(mode, static_cast<GLint>(c.mode)) << what;
  }
}

// While colour material is on, a colour given since the last vertex was
// meant for the old selection: glColorMaterial hands it to those components
// before it changes the selection, and touches no other component.
TEST_F(ColourMaterialTest, TheColourGivenBeforeASelectionChangeReachesTheOldSelection) {
  // The flag is set directly instead of through glEnable, so the test exercises only the colour
  // and selection calls.
  setFlag(gc, CF_COLOR_MATERIAL);
  for (const SelectionCase& c : kSelections) {
    const std::string what = std::string(faceName(c.face)) + " mode " + std::to_string(c.mode);
    glColorMaterial(c.face, c.mode);
    MaterialChangeRecord front{}, back{};
    // The materials are zeroed after the old selection is made, not before: with colour material
    // on, that call may itself write the previous row's colour into a component.
    gc->lighting.front = front;
    gc->lighting.back = back;
    glColor4f(0.5f, 0.25f, 1.0f, 0.75f);
    // Front emission is component 3. In rows that do not select it, component 3 must stay zero,
    // which shows that the colour was handed over before the indices changed.
    glColorMaterial(GL_FRONT, GL_EMISSION);  // a new selection
    ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR) << what;
    // The given colour times 256: 0.5 becomes 128, 0.25 becomes 64, 1.0 becomes 256 and 0.75
    // becomes 192. Four different values also expose swapped channels.
    const std::array<float, 4> colour = {128, 64, 256, 192};
    const std::array<float, 4> none = {0, 0, 0, 0};
    // The components the old selection named, and only those, hold the colour.
    for (int component = 0; component < 8; ++component) {
      bool selected = false;
      // Indices may repeat, so a component counts as selected if any word names it: 0, 0, 4, 4
      // selects components 0 and 4.
      for (ULONG i : c.indices) selected |= i == static_cast<ULONG>(component);
      const auto got =
          component < 4 ? colours(gc->lighting.front)[component] : colours(gc->lighting.back)[component - 4];
      EXPECT_EQ(got, selected ? colour : none) << what << ", component " << component;
    }
    EXPECT_EQ(indices(), (std::array<ULONG, 4>{3, 3, 3, 3})) << what << ": the new selection is in force";
  }
  clearFlag(gc, CF_COLOR_MATERIAL);
}

TEST_F(ColourMaterialTest, WithColourMaterialOffAPendingColourTouchesNoMaterial) {
  MaterialChangeRecord zero{};
  gc->lighting.front = zero;
  gc->lighting.back = zero;
  // No channel of this colour is zero, so a write to any component would show against the zeroed
  // materials.
  glColor3f(1, 1, 1);
  glColorMaterial(GL_BACK, GL_SPECULAR);
  EXPECT_EQ(colours(gc->lighting.front), colours(zero));
  EXPECT_EQ(colours(gc->lighting.back), colours(zero));
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(ColourMaterialTest, TheCurrentColourIsCopiedOnTheColourScale) {
  // Written straight into the context, where 256 stands for full intensity. The 512 is twice that
  // and must arrive unchanged, so the copy neither clamps nor rescales.
  gc->currentColor[0] = 256.0f, gc->currentColor[1] = 32.0f, gc->currentColor[2] = 0.0f, gc->currentColor[3] = 512.0f;
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  // The selection has to be made first, because the copy goes to the components it names. The
  // direct call needs no vertex to trigger it.
  warpfHackColorMaterials(gc);
  const std::array<float, 4> expected = {256, 32, 0, 512};
  EXPECT_EQ(colours(gc->lighting.front)[0], expected);
  EXPECT_EQ(colours(gc->lighting.front)[1], expected);
  EXPECT_EQ(colours(gc->lighting.back)[0], expected);
  EXPECT_EQ(colours(gc->lighting.back)[1], expected);
}

TEST_F(ColourMaterialTest, RefusedCallsChangeNothing) {
  // A selection unlike that of a new context, so a refused call that fell back to the defaults
  // would be noticed.
  glColorMaterial(GL_BACK, GL_DIFFUSE);
  const auto before = indices();
  // Shininess and colour indexes are parameters of glMaterial that glColorMaterial does not take.
  // Each row has one bad argument and one good one.
  const struct {
    const char* what;
    GLenum face, mode, error;
  } rows[] = {
      {"face GL_LEFT", GL_LEFT, GL_DIFFUSE, GL_INVALID_ENUM},
      {"mode GL_SHININESS", GL_FRONT, GL_SHININESS, GL_INVALID_ENUM},
      {"mode GL_COLOR_INDEXES", GL_FRONT, GL_COLOR_INDEXES, GL_INVALID_ENUM},
  };
  for (const auto& r : rows) {
    glColorMaterial(r.face, r.mode);
    EXPECT_EQ(gc->glErrorCode, r.error) << r.what;
    // Reset so that the next row's error is its own and not one left by this row.
    gc->glErrorCode = GL_NO_ERROR;
    EXPECT_EQ(indices(), before) << r.what;
    // The stored face and mode are checked as well as the indices: the shininess row passes a
    // valid GL_FRONT, which would show here if the face were stored before the mode was checked.
    EXPECT_EQ(gc->lighting.colorMaterialFace, static_cast<GLenum>(GL_BACK)) << r.what;
    EXPECT_EQ(gc->lighting.colorMaterialMode, static_cast<GLenum>(GL_DIFFUSE)) << r.what;
  }
  glBegin(GL_POINTS);
  // Both arguments are valid, so the refusal can only come from the open glBegin.
  glColorMaterial(GL_FRONT, GL_AMBIENT);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "inside glBegin/glEnd";
  gc->glErrorCode = GL_NO_ERROR;
  glEnd();
  EXPECT_EQ(indices(), before);
}

}  // namespace
}  // namespace oglt

// Texture objects and names as an application sees them: the names
// glGenTextures hands out after given deletions, objects made at the first
// bind, the bindings the queries report, deletion of a bound texture,
// priorities, parameters that follow the binding, the errors, and two
// contexts that share their textures through wglShareLists.
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_shared_state.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

using Ranges = std::vector<std::pair<ULONG, ULONG>>;  // {first, count}

// Runs the texture commands through the public GL entry points on a current context and checks
// what an application can observe, along with two internals: the linked list of used name ranges
// and the number of live heap blocks. The fixture's small helpers turn each query into a value
// that starts from an impossible number, so a query that writes nothing shows up. Single-context
// tests use this fixture directly; the derived one adds a second context and switches between the
// two. Tests depend on exact names and block counts, so the order of generating, binding and
// deleting within a test matters.
class TextureObjectTest : public CurrentContextTest {
 protected:
  // Copies the range list in list order, so comparing the result also checks that ranges are
  // sorted and merged. An empty list gives an empty vector.
  Ranges ranges() const {
    Ranges out;
    for (const UsedNameRange* r = gc->textureShared->names; r != nullptr; r = r->next) out.emplace_back(r->first, r->count);
    return out;
  }
  // Allocates one slot more than asked for as a guard, then drops it after checking that it was
  // not overwritten. Slots the command leaves alone keep 0xDEAD, which is how a caller sees that
  // no name was given. The count must not be negative, since the guard slot would then be missing.
  static std::vector<GLuint> gen(GLsizei n) {
    std::vector<GLuint> names(static_cast<size_t>(n) + 1, 0xDEADu);
    glGenTextures(n, names.data());
    EXPECT_EQ(names.back(), 0xDEADu) << "writes " << n << " names";
    names.pop_back();
    return names;
  }
  // An empty vector becomes a call with count 0, which the name cases rely on when they have
  // nothing to delete.
  static void del(const std::vector<GLuint>& names) { glDeleteTextures(static_cast<GLsizei>(names.size()), names.data()); }
  // Starts from -1 because 0 is a real answer: the default texture is bound.
  static GLint binding(GLenum which) {
    GLint v = -1;
    glGetIntegerv(which, &v);
    return v;
  }
  // Starts from -777, which no parameter used here can hold, so a query that fails without writing
  // cannot pass for a default value.
  static GLfloat parameter(GLenum target, GLenum pname) {
    GLfloat v = -777.0f;
    glGetTexParameterfv(target, pname, &v);
    return v;
  }
  // Counts blocks in the simulated heap. Only differences are meaningful, so tests take a baseline
  // first and compare against it.
  size_t liveBlocks() { return m.k32().liveBlocks(); }
};

// The names of glGenTextures(n) after `initial` names were generated and
// `deleted` deleted, and the used ranges after it.
struct NameCase {
  const char* what;
  GLsizei initial;
  std::vector<GLuint> deleted;
  GLsizei n;
  std::vector<GLuint> names;
  Ranges after;
};

TEST_F(TextureObjectTest, GeneratedNamesFollowTheUsedRanges) {
  // Two rows worked through: deleting 2 from names 1 to 6 leaves {1,1} and {3,4}. One name fits
  // the gap and joins everything into {1,6}; two do not fit, so 7 and 8 extend the second range to
  // {3,6}. Deleting 5, 0 and 7 from names 1 to 8 leaves 1 to 4, 6 and 8.
  const NameCase cases[] = {
      {"a fresh context starts at 1", 0, {}, 3, {1, 2, 3}, {{1, 3}}},
      {"a second call goes on after the first", 3, {}, 3, {4, 5, 6}, {{1, 6}}},
      {"a gap just large enough is filled and the ranges merge", 6, {2}, 1, {2}, {{1, 6}}},
      {"a gap too small is passed over", 6, {2}, 2, {7, 8}, {{1, 1}, {3, 6}}},
      {"names below the first range are not given again", 6, {1, 2}, 1, {7}, {{3, 5}}},
      {"with every name deleted the names start at 1 again", 6, {1, 2, 3, 4, 5, 6}, 2, {1, 2}, {{1, 2}}},
      {"no names asked for: nothing", 6, {}, 0, {}, {{1, 6}}},
      {"a deletion inside a range splits it", 6, {3, 4}, 0, {}, {{1, 2}, {5, 2}}},
      {"a zero name between names deletes both", 8, {5, 0, 7}, 0, {}, {{1, 4}, {6, 1}, {8, 1}}},
      {"consecutive names go as one", 8, {5, 6, 7}, 0, {}, {{1, 4}, {8, 1}}},
      {"names in no range change no range", 6, {20, 21, 0}, 0, {}, {{1, 6}}},
      {"deleting the first and the last name trims both ends", 6, {6, 1}, 0, {}, {{2, 4}}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case from an empty space: every name the last one used deleted.
    std::vector<GLuint> all;
    // The ranges are a snapshot and the names are gathered before anything is deleted, so the list
    // is not changed while it is being walked.
    for (auto [first, count] : ranges())
      for (ULONG k = 0; k < count; ++k) all.push_back(first + k);
    del(all);
    // Fatal, because every expected name in the row is counted from an empty space.
    ASSERT_TRUE(ranges().empty());
    EXPECT_EQ(gen(c.initial).size(), static_cast<size_t>(c.initial));
    del(c.deleted);
    EXPECT_EQ(gen(c.n), c.names);
    EXPECT_EQ(ranges(), c.after);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(TextureObjectTest, NoNamesPastTheLargestPositiveName) {
  // Besides checking the name, this creates the single range node whose count is then enlarged by
  // hand, which avoids generating two thousand million names.
  ASSERT_EQ(gen(1), std::vector<GLuint>{1});
  // Names 1 to 2^31 - 2 in use: one name is left.
  gc->textureShared->names->count = 0x7FFFFFFE;
  EXPECT_EQ(gen(1), std::vector<GLuint>{0x7FFFFFFF});
  // The command fails silently here: the slot keeps its fill value and the error check that
  // follows finds nothing recorded.
  EXPECT_EQ(gen(1), std::vector<GLuint>{0xDEADu}) << "no name written";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(ranges(), (Ranges{{1, 0x7FFFFFFF}}));
}

TEST_F(TextureObjectTest, AnObjectIsMadeAtTheFirstBindOfItsName) {
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_1D), 0);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0);
  // In a fresh context this is name 1, which the count of names generated later depends on.
  const std::vector<GLuint> generated = gen(1);
  EXPECT_EQ(glIsTexture(generated[0]), GL_FALSE) << "a name only generated has no object";
  EXPECT_EQ(glIsTexture(0), GL_FALSE);

  glBindTexture(GL_TEXTURE_2D, 42);  // never generated
  EXPECT_EQ(glIsTexture(42), GL_TRUE);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 42);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_1D), 0);
  glBindTexture(GL_TEXTURE_1D, generated[0]);
  EXPECT_EQ(glIsTexture(generated[0]), GL_TRUE);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_1D), static_cast<GLint>(generated[0]));
  // Binding reserves no name: 42 is still handed out.
  const std::vector<GLuint> more = gen(41);
  // Name 1 was taken above, so the next 41 names are 2 to 42. If binding had reserved 42, the run
  // would have had to start or end elsewhere.
  EXPECT_EQ(more.back(), 42u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureObjectTest, ANameOfTheOtherDimensionIsRefusedAndTheBindingStays) {
  glBindTexture(GL_TEXTURE_2D, 3);
  glBindTexture(GL_TEXTURE_1D, 5);
  glBindTexture(GL_TEXTURE_1D, 3);
  // Reading the error also clears it, so the check after the opposite case below sees only that
  // case's error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_1D), 5);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 3);
  glBindTexture(GL_TEXTURE_2D, 5);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 3);
}

TEST_F(TextureObjectTest, DeletingABoundTextureRevertsItsTargetToTheDefault) {
  // Taken before the first bind, so the name table, which outlives the textures, counts as one
  // block at the end.
  const size_t before = liveBlocks();
  const std::vector<GLuint> names = gen(2);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glBindTexture(GL_TEXTURE_1D, names[1]);
  // A value other than the default, so the later queries can tell the deleted texture's state from
  // the default texture's and from a new object's.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  del({names[0]});
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_1D), static_cast<GLint>(names[1])) << "the other target keeps its texture";
  EXPECT_EQ(glIsTexture(names[0]), GL_FALSE);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), static_cast<GLfloat>(GL_NEAREST_MIPMAP_LINEAR))
      << "the default texture's own parameters";
  // Bound again, the name makes a new object with the default parameters.
  glBindTexture(GL_TEXTURE_2D, names[0]);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), static_cast<GLfloat>(GL_NEAREST_MIPMAP_LINEAR));
  // Both targets go back to the default first, so the deletion that follows removes objects held
  // by nothing but their names.
  glBindTexture(GL_TEXTURE_1D, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  del(names);
  EXPECT_EQ(liveBlocks(), before + 1) << "only the name table is left";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A parameter set on a bound texture is found again after binding another
// texture and coming back; the other texture has its defaults throughout.
struct FollowCase {
  GLenum pname;
  // Must differ from the default value, or the test could not tell a kept parameter from a reset
  // one.
  GLint value;
  GLint defaultValue;
};

TEST_F(TextureObjectTest, ParametersFollowTheBinding) {
  const FollowCase cases[] = {
      {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
      {GL_TEXTURE_MAG_FILTER, GL_NEAREST, GL_LINEAR},
      {GL_TEXTURE_WRAP_S, GL_CLAMP, GL_REPEAT},
      {GL_TEXTURE_WRAP_T, GL_CLAMP, GL_REPEAT},
  };
  for (GLenum target : {GLenum{GL_TEXTURE_1D}, GLenum{GL_TEXTURE_2D}}) {
    // Each target gets its own pair of names, 10 and 11 or 20 and 21, since a name belongs to the
    // dimension it was first bound to and the other target would refuse it.
    const GLuint a = target == GL_TEXTURE_1D ? 10 : 20;
    const GLuint b = a + 1;
    for (const FollowCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "target " << target << " pname " << c.pname);
      glBindTexture(target, a);
      glTexParameteri(target, c.pname, c.value);
      glBindTexture(target, b);
      EXPECT_EQ(parameter(target, c.pname), static_cast<GLfloat>(c.defaultValue));
      // The default texture is checked as well as b: a parameter set on a named texture must not
      // leak into it.
      glBindTexture(target, 0);
      EXPECT_EQ(parameter(target, c.pname), static_cast<GLfloat>(c.defaultValue));
      glBindTexture(target, a);
      EXPECT_EQ(parameter(target, c.pname), static_cast<GLfloat>(c.value));
    }
  }
  // The border colour, and the default texture keeping one of its own.
  const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glBindTexture(GL_TEXTURE_2D, 0);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
  // Texture 20 exists from the loop above, and its border colour was never set, so it must still
  // read as zeros while the default texture holds the new colour.
  glBindTexture(GL_TEXTURE_2D, 20);
  GLfloat seen[4] = {-1, -1, -1, -1};
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, seen);
  for (GLfloat v : seen) EXPECT_EQ(v, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, seen);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], colour[k]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glPrioritizeTextures clamps each priority to [0, 1]; anything that does not
// compare as 0 or more becomes 0.
TEST_F(TextureObjectTest, PrioritiesAreClampedAndKeptWithTheTexture) {
  // The not-a-number row must stay last: its texture is the one still bound when the priorities
  // are set, and its stored 0 differs from the initial priority of 1.
  const struct {
    GLfloat given;
    GLfloat stored;
  } cases[] = {{-1.0f, 0.0f}, {0.5f, 0.5f}, {2.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f},
               {std::numeric_limits<GLfloat>::quiet_NaN(), 0.0f}};
  constexpr size_t kCount = sizeof cases / sizeof cases[0];
  std::vector<GLuint> names;
  std::vector<GLclampf> priorities;
  for (size_t i = 0; i < kCount; ++i) {
    // Names 1 to 6 match rows 0 to 5. The two extra names are appended after them, so the loop
    // over the rows can still index both arrays.
    names.push_back(static_cast<GLuint>(i + 1));
    priorities.push_back(cases[i].given);
    glBindTexture(GL_TEXTURE_2D, names.back());
  }
  // A name without an object and name 0 are passed over.
  names.push_back(99);
  priorities.push_back(0.25f);
  names.push_back(0);
  priorities.push_back(0.25f);
  glPrioritizeTextures(static_cast<GLsizei>(names.size()), names.data(), priorities.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Read before any further bind, so it shows that the new priority reaches the bound texture
  // without a rebind.
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY), cases[kCount - 1].stored) << "the bound texture at once";
  for (size_t i = 0; i < kCount; ++i) {
    glBindTexture(GL_TEXTURE_2D, names[i]);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY), cases[i].stored) << "given " << cases[i].given;
  }
  // Giving a priority to an unknown name must not create an object for it.
  EXPECT_EQ(glIsTexture(99), GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Name 0 was passed with 0.25 above, so a value of 1 shows that it did not reach the default
  // texture.
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY), 1.0f) << "the default texture's";
}

// Each command's errors: inside glBegin/glEnd first, then the target, then
// the count; nothing changes.
struct ErrorCase {
  const char* what;
  // When set, the call is wrapped in glBegin and glEnd, and the results are examined only after
  // glEnd.
  bool insideBegin;
  std::function<void()> call;
  GLenum error;
};

TEST_F(TextureObjectTest, ErrorsAreRecordedInOrderAndChangeNothing) {
  // Name 7 is the bound texture and 8 has no object, so a deletion or priority change that goes
  // ahead despite its error would be visible on 7.
  GLuint names[2] = {7, 8};
  const GLclampf priorities[2] = {0.5f, 0.5f};
  // The row with both faults, a wrong target inside glBegin, fixes the order of the checks: it
  // must give GL_INVALID_OPERATION, not GL_INVALID_ENUM.
  const ErrorCase cases[] = {
      {"glGenTextures inside glBegin", true, [&] { glGenTextures(1, names); }, GL_INVALID_OPERATION},
      {"glGenTextures with a negative count", false, [&] { glGenTextures(-1, names); }, GL_INVALID_VALUE},
      {"glDeleteTextures inside glBegin", true, [&] { glDeleteTextures(1, names); }, GL_INVALID_OPERATION},
      {"glDeleteTextures with a negative count", false, [&] { glDeleteTextures(-1, names); }, GL_INVALID_VALUE},
      {"glBindTexture inside glBegin", true, [] { glBindTexture(GL_TEXTURE_2D, 9); }, GL_INVALID_OPERATION},
      {"glBindTexture inside glBegin, of another target", true, [] { glBindTexture(GL_TEXTURE_ENV, 9); },
       GL_INVALID_OPERATION},
      {"glBindTexture of a proxy target", false, [] { glBindTexture(GL_PROXY_TEXTURE_2D, 9); }, GL_INVALID_ENUM},
      {"glBindTexture of another target", false, [] { glBindTexture(GL_TEXTURE_ENV, 9); }, GL_INVALID_ENUM},
      {"glPrioritizeTextures inside glBegin", true, [&] { glPrioritizeTextures(1, names, priorities); },
       GL_INVALID_OPERATION},
      {"glPrioritizeTextures with a negative count", false, [&] { glPrioritizeTextures(-1, names, priorities); },
       GL_INVALID_VALUE},
      {"glIsTexture inside glBegin", true, [] { EXPECT_EQ(glIsTexture(7), GL_FALSE); }, GL_INVALID_OPERATION},
  };
  glBindTexture(GL_TEXTURE_2D, 7);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const Ranges rangesBefore = ranges();
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored for each row, so a command that wrongly writes a name fails its own row and not the
    // ones after it.
    names[0] = 7;
    names[1] = 8;
    if (c.insideBegin) glBegin(GL_POINTS);
    c.call();
    // Must come before glGetError and the queries, which are themselves errors between glBegin and
    // glEnd.
    if (c.insideBegin) glEnd();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(names[0], 7u) << "no name written";
    EXPECT_EQ(ranges(), rangesBefore);
    EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 7);
    EXPECT_EQ(glIsTexture(7), GL_TRUE);
    // Name 9 is used only by the refused binds, so an object under it would mean that one of them
    // took effect.
    EXPECT_EQ(glIsTexture(9), GL_FALSE);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY), 1.0f);
  }
}

TEST_F(TextureObjectTest, TexGenParameterCounts) {
  // The last row is not a texture generation parameter; for it the size functions return a
  // negative value in place of a count.
  const struct {
    GLenum pname;
    GLint count;
  } cases[] = {{GL_TEXTURE_GEN_MODE, 1}, {GL_OBJECT_PLANE, 4}, {GL_EYE_PLANE, 4}, {GL_TEXTURE_ENV_MODE, -1280}};
  for (const auto& c : cases) {
    EXPECT_EQ(__glTexGendv_size(c.pname), c.count) << c.pname;
    EXPECT_EQ(__glTexGenfv_size(c.pname), c.count) << c.pname;
    EXPECT_EQ(__glTexGeniv_size(c.pname), c.count) << c.pname;
  }
}

// A new object whose name-table entry cannot be had is bound all the same,
// is not found by name, and goes when its binding does; one that cannot be
// had at all changes nothing.
TEST_F(TextureObjectTest, AnObjectWithoutMemoryForItsEntryLivesOnlyInItsBinding) {
  const size_t before = liveBlocks();
  // Counts from this point on: 1 makes the very next allocation fail, 2 lets one succeed first.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);  // the object
  glBindTexture(GL_TEXTURE_2D, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(liveBlocks(), before);

  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 2);  // the name table
  glBindTexture(GL_TEXTURE_2D, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  // The object was allocated before the failure, so the bind goes through even though an error is
  // recorded.
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 4);
  EXPECT_EQ(glIsTexture(4), GL_FALSE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), static_cast<GLfloat>(GL_CLAMP));
  EXPECT_EQ(liveBlocks(), before + 1) << "the object alone";
  // With no table entry holding the object, replacing the binding drops its last reference and
  // frees it.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(liveBlocks(), before) << "the binding was its only reference";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Two contexts of one share group.

class SharedTextureTest : public TextureObjectTest {
 protected:
  // A fatal failure in the base set-up only returns from that function, so it is tested here
  // before the second context is created on a device context that may not exist.
  void SetUp() override {
    TextureObjectTest::SetUp();
    if (HasFatalFailure()) return;
    other = wglCreateContext(dc);
    ASSERT_NE(other, nullptr);
  }
  // The first context is made current before the second is deleted, which also gives the base
  // tear-down the state it started with. The second is null if set-up stopped early.
  void TearDown() override {
    EXPECT_TRUE(wglMakeCurrent(dc, rc));
    if (other != nullptr) {
      EXPECT_TRUE(wglDeleteContext(other));
    }
    TextureObjectTest::TearDown();
  }
  // A failed assertion here leaves only this helper; the failure is recorded but the calling test
  // carries on.
  void useFirst() { ASSERT_TRUE(wglMakeCurrent(dc, rc)); }
  void useOther() { ASSERT_TRUE(wglMakeCurrent(dc, other)); }
  HGLRC other = nullptr;
};

TEST_F(SharedTextureTest, SharedNamesObjectsAndParameters) {
  // The second argument is the context that joins, and it must not have texture objects of its own
  // yet.
  ASSERT_TRUE(wglShareLists(rc, other));
  const std::vector<GLuint> names = gen(2);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  useOther();
  // The first context took 1 and 2, so a separate name space would have given 1 here.
  EXPECT_EQ(gen(1), std::vector<GLuint>{3}) << "one name space";
  EXPECT_EQ(glIsTexture(names[0]), GL_TRUE);
  EXPECT_EQ(glIsTexture(names[1]), GL_FALSE);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0) << "bindings are the context's own";
  glBindTexture(GL_TEXTURE_2D, names[0]);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), static_cast<GLfloat>(GL_NEAREST))
      << "the filter reached the texture while the first context held it";
  glBindTexture(GL_TEXTURE_1D, names[0]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "made for the 2-D target in the other context";
  // A texture made here is seen there.
  glBindTexture(GL_TEXTURE_1D, 3);
  useFirst();
  EXPECT_EQ(glIsTexture(3), GL_TRUE);
  // Errors are kept per context: the refusal above was recorded and read in the other one, and
  // this reads the first context's own.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SharedTextureTest, ATextureDeletedInOneContextLivesWhereItIsStillBound) {
  ASSERT_TRUE(wglShareLists(rc, other));
  const size_t before = liveBlocks();
  glBindTexture(GL_TEXTURE_2D, 5);
  // Three blocks above the baseline by the counts checked below: the object, its name entry and
  // the name table. Deleting the name removes one, and the last unbind removes the next.
  const size_t withObject = liveBlocks();
  useOther();
  glBindTexture(GL_TEXTURE_2D, 5);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  useFirst();
  // Only the current context's binding is reverted; the other context's binding keeps a reference
  // to the object.
  del({5});
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(glIsTexture(5), GL_FALSE);
  EXPECT_EQ(liveBlocks(), withObject - 1) << "the name's entry is gone, the object is not";
  useOther();
  EXPECT_EQ(glIsTexture(5), GL_FALSE);
  EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 5) << "still bound here";
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), static_cast<GLfloat>(GL_CLAMP));
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(liveBlocks(), before + 1) << "the object went with its last binding; the name table stays";
  // Bound again, the name makes a new texture.
  glBindTexture(GL_TEXTURE_2D, 5);
  // The earlier object had GL_CLAMP, so the default GL_REPEAT proves that the name no longer leads
  // to it.
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), static_cast<GLfloat>(GL_REPEAT));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SharedTextureTest, AContextThatEndsLeavesItsBoundTexturesToTheOthers) {
  ASSERT_TRUE(wglShareLists(rc, other));
  glBindTexture(GL_TEXTURE_1D, 6);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  useOther();
  glBindTexture(GL_TEXTURE_1D, 6);
  // The other context is current at this point, so the first one is deleted while it is not in
  // use.
  ASSERT_TRUE(wglDeleteContext(rc));
  rc = wglCreateContext(dc);  // for the fixture's tear-down
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(glIsTexture(6), GL_TRUE);
  EXPECT_EQ(parameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), static_cast<GLfloat>(GL_NEAREST));
  // Unbinding and binding again makes the lookup go through the name. Had the object died with its
  // binding, a new one would come back with the default filter.
  glBindTexture(GL_TEXTURE_1D, 0);
  glBindTexture(GL_TEXTURE_1D, 6);
  EXPECT_EQ(parameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), static_cast<GLfloat>(GL_NEAREST))
      << "the name still holds the texture";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A context that has named a texture object cannot join another's textures;
// one that has only generated names can, and its names go.
TEST_F(SharedTextureTest, OnlyAContextWithoutTextureObjectsJoinsAShareGroup) {
  // The context that is to join gets the object, since it is the joining side whose textures
  // decide whether sharing is allowed.
  useOther();
  glBindTexture(GL_TEXTURE_2D, 1);
  EXPECT_FALSE(wglShareLists(rc, other));
  EXPECT_EQ(glIsTexture(1), GL_TRUE);
  // Moves off the second context before it is deleted and replaced with a fresh one.
  useFirst();
  ASSERT_TRUE(wglDeleteContext(other));
  other = wglCreateContext(dc);
  ASSERT_NE(other, nullptr);
  useOther();
  EXPECT_EQ(gen(3), (std::vector<GLuint>{1, 2, 3}));
  useFirst();
  // The two spaces are still separate, so the first context also starts at 1.
  EXPECT_EQ(gen(1), std::vector<GLuint>{1});
  EXPECT_TRUE(wglShareLists(rc, other));
  useOther();
  // The joined space holds only name 1, so 2 comes next; had the names 1 to 3 generated here been
  // kept, it would be 4.
  EXPECT_EQ(gen(1), std::vector<GLuint>{2}) << "the first context's names";
}

}  // namespace
}  // namespace oglt

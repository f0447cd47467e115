// Display-list records that carry client data, as an application compiles
// them: the bytes of the Bitmap, PolygonStipple, Map, TexSubImage and
// TexImage records read under the unpack modes of compile time, the errors
// kept as Error records or recorded at once, execution through the state
// queries, the texture level a list owns and what becomes of it when the
// list goes, and the pixel object of a compiled glDrawPixels.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <functional>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_client_entry_points.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/pixel_object.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "opengl32/opengl32.h"

// The pixel code's pieces, present once their source is linked in.
CWDrawPixels* CreateCWDrawPixels(GLContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                 const GLvoid* pixels) __attribute__((weak));
// Weak linkage lets the test program link without the texture image code: the function's address
// is then null, and a test compares that address with nullptr and skips itself before it relies on
// the function.
void __gllei_TexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                           GLenum type, const GLvoid* tight) __attribute__((weak));

namespace oglt {
namespace {

// Record opcodes and header fields by their values in list memory.
constexpr uint32_t kOpBitmap = 4, kOpPolygonStipple = 52, kOpTexImage1D = 59, kOpTexImage2D = 60, kOpMap1d = 92,
                   kOpMap1f = 93, kOpMap2d = 94, kOpMap2f = 95, kOpTexSubImage1D = 142, kOpTexSubImage2D = 143,
                   kOpError = 158, kOpDrawPixels = 160, kOpStartListLOD = 165, kOpEndListLOD = 166;
// A record's first word holds its length in bytes in the upper 16 bits and its opcode in the lower
// 16. A 32-byte Bitmap record thus starts with 0x00200004.
constexpr uint32_t kLengthShift = 16, kOpcodeMask = 0xFFFF;
// A record that refers to a list-owned object: header, (level number,) address.
constexpr size_t kAddressBytes = sizeof(void*);
// The name nearly every test compiles under. Compiling it again replaces the list, so pointers
// taken from the earlier definition must not be used afterwards.
constexpr GLuint kList = 3;

// One record of a list: its opcode and its bytes, header included.
struct Record {
  uint32_t opcode;
  // A copy, so it outlives the list. An address stored inside it still points at the object the
  // list refers to, and is good only as long as that object lives.
  std::vector<BYTE> bytes;
  // Offsets count bytes from the start of the record, so the first field after the header word is
  // at 4.
  int32_t i32(size_t at) const { return get<int32_t>(at); }
  uint32_t u32(size_t at) const { return get<uint32_t>(at); }
  float f32(size_t at) const { return get<float>(at); }
  double f64(size_t at) const { return get<double>(at); }
  void* address(size_t at) const { return get<void*>(at); }
  // Runs to the end of the record, so any padding that rounds the record up to four bytes is
  // included.
  std::vector<BYTE> tail(size_t at) const { return {bytes.begin() + static_cast<long>(at), bytes.end()}; }
  template <class T>
  T get(size_t at) const {
    // Copied bytewise because fields need not be aligned for their type: the doubles of a Map1d
    // record start at offset 4. Nothing checks the range here, which is why the tests assert the
    // record's size before they read its fields.
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
  }
};

// The fixture turns a list into a vector of copied records, so that a test can compile a call,
// look at the bytes it left, and then replay the list through the public entry points.
class ListImageRecordTest : public CurrentContextTest {
 protected:
  // Puts back the alignment that several tests leave at 1, while the base fixture is still up. The
  // other unpack modes are restored by the tests that change them.
  void TearDown() override {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    CurrentContextTest::TearDown();
  }
  // The lookup yields a slot that holds the header pointer, so both a missing slot and an empty
  // one come out as null.
  ListHeader* header(GLuint name) {
    ListHeader** slot = __glLookupList(gc, name);
    return slot != nullptr ? *slot : nullptr;
  }
  // Every record of a defined list but its opening and closing ones.
  std::vector<Record> records(GLuint name) {
    std::vector<Record> out;
    const ListHeader* h = header(name);
    // A name without a list gives the same empty result as a list with nothing in it.
    if (h == nullptr) return out;
    // The walk ends by address, at endRecord, and relies on listNextRecord to lead from one record
    // to the next; records are not assumed to lie side by side in memory.
    for (const BYTE* r = static_cast<const BYTE*>(h->firstRecord); r != h->endRecord; r = listNextRecord(r)) {
      uint32_t w;
      std::memcpy(&w, r, 4);
      const uint32_t op = w & kOpcodeMask;
      // The length in the header word counts that word too, so r plus the length is exactly one
      // past the record. The two bracketing records are left out so that a count of 1 means one
      // compiled command.
      if (op != kOpStartListLOD && op != kOpEndListLOD) out.push_back({op, std::vector<BYTE>(r, r + (w >> kLengthShift))});
      // Stops the walk once 65 records are gathered, in case a damaged chain never reaches its
      // end. The tests here compile two commands at most.
      if (out.size() > 64) break;
    }
    return out;
  }
  // The body runs before this returns, so lambdas may capture locals by reference. Client memory
  // and unpack modes need to hold only during the call, and an error raised while compiling is
  // still waiting for glGetError afterwards.
  void compile(const std::function<void()>& body, GLenum mode = GL_COMPILE, GLuint name = kList) {
    glNewList(name, mode);
    body();
    glEndList();
  }
  // A bare count has no meaning of its own; tests take one as a baseline and compare a later one
  // with it to see whether memory was freed.
  size_t liveBlocks() { return m.k32().liveBlocks(); }
  // Byte swapping is not among these modes, so a test that turns it on has to turn it off itself.
  // Being static, this acts on whichever context is current.
  static void resetUnpack() {
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  // Looks in the fixture's context, whichever context is current, and gives the record bound there
  // at the moment of the call. A pointer kept from before a bind still means the earlier texture.
  TextureRecord* texture2D() { return __glLookUpTexture(gc, GL_TEXTURE_2D); }
};

// ---------------------------------------------------------------------------
// glBitmap.

// A 9 x 2 bitmap whose bottom row has pixels 0 and 8 set and whose top row
// pixels 1 and 7: tight, most significant bit first, rows of two bytes.
const std::vector<BYTE> kTightBitmap = {0x80, 0x80, 0x41, 0x00};

struct BitmapCase {
  const char* what;
  // Sets the modes only; the loop compiles under them and then resets them for the next case.
  std::function<void()> unpack;
  std::vector<BYTE> client;  // the same bitmap as the modes lay it out; 0xEE and set bits where nothing is read
};

TEST_F(ListImageRecordTest, ABitmapIsStoredTightUnderTheUnpackModesOfCompileTime) {
  // In the first case bit 0 is the leftmost pixel: 0x01 is pixel 0, the next 0x01 is pixel 8, and
  // 0x82 has bits 1 and 7. Reversed within each byte they become 0x80, 0x80 and 0x41, the tight
  // form.
  const BitmapCase cases[] = {
      {"least significant bit first, rows aligned to 4", [] { glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE); },
       {0x01, 0x01, 0xEE, 0xEE, 0x82, 0x00, 0xEE, 0xEE}},
      {"three pixels skipped, rows aligned to 1",
       [] {
         // The nine pixels of a row start at bit 3. From 0xF0 0x1F, bits 3 to 11 read 1 0000000 1,
         // which is the bottom row; from 0xE8 0x2F they read 0 1 00000 1 0, the top row. The set
         // bits on either side must not reach the record.
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
       },
       {0xF0, 0x1F, 0xE8, 0x2F}},
      {"rows of 24 pixels, one row skipped",
       [] {
         // A row of 24 pixels is three bytes, so the skipped row is the first three 0xFF bytes.
         // The rows read then begin at 0x80 and at 0x41, and only the top bit of the byte after
         // each belongs to the bitmap.
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 24);
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
       },
       {0xFF, 0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0x41, 0x7F, 0xFF}},
  };
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.unpack();
    compile([&] { glBitmap(9, 2, 1.5f, -2.0f, 10.0f, 0.25f, c.client.data()); });
    // Reset before the first assertion, since a failing ASSERT leaves the test at once and would
    // otherwise keep the case's modes set.
    resetUnpack();
    const std::vector<Record> rs = records(kList);
    ASSERT_EQ(rs.size(), 1u);
    const Record& r = rs[0];
    EXPECT_EQ(r.opcode, kOpBitmap);
    ASSERT_EQ(r.bytes.size(), 32u) << "28 bytes of fields and the 4 bytes of the bitmap";
    EXPECT_EQ(r.u32(0) >> kLengthShift, 32u);
    EXPECT_EQ(r.i32(4), 9);
    EXPECT_EQ(r.i32(8), 2);
    EXPECT_EQ(r.f32(12), 1.5f);
    EXPECT_EQ(r.f32(16), -2.0f);
    EXPECT_EQ(r.f32(20), 10.0f);
    EXPECT_EQ(r.f32(24), 0.25f);
    // Also shows that bits beyond the ninth pixel are cleared: in the third case the client's
    // second byte is 0xFF, but the record holds 0x80.
    EXPECT_EQ(r.tail(28), kTightBitmap);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
}

TEST_F(ListImageRecordTest, ABitmapRowLengthIsRoundedUpToFourBytesInTheRecord) {
  // Seventeen pixels need 17 / 8 rounded up, three bytes, and five rows make 15. All bits are set
  // so that clearing past the width can be seen.
  const std::vector<BYTE> client(3 * 5, 0xFF);  // 17 x 5, three bytes a row with alignment 1
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  compile([&] { glBitmap(17, 5, 0, 0, 0, 0, client.data()); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].bytes.size(), 28u + 16u) << "15 bitmap bytes rounded up to 16";
  const std::vector<BYTE> row = {0xFF, 0xFF, 0x80};  // bits past the width are cleared
  for (int y = 0; y < 5; ++y) {
    SCOPED_TRACE(y);
    // Only the total is rounded up, not the rows: row y starts at 28 + 3y, so the last row takes
    // bytes 40 to 42 and byte 43 is padding.
    EXPECT_EQ(std::vector<BYTE>(rs[0].bytes.begin() + 28 + 3 * y, rs[0].bytes.begin() + 31 + 3 * y), row);
  }
}

TEST_F(ListImageRecordTest, ANegativeBitmapSizeIsKeptAsAnErrorRaisedAtEveryExecution) {
  const BYTE bits[4] = {};
  // One size has a bad width and the other a bad height, so each dimension is tested by itself.
  for (const std::pair<int, int>& size : {std::pair{-1, 2}, std::pair{3, -1}}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(w);
    compile([&] { glBitmap(w, h, 0, 0, 0, 0, bits); });
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "nothing at compile time";
    const std::vector<Record> rs = records(kList);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].opcode, kOpError);
    EXPECT_EQ(rs[0].u32(4), static_cast<uint32_t>(GL_INVALID_VALUE));
    // Two runs show that replaying does not use the record up; glGetError clears the flag in
    // between, so the second error must come from the second run.
    for (int run = 0; run < 2; ++run) {
      glCallList(kList);
      EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
    }
  }
}

TEST_F(ListImageRecordTest, AMissingBitmapIsKeptAsAnEmptyOneWithItsMove) {
  // A null bitmap draws nothing but still moves the raster position, so the record has to exist.
  // Its size is stored as 0 x 0 to match the missing image bytes, while the moves 3 and 4 stay at
  // offsets 20 and 24.
  compile([] { glBitmap(8, 8, 1, 2, 3, 4, nullptr); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  ASSERT_EQ(rs[0].bytes.size(), 28u);
  EXPECT_EQ(rs[0].i32(4), 0);
  EXPECT_EQ(rs[0].i32(8), 0);
  EXPECT_EQ(rs[0].f32(20), 3.0f);
  EXPECT_EQ(rs[0].f32(24), 4.0f);
}

// A record longer than a block of list memory holds cannot be written.
TEST_F(ListImageRecordTest, AnImageTooLongForARecordRecordsOutOfMemoryAndNothingIsAdded) {
  // 40000 bytes cover both calls. With their fields the records would be 32796 and 40040 bytes
  // long, which the 16-bit length could still express; it is the block of list memory that is too
  // small.
  const std::vector<BYTE> client(100 * 100 * 4, 0x5A);
  const std::function<void()> calls[] = {
      [&] { glBitmap(256, 1024, 0, 0, 0, 0, client.data()); },  // 32768 bytes of bitmap
      [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, client.data()); },
  };
  for (const auto& call : calls) {
    compile(call);
    // The error comes while compiling and not from a record, in contrast to the bad arguments that
    // are kept as Error records.
    EXPECT_EQ(glGetError(), GL_OUT_OF_MEMORY);
    EXPECT_TRUE(records(kList).empty());
  }
}

// ---------------------------------------------------------------------------
// glPolygonStipple.

TEST_F(ListImageRecordTest, AStippleReadWithRowLength64IsInstalledAsReadAtCompileTime) {
  // Rows of 64 pixels: the pattern is the first four bytes of each 8-byte row.
  std::vector<BYTE> client(32 * 8, 0xFF);
  std::vector<BYTE> pattern(128);
  for (int y = 0; y < 32; ++y)
    for (int b = 0; b < 4; ++b) {
      // The values differ from row to row and from byte to byte, so a wrong row step shows up. The
      // largest sum is 217 + 183 + 1 = 401, and the cast wraps it into a byte.
      const BYTE v = static_cast<BYTE>(y * 7 + b * 61 + 1);
      client[8 * y + b] = v;
      pattern[4 * y + b] = v;
    }
  std::vector<BYTE> before(128);
  glGetPolygonStipple(before.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 64);
  compile([&] { glPolygonStipple(client.data()); });
  // Back to the default before the list runs: the replay must take the 128 stored bytes as tight,
  // whatever the row length was when they were read.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].opcode, kOpPolygonStipple);
  ASSERT_EQ(rs[0].bytes.size(), 132u);
  EXPECT_EQ(rs[0].tail(4), pattern);

  std::vector<BYTE> now(128);
  glGetPolygonStipple(now.data());
  EXPECT_EQ(now, before) << "compiling changes nothing";
  glCallList(kList);
  glGetPolygonStipple(now.data());
  EXPECT_EQ(now, pattern);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListImageRecordTest, AStippleCompiledAndExecutedIsInstalledAtOnce) {
  std::vector<BYTE> pattern(128);
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<BYTE>(255 - i);
  // In this mode the same call both writes the record and changes the current state, so the
  // pattern can be queried without calling the list.
  compile([&] { glPolygonStipple(pattern.data()); }, GL_COMPILE_AND_EXECUTE);
  std::vector<BYTE> now(128);
  glGetPolygonStipple(now.data());
  EXPECT_EQ(now, pattern);
  EXPECT_EQ(records(kList).size(), 1u);
}

// glCallList itself is allowed between glBegin and glEnd; it is the stipple command inside the
// list that is not. The check therefore has to happen at execution, as the compiler cannot know
// where the list will be called.
TEST_F(ListImageRecordTest, AStippleRecordExecutedInsideBeginIsRejected) {
  std::vector<BYTE> pattern(128, 0x33);
  compile([&] { glPolygonStipple(pattern.data()); });
  std::vector<BYTE> before(128);
  glGetPolygonStipple(before.data());
  glBegin(GL_POINTS);
  glCallList(kList);
  glEnd();
  // Asked for only after glEnd, because glGetError is itself not allowed between glBegin and
  // glEnd.
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  std::vector<BYTE> now(128);
  glGetPolygonStipple(now.data());
  EXPECT_EQ(now, before);
}

// ---------------------------------------------------------------------------
// glMap1 and glMap2.

struct MapErrorCase {
  const char* what;
  // Run twice by the test, once only compiled and once compiled and executed, so it must not
  // change anything it captures.
  std::function<void()> call;
  GLenum error;
};

TEST_F(ListImageRecordTest, MapArgumentErrorsAreKeptAsOneErrorRecord) {
  const GLdouble d[4 * 31 * 31] = {};
  const GLfloat f[4 * 31 * 31] = {};
  // Both unknown-target cases also carry a bad order, 31 or 0, and still expect GL_INVALID_ENUM:
  // the target is checked before the numbers. The other cases each break a single rule, with a
  // stride one below the values per point or an order just outside the accepted range.
  const MapErrorCase cases[] = {
      {"1-D order 31", [&] { glMap1d(GL_MAP1_VERTEX_3, 0, 1, 3, 31, d); }, GL_INVALID_VALUE},
      {"1-D order 0", [&] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 0, f); }, GL_INVALID_VALUE},
      {"1-D stride below k", [&] { glMap1d(GL_MAP1_COLOR_4, 0, 1, 3, 2, d); }, GL_INVALID_VALUE},
      {"1-D equal bounds", [&] { glMap1f(GL_MAP1_INDEX, 2, 2, 1, 2, f); }, GL_INVALID_VALUE},
      {"1-D unknown target", [&] { glMap1d(GL_TEXTURE_2D, 0, 1, 3, 31, d); }, GL_INVALID_ENUM},
      {"2-D u order 31", [&] { glMap2d(GL_MAP2_VERTEX_3, 0, 1, 3, 31, 0, 1, 93, 2, d); }, GL_INVALID_VALUE},
      {"2-D v stride below k", [&] { glMap2f(GL_MAP2_NORMAL, 0, 1, 6, 2, 0, 1, 2, 2, f); }, GL_INVALID_VALUE},
      {"2-D v order 0", [&] { glMap2d(GL_MAP2_VERTEX_4, 0, 1, 8, 2, 0, 1, 4, 0, d); }, GL_INVALID_VALUE},
      {"2-D equal v bounds", [&] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 5, 5, 3, 2, f); }, GL_INVALID_VALUE},
      {"2-D unknown target", [&] { glMap2f(0x1234, 0, 1, 0, 0, 1, 1, 0, 0, f); }, GL_INVALID_ENUM},
  };
  for (const MapErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.call);
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "nothing at compile time";
    const std::vector<Record> rs = records(kList);
    // A rejected call leaves one Error record and no map record, so nothing of the points is
    // stored.
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].opcode, kOpError);
    EXPECT_EQ(rs[0].u32(4), static_cast<uint32_t>(c.error));
    for (int run = 0; run < 2; ++run) {
      glCallList(kList);
      EXPECT_EQ(glGetError(), c.error) << "at every execution";
    }
    // Redefines the list in the other mode. The error flag is clear here, as the last glGetError
    // of the loop took it.
    compile(c.call, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(glGetError(), c.error) << "the immediate call reports it at compile time too";
  }
}

TEST_F(ListImageRecordTest, AMap1fRecordHoldsItsFieldsAndThePointsPacked) {
  // GL_MAP1_TEXTURE_COORD_2 has two values a point; the client's are 5 apart.
  const GLfloat client[] = {1, 2, -1, -1, -1, 3, 4, -1, -1, -1, 5, 6};
  // Three points of two values at stride 5 are client elements 0, 1, 5, 6, 10 and 11, which hold 1
  // to 6. The -1 entries between them must not be copied.
  compile([&] { glMap1f(GL_MAP1_TEXTURE_COORD_2, 0.5f, 2.5f, 5, 3, client); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpMap1f);
  // The fields are header, target, two float bounds and the order; the stride is not among them,
  // since packed points make it equal to the values per point.
  ASSERT_EQ(r.bytes.size(), 20u + 6 * 4);
  EXPECT_EQ(r.u32(4), static_cast<uint32_t>(GL_MAP1_TEXTURE_COORD_2));
  EXPECT_EQ(r.f32(8), 0.5f);
  EXPECT_EQ(r.f32(12), 2.5f);
  EXPECT_EQ(r.i32(16), 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.f32(20 + 4 * i), static_cast<float>(i + 1)) << i;
}

// The double form mixes precisions: the bounds stay double in the record, but each point is
// narrowed to float when it is compiled.
TEST_F(ListImageRecordTest, AMap1dRecordKeepsItsBoundsDoubleAndItsPointsSingle) {
  const GLdouble client[] = {0.1, 0.2, 0.3, 1.0 / 3.0, 0.5, 0.7};
  compile([&] { glMap1d(GL_MAP1_VERTEX_3, 0.1, 0.7, 3, 2, client); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpMap1d);
  ASSERT_EQ(r.bytes.size(), 28u + 6 * 4);
  EXPECT_EQ(r.f64(4), 0.1);
  EXPECT_EQ(r.f64(12), 0.7);
  EXPECT_EQ(r.u32(20), static_cast<uint32_t>(GL_MAP1_VERTEX_3));
  EXPECT_EQ(r.i32(24), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.f32(28 + 4 * i), static_cast<float>(client[i])) << i;

  glCallList(kList);
  GLdouble domain[2] = {};
  glGetMapdv(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
  // 0.1 and 0.7 have no exact float, so passing through single precision changes them and the
  // query can tell. A comparison with the plain double would fail.
  EXPECT_EQ(domain[0], static_cast<double>(static_cast<float>(0.1))) << "replayed in single precision";
  EXPECT_EQ(domain[1], static_cast<double>(static_cast<float>(0.7)));
  GLdouble coeff[6] = {};
  glGetMapdv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(coeff[i], static_cast<double>(static_cast<float>(client[i]))) << i;
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// 2 x 3 points of GL_MAP2_VERTEX_3 read with u stride 100 and v stride 10
// from a client array; the value of component c of point (i, j) is
// 100 i + 10 j + c + 0.25.
TEST_F(ListImageRecordTest, AMap2dWithStride100ReplaysItsPointsPackedAndItsBoundsSingle) {
  // The last value read is at 100 + 20 + 2 = 122, where 122.25 is stored. The -7 filler marks
  // everything the strides should step over.
  std::vector<GLdouble> client(300, -7.0);
  std::vector<GLdouble> packed;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c) {
        client[100 * i + 10 * j + c] = 100 * i + 10 * j + c + 0.25;
        packed.push_back(100 * i + 10 * j + c + 0.25);
      }
  // Points go into the record with v running fastest: (0,0), (0,1), (0,2), then (1,0) and so on,
  // three values each, in the order packed was filled.
  compile([&] { glMap2d(GL_MAP2_VERTEX_3, 0.1, 0.9, 100, 2, -0.3, 0.6, 10, 3, client.data()); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpMap2d);
  // The 48 bytes are the header, four double bounds, the target and the two orders. Neither stride
  // is kept, so the replay has to derive them from the packing: three floats from one v to the
  // next, nine from one u to the next.
  ASSERT_EQ(r.bytes.size(), 48u + 18 * 4);
  EXPECT_EQ(r.f64(4), 0.1);
  EXPECT_EQ(r.f64(12), 0.9);
  EXPECT_EQ(r.f64(20), -0.3);
  EXPECT_EQ(r.f64(28), 0.6);
  EXPECT_EQ(r.u32(36), static_cast<uint32_t>(GL_MAP2_VERTEX_3));
  EXPECT_EQ(r.i32(40), 2);
  EXPECT_EQ(r.i32(44), 3);
  for (size_t n = 0; n < packed.size(); ++n) EXPECT_EQ(r.f32(48 + 4 * n), static_cast<float>(packed[n])) << n;

  glCallList(kList);
  GLint order[2] = {};
  glGetMapiv(GL_MAP2_VERTEX_3, GL_ORDER, order);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 3);
  GLdouble domain[4] = {};
  glGetMapdv(GL_MAP2_VERTEX_3, GL_DOMAIN, domain);
  const double expected[4] = {0.1, 0.9, -0.3, 0.6};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(domain[i], static_cast<double>(static_cast<float>(expected[i]))) << i;
  std::vector<GLdouble> coeff(18);
  glGetMapdv(GL_MAP2_VERTEX_3, GL_COEFF, coeff.data());
  // Exact equality is right here, unlike for the bounds: values such as 122.25 fit a float without
  // rounding, so the trip through single precision loses nothing.
  EXPECT_EQ(coeff, packed);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// The field order follows the arguments, u bounds, u order, v bounds, v order, whereas the Map2d
// record puts all four bounds first and its target after them.
TEST_F(ListImageRecordTest, AMap2fRecordPutsTheVBoundsBetweenTheOrders) {
  const GLfloat client[] = {1, 2, 3, 4};  // GL_MAP2_INDEX: one value a point, 2 x 2 points
  compile([&] { glMap2f(GL_MAP2_INDEX, 0, 1, 2, 2, 3, 4, 1, 2, client); });
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpMap2f);
  // Point (i, j) is client element 2i + j, so these strides already describe packed data and the
  // four floats appear in the client's own order.
  ASSERT_EQ(r.bytes.size(), 32u + 4 * 4);
  EXPECT_EQ(r.u32(4), static_cast<uint32_t>(GL_MAP2_INDEX));
  EXPECT_EQ(r.f32(8), 0.0f);
  EXPECT_EQ(r.f32(12), 1.0f);
  EXPECT_EQ(r.i32(16), 2);
  EXPECT_EQ(r.f32(20), 3.0f);
  EXPECT_EQ(r.f32(24), 4.0f);
  EXPECT_EQ(r.i32(28), 2);
  // u-major: (0,0), (0,1), (1,0), (1,1) from u stride 2 and v stride 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.f32(32 + 4 * i), client[i]) << i;
  glCallList(kList);
  GLfloat coeff[4] = {};
  glGetMapfv(GL_MAP2_INDEX, GL_COEFF, coeff);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(coeff[i], client[i]) << i;
}

// ---------------------------------------------------------------------------
// glTexSubImage.

struct SubImageErrorCase {
  const char* what;
  // Compiled and then replayed once; the pixels it captures must stay valid only while it
  // compiles.
  std::function<void()> call;
  GLenum error;
};

TEST_F(ListImageRecordTest, SubImageArgumentErrorsAreKeptAsErrorRecords) {
  const BYTE pixels[64] = {};
  // The third case has two faults, a negative width and a format textures do not take, and expects
  // GL_INVALID_VALUE: sizes are checked before formats. GL_BITMAP is refused because it goes with
  // index formats, not with GL_RGB.
  const SubImageErrorCase cases[] = {
      {"1-D negative width", [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, -1, GL_RGB, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"2-D negative height",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, -1, GL_RGB, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_VALUE},
      {"a negative width before an unknown format",
       [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, -1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"1-D type GL_BITMAP with GL_RGB", [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 8, GL_RGB, GL_BITMAP, pixels); },
       GL_INVALID_ENUM},
      {"format GL_STENCIL_INDEX",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_ENUM},
      {"type GL_2_BYTES", [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_2_BYTES, pixels); },
       GL_INVALID_ENUM},
  };
  for (const SubImageErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.call);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    const std::vector<Record> rs = records(kList);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].opcode, kOpError);
    EXPECT_EQ(rs[0].u32(4), static_cast<uint32_t>(c.error));
    glCallList(kList);
    EXPECT_EQ(glGetError(), c.error);
  }
}

TEST_F(ListImageRecordTest, ASubImageIsStoredTightWithItsParametersUnchecked) {
  // 3 x 2 RGB pixels in rows of 5 pixels (15 bytes, 16 with alignment 4),
  // one pixel skipped at the start of each row.
  std::vector<BYTE> client(32, 0xEE);
  std::vector<BYTE> tight;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) {
        const BYTE v = static_cast<BYTE>(40 * y + 10 * x + c);
        // For y = 1, x = 2, c = 2 the value 62 goes to client byte 16 + 9 + 2 = 27 and is the 18th
        // and last byte of the tight image. Skipped pixels and row padding keep 0xEE.
        client[16 * y + 3 * (x + 1) + c] = v;
        tight.push_back(v);
      }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  // A level of 9 and an x offset of -4 are judged against the texture bound when the list runs,
  // which may not be the one bound now, so the compiler stores them as they are.
  compile([&] { glTexSubImage2D(GL_TEXTURE_2D, 9, -4, 7, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, client.data()); });
  resetUnpack();
  EXPECT_EQ(glGetError(), GL_NO_ERROR) << "level and offsets are checked at execution";
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpTexSubImage2D);
  ASSERT_EQ(r.bytes.size(), 40u + 20u) << "18 image bytes rounded up to 20";
  EXPECT_EQ(r.u32(4), static_cast<uint32_t>(GL_TEXTURE_2D));
  EXPECT_EQ(r.i32(8), 9);
  EXPECT_EQ(r.i32(12), -4);
  EXPECT_EQ(r.i32(16), 7);
  EXPECT_EQ(r.i32(20), 3);
  EXPECT_EQ(r.i32(24), 2);
  EXPECT_EQ(r.u32(28), static_cast<uint32_t>(GL_RGB));
  EXPECT_EQ(r.u32(32), static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  // The stored image size is the rounded one, 20, so it agrees with the record's length: 40 + 20 =
  // 60.
  EXPECT_EQ(r.i32(36), 20);
  // Compares the 18 real bytes and leaves out the two bytes of padding.
  EXPECT_EQ(std::vector<BYTE>(r.bytes.begin() + 40, r.bytes.begin() + 58), tight);
}

TEST_F(ListImageRecordTest, A1DSubImageRecordHoldsItsRowTight) {
  const GLushort client[] = {0x1234, 0x5678, 0x9ABC};
  // Swapping is done while compiling, so the record holds values in the machine's own order and
  // 0x1234 is stored as 0x3412. It is turned off by hand below because resetUnpack leaves it
  // alone.
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  compile([&] { glTexSubImage1D(GL_TEXTURE_1D, 1, 2, 3, GL_LUMINANCE, GL_UNSIGNED_SHORT, client); });
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpTexSubImage1D);
  // Three shorts take 6 bytes and are rounded up to 8; the size field at offset 28 holds that 8.
  ASSERT_EQ(r.bytes.size(), 32u + 8u);
  EXPECT_EQ(r.u32(4), static_cast<uint32_t>(GL_TEXTURE_1D));
  EXPECT_EQ(r.i32(8), 1);
  EXPECT_EQ(r.i32(12), 2);
  EXPECT_EQ(r.i32(16), 3);
  EXPECT_EQ(r.u32(20), static_cast<uint32_t>(GL_LUMINANCE));
  EXPECT_EQ(r.u32(24), static_cast<uint32_t>(GL_UNSIGNED_SHORT));
  EXPECT_EQ(r.i32(28), 8);
  const GLushort swapped[] = {0x3412, 0x7856, 0xBC9A};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.get<GLushort>(32 + 2 * i), swapped[i]) << i;
}

TEST_F(ListImageRecordTest, AProxySubImageIsNotRecorded) {
  const BYTE pixels[16] = {};
  // Apart from the proxy target both calls are well formed, so the target alone keeps them out of
  // the list.
  compile([&] {
    glTexSubImage1D(GL_PROXY_TEXTURE_1D, 0, 0, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexSubImage2D(GL_PROXY_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  });
  EXPECT_TRUE(records(kList).empty());
}

TEST_F(ListImageRecordTest, ASubImageRecordReplaysIntoTheBoundTexture) {
  // Either part can be absent: the sub-image function's weak address is null, or the dispatch slot
  // for TexImage1D is empty. Without them the base image could not be made or the record could not
  // be replayed.
  if (&__gllei_TexSubImage1D == nullptr || gc->executeDispatch->TexImage1D == nullptr)
    GTEST_SKIP() << "the texture image commands are not linked in";
  const std::vector<std::string_view> missing = MissingGLEntryBodies();
  if (std::find(missing.begin(), missing.end(), "glGetTexImage") != missing.end())
    GTEST_SKIP() << "glGetTexImage is not linked in";
  const BYTE base[4] = {10, 20, 30, 40};
  // Made outside any list, so the texture has a level 0 of four texels for the replay to write
  // into.
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, base);
  const BYTE sub[2] = {200, 250};
  // Reset again before the list runs, so compile and replay see different alignments; the outcome
  // must not depend on that.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  compile([&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, sub); });
  resetUnpack();
  glCallList(kList);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  BYTE out[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_1D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, out);
  // Offset 1 and width 2 replace texels 1 and 2, while 10 and 40 on either side stay.
  const BYTE expected[4] = {10, 200, 250, 40};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// ---------------------------------------------------------------------------
// glTexImage.

struct TexImageErrorCase {
  const char* what;
  std::function<void()> call;
  // Expected while the list is being compiled, not when it is called.
  GLenum error;
};

TEST_F(ListImageRecordTest, TexImageArgumentErrorsAreRecordedAtOnceAndNothingIsAdded) {
  const BYTE pixels[64 * 4] = {};
  // A size must be a power of two plus twice the border: 3 fails without a border, and 5 with
  // border 1 leaves an inner height of 3. The remaining cases step just outside what is accepted
  // for level, border and internal format, or give a target or type the call does not take.
  const TexImageErrorCase cases[] = {
      {"width 3 without border",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_VALUE},
      {"height 5 with border 1",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 5, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_VALUE},
      {"a 2-D target for glTexImage1D",
       [&] { glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"type GL_BITMAP with GL_RGBA",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_BITMAP, pixels); }, GL_INVALID_ENUM},
      {"level 11", [&] { glTexImage1D(GL_TEXTURE_1D, 11, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"border 2", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"internal format 5", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
  };
  for (const TexImageErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.call);
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_TRUE(records(kList).empty());
    // A rejected image must not leave a level behind on the list's chain either, where it would
    // stay allocated until the list goes.
    EXPECT_EQ(header(kList)->ownedLevels, nullptr);
    glCallList(kList);
    // The flag was cleared by the check above, so an error here could come only from running the
    // list.
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "nothing to raise at execution";
  }
}

TEST_F(ListImageRecordTest, ATexImageWithoutPixelsIsNotRecorded) {
  compile([] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); });
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_TRUE(records(kList).empty());
  EXPECT_EQ(header(kList)->ownedLevels, nullptr);
}

TEST_F(ListImageRecordTest, AProxyTexImageIsNotRecorded) {
  const BYTE pixels[64] = {};
  // A proxy call asks a question of the current state, so it is carried out even under GL_COMPILE
  // and has no place in the list.
  compile([&] { glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); });
  EXPECT_TRUE(records(kList).empty());
  EXPECT_EQ(header(kList)->ownedLevels, nullptr);
  // Placed after the record checks, which need no texture commands; only the proxy query below
  // depends on them.
  if (gc->executeDispatch->TexImage2D == nullptr) GTEST_SKIP() << "the texture image commands are not linked in";
  GLint width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 4) << "the proxy state is updated at once";
}

// Two RGBA pixels, red and green, in a 2 x 1 image: the board's 4-4-4-4
// texels of a level of internal format 4 are alpha, red, green, blue from
// the top nibble down, the first texel in the low half of the word.
TEST_F(ListImageRecordTest, ATexImageBecomesABoardLevelTheListOwns) {
  const BYTE pixels[] = {255, 0, 0, 255, 0, 255, 0, 255};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); });
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  const Record& r = rs[0];
  EXPECT_EQ(r.opcode, kOpTexImage2D);
  // Header, level number and address: the record holds no texels, only a pointer to the level
  // built at compile time.
  ASSERT_EQ(r.bytes.size(), 8 + kAddressBytes);
  EXPECT_EQ(r.i32(4), 0);
  auto* level = static_cast<TexLevel*>(r.address(8));
  ListHeader* h = header(kList);
  // The record and the list's ownership chain must name the same object, because the record is
  // what the replay installs and the chain is what the list's deletion works through.
  ASSERT_EQ(h->ownedLevels, level);
  EXPECT_EQ(level->owningList, h);
  EXPECT_EQ(level->nextOwned, nullptr);
  EXPECT_EQ(level->width, 2);
  EXPECT_EQ(level->height, 1);
  EXPECT_EQ(level->systemImage, nullptr) << "only board texels are kept";
  ASSERT_NE(level->boardTexels, nullptr);
  // The low half 0xFF00 is opaque red, alpha F and red F; the high half 0xF0F0 is opaque green,
  // alpha F and green F.
  EXPECT_EQ(level->boardTexels[0], 0xF0F0FF00u);
  // Starts at -1 so that a query that wrote nothing would not pass for a width of 0.
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0) << "compiling installs nothing";
}

TEST_F(ListImageRecordTest, ABordered1DImageGetsItsRowBetweenTwoEmptyOnes) {
  const BYTE pixels[] = {1, 2, 3, 4, 5, 6};
  // The width 6 includes the border, so four texels lie inside. The border also adds a row below
  // and above, which makes the stored height 1 + 2 = 3.
  compile([&] { glTexImage1D(GL_TEXTURE_1D, 2, GL_LUMINANCE, 6, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels); });
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].opcode, kOpTexImage1D);
  EXPECT_EQ(rs[0].i32(4), 2);
  const auto* level = static_cast<const TexLevel*>(rs[0].address(8));
  EXPECT_EQ(level->width, 6);
  EXPECT_EQ(level->height, 3);
  ASSERT_NE(level->boardTexels, nullptr);
  ASSERT_EQ(level->boardTexelBytes % 3, 0u);
  // A row may be wider than its six one-byte texels, so its size is worked out from the total. The
  // middle row starts one rowBytes in, and whatever follows its six texels must be zero.
  const ULONG rowBytes = level->boardTexelBytes / 3;
  ASSERT_GE(rowBytes, 6u);
  const auto* bytes = reinterpret_cast<const BYTE*>(level->boardTexels);
  for (ULONG i = 0; i < rowBytes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(bytes[rowBytes + i], i < 6 ? pixels[i] : 0);
    EXPECT_EQ(bytes[2 * rowBytes + i], 0);
  }
}

TEST_F(ListImageRecordTest, ATexImageCompiledAndExecutedInstallsTheListsLevelAtOnce) {
  const BYTE pixels[4 * 4] = {};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
          GL_COMPILE_AND_EXECUTE);
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  // The same pointer, not an equal copy: the texture shares the level that the list goes on
  // owning.
  EXPECT_EQ(texture2D()->levels[0].level, rs[0].address(8));
  GLint size[2] = {};
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
  EXPECT_EQ(size[0], 2);
  EXPECT_EQ(size[1], 2);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListImageRecordTest, AListsLevelIsInstalledInEveryTextureItRunsWith) {
  // The execution table is indexed by opcode; an empty entry means this record cannot be replayed.
  if (__glListExecTable[kOpTexImage2D] == nullptr) GTEST_SKIP() << "the texture image replay is not linked in";
  const BYTE pixels[4 * 4] = {};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); });
  // The chain has a single level here, so its head is the one the record refers to.
  const TexLevel* level = header(kList)->ownedLevels;
  __glBindTexture(gc, TEXTURE_TARGET_2D, 5);
  glCallList(kList);
  EXPECT_EQ(texture2D()->levels[0].level, level);
  __glBindTexture(gc, TEXTURE_TARGET_2D, 6);
  glCallList(kList);
  EXPECT_EQ(texture2D()->levels[0].level, level);
  // Binding texture 5 again shows that installing the level in texture 6 did not take it away from
  // texture 5. One level can therefore be seated in several textures at once.
  __glBindTexture(gc, TEXTURE_TARGET_2D, 5);
  EXPECT_EQ(texture2D()->levels[0].level, level) << "the first texture keeps it";
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);
}

// ---------------------------------------------------------------------------
// What becomes of a list's level when the list goes.

TEST_F(ListImageRecordTest, DeletingAListFreesTheLevelsNoTextureHolds) {
  const BYTE pixels[8 * 8 * 4] = {};
  // An empty list is made and deleted first, so that memory the list code may set up once and keep
  // is already in the baseline and does not look like a leak.
  compile([] {});
  glDeleteLists(kList, 1);
  const size_t empty = liveBlocks();
  // Two levels for two targets, so that deletion has to follow the whole ownership chain and not
  // just free its head. Under GL_COMPILE neither is installed in a texture.
  compile([&] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexImage1D(GL_TEXTURE_1D, 1, GL_RGB, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  });
  EXPECT_EQ(records(kList).size(), 2u);
  EXPECT_GT(liveBlocks(), empty);
  glDeleteLists(kList, 1);
  EXPECT_EQ(liveBlocks(), empty) << "both levels and their texels are freed";
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); });
  compile([] {});  // redefined: the old list's level goes now
  glDeleteLists(kList, 1);
  EXPECT_EQ(liveBlocks(), empty) << "a list redefined frees the old list's level";
}

TEST_F(ListImageRecordTest, ALevelATextureHoldsPassesToTheTextureWhenItsListGoes) {
  const BYTE pixels[2 * 2 * 4] = {9, 9, 9, 9};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
          GL_COMPILE_AND_EXECUTE);
  // Taken while the list exists, because afterwards there is no header to ask. It may be read
  // after the deletion only because the texture still holds the level.
  TexLevel* level = header(kList)->ownedLevels;
  ASSERT_NE(level, nullptr);
  glDeleteLists(kList, 1);
  ASSERT_EQ(texture2D()->levels[0].level, level) << "the texture keeps it";
  EXPECT_EQ(level->owningList, nullptr) << "as a level of its own, freed with the texture";
  // The link must be cleared too, or the level would still point into the chain of a list that is
  // gone.
  EXPECT_EQ(level->nextOwned, nullptr);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);
  const size_t held = liveBlocks();
  // With owningList null the texture is the level's owner, so releasing the texture's levels now
  // really frees memory.
  __glReleaseTextureLevels(gc, texture2D());
  EXPECT_LT(liveBlocks(), held) << "the texture freed the level";
}

// The level the list installed in two textures: one takes it over, the
// other gets a copy, so that each texture frees its own.
TEST_F(ListImageRecordTest, ALevelTwoTexturesHoldIsSplitBetweenThemWhenItsListGoes) {
  const BYTE pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
          GL_COMPILE_AND_EXECUTE);
  TexLevel* level = header(kList)->ownedLevels;
  // The size is in bytes and the texels are read as 4-byte words, hence the division. Copied
  // before the deletion so that the comparison does not depend on what happens to the level.
  const std::vector<ULONG> texels(level->boardTexels, level->boardTexels + level->boardTexelBytes / 4);
  TextureRecord* first = texture2D();
  __glBindTexture(gc, TEXTURE_TARGET_2D, 8);
  TextureRecord* second = texture2D();
  ASSERT_NE(first, second);
  // As the list's execution installs it.
  RemoveOldTexLevelp(gc, second, level, 0);
  // The old level leaves slot 0 before the new one is seated. Both steps are called directly, so
  // the test does not depend on the list replay being linked in.
  MakeNewTexLevelpCurrent(gc, second, level, 0);
  glDeleteLists(kList, 1);
  TexLevel* a = first->levels[0].level;
  TexLevel* b = second->levels[0].level;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Which texture keeps the level and which gets the copy is left open; both must end up without
  // an owning list and with the same size and texels.
  for (const TexLevel* l : {a, b}) {
    EXPECT_EQ(l->owningList, nullptr);
    EXPECT_EQ(l->width, 2);
    ASSERT_NE(l->boardTexels, nullptr);
    EXPECT_EQ(std::vector<ULONG>(l->boardTexels, l->boardTexels + l->boardTexelBytes / 4), texels);
  }
  // The texel memory must be separate as well, because each texture frees its level's texels along
  // with the level.
  EXPECT_NE(a->boardTexels, b->boardTexels);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// The level seated in the default texture of another context of the share
// group: the context that deletes the list finds it there too.
TEST_F(ListImageRecordTest, ALevelAnotherSharingContextHoldsPassesToItsTexture) {
  HGLRC other = wglCreateContext(dc);
  ASSERT_NE(other, nullptr);
  // Sharing is set up before the new context has any lists, as wglShareLists requires. After it,
  // list 3 is the same list in both contexts.
  ASSERT_TRUE(wglShareLists(rc, other));
  ASSERT_TRUE(wglMakeCurrent(dc, other));
  // The fixture's gc still means the first context, so the second one's record has to be fetched
  // while it is current.
  GLContext* otherGc = DriverMachine::record()->currentContext;
  const BYTE pixels[2 * 2 * 4] = {};
  compile([&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
          GL_COMPILE_AND_EXECUTE);
  // Each context has its own default texture, so only the second context's has this level
  // installed.
  TexLevel* level = __glLookUpTexture(otherGc, GL_TEXTURE_2D)->levels[0].level;
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->owningList, nullptr);
  // The deleting context has no texture with this level, so the list's deletion has to search the
  // other contexts of the share group. Otherwise that texture would be left with a pointer to
  // freed memory.
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  glDeleteLists(kList, 1);
  EXPECT_EQ(level->owningList, nullptr) << "the other context's texture keeps it as its own";
  ASSERT_TRUE(wglMakeCurrent(dc, other));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);
  // The fixture's context is made current again before the other is deleted, so that the teardown
  // finds things as it set them up.
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_TRUE(wglDeleteContext(other)) << "which frees it with its texture";
}

// ---------------------------------------------------------------------------
// glDrawPixels.

TEST_F(ListImageRecordTest, ADrawPixelsImageGoesIntoAnObjectTheListOwns) {
  if (&CreateCWDrawPixels == nullptr) GTEST_SKIP() << "the pixel object is not linked in";
  // 3 x 2 RGB pixels with rows aligned to 4 (9 bytes, 12 with padding).
  std::vector<BYTE> client(24, 0xEE), tight;
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) {
      // Twelve bytes separate the client's rows but nine of them are pixels. The 0xEE padding must
      // be gone from the image, where the second row starts at byte 9.
      client[12 * y + i] = static_cast<BYTE>(16 * y + i);
      tight.push_back(static_cast<BYTE>(16 * y + i));
    }
  // As with the texture levels, one list is made and deleted first so that the baseline includes
  // what the list code keeps.
  compile([] {});
  glDeleteLists(kList, 1);
  const size_t empty = liveBlocks();
  compile([&] { glDrawPixels(3, 2, GL_RGB, GL_UNSIGNED_BYTE, client.data()); });
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const std::vector<Record> rs = records(kList);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].opcode, kOpDrawPixels);
  // There is no level number here, so the address directly follows the header word at offset 4.
  ASSERT_EQ(rs[0].bytes.size(), 4 + kAddressBytes);
  const auto* object = static_cast<const CWDrawPixels*>(rs[0].address(4));
  EXPECT_EQ(header(kList)->ownedPixelObjects, object);
  // CreateCWDrawPixels takes the height before the width; with 3 and 2 being different, exchanged
  // arguments would show.
  EXPECT_EQ(object->width, 3);
  EXPECT_EQ(object->height, 2);
  ASSERT_NE(object->image, nullptr);
  // Eighteen bytes are two tight rows of nine. The image is read before the list is deleted, since
  // the object and its image go with it.
  EXPECT_EQ(std::vector<BYTE>(static_cast<const BYTE*>(object->image), static_cast<const BYTE*>(object->image) + 18),
            tight);
  glDeleteLists(kList, 1);
  EXPECT_EQ(liveBlocks(), empty) << "the object and its image are freed";
}

TEST_F(ListImageRecordTest, DrawPixelsArgumentErrorsAreRecordedAtOnceAndNothingIsAdded) {
  if (&CreateCWDrawPixels == nullptr) GTEST_SKIP() << "the pixel code is not linked in";
  const BYTE pixels[16] = {};
  // GL_TEXTURE_2D is a valid enumerant but not a pixel format, so it stands for a wrong format
  // here. As with glTexImage, the error is raised while compiling and no Error record is kept.
  compile([&] { glDrawPixels(1, 1, GL_TEXTURE_2D, GL_UNSIGNED_BYTE, pixels); });
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  compile([&] { glDrawPixels(-1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels); });
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_TRUE(records(kList).empty());
  EXPECT_EQ(header(kList)->ownedPixelObjects, nullptr);
}

}  // namespace
}  // namespace oglt

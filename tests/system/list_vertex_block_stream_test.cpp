// Display-list vertex blocks: the record a compiled glBegin/glEnd group
// becomes in list memory, checked word by word for small groups, and its
// replay, which must send the board the same packets (the display driver's
// decoded stream) as the same calls given at once. The list commands are not
// part of this test: it opens list compilation on the context directly and
// hands the written record to the block executor.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_memory.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/list_vertex_blocks.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"
#include "tests/support/list_stream_fixture.h"

namespace {

// The copy gives the float's exact bit pattern, so expected words are compared bit for bit with no
// tolerance: 1.0f becomes 0x3F800000. It also lets a float be checked in the same word array as
// headers and flags.
uint32_t bitsOf(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

using zt::Packet;

// Compiles a script into list memory without glNewList, by opening the memory and setting the
// context's compile flags by hand. header_ and start_ describe the latest compile alone, so a test
// that compiles twice must read them before the second run.
class ListBlockSession : public zt::ListStreamSession {
 public:
  // Runs the script with the context compiling a list (GL_COMPILE) into its
  // current list block, and answers the records written.
  std::vector<uint32_t> compile(const std::function<void()>& script, bool alsoExecute = false) {
    GLContext* g = gc();
    // Vertices still waiting from earlier immediate calls go out before the compile flag is set,
    // so they stay out of the compiled run.
    glFlush();
    header_ = ListHeader{};
    ListBlock* block = g->dl.currentBlock;
    // With no list block the answer is empty, and the callers' checks on the number of words or on
    // the header then fail.
    if (block == nullptr) return {};
    listOpenMemory(g, &header_);
    // The start is noted before the script runs, because a block that does not fit moves the
    // writing on to another chunk while the list still begins here.
    start_ = header_.memoryStart;
    // The flags are set once the memory is open and cleared before it is closed, so the script's
    // calls alone are compiled. The execute flag is an addition to the compile flag, not a
    // replacement for it.
    setFlag(g, CF_LIST_COMPILING);
    if (alsoExecute) setFlag(g, CF_LIST_COMPILE_AND_EXECUTE);
    script();
    clearFlag(g, CF_LIST_COMPILE_AND_EXECUTE);
    clearFlag(g, CF_LIST_COMPILING);
    listCloseMemory(g);
    // The context is left with no list under construction and no place to write, as it must be
    // before the immediate calls that follow.
    g->dl.compilingList = nullptr;
    g->dl.writePointer = nullptr;
    const auto* words = reinterpret_cast<const uint32_t*>(start_);
    // The words are read in one run from the start, which gives whole records as long as they lie
    // in one chunk. Once a chunk link is written the records are no longer contiguous, and a test
    // has to follow start() and header() instead.
    return std::vector<uint32_t>(words, words + header_.recordBytes / 4);
  }
  const ListHeader& header() const { return header_; }
  BYTE* start() const { return start_; }

 private:
  ListHeader header_{};
  BYTE* start_ = nullptr;
};

// Block flags and marks, by their values in the record.
constexpr uint32_t kColorAll = 0x2000, kNormalNone = 0x40000, kStNone = 0x80000, kRqNone = 0x100000;
// The colour flags decide the size of the colour section: one colour stores four words for the
// whole block, while some or all colours store four words per vertex.
constexpr uint32_t kColorOne = 0x200000, kColorSome = 0x100;
// Fills all four words of a vertex's colour slot when that vertex gave no colour of its own.
constexpr uint32_t kNotGiven = 0xDEADFEFE;
constexpr uint32_t kGroupCount = 0xFF;  // bits of the first flag word holding the group's length
constexpr uint32_t kBeginBlock = 3, kEdgeFlag = 5, kOverflowChunk = 161;  // record opcodes
// The length is in bytes and counts the header word itself, so a 176-byte begin block starts with
// 0x00B00003.
constexpr int kLengthShift = 16;                                          // header word: the length above the opcode
constexpr int kModeShift = 16;                                            // the mode above the vertex count
constexpr uint32_t kEdgeFlagByte = 0xFF;
constexpr uint32_t kOpcodeMask = 0xFFFF;
using zt::kVertexPacketKind;

// The 44 words divide as follows: 0 to 3 the head, 4 to 11 the x plane, 12 to 19 y, 20 to 27 z, 28
// to 39 the colours, 40 to 42 the flag words and 43 padding.
TEST(ListVertexBlock, ThreeColouredTrianglesVerticesMakeOneBlockWordForWord) {
  ListBlockSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  const float colours[3][3] = {{1, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.25f}};
  const float points[3][2] = {{1, 2}, {30, 4}, {8, 40}};
  const auto words = s.compile([&] {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
      glColor3fv(colours[i]);
      glVertex2fv(points[i]);
    }
    glEnd();
  });
  EXPECT_EQ(s.gc()->glErrorCode, GL_NO_ERROR);
  // 16 bytes of head, 3 planes of 8 floats, 3 colours, 3 flag words: 172,
  // padded to 176.
  EXPECT_EQ(s.header().recordBytes, 176);
  ASSERT_EQ(words.size(), 44u);
  EXPECT_EQ(words[0], (176u << kLengthShift) | kBeginBlock);
  EXPECT_EQ(words[1], (static_cast<uint32_t>(GL_TRIANGLES) << kModeShift) | 3u);
  // No normals or texture coordinates were given, so the block has no sections for them and the
  // colours follow the z plane directly.
  EXPECT_EQ(words[2], kColorAll | kNormalNone | kStNone | kRqNone);
  EXPECT_EQ(words[3], 0u) << "no group box yet";
  // Each plane is padded from 3 to 8 entries, so the same vertex is 8 words further on in the next
  // plane. Glyphs of z are zero because glVertex2fv gives none.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(words[4 + i], bitsOf(points[i][0])) << "x plane";
    EXPECT_EQ(words[12 + i], bitsOf(points[i][1])) << "y plane";
    EXPECT_EQ(words[20 + i], bitsOf(0.0f)) << "z plane";
    // Colours are stored scaled by 256, so 0.5 is kept as 128. glColor3fv leaves alpha at 1, which
    // is kept as 256.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(words[28 + 4 * i + c], bitsOf(256.0f * colours[i][c])) << "colour " << i;
    EXPECT_EQ(words[28 + 4 * i + 3], bitsOf(256.0f)) << "alpha " << i;
  }
  EXPECT_EQ(words[40] & kGroupCount, 3u) << "the first flag word holds the count";
  EXPECT_EQ(s.header().firstRecord, s.start());
  EXPECT_EQ(s.header().endRecord, s.start() + 176);
  EXPECT_EQ(s.gc()->vertexCount, 0) << "nothing drawn or waiting";
}

// The colour is given before glBegin, yet the block is still the first record and carries the
// colour at its first vertex. The two lengths show both forms: 20 vertices keep the colour once,
// 16 keep a slot for each vertex.
TEST(ListVertexBlock, AColourAtTheFirstVertexAloneIsKeptOnceInLongBlocks) {
  ListBlockSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  for (int n : {20, 16}) {
    SCOPED_TRACE(std::to_string(n) + " vertices");
    const auto words = s.compile([&] {
      glColor3f(1, 0.5f, 0.25f);
      glBegin(GL_POINTS);
      for (int i = 0; i < n; ++i) glVertex2f(static_cast<float>(i), 1);
      glEnd();
    });
    ASSERT_GE(words.size(), 4u);
    // The count is rounded up to a multiple of 8: 20 gives 24, so the colours start at word 4 + 72
    // = 76, and 16 stays 16, so they start at word 52.
    const uint32_t stride = (n + 7) & ~7;
    const size_t colours = 4 + 3 * stride;
    ASSERT_GT(words.size(), colours + 8);
    if (n == 20) {
      EXPECT_EQ(words[2] & kColorOne, kColorOne) << "one colour";
      EXPECT_EQ(words[colours], bitsOf(256.0f));
      EXPECT_EQ(words[colours + 1], bitsOf(128.0f));
      // One colour takes four words, so for 20 vertices the first flag word is word 80.
      EXPECT_EQ(words[colours + 4] & kGroupCount, 20u) << "the flag words follow the one colour";
    } else {
      EXPECT_EQ(words[2] & kColorSome, kColorSome) << "some colours";
      EXPECT_EQ(words[colours + 2], bitsOf(64.0f));
      for (int c = 0; c < 4; ++c) EXPECT_EQ(words[colours + 4 + c], kNotGiven) << "vertex 1 gave no colour";
    }
  }
}

TEST(ListVertexBlock, ACompiledLineLoopEndsWithItsFirstVertex) {
  ListBlockSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  const auto words = s.compile([] {
    glBegin(GL_LINE_LOOP);
    glVertex2f(1, 1), glVertex2f(9, 1), glVertex2f(9, 9), glVertex2f(1, 9);
    glEnd();
  });
  ASSERT_GE(words.size(), 4u + 8);
  // The mode stays GL_LINE_LOOP but the count is 5 for four vertices given, because the first
  // vertex is stored again at the end.
  EXPECT_EQ(words[1], (static_cast<uint32_t>(GL_LINE_LOOP) << kModeShift) | 5u);
  EXPECT_EQ(words[4 + 4], bitsOf(1.0f)) << "x of the closing vertex";
  EXPECT_EQ(words[12 + 4], bitsOf(1.0f)) << "y of the closing vertex";
}

TEST(ListVertexBlock, ARectangleCompiledIsAGroupOfFourVerticesAndIsNotDrawn) {
  ListBlockSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  // The log is emptied before compiling and read after a flush, so a vertex drawn or left waiting
  // by glRectf would show up here.
  s.display().clearLog();
  const auto words = s.compile([] { glRectf(1, 2, 5, 7); });
  glFlush();
  for (const Packet& p : s.packets()) EXPECT_NE(p.kind, kVertexPacketKind) << "no vertex drawn";
  ASSERT_GE(words.size(), 4u + 24);
  EXPECT_EQ(words[0] & kOpcodeMask, kBeginBlock);
  EXPECT_EQ(words[1], (static_cast<uint32_t>(GL_QUADS) << kModeShift) | 4u);
  // The corners run (1, 2), (5, 2), (5, 7), (1, 7), starting at the first corner given and moving
  // along x first.
  const float x[4] = {1, 5, 5, 1}, y[4] = {2, 2, 7, 7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(words[4 + i], bitsOf(x[i])) << "corner " << i;
    EXPECT_EQ(words[12 + i], bitsOf(y[i])) << "corner " << i;
  }
}

TEST(ListVertexBlock, ABlockThatDoesNotFitContinuesInAFreshChunk) {
  ListBlockSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  // Room for a 176-byte block only with fewer than a chunk link's bytes
  // behind it: the block goes to a fresh chunk behind a link.
  ListBlock* old = s.gc()->dl.currentBlock;
  ASSERT_NE(old, nullptr);
  // Taking 176 of these 180 bytes would leave 4, which holds a link's header word but not the
  // pointer that follows it.
  old->remaining = 180;
  s.compile([] {
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0), glVertex2f(1, 1), glColor3f(0, 1, 0), glVertex2f(9, 1), glColor3f(0, 0, 1), glVertex2f(1, 9);
    glEnd();
  });
  const ListHeader& h = s.header();
  EXPECT_EQ(h.multiChunk, 1);
  EXPECT_EQ(h.recordBytes, 176) << "the link is not counted";
  EXPECT_EQ(h.firstRecord, s.start()) << "the list starts with the link";
  uint32_t linkHeader = 0;
  std::memcpy(&linkHeader, s.start(), sizeof linkHeader);
  EXPECT_EQ(linkHeader & kOpcodeMask, kOverflowChunk);
  // The pointer sits straight behind the four-byte header, where it need not be aligned, so it is
  // copied out rather than read in place.
  BYTE* next = nullptr;
  std::memcpy(&next, s.start() + sizeof linkHeader, sizeof next);
  ListBlock* fresh = s.gc()->dl.currentBlock;
  ASSERT_NE(fresh, old);
  EXPECT_EQ(old->next, fresh);
  // A chunk's usable bytes begin right behind its ListBlock structure, hence the step of one whole
  // structure.
  EXPECT_EQ(next, reinterpret_cast<BYTE*>(fresh + 1)) << "the fresh block's first byte";
  uint32_t blockHeader = 0;
  std::memcpy(&blockHeader, next, sizeof blockHeader);
  EXPECT_EQ(blockHeader, (176u << kLengthShift) | kBeginBlock);
  EXPECT_EQ(h.endRecord, next + 176);
  // The fresh chunk pays for the block alone; the link was taken from the old one.
  EXPECT_EQ(fresh->remaining, LIST_BLOCK_BYTES - 176);
  // The old chunk's tail behind the link is free again.
  bool tailFree = false;
  // The freed region must begin exactly behind the link's header and pointer, so the link itself
  // stays in use.
  for (const ListBlock* r = s.gc()->dl.freeRegions; r != nullptr; r = r->next)
    tailFree = tailFree || r->address == s.start() + sizeof linkHeader + sizeof next;
  EXPECT_TRUE(tailFree);
}

// A call script compiled, then executed, sends the packets the same calls
// send at once.
struct ReplayCase {
  const char* name;
  std::function<void()> setUp;  // state for both runs, not compiled
  std::function<void()> group;
  // A group that changes the material leaves it changed, so each run needs the same start restored
  // or the second would begin from the first one's result.
  std::function<void()> prepare = [] {};  // before each run and before compiling, not compiled
  bool compileAndExecute = false;         // the group compiled and executed at once draws the same
};

// Both faces' material as glGetMaterial answers it.
std::vector<GLfloat> materialAnswers() {
  std::vector<GLfloat> out;
  for (GLenum face : {GL_FRONT, GL_BACK})
    for (GLenum pname : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS}) {
      // Shininess answers a single value, so the other three keep the -1 put here. Each query thus
      // adds four defined values, 40 in all, and two answers can be compared as whole vectors.
      GLfloat v[4] = {-1, -1, -1, -1};
      glGetMaterialfv(face, pname, v);
      out.insert(out.end(), v, v + 4);
    }
  return out;
}

void lightFromTheViewer() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat position[4] = {0.2f, 0.3f, 1, 0}, specular[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

// The material each lit run starts from: grey, no specular, no emission.
void greyMaterial() {
  const GLfloat grey[4] = {0.4f, 0.4f, 0.4f, 1}, black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  // The lit groups give no normals of their own, so this current normal lights all their vertices.
  glNormal3f(0.1f, 0.2f, 1);
}

void material(GLenum face, GLenum pname, GLfloat r, GLfloat g, GLfloat b) {
  const GLfloat v[4] = {r, g, b, 1};
  glMaterialfv(face, pname, v);
}

// A strip of 2 * columns vertices across the window, a material change
// before the vertices that change() names.
void litStrip(int columns, const std::function<void(int)>& change) {
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 2 * columns; ++i) {
    change(i);
    // Vertices come in pairs, the even one at y 4 and the odd one at y 40. With 5 columns,
    // vertices 4 and 5 both stand at x = 2 + 60 * 2 / 5 = 26.
    glVertex2f(2.0f + 60.0f * (i / 2) / columns, i % 2 == 0 ? 4.0f : 40.0f);
  }
  glEnd();
}

TEST(ListVertexBlock, ReplayingABlockSendsWhatTheImmediateCallsSend) {
  std::vector<ReplayCase> cases;
  // The shared scenes fill the first three fields, so they run with the empty prepare and without
  // the compile-and-execute run.
  for (const zt::ListGroupScene& g : zt::listGroupScenes()) cases.push_back({g.name, g.setUp, g.group});
  const std::vector<ReplayCase> own = {
      {"a line loop", [] {},
       [] {
         glBegin(GL_LINE_LOOP);
         glVertex2f(3, 3), glVertex2f(60, 5), glVertex2f(50, 45), glVertex2f(5, 30);
         glEnd();
       }},
      {"front materials changed between vertices", lightFromTheViewer,
       [] {
         litStrip(5, [](int i) {
           if (i == 3) material(GL_FRONT, GL_DIFFUSE, 1, 0, 0);
           if (i == 6) {
             material(GL_FRONT, GL_SPECULAR, 0.5f, 0.5f, 1);
             glMaterialf(GL_FRONT, GL_SHININESS, 20);
           }
         });
       },
       greyMaterial, true},
      {"back materials changed between vertices of back faces",
       [] {
         lightFromTheViewer();
         // Without two-sided lighting GL lights back faces with the front material, and changes to
         // the back one would not show in the packets.
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
         glFrontFace(GL_CW);
       },
       [] {
         litStrip(5, [](int i) {
           if (i == 2) material(GL_BACK, GL_AMBIENT_AND_DIFFUSE, 0, 1, 0);
           if (i == 7) material(GL_BACK, GL_EMISSION, 0.2f, 0, 0.3f);
           if (i == 8) material(GL_FRONT, GL_DIFFUSE, 1, 1, 0);
         });
       },
       greyMaterial, true},
      {"both faces changed before the first vertex and between quads",
       [] {
         lightFromTheViewer();
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
       },
       [] {
         glBegin(GL_QUADS);
         for (int q = 0; q < 3; ++q) {
           // The first change comes before any vertex of the group, the others between whole
           // quads: (1, 0.2, 0.1), then (0, 1, 0.1), then (0, 0.2, 1).
           material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, q == 0 ? 1.0f : 0.0f, q == 1 ? 1.0f : 0.2f,
                    q == 2 ? 1.0f : 0.1f);
           if (q == 2) material(GL_FRONT_AND_BACK, GL_EMISSION, 0.1f, 0.1f, 0.1f);
           const float x = 2.0f + 20 * q;
           glVertex2f(x, 4), glVertex2f(x + 18, 4), glVertex2f(x + 18, 40), glVertex2f(x, 40);
         }
         glEnd();
       },
       greyMaterial, true},
      {"colour material off with colours and materials per vertex",
       [] {
         lightFromTheViewer();
         glDisable(GL_COLOR_MATERIAL);
       },
       [] {
         litStrip(4, [](int i) {
           glColor3f(0.1f * i, 1 - 0.1f * i, 0.5f);
           if (i % 3 == 1) material(GL_FRONT, GL_DIFFUSE, 0.1f * i, 0.5f, 1 - 0.1f * i);
         });
       },
       greyMaterial, true},
      {"colour material on keeps the tracked components",
       [] {
         lightFromTheViewer();
         // The tracked face and component are chosen before tracking is enabled; otherwise the
         // current colour would at once overwrite the default set, ambient and diffuse of both
         // faces.
         glColorMaterial(GL_FRONT, GL_DIFFUSE);
         glEnable(GL_COLOR_MATERIAL);
       },
       [] {
         litStrip(4, [](int i) {
           glColor3f(0.1f * i, 1 - 0.1f * i, 0.5f);
           // Diffuse follows glColor here, so GL lets this call change the ambient part alone.
           if (i == 3) material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0, 0, 1);
         });
       },
       greyMaterial},
      {"a material given after the last vertex lasts after the group", lightFromTheViewer,
       [] {
         litStrip(3, [](int i) {
           if (i == 2) material(GL_FRONT, GL_DIFFUSE, 0, 0, 1);
         });
         glBegin(GL_TRIANGLE_STRIP);
         glVertex2f(2, 42), glVertex2f(10, 46), glVertex2f(20, 42);
         material(GL_FRONT, GL_DIFFUSE, 1, 0.5f, 0);
         glEnd();
         // This strip changes nothing itself, so it is drawn with the material given after the
         // last vertex of the group before it.
         litStrip(2, [](int) {});
       },
       greyMaterial},
      {"a long lit strip with materials cut into two blocks", lightFromTheViewer,
       [] {
         litStrip(100, [](int i) {
           if (i % 9 == 4) material(GL_FRONT, GL_DIFFUSE, (i % 7) / 7.0f, (i % 5) / 5.0f, 0.5f);
         });
       },
       greyMaterial},
  };
  cases.insert(cases.end(), own.begin(), own.end());
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListBlockSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    c.setUp();
    // Once first, so that the state the scene sets has reached the board
    // before the packets are compared.
    c.prepare();
    c.group();
    glFlush();
    s.display().clearLog();
    c.prepare();
    c.group();
    glFlush();
    const std::vector<Packet> immediate = s.packets();
    const std::vector<GLfloat> immediateMaterial = materialAnswers();
    // Two empty streams would compare equal, so the immediate run has to have sent something.
    ASSERT_FALSE(immediate.empty());
    ASSERT_EQ(s.gc()->glErrorCode, GL_NO_ERROR);

    c.prepare();
    const std::vector<uint32_t> words = s.compile(c.group);
    ASSERT_FALSE(words.empty());
    s.display().clearLog();
    c.prepare();
    // The list's records in order, as the list executor walks them: the
    // blocks run, the edge-flag record sets the current edge flag.
    size_t blocks = 0;
    for (size_t k = 0; k < words.size();) {
      // The length covers the header, so a step of bytes / 4 lands on the next record's header:
      // 176 bytes move on 44 words. A length of zero would keep the loop in place for ever.
      const uint32_t bytes = words[k] >> kLengthShift, opcode = words[k] & kOpcodeMask;
      ASSERT_GT(bytes, 0u);
      if (opcode == kBeginBlock) {
        // The executor is handed the record behind its header word, starting at the mode and
        // vertex count.
        warpfProcessDLBeginBlock(s.gc(), &words[k + 1]);
        ++blocks;
      } else if (opcode == kEdgeFlag) {
        glEdgeFlag(static_cast<GLboolean>(words[k + 1] & kEdgeFlagByte));
      } else {
        ADD_FAILURE() << "record of opcode " << opcode;
      }
      k += bytes / 4;
    }
    glFlush();
    EXPECT_EQ(s.gc()->glErrorCode, GL_NO_ERROR);
    EXPECT_GE(blocks, 1u);
    const std::string name = c.name;
    // The check is tied to the cases by their names, so renaming one of them here or in the shared
    // scenes silently drops it.
    if (name == "a strip cut into two blocks" || name == "a long lit strip with materials cut into two blocks") {
      EXPECT_EQ(blocks, 2u);
    }
    EXPECT_EQ(materialAnswers(), immediateMaterial) << "the material after the group";
    const std::vector<Packet> replayed = s.packets();
    // The comparison is made outside the macro so that a failure prints the two packet counts
    // rather than the packets.
    EXPECT_TRUE(replayed == immediate) << replayed.size() << " packets replayed, " << immediate.size()
                                       << " sent at once";
    if (c.compileAndExecute) {
      s.display().clearLog();
      c.prepare();
      // The words are not needed here: with the execute flag also set, the group draws while it is
      // compiled, and that drawing is compared with the immediate one.
      s.compile(c.group, true);
      glFlush();
      EXPECT_EQ(s.gc()->glErrorCode, GL_NO_ERROR);
      EXPECT_TRUE(s.packets() == immediate) << "compiled and executed at once";
      EXPECT_EQ(materialAnswers(), immediateMaterial) << "the material after the group compiled and executed";
    }
  }
}

}  // namespace

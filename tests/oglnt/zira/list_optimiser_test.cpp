// The display-list optimiser on small lists compiled through the entry
// points: the list's box and its group boxes, the state word and the
// level-of-detail copies (line strips decimated, triangles joined into
// strips), the merging of adjacent Begin blocks, and what keeps a list from
// getting copies. Expected values are worked out by hand from the vertices.
#include <cstring>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/list_optimiser.h"
#include "oglnt/zira/list_vertex_blocks.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace oglt {
namespace {

constexpr uint32_t kStateNotTried = 8, kStateNoneKept = 1, kStateTwoCopies = 2, kStateCopyOneAlone = 4;
constexpr uint32_t kTriangleStrip = 5;

struct Vec {
  float x, y, z;
  bool operator==(const Vec&) const = default;
};

// One Begin block as read back: mode, positions, vertex flag words, group-box word.
struct Block {
  uint32_t mode = 0;
  std::vector<Vec> positions;
  std::vector<uint32_t> flagWords;
  uint32_t groupBox = 0;
  const BYTE* record = nullptr;
  uint32_t length = 0;
};

class ListOptimiserTest : public CurrentContextTest {
 protected:
  void TearDown() override {
    globalReadOnlyState.opcSupport = savedOpc;
    CurrentContextTest::TearDown();
  }
  ListHeader* list(GLuint name) {
    ListHeader** slot = __glLookupList(gc, name);
    return slot != nullptr ? *slot : nullptr;
  }
  StartListLODRecord start(GLuint name) {
    StartListLODRecord s{};
    std::memcpy(&s, list(name)->firstRecord, sizeof s);
    return s;
  }
  // The blocks from a first record to the list's end, across chunk links and
  // the end of a copy.
  std::vector<Block> blocksFrom(const BYTE* r, const ListHeader* header) {
    std::vector<Block> out;
    while (r != nullptr && r != header->endRecord) {
      const uint32_t op = listRecordOpcode(r);
      if (op == static_cast<uint32_t>(ListOpcode::LODEndAddr)) break;
      if (op == static_cast<uint32_t>(ListOpcode::Begin)) {
        BlockHead head;
        std::memcpy(&head, r + 4, sizeof head);
        Block b;
        b.mode = head.modeAndCount >> 16;
        const uint32_t n = head.modeAndCount & 0xFFFF;
        const uint32_t s = (n + 7) & ~7u;
        b.groupBox = head.groupBox;
        b.record = r;
        b.length = listRecordLength(r);
        const auto* planes = reinterpret_cast<const float*>(r + BLOCK_PLANES_OFFSET);
        for (uint32_t i = 0; i < n; ++i) b.positions.push_back({planes[i], planes[s + i], planes[2 * s + i]});
        // Positions-only blocks: the flag words follow the planes.
        constexpr uint32_t positionsOnly = BUFFER_COLOR_NONE | BUFFER_NORMAL_NONE | BUFFER_ST_NONE;
        if ((head.flags & positionsOnly) == positionsOnly) {
          const auto* flags = reinterpret_cast<const uint32_t*>(planes + 3 * s);
          b.flagWords.assign(flags, flags + n);
        }
        out.push_back(b);
      }
      r = listNextRecord(r);
    }
    return out;
  }
  std::vector<Block> blocks(GLuint name) {
    const ListHeader* h = list(name);
    return blocksFrom(static_cast<const BYTE*>(h->firstRecord), h);
  }
  std::vector<Block> copy(GLuint name, int k) {
    const StartListLODRecord s = start(name);
    return blocksFrom(s.copy[k - 1], list(name));
  }
  // The bytes of the list's records, walked.
  LONG walkedBytes(GLuint name) {
    const ListHeader* h = list(name);
    LONG bytes = 0;
    for (const BYTE* r = static_cast<const BYTE*>(h->firstRecord); r != h->endRecord; r = listNextRecord(r))
      if (listRecordOpcode(r) != static_cast<uint32_t>(ListOpcode::OverflowListChunk)) bytes += listRecordLength(r);
    return bytes;
  }
  static void points(const std::vector<Vec>& vs) {
    glBegin(GL_POINTS);
    for (const Vec& v : vs) glVertex3f(v.x, v.y, v.z);
    glEnd();
  }
  static void strip(GLenum mode, const std::vector<Vec>& vs) {
    glBegin(mode);
    for (const Vec& v : vs) glVertex3f(v.x, v.y, v.z);
    glEnd();
  }
  // n points spread inside the cube from (0, 0, 0) to (1024, 1024, 1024), its two corners first.
  static std::vector<Vec> cubePoints(int n) {
    std::vector<Vec> vs{{0, 0, 0}, {1024, 1024, 1024}};
    for (int i = 2; i < n; ++i) vs.push_back({30.0f * i, 20.0f * i, 10.0f * i});
    return vs;
  }
  ULONG savedOpc = globalReadOnlyState.opcSupport;
};

// Rows: a box's place from its block, and the word that names it.
struct BoxWordRow {
  const char* what;
  int64_t distance;
  uint32_t word;
};

TEST(GroupBoxWord, TheWordHoldsTheBoxsDistanceFromItsBlock) {
  alignas(4) static BYTE memory[8192];
  BYTE* const block = memory + 4096;
  const BoxWordRow rows[] = {
      {"behind the block", 28, 28},
      {"before it", -4096, 0xFFFFF000},
  };
  for (const BoxWordRow& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(blockGroupBoxWord(block, block + r.distance), r.word);
    EXPECT_EQ(blockGroupBox(block, r.word), block + r.distance);
  }
  EXPECT_EQ(blockGroupBox(block, BLOCK_NO_GROUP_BOX_YET), nullptr) << "0 inherits";
  EXPECT_EQ(blockGroupBox(block, BLOCK_NO_GROUP_BOX), nullptr) << "all ones: no box";
  // A block moved 40 bytes down is 40 bytes further from its box.
  EXPECT_EQ(blockGroupBoxMoved(100, block, block - 40), 140u);
  EXPECT_EQ(blockGroupBoxMoved(BLOCK_NO_GROUP_BOX, block, block - 40), BLOCK_NO_GROUP_BOX);
  if (sizeof(void*) > 4) {
    // Farther than 32 bits reach: the block gets no box.
    const uint64_t farAddress = uint64_t{reinterpret_cast<ULONG_PTR>(block)} + (uint64_t{1} << 33);
    const auto far = reinterpret_cast<const void*>(static_cast<ULONG_PTR>(farAddress));
    EXPECT_EQ(blockGroupBoxWord(block, far), BLOCK_NO_GROUP_BOX);
  }
}

TEST_F(ListOptimiserTest, AListOfMoreThanTwentyFourVerticesGetsItsBoxAndOneGroupBox) {
  glNewList(1, GL_COMPILE);
  points({{-3, 5, 1}, {7, -2, 4}, {0, 0, -6}});
  std::vector<Vec> more;
  for (int i = 0; i < 27; ++i) more.push_back({1.0f + 0.1f * i, 2, 0.5f});
  points(more);
  glEndList();
  const StartListLODRecord s = start(1);
  const float box[6] = {-3, 7, -2, 5, -6, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.box[k], box[k]) << k;
  EXPECT_EQ(s.optimiserState, kStateNoneKept) << "points gain nothing: the copies are freed";
  EXPECT_EQ(static_cast<const void*>(s.copy[0]), nullptr);
  EXPECT_EQ(static_cast<const void*>(s.copy[1]), nullptr);
  const std::vector<Block> bs = blocks(1);
  ASSERT_EQ(bs.size(), 1u) << "the two point groups are merged";
  EXPECT_EQ(bs[0].positions.size(), 30u);
  const void* groupBox = blockGroupBox(bs[0].record, bs[0].groupBox);
  ASSERT_NE(groupBox, nullptr);
  LodGroupBox g;
  std::memcpy(&g, groupBox, sizeof g);
  EXPECT_EQ(g.flag, 1u);
  const float bounds[6] = {g.xMin, g.xMax, g.yMin, g.yMax, g.zMin, g.zMax};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(bounds[k], box[k]) << k;
  EXPECT_EQ(list(1)->recordBytes, walkedBytes(1)) << "the merge gives back the bytes it saves";
}

// Rows: vertices in one group, then the state word, the box words and the group-box word.
struct SizeRow {
  const char* what;
  int vertices;
  uint32_t state;
  bool boxWritten;
};

TEST_F(ListOptimiserTest, SmallListsGetNoBoxAndSixteenVerticesAreTooFewForCopies) {
  const SizeRow rows[] = {
      {"16 vertices: not eligible", 16, kStateNotTried, false},
      {"17 vertices: eligible, nothing gained", 17, kStateNoneKept, false},
      {"24 vertices: the last group is small", 24, kStateNoneKept, false},
      {"25 vertices: the box is written", 25, kStateNoneKept, true},
  };
  GLuint name = 10;
  for (const SizeRow& r : rows) {
    SCOPED_TRACE(r.what);
    glNewList(++name, GL_COMPILE);
    points(cubePoints(r.vertices));
    glEndList();
    const StartListLODRecord s = start(name);
    EXPECT_EQ(s.optimiserState, r.state);
    EXPECT_EQ(s.box[1], r.boxWritten ? 1024.0f : 0.0f) << "x max";
    const std::vector<Block> bs = blocks(name);
    ASSERT_EQ(bs.size(), 1u);
    EXPECT_EQ(bs[0].groupBox == BLOCK_NO_GROUP_BOX, !r.boxWritten);
  }
}

TEST_F(ListOptimiserTest, AColourOrACallKeepsAListFromCopiesAndACallFromAGroupBox) {
  // The colour given after the group is recorded as a record of its own.
  glNewList(1, GL_COMPILE);
  points(cubePoints(30));
  glColor3f(1, 0, 0);
  glEndList();
  EXPECT_EQ(start(1).optimiserState, kStateNotTried);
  ASSERT_EQ(blocks(1).size(), 1u);
  EXPECT_NE(blocks(1)[0].groupBox, BLOCK_NO_GROUP_BOX) << "a colour record does not take the box away";

  glNewList(2, GL_COMPILE);
  points(cubePoints(30));
  glCallList(1);
  glEndList();
  EXPECT_EQ(start(2).optimiserState, kStateNotTried);
  ASSERT_EQ(blocks(2).size(), 1u);
  EXPECT_EQ(blocks(2)[0].groupBox, BLOCK_NO_GROUP_BOX) << "a group that calls a list has no box";
}

TEST_F(ListOptimiserTest, OpcSupportAndTheThousandAndTwentyFifthListGetNoCopies) {
  globalReadOnlyState.opcSupport = 1;
  glNewList(1, GL_COMPILE);
  points(cubePoints(30));
  glEndList();
  EXPECT_EQ(start(1).optimiserState, kStateNotTried);
  globalReadOnlyState.opcSupport = 0;

  gc->lod.lodListCount = 1023;
  glNewList(2, GL_COMPILE);
  points(cubePoints(30));
  glEndList();
  EXPECT_EQ(start(2).optimiserState, kStateNoneKept) << "the 1024th list is tried";
  EXPECT_EQ(gc->lod.lodListCount, 1024u);
  glNewList(3, GL_COMPILE);
  points(cubePoints(30));
  glEndList();
  EXPECT_EQ(start(3).optimiserState, kStateNotTried);
  EXPECT_EQ(gc->lod.lodListCount, 1024u);
}

// The list's box is the cube from 0 to 1024, so the scaled space is 1.25
// times object space and the tolerance is 0.56 object units in copy 1 and
// 0.056 in copy 2. A straight strip keeps its ends in both copies; a bump of
// 0.2 units goes in copy 1 and stays in copy 2.
TEST_F(ListOptimiserTest, LineStripsAreDecimatedByTheTolerancesOfTheTwoCopies) {
  std::vector<Vec> straight;
  for (int i = 0; i < 8; ++i) straight.push_back({100.0f + i, 100, 0});
  const std::vector<Vec> bump{{200, 100, 0}, {201, 100.2f, 0}, {202, 100, 0}};
  glNewList(1, GL_COMPILE);
  points(cubePoints(14));
  strip(GL_LINE_STRIP, straight);
  strip(GL_LINE_STRIP, bump);
  glEndList();
  const StartListLODRecord s = start(1);
  EXPECT_EQ(s.optimiserState, kStateTwoCopies) << "25 vertices: 18 kept in copy 1 and 19 in copy 2";
  ASSERT_NE(static_cast<const void*>(s.copy[0]), nullptr);
  ASSERT_NE(static_cast<const void*>(s.copy[1]), nullptr);

  const std::vector<Block> one = copy(1, 1);
  ASSERT_EQ(one.size(), 2u) << "the points, then the two strips merged";
  EXPECT_EQ(one[0].positions.size(), 14u);
  EXPECT_EQ(one[1].mode, static_cast<uint32_t>(GL_LINE_STRIP));
  EXPECT_EQ(one[1].positions, (std::vector<Vec>{{100, 100, 0}, {107, 100, 0}, {200, 100, 0}, {202, 100, 0}}));
  EXPECT_EQ(one[1].flagWords, (std::vector<uint32_t>{2, 0, 2, 0})) << "each strip keeps its own length";

  const std::vector<Block> two = copy(1, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].positions,
            (std::vector<Vec>{{100, 100, 0}, {107, 100, 0}, {200, 100, 0}, {201, 100.2f, 0}, {202, 100, 0}}));
  EXPECT_EQ(two[1].flagWords, (std::vector<uint32_t>{2, 0, 3, 0, 0}));

  const std::vector<Block> base = blocks(1);
  ASSERT_EQ(base.size(), 2u) << "the list's own strips are merged, not decimated";
  EXPECT_EQ(base[1].positions.size(), 11u);
  EXPECT_EQ(base[1].flagWords[0], 8u);
  EXPECT_EQ(base[1].flagWords[8], 3u);
  EXPECT_EQ(list(1)->recordBytes, walkedBytes(1));
}

TEST_F(ListOptimiserTest, AFlatListIsDecimatedWithTheStandInExtentForZ) {
  // Every z is 5: the z extent 0 is replaced and z takes no part. The strip
  // runs straight for nine vertices and turns at the tenth, 1.25 scaled
  // units from the line, which copy 1 keeps as well.
  std::vector<Vec> flat{{0, 0, 5}, {1024, 1024, 5}};
  for (int i = 2; i < 16; ++i) flat.push_back({30.0f * i, 20.0f * i, 5});
  std::vector<Vec> turn;
  for (int i = 0; i < 9; ++i) turn.push_back({100.0f + i, 100.0f + i, 5});
  turn.push_back({109, 100, 5});
  glNewList(1, GL_COMPILE);
  points(flat);
  strip(GL_LINE_STRIP, turn);
  glEndList();
  const StartListLODRecord s = start(1);
  EXPECT_EQ(s.optimiserState, kStateTwoCopies) << "26 vertices, 19 kept";
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Block> c = copy(1, k);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].positions, (std::vector<Vec>{{100, 100, 5}, {108, 108, 5}, {109, 100, 5}}));
  }
}

// Quads of two triangles each, the second continuing the first's winding
// over the shared edge: A B C and C B D become the strip A B C D.
std::vector<Vec> quad(float x) { return {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x, 1, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}}; }

TEST_F(ListOptimiserTest, TrianglesThatShareAnEdgeBecomeStripsInCopyOne) {
  glNewList(1, GL_COMPILE);
  for (int q = 0; q < 5; ++q) strip(GL_TRIANGLES, quad(4.0f * q));
  // Two triangles at right angles stay two strips of three.
  strip(GL_TRIANGLES, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}});
  glEndList();
  const StartListLODRecord s = start(1);
  EXPECT_EQ(s.optimiserState, kStateCopyOneAlone) << "36 vertices, 26 kept, no line gained";
  ASSERT_NE(static_cast<const void*>(s.copy[0]), nullptr);
  const std::vector<Block> one = copy(1, 1);
  ASSERT_EQ(one.size(), 1u) << "the strip blocks merge";
  EXPECT_EQ(one[0].mode, kTriangleStrip);
  ASSERT_EQ(one[0].positions.size(), 26u);
  for (int q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    const float x = 4.0f * q;
    const std::vector<Vec> expected{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}};
    EXPECT_EQ(std::vector<Vec>(one[0].positions.begin() + 4 * q, one[0].positions.begin() + 4 * q + 4), expected);
  }
  const std::vector<uint32_t> flags(one[0].flagWords.begin(), one[0].flagWords.end());
  EXPECT_EQ(flags, (std::vector<uint32_t>{4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 3, 0, 0}));
  const std::vector<Vec> rightAngle(one[0].positions.begin() + 20, one[0].positions.end());
  EXPECT_EQ(rightAngle, (std::vector<Vec>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}}));
  EXPECT_EQ(blocks(1)[0].mode, static_cast<uint32_t>(GL_TRIANGLES)) << "the list itself keeps its triangles";
}

TEST_F(ListOptimiserTest, ATriangleBlockWithOneColourIsNotRestripped) {
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  glColor3f(0, 1, 0);
  for (int q = 0; q < 5; ++q)
    for (const Vec& v : quad(4.0f * q)) glVertex3f(v.x, v.y, v.z);
  glEnd();
  glEndList();
  EXPECT_EQ(start(1).optimiserState, kStateNoneKept) << "the quads without the colour would be joined";
}

// Rows: the vertices of two adjacent point groups, and whether they merge.
struct MergeRow {
  int first, second;
  size_t blocks;
};

TEST_F(ListOptimiserTest, AdjacentBlocksMergeUpToOneHundredAndFiveVertices) {
  const MergeRow rows[] = {{60, 45, 1}, {60, 46, 2}};
  GLuint name = 0;
  for (const MergeRow& r : rows) {
    SCOPED_TRACE(r.second);
    glNewList(++name, GL_COMPILE);
    std::vector<Vec> a, b;
    for (int i = 0; i < r.first; ++i) a.push_back({static_cast<float>(i), 1, 2});
    for (int i = 0; i < r.second; ++i) b.push_back({static_cast<float>(i), 3, 4});
    points(a);
    points(b);
    glEndList();
    const std::vector<Block> bs = blocks(name);
    ASSERT_EQ(bs.size(), r.blocks);
    if (r.blocks == 1) {
      EXPECT_EQ(bs[0].positions.size(), 105u);
      EXPECT_EQ(bs[0].positions[60], (Vec{0, 3, 4}));
      EXPECT_EQ(bs[0].flagWords[0], 60u);
      EXPECT_EQ(bs[0].flagWords[60], 45u);
    }
    EXPECT_EQ(list(name)->recordBytes, walkedBytes(name));
  }
}

TEST_F(ListOptimiserTest, DeletingListsWithCopiesAndBoxesGivesTheirMemoryBack) {
  std::vector<Vec> straight;
  for (int i = 0; i < 12; ++i) straight.push_back({100.0f + i, 100, 0});
  // Redefinitions free the old list with its copies and boxes each time.
  for (int round = 0; round < 3; ++round) {
    glNewList(1, GL_COMPILE);
    points(cubePoints(14));
    strip(GL_LINE_STRIP, straight);
    glEndList();
    EXPECT_EQ(start(1).optimiserState, kStateTwoCopies);
  }
  glDeleteLists(1, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace oglt

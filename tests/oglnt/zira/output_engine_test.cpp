// The output stage's vertex packets, word for word: window addresses, the
// header, the data words in register order with colours on 0 to 256 sent
// alpha first, the trigger words of the modes, the one-colour shortcut, the
// no-trigger mark, and the cut of a run at the room left before the limit.
#include "oglnt/zira/output_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/output_packets.h"

#include "oglnt/zira/transform_engine.h"
#include "tests/support/stage_fixture.h"

namespace {

using stagetest::bitsOf;
using stagetest::StageFixture;

constexpr ULONG kBase = 0x00040000;  // the context's register base
constexpr ULONG kW0 = kBase + 0x200, kW1 = kBase + 0x240, kW2 = kBase + 0x280;
constexpr ULONG kTriangle = 3, kLine = 0x62, kPoint = 1;
constexpr size_t kDmaWords = 2048;

// Builds a ring from (window, trigger) pairs; the ring returns to node `back`.
// Each node knows its window's number (0 to 2).
struct Ring {
  std::vector<VertexNode> nodes;
  Ring(std::initializer_list<std::pair<ULONG, ULONG*>> list, size_t back) : nodes(list.size()) {
    size_t k = 0;
    for (const auto& [window, trigger] : list) {
      nodes[k].windowAddress = window;
      nodes[k].vertexIndex = (window - kW0) / (kW1 - kW0);
      nodes[k].trigger = trigger;
      nodes[k].next = k + 1 < list.size() ? &nodes[k + 1] : &nodes[back];
      ++k;
    }
  }
};

struct Output : StageFixture {
  ULONG triggers[4] = {0, kPoint, kLine, kTriangle};
  ULONG* none = &triggers[0];
  ULONG* point = &triggers[1];
  ULONG* line = &triggers[2];
  ULONG* tri = &triggers[3];
  Ring points{{{kW0, point}, {kW0, point}}, 1};
  Ring lines{{{kW0, none}, {kW1, line}, {kW0, none}}, 1};
  Ring triangles{{{kW0, none}, {kW1, none}, {kW2, tri}, {kW0, none}}, 1};
  Ring strip{
      {{kW0, none}, {kW1, none}, {kW2, tri}, {kW0, tri}, {kW1, tri}, {kW2, tri}, {kW0, tri}, {kW1, tri}, {kW2, tri}},
      3};
  std::vector<ULONG> dma = std::vector<ULONG>(kDmaWords, 0xCCCCCCCC);

  explicit Output(ULONG mode) {
    pipe->ringHeads[0] = &points.nodes[0];
    pipe->ringHeads[1] = &lines.nodes[0];
    pipe->ringHeads[4] = &triangles.nodes[0];
    pipe->ringHeads[5] = &strip.nodes[0];
    pipe->primitiveMode = mode;
    pipe->format = HardwareVertexFormat{10, 8, 0};
    pipe->dma.W = dma.data() + 2;
    pipe->dma.L = pipe->dma.lastPacket = dma.data();
    pipe->dma.hardLimit = reinterpret_cast<ULONG_PTR>(dma.data() + kDmaWords) - 832;
    pipe->bufferFlags = BUFFER_COLOR_ALL;
  }
  // A vertex at window (x, y, z) with a colour on 0 to 256.
  int at(float x, float y, float z, float r, float g, float b, float a) {
    const int i = vertex(0, 0, 0);
    pipe->windowPlanes[0][i] = x;
    pipe->windowPlanes[1][i] = y;
    pipe->windowPlanes[2][i] = z;
    buffer->colors[i] = VertexColor{r, g, b, a};
    return i;
  }
  // The words written: from the first packet's address word to the last word.
  std::vector<ULONG> written() const {
    return std::vector<ULONG>(dma.begin() + 1, dma.begin() + (pipe->dma.W - dma.data()) - 1);
  }
  void runList(ULONG count) {
    pipe->runList[0] = runWord(count, count, 0);
    pipe->runList[count] = 0;
  }
};

std::vector<ULONG> argbPacket(ULONG window, float x, float y, float z, float r, float g, float b, float a, ULONG t) {
  return {window + 0x20, 0x80000008, bitsOf(a), bitsOf(r), bitsOf(g), bitsOf(b), bitsOf(x), bitsOf(y), bitsOf(z), t};
}
std::vector<ULONG> positionPacket(ULONG window, float x, float y, float z, ULONG t) {
  return {window + 0x30, 0x80000004, bitsOf(x), bitsOf(y), bitsOf(z), t};
}
void append(std::vector<ULONG>& to, const std::vector<ULONG>& packet) {
  to.insert(to.end(), packet.begin(), packet.end());
}

TEST(OutputEngine, SmoothTriangleFillsTheThreeWindows) {
  Output t(4);
  t.at(10.063f, 20.999f, 0.5f, 256, 0, 0, 256);
  t.at(30.063f, 20.999f, 0.25f, 0, 256, 0, 128);
  t.at(20.063f, 40.999f, 0.0f, 0, 0, 256, 0);
  t.group(0, 3);
  warpfOutputEngine(t.pipe.get());
  std::vector<ULONG> want;
  append(want, argbPacket(kW0, 10.063f, 20.999f, 0.5f, 256, 0, 0, 256, 0));
  append(want, argbPacket(kW1, 30.063f, 20.999f, 0.25f, 0, 256, 0, 128, 0));
  append(want, argbPacket(kW2, 20.063f, 40.999f, 0.0f, 0, 0, 256, 0, kTriangle));
  EXPECT_EQ(t.written(), want);
  EXPECT_EQ(t.pipe->dma.L, t.pipe->dma.W - 2);
  EXPECT_EQ(t.pipe->dma.lastPacket, t.dma.data() + 2 + 2 * 10 - 2);
}

TEST(OutputEngine, OneColourTrianglesSendPositionsAfterTheFirstThree) {
  Output t(4);
  t.pipe->bufferFlags = BUFFER_COLOR_NONE;
  t.pipe->currentColor[0] = 256, t.pipe->currentColor[1] = 128, t.pipe->currentColor[2] = 64,
  t.pipe->currentColor[3] = 256;
  for (int i = 0; i < 15; ++i) t.at(float(i), float(2 * i), 0.5f, 0, 0, 0, 0);
  t.group(0, 15);
  warpfOutputEngine(t.pipe.get());
  std::vector<ULONG> want;
  const ULONG windows[3] = {kW0, kW1, kW2};
  for (int i = 0; i < 15; ++i) {
    const ULONG trigger = i % 3 == 2 ? kTriangle : 0;
    if (i < 3)
      append(want, argbPacket(windows[i % 3], float(i), float(2 * i), 0.5f, 256, 128, 64, 256, trigger));
    else
      append(want, positionPacket(windows[i % 3], float(i), float(2 * i), 0.5f, trigger));
  }
  EXPECT_EQ(t.written(), want);
}

TEST(OutputEngine, TwoVertexOneColourLineStripSendsFullPackets) {
  Output t(1);
  t.pipe->bufferFlags = BUFFER_COLOR_NONE;
  t.pipe->currentColor[3] = 256;
  t.at(1, 2, 0, 0, 0, 0, 0);
  t.at(3, 4, 0, 0, 0, 0, 0);
  t.group(0, 2);
  warpfOutputEngine(t.pipe.get());
  std::vector<ULONG> want;
  append(want, argbPacket(kW0, 1, 2, 0, 0, 0, 0, 256, 0));
  append(want, argbPacket(kW1, 3, 4, 0, 0, 0, 0, 256, kLine));
  EXPECT_EQ(t.written(), want);
}

// Line strips of a display list in one colour drop a vertex that lands on
// the pixel of the one sent before it in its group. The colour still reaches
// both windows before the first line that uses them, however many vertices
// the groups before drop. Each row gives its groups (first vertex, length),
// which vertices repeat the pixel of the vertex before them, and counts by
// hand the packets sent and the lines triggered.
TEST(OutputEngine, SnappedOneColourLineStripsSendTheColourBeforeTheFirstLine) {
  struct Case {
    const char* shows;
    std::vector<std::pair<int, int>> groups;
    std::vector<bool> samePixel;  // per vertex: on the pixel of the vertex before it
    size_t packets, lines;
  };
  const Case cases[] = {
      {"a strip of three on one pixel, then a strip of three",
       {{0, 3}, {3, 3}},
       {false, true, true, false, false, false},
       5, 3},
      {"two single vertices, a strip of three on one pixel, then a strip of three",
       {{0, 1}, {1, 1}, {2, 3}, {5, 3}},
       {false, false, false, true, true, false, false, false},
       7, 3},
      {"a single vertex, a strip of two on one pixel, then a strip of three",
       {{0, 1}, {1, 2}, {3, 3}},
       {false, false, true, false, false, false},
       6, 3},
  };
  const ULONG savedOpc = globalReadOnlyState.opcSupport;
  globalReadOnlyState.opcSupport = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Output t(3);
    Ring lineStrip{{{kW0, t.none}, {kW1, t.line}, {kW0, t.line}}, 1};
    t.pipe->ringHeads[3] = &lineStrip.nodes[0];
    t.pipe->bufferFlags = BUFFER_COLOR_NONE | BUFFER_LIST_BLOCK;
    t.pipe->currentColor[0] = 256, t.pipe->currentColor[3] = 256;
    float x = 3.25f, y = 4.25f;
    for (size_t i = 0; i < c.samePixel.size(); ++i) {
      if (!c.samePixel[i]) x += 7, y += 5;
      t.at(x, y, 0, 0, 0, 0, 0);
    }
    for (const auto& [first, length] : c.groups) t.group(first, length);
    warpfOutputEngine(t.pipe.get());

    // Walks the packets: a full packet fills its window's colour; a line
    // trigger needs the colour in both windows.
    const std::vector<ULONG> words = t.written();
    bool filled[2] = {false, false};
    size_t packets = 0, lines = 0;
    for (size_t k = 0; k + 1 < words.size();) {
      const ULONG address = words[k], header = words[k + 1];
      const size_t n = header & ~VERTEX_PACKET_HEADER;
      ASSERT_LE(k + 2 + n, words.size());
      const int window = address >= kW1 ? 1 : 0;
      ++packets;
      if (n == FORMAT_WORDS_PLAIN) filled[window] = true;
      if (words[k + 1 + n] == kLine) {
        ++lines;
        EXPECT_TRUE(filled[0] && filled[1]) << "line at packet " << packets;
      }
      k += 2 + n;
    }
    EXPECT_EQ(packets, c.packets);
    EXPECT_EQ(lines, c.lines);
  }
  globalReadOnlyState.opcSupport = savedOpc;
}

TEST(OutputEngine, GroupsOfOneModeRestartTheRing) {
  Output t(0);  // points: every point in window 0
  t.at(1, 1, 0, 256, 256, 256, 256);
  t.at(2, 2, 0, 256, 256, 256, 256);
  t.group(0, 1);
  t.group(1, 1);
  warpfOutputEngine(t.pipe.get());
  std::vector<ULONG> want;
  append(want, argbPacket(kW0, 1, 1, 0, 256, 256, 256, 256, kPoint));
  append(want, argbPacket(kW0, 2, 2, 0, 256, 256, 256, 256, kPoint));
  EXPECT_EQ(t.written(), want);
}

TEST(OutputEngine, NoTriggerMarkSendsTriggerZeroInTheGeneralWriter) {
  Output t(5);
  for (int i = 0; i < 4; ++i) t.at(float(i), 0, 0, 0, 0, 0, 256);
  t.group(0, 4);
  t.buffer->flagWords[2] |= VERTEX_MARK_NO_TRIGGER;
  t.pipe->statusWord = STATUS_CLIP_NEEDED;  // keeps the engine off the fast path
  t.runList(4);
  warpfOutputEngine(t.pipe.get());
  std::vector<ULONG> want;
  append(want, argbPacket(kW0, 0, 0, 0, 0, 0, 0, 256, 0));
  append(want, argbPacket(kW1, 1, 0, 0, 0, 0, 0, 256, 0));
  append(want, argbPacket(kW2, 2, 0, 0, 0, 0, 0, 256, 0));
  append(want, argbPacket(kW0, 3, 0, 0, 0, 0, 0, 256, kTriangle));
  EXPECT_EQ(t.written(), want);
}

// A run that does not fit is cut after exactly room vertices; the slice after
// the cut starts inside the group and takes up the ring where it was.
TEST(OutputEngine, RunIsCutAtTheRoomLeft) {
  Output t(5);
  for (int i = 0; i < 8; ++i) t.at(float(i), 0, 0, 0, 0, 0, 256);
  t.group(0, 8);
  // Room for 3 vertices before the limit: (limit - W) / 40 + 2 = 5.
  t.pipe->dma.hardLimit = reinterpret_cast<ULONG_PTR>(t.pipe->dma.W) + 3 * 40;
  t.runList(8);
  warpfOutputEngine(t.pipe.get());
  // Without a link to submit through, the engine writes the five that fit
  // and counts the rest as dropped.
  EXPECT_EQ(t.pipe->dma.W - (t.dma.data() + 2), 5 * 10);
  EXPECT_EQ(t.pipe->droppedVertices, 3u);
  const std::vector<ULONG> words = t.written();
  const ULONG windows[5] = {kW0, kW1, kW2, kW0, kW1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(words[10 * i], windows[i] + 0x20) << i;
    EXPECT_EQ(words[10 * i + 9], i >= 2 ? kTriangle : 0u) << i;
  }
}

// Runs of one buffer with vertices left out between them and a group that
// starts between two runs: each run that starts inside a group takes up the
// strip's ring at its place in that group. Groups 0-4 and 5-11; runs 0-1, 3-4,
// 7-9 and 11. The ring worked by hand: steps 0 to 5 are W0 W1 W2 W0 W1 W2
// with triggers from step 2 on, and step 6 goes back to the entry of step 3.
TEST(OutputEngine, RunsInsideGroupsTakeUpTheRingOfTheirOwnGroup) {
  Output t(5);
  for (int i = 0; i < 12; ++i) t.at(float(i), 0, 0, 0, 0, 0, 256);
  t.group(0, 5);
  t.group(5, 7);
  t.pipe->statusWord = STATUS_CLIP_NEEDED;  // keeps the engine off the fast path
  t.pipe->runList[0] = runWord(2, 2, 0);
  t.pipe->runList[2] = runWord(0, 0, 1);
  t.pipe->runList[3] = runWord(2, 2, 0);
  t.pipe->runList[5] = runWord(0, 0, 2);
  t.pipe->runList[7] = runWord(3, 3, 0);
  t.pipe->runList[10] = runWord(0, 0, 1);
  t.pipe->runList[11] = runWord(1, 1, 0);
  warpfOutputEngine(t.pipe.get());
  const struct {
    int vertex;
    ULONG window, trigger;
  } sent[] = {{0, kW0, 0},         {1, kW1, 0},         {3, kW0, kTriangle}, {4, kW1, kTriangle},
              {7, kW2, kTriangle}, {8, kW0, kTriangle}, {9, kW1, kTriangle}, {11, kW0, kTriangle}};
  std::vector<ULONG> want;
  for (const auto& v : sent) append(want, argbPacket(v.window, float(v.vertex), 0, 0, 0, 0, 0, 256, v.trigger));
  EXPECT_EQ(t.written(), want);
}

// Runs of one long group, each found in a ring of seven nodes that goes back
// to its third: a node every step up to the seventh, then round the last
// five. Each node has a trigger word of its own, so that an entry one round
// too far or too short shows. Worked by hand: the node of step k is k below
// 7, else 2 + (k - 2) mod 5.
TEST(OutputEngine, RunsFarIntoAGroupFindTheirNodeRoundTheRing) {
  Output t(5);
  ULONG own[7] = {100, 101, 102, 103, 104, 105, 106};
  const ULONG windows[7] = {kW0, kW1, kW2, kW0, kW1, kW2, kW0};
  Ring ring{{{windows[0], &own[0]},
             {windows[1], &own[1]},
             {windows[2], &own[2]},
             {windows[3], &own[3]},
             {windows[4], &own[4]},
             {windows[5], &own[5]},
             {windows[6], &own[6]}},
            2};
  t.pipe->ringHeads[5] = &ring.nodes[0];
  for (int i = 0; i < 24; ++i) t.at(float(i), 0, 0, 0, 0, 0, 256);
  t.group(0, 24);
  t.pipe->statusWord = STATUS_CLIP_NEEDED;  // keeps the engine off the fast path
  const struct {
    int first, output, skip;
  } runs[] = {{0, 2, 0}, {2, 0, 1}, {3, 3, 0}, {6, 0, 3}, {9, 2, 0}, {11, 0, 5},
              {16, 1, 0}, {17, 0, 1}, {18, 2, 0}, {20, 0, 3}, {23, 1, 0}};
  for (const auto& r : runs) t.pipe->runList[r.first] = runWord(r.output, r.output, r.skip);
  warpfOutputEngine(t.pipe.get());
  const struct {
    int vertex, node;
  } sent[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 5}, {9, 4}, {10, 5}, {16, 6}, {18, 3}, {19, 4}, {23, 3}};
  std::vector<ULONG> want;
  for (const auto& v : sent)
    append(want, argbPacket(windows[v.node], float(v.vertex), 0, 0, 0, 0, 0, 256, own[v.node]));
  EXPECT_EQ(t.written(), want);
}

// Buffers with a colour per vertex in the fog and texture formats, flat
// shading's bank and a second group that starts the ring again: every vertex
// one full packet, its words in register order.
TEST(OutputEngine, FogAndTextureFormatsWriteEveryWordInRegisterOrder) {
  struct Case {
    const char* what;
    ULONG dataWords;
    ULONG firstRegisterOffset;
  };
  const Case cases[] = {{"fog", 9, 0x1C}, {"texture", 12, 0x10}};
  for (const Case& c : cases) {
    Output t(5);
    constexpr ULONG kBank = 0x100;
    t.pipe->format = HardwareVertexFormat{c.dataWords + 2, c.dataWords, kBank};
    for (int i = 0; i < 5; ++i) {
      const float f = static_cast<float>(i);
      t.at(10 + f, 20 + f, 0.125f * f, 8 * f, 16 * f, 32 * f, 64 * f);
      t.pipe->texturePlanes[0][i] = 0.5f + f;
      t.pipe->texturePlanes[1][i] = 0.25f + f;
      t.pipe->texturePlanes[2][i] = 0.75f + f;
      t.pipe->fogFactors[i] = 100 + f;
    }
    t.group(0, 3);
    t.group(3, 2);
    warpfOutputEngine(t.pipe.get());
    std::vector<ULONG> want;
    const ULONG windows[5] = {kW0, kW1, kW2, kW0, kW1};
    const ULONG triggers[5] = {0, 0, kTriangle, 0, 0};
    for (int i = 0; i < 5; ++i) {
      const float f = static_cast<float>(i);
      want.push_back(windows[i] + kBank + c.firstRegisterOffset);
      want.push_back(0x80000000 | c.dataWords);
      if (c.dataWords == 12) {
        want.push_back(bitsOf(0.5f + f));
        want.push_back(bitsOf(0.25f + f));
        want.push_back(bitsOf(0.75f + f));
      }
      want.push_back(bitsOf(100 + f));
      for (float w : {64 * f, 8 * f, 16 * f, 32 * f, 10 + f, 20 + f, 0.125f * f}) want.push_back(bitsOf(w));
      want.push_back(triggers[i]);
    }
    EXPECT_EQ(t.written(), want) << c.what;
    EXPECT_EQ(t.pipe->dma.lastPacket, t.pipe->dma.W - 2 - (c.dataWords + 2)) << c.what;
  }
}

// The packets of a slice as a plain walk of the ring gives them, vertex by
// vertex: the node advances once per vertex and goes back to the head at a
// group start; the address is the node's window, the bank and the format's
// first register.
struct FormatShape {
  ULONG dataWords;
  ULONG firstRegisterOffset;
};
constexpr FormatShape kPlain{8, 0x20}, kFog{9, 0x1C}, kTexture{12, 0x10};

std::vector<ULONG> walkedPackets(const Output& t, FormatShape f, int first, int count, int stride, bool marks) {
  const PipeState* p = t.pipe.get();
  VertexNode* head = p->ringHeads[p->primitiveMode];
  int groupStart = 0;
  for (int i = 0; i <= first; ++i)
    if (t.flags(i) & VERTEX_FLAG_GROUP_COUNT) groupStart = i;
  VertexNode* node = head;
  for (int i = groupStart; i < first; ++i) node = node->next;
  std::vector<ULONG> words;
  for (int i = first; i < first + count; ++i) {
    if (i != first && (t.flags(i) & VERTEX_FLAG_GROUP_COUNT)) node = head;
    words.push_back(node->windowAddress + p->format.bankOffset + f.firstRegisterOffset);
    words.push_back(0x80000000 | f.dataWords);
    if (f.dataWords == 12)
      for (int k = 0; k < 3; ++k) words.push_back(bitsOf(p->texturePlanes[k][i]));
    if (f.dataWords >= 9) words.push_back(bitsOf(p->fogFactors[i]));
    const VertexColor& c = t.buffer->colors[stride == 0 ? 0 : i];
    for (float w : {c.alpha, c.red, c.green, c.blue}) words.push_back(bitsOf(w));
    for (int k = 0; k < 3; ++k) words.push_back(bitsOf(p->windowPlanes[k][i]));
    words.push_back(marks && (t.flags(i) & VERTEX_MARK_NO_TRIGGER) ? 0 : *node->trigger);
    node = node->next;
  }
  return words;
}

TEST(PacketLoops, EveryLoopWritesTheWordsOfTheRingWalk) {
  struct Case {
    const char* what;
    ULONG mode;
    FormatShape format;
    ULONG bank;
    int vertices;
    std::vector<int> groupLengths;
    int first, count;
    int stride;  // of the colours: 4 per vertex, 0 for one colour
    bool marks;  // the no-trigger mark honoured
  };
  const Case cases[] = {
      {"a full buffer of one strip", 5, kPlain, 0, 114, {114}, 0, 114, 4, false},
      {"a strip slice from inside its group", 5, kFog, 0x100, 100, {100}, 7, 61, 4, true},
      {"strips started again inside the slice", 5, kTexture, 0, 90, {5, 13, 1, 30, 41}, 3, 85, 4, true},
      {"groups that start on and next to eight-vertex steps", 5, kPlain, 0, 113, {8, 16, 1, 7, 9, 8, 64}, 0, 113, 4,
       true},
      {"points: a ring that repeats one node", 0, kPlain, 0, 21, {21}, 0, 21, 4, false},
      {"triangles of one colour", 4, kFog, 0, 118, {118}, 0, 118, 0, true},
      {"lines in groups of two", 1, kTexture, 0x100, 40, std::vector<int>(20, 2), 1, 37, 4, true},
      {"fewer vertices than one step", 5, kPlain, 0, 9, {9}, 2, 3, 4, false},
      {"separate triangles, a group each", 4, kPlain, 0x100, 117, std::vector<int>(39, 3), 0, 117, 4, true},
  };
  for (const Case& c : cases) {
    Output t(c.mode);
    t.pipe->format = HardwareVertexFormat{c.format.dataWords + 2, c.format.dataWords, c.bank};
    constexpr ULONG kPerspective = 0x10;  // set in the trigger words with a perspective projection
    t.triggers[3] = kTriangle | kPerspective;
    for (int i = 0; i < c.vertices; ++i) {
      const float f = static_cast<float>(i);
      t.at(0.5f + f, 100.25f - f, f / 128, 2 * f, 256 - f, 3 * f, 255 - 2 * f);
      t.pipe->texturePlanes[0][i] = 0.125f * f;
      t.pipe->texturePlanes[1][i] = -0.25f * f;
      t.pipe->texturePlanes[2][i] = 0.5f + f;
      t.pipe->fogFactors[i] = 1.0f - f / 256;
      if (i % 7 == 3) t.buffer->flagWords[i] |= VERTEX_MARK_NO_TRIGGER;
    }
    t.pipe->windowPlanes[1][5] = std::numeric_limits<float>::quiet_NaN();  // moved as bits, like any word
    int start = 0;
    for (int length : c.groupLengths) {
      t.group(start, length);
      start += length;
    }
    const std::vector<ULONG> want = walkedPackets(t, c.format, c.first, c.count, c.stride, c.marks);
    for (PacketLoop loop : {PacketLoop::Portable, PacketLoop::Single, PacketLoop::Vector, PacketLoop::Wide}) {
      if (!packetLoopAvailable(loop)) continue;
      const ULONG n = c.format.dataWords;
      FlatRing ring;
      ASSERT_TRUE(flattenRing(ring, t.pipe->ringHeads[c.mode], c.bank + c.format.firstRegisterOffset, 0x80000000 | n))
          << c.what;
      int groupStart = 0;
      for (int i = 0; i <= c.first; ++i)
        if (t.flags(i) & VERTEX_FLAG_GROUP_COUNT) groupStart = i;
      const FullPacketSlice slice{
          t.pipe.get(), c.first, c.count, &t.buffer->colors[0].red, c.stride, &ring, ring.index(c.first - groupStart),
          c.marks};
      std::fill(t.dma.begin(), t.dma.end(), 0xCCCCCCCC);
      PacketWriter out{t.dma.data() + 2, t.dma.data()};
      ASSERT_TRUE(writeFullPacketsWith(loop, out, slice)) << c.what;
      out.store(t.pipe->dma);
      EXPECT_EQ(t.written(), want) << c.what << ", loop " << static_cast<int>(loop);
      EXPECT_EQ(t.pipe->dma.lastPacket, t.pipe->dma.W - 2 - (n + 2)) << c.what;
      EXPECT_EQ(*(t.pipe->dma.W - 1), 0xCCCCCCCCu) << c.what << ": the word after the last packet";
    }
  }
}

// The general writer with flat shading outside quads and polygons keeps each
// vertex's own colour; with it and in the fast writer every loop agrees with
// the ring walk.
TEST(PacketLoops, WritersSendTheRingWalkWithFlatShadingAndGroupStarts) {
  for (bool general : {false, true}) {
    Output t(5);
    t.pipe->format = HardwareVertexFormat{10, 8, 0x100};
    t.pipe->pipeFlags[0] = general ? PIPE0_FLAT_SHADING : 0;
    for (int i = 0; i < 77; ++i) {
      const float f = static_cast<float>(i);
      t.at(f, 2 * f, 0.5f, f, 256 - f, 128, 256);
      if (i % 9 == 4) t.buffer->flagWords[i] |= VERTEX_MARK_NO_TRIGGER;
    }
    t.group(0, 30);
    t.group(30, 11);
    t.group(41, 36);
    if (general)
      warpfOutputSpecialVertexData(t.pipe.get(), 12, 60);
    else
      warpfOutputFastVertexData(t.pipe.get(), 12, 60);
    EXPECT_EQ(t.written(), walkedPackets(t, kPlain, 12, 60, 4, general)) << (general ? "general" : "fast");
  }
}

TEST(OutputEngine, ClipVertexIsOneFullPacket) {
  Output t(4);
  t.pipe->format = HardwareVertexFormat{11, 9, 0};
  ClipVertex v{};
  v.x = 5, v.y = 6, v.z = 0.5f, v.red = 256, v.green = 128, v.blue = 0, v.alpha = 64, v.fog = 0.75f;
  v.trigger = kPoint;
  v.windowAddress = kW1 + 0x100;
  warpfOutputClip(t.pipe.get(), &v);
  const std::vector<ULONG> want = {kW1 + 0x100 + 0x1C, 0x80000009,     bitsOf(0.75f), bitsOf(64.0f),
                                   bitsOf(256.0f),     bitsOf(128.0f), bitsOf(0.0f),  bitsOf(5.0f),
                                   bitsOf(6.0f),       bitsOf(0.5f),   kPoint};
  EXPECT_EQ(t.written(), want);
}

// A ring of three records from its head, in the texture and the plain
// format: each record one packet with its own window and trigger, the
// polygon-offset depth added to its depth, the words in register order.
TEST(OutputEngine, ClipRingIsOnePacketPerRecordFromTheHead) {
  for (const ULONG n : {12u, 8u}) {
    Output t(4);
    t.pipe->format = HardwareVertexFormat{n + 2, n, 0};
    t.pipe->polygonOffsetDepth = 0.25f;
    ClipVertex v[3]{};
    const ULONG windows[3] = {kW0, kW1, kW2}, triggers[3] = {0, 0, kTriangle};
    for (int k = 0; k < 3; ++k) {
      const float f = static_cast<float>(k);
      v[k].x = 1 + f, v[k].y = 2 + f, v[k].z = 0.5f * f;
      v[k].red = 10 + f, v[k].green = 20 + f, v[k].blue = 30 + f, v[k].alpha = 40 + f;
      v[k].fog = 0.125f * f, v[k].u = 3 + f, v[k].v = 4 + f, v[k].k = 5 + f;
      v[k].windowAddress = windows[k];
      v[k].trigger = triggers[k];
      v[k].next = &v[(k + 1) % 3];
    }
    outputClipRing(t.pipe.get(), &v[1]);  // from the second record round to the first
    std::vector<ULONG> want;
    for (int k : {1, 2, 0}) {
      const float f = static_cast<float>(k);
      want.push_back(windows[k] + (n == 12 ? 0x10 : 0x20));
      want.push_back(0x80000000 | n);
      if (n == 12)
        for (float w : {3 + f, 4 + f, 5 + f, 0.125f * f}) want.push_back(bitsOf(w));
      for (float w : {40 + f, 10 + f, 20 + f, 30 + f, 1 + f, 2 + f, 0.5f * f + 0.25f}) want.push_back(bitsOf(w));
      want.push_back(triggers[k]);
    }
    EXPECT_EQ(t.written(), want) << n;
    EXPECT_EQ(t.pipe->dma.lastPacket, t.pipe->dma.W - 2 - (n + 2)) << n;
  }
}

TEST(OutputEngine, FindVertexZeroWalksTheGroups) {
  Output t(9);
  for (int i = 0; i < 9; ++i) t.at(0, 0, 0, 0, 0, 0, 0);
  t.group(0, 4);
  t.group(4, 5);
  EXPECT_EQ(warpfFindVertexZero(t.pipe.get(), 0), 0);
  EXPECT_EQ(warpfFindVertexZero(t.pipe.get(), 3), 0);
  EXPECT_EQ(warpfFindVertexZero(t.pipe.get(), 4), 4);
  EXPECT_EQ(warpfFindVertexZero(t.pipe.get(), 8), 4);
}

}  // namespace

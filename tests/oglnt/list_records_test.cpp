// List records: the opcode table, the layouts whose order or width is not
// the command's, the sizes of variable records, the append (the room test,
// the continuation into another chunk behind a link, the bookkeeping, the
// longest record, a chunk that cannot be had) and the step from record to
// record across chunks.
#include <cstddef>
#include <vector>

#include "list_memory_fixture.h"

namespace oglt {
namespace {

using Regions = std::vector<std::pair<const BYTE*, LONG>>;
constexpr uint32_t kLengthShift = 16;  // the header word: length above, opcode below
// 0xFFFFFFFF is the value the rows compare with listOpcodeBytes for a record whose length depends
// on its array. It is no length to calculate with, so the loop over the table skips it.
constexpr uint32_t kVariable = 0xFFFFFFFF;
// Zero can stand for "no such record" because a real record has at least its four-byte header
// word.
constexpr uint32_t kNone = 0;

// Rows of the opcode table as the record format has them: opcode, record
// name, length (kVariable, kNone for an opcode that is never written).
struct OpcodeRow {
  uint32_t opcode;
  const char* name;
  // The length counts the header word too, so a record without operands, such as InitNames, has 4
  // here and not 0.
  uint32_t bytes;
};

// The rows pin chosen opcodes exactly, mostly those at the edges of a group or with an unusual
// length. The loop after them runs over the whole table and checks general rules, so a wrong
// length for an opcode without a row is noticed if it breaks one of those.
TEST(ListOpcodes, TheTableHasTheOpcodesNamesAndLengthsOfTheRecordFormat) {
  const OpcodeRow rows[] = {
      {0, "CallList", 8},           {1, "CallLists", kVariable},      {2, "ListBase", 8},
      {3, "Begin", kVariable},      {4, "Bitmap", kVariable},         {5, "EdgeFlagv", 8},
      {6, "Indexdv", 12},           {10, "Indexubv", kNone},          {11, "RasterPos2dv", 20},
      {18, "RasterPos3sv", 12},     {22, "RasterPos4sv", 12},         {23, "Rectdv", kNone},
      {26, "Rectsv", kNone},        {27, "ClipPlane", 40},            {31, "Fogfv", kVariable},
      {44, "LineStipple", 12},      {52, "PolygonStipple", kVariable}, {59, "TexImage1D", 12},
      {60, "TexImage2D", 12},       {65, "TexGend", 20},              {71, "InitNames", 4},
      {84, "ColorMask", 8},         {92, "Map1d", kVariable},         {96, "MapGrid1d", 24},
      {98, "MapGrid2d", 44},        {99, "MapGrid2f", 28},            {106, "EvalMesh2", 24},
      {119, "PixelMapusv", kVariable}, {122, "DrawPixelsUnused", kNone}, {124, "Frustum", 52},
      {127, "LoadMatrixd", 132},    {130, "MultMatrixd", 132},        {141, "PolygonOffset", 12},
      {143, "TexSubImage2D", kVariable}, {145, "CopyTexImage2D", 36}, {147, "CopyTexSubImage2D", 36},
      {149, "PrioritizeTextures", kVariable}, {150, "Color4fv", 20},  {153, "TexCoord4fv", 20},
      {154, "Reserved154", kNone},  {158, "Error", 8},                {159, "Reserved159", kNone},
      {160, "DrawPixels", 8},       {161, "OverflowListChunk", 8},    {162, "AlignmentChunk", kNone},
      {163, "OpModeBegin", 8},      {164, "OpModeEnd", 4},            {165, "StartListLOD", 40},
      {166, "EndListLOD", 4},       {167, "LODEndAddr", 8},
  };
  // The highest opcode in the rows is 167, so the count is one more. Adding an opcode moves this
  // number and also the first invalid value tested below.
  EXPECT_EQ(LIST_OPCODE_COUNT, 168u);
  for (const OpcodeRow& r : rows) {
    SCOPED_TRACE(r.name);
    // A missing name ends the test here, before the name is compared and the length is looked up
    // for the same opcode.
    ASSERT_NE(listOpcodeName(r.opcode), nullptr);
    EXPECT_STREQ(listOpcodeName(r.opcode), r.name);
    EXPECT_EQ(listOpcodeBytes(static_cast<ListOpcode>(r.opcode)), r.bytes);
  }
  // 168 is the first value behind the table, so the name lookup has to test its range and answer
  // null instead of reading on.
  EXPECT_EQ(listOpcodeName(168), nullptr);
  for (uint32_t op = 0; op < LIST_OPCODE_COUNT; ++op) {
    const uint32_t bytes = listOpcodeBytes(static_cast<ListOpcode>(op));
    // Both markers would fail the checks below: 0xFFFFFFFF leaves 3 when divided by 4, and 0 is
    // below the smallest record of 4 bytes.
    if (bytes == kVariable || bytes == kNone) continue;
    SCOPED_TRACE(listOpcodeName(op));
    EXPECT_EQ(bytes % 4, 0u) << "records are whole words";
    EXPECT_GE(bytes, 4u);
    // 132 is the header word and sixteen doubles: 4 + 16 * 8, as for LoadMatrixd and MultMatrixd.
    EXPECT_LE(bytes, 132u) << "no fixed record is longer than a matrix of doubles";
  }
}

// Each row: a field and where the record format puts it.
struct OffsetRow {
  const char* what;
  size_t offset;
  size_t expected;
};

// Several records put a double at offset 4, directly behind the header word, so the layouts must
// not be padded to an eight-byte boundary. For ClipPlane the four doubles take bytes 4 to 35, the
// plane follows at 36 and the record ends at 40, which is the length in the opcode table.
TEST(ListOpcodes, TheLayoutsPutTheirFieldsAtTheOffsetsOfTheRecordFormat) {
  const OffsetRow rows[] = {
      {"ClipPlane: the equation first", offsetof(ClipPlaneRecord, equation), 4},
      {"ClipPlane: the plane after the four doubles", offsetof(ClipPlaneRecord, plane), 36},
      {"TexGend: the double first", offsetof(TexGendRecord, param), 4},
      {"TexGend: coord", offsetof(TexGendRecord, coord), 12},
      {"TexGend: pname", offsetof(TexGendRecord, pname), 16},
      {"MapGrid1d: un after the doubles", offsetof(MapGrid1dRecord, un), 20},
      {"MapGrid2d: v2", offsetof(MapGrid2dRecord, v2), 28},
      {"MapGrid2d: un", offsetof(MapGrid2dRecord, un), 36},
      {"MapGrid2d: vn", offsetof(MapGrid2dRecord, vn), 40},
      {"MapGrid1f: un first", offsetof(MapGrid1fRecord, un), 4},
      {"MapGrid2f: vn", offsetof(MapGrid2fRecord, vn), 16},
      {"MapGrid2f: v1", offsetof(MapGrid2fRecord, v1), 20},
      {"LineStipple: the pattern", offsetof(LineStippleRecord, pattern), 8},
      {"RasterPos3sv: z", offsetof(RasterPos3svRecord, z), 8},
      {"ColorMask: alpha", offsetof(ColorMaskRecord, alpha), 7},
      {"ClearDepth: the double", offsetof(ClearDepthRecord, depth), 4},
      {"CallLists: the names' type", offsetof(CallListsRecord, type), 8},
      {"PixelMap: the map size", offsetof(PixelMapRecord, mapsize), 8},
      {"StartListLOD: the first copy", offsetof(StartListLODRecord, copy), 4},
  };
  // A mismatch does not stop the loop, so one run names each field that has moved.
  for (const OffsetRow& r : rows) EXPECT_EQ(r.offset, r.expected) << r.what;
#if defined(__i386__)
  // These two offsets are compared on 32-bit x86 alone, while the offset of copy is compared on
  // each platform.
  EXPECT_EQ(offsetof(StartListLODRecord, optimiserState), 12u);
  EXPECT_EQ(offsetof(StartListLODRecord, box), 16u);
#endif
}

// Each row: a variable record's fixed part and array, and its length.
struct VariableRow {
  const char* what;
  // fixedBytes includes the header word and the operands before the array; arrayBytes is the array
  // before rounding, so it need not be a multiple of four.
  uint32_t fixedBytes, arrayBytes, expected;
};

// Lengths have to be whole words because the next record starts right behind this one, and its
// header is read as a word.
TEST(ListOpcodes, AVariableRecordRoundsItsArrayToWholeWords) {
  const VariableRow rows[] = {
      {"glCallLists(3, GL_3_BYTES): 9 name bytes", sizeof(CallListsRecord), 9, 24},
      {"glPixelMapusv of 3 values: 6 bytes", sizeof(PixelMapRecord), 6, 20},
      {"glPixelMapfv of 5 values", sizeof(PixelMapRecord), 20, 32},
      {"glFogfv(GL_FOG_COLOR): 4 floats behind pname", 8, 16, 24},
      {"glLightfv(GL_SPOT_DIRECTION): 3 floats behind light and pname", 12, 12, 24},
      {"glCallLists(1, GL_UNSIGNED_BYTE)", sizeof(CallListsRecord), 1, 16},
  };
  // Only the array needs rounding. Nine name bytes become 12, and with the 12 fixed bytes of
  // CallListsRecord the length is 24; a single byte becomes 4 and gives 16.
  for (const VariableRow& r : rows) EXPECT_EQ(listVariableRecordBytes(r.fixedBytes, r.arrayBytes), r.expected) << r.what;
}

// Each row: a variable record, a pname and the values it records (0: no
// record of that opcode).
struct ValueCountRow {
  ListOpcode op;
  GLenum pname;
  // A count of values and not of bytes. GL_FOG_COLOR has 4, thus 16 array bytes, which behind the
  // 8 fixed bytes make the 24-byte record of the rows above.
  uint32_t k;
};

// The answer depends on the opcode and the pname together. GL_SHININESS gives 1 value for a
// material but 0 for a light, and Enable gives 0 because it is no record of this kind at all.
TEST(ListOpcodes, TheVariableStateRecordsHoldAsManyValuesAsTheirPnameHas) {
  const ValueCountRow rows[] = {
      {ListOpcode::Fogfv, GL_FOG_COLOR, 4},
      {ListOpcode::Fogiv, GL_FOG_MODE, 1},
      {ListOpcode::Fogfv, GL_FOG_INDEX, 1},
      {ListOpcode::Lightfv, GL_POSITION, 4},
      {ListOpcode::Lightiv, GL_SPOT_DIRECTION, 3},
      {ListOpcode::Lightfv, GL_QUADRATIC_ATTENUATION, 1},
      {ListOpcode::Lightfv, GL_SHININESS, 0},
      {ListOpcode::LightModelfv, GL_LIGHT_MODEL_AMBIENT, 4},
      {ListOpcode::LightModeliv, GL_LIGHT_MODEL_TWO_SIDE, 1},
      {ListOpcode::Materialfv, GL_AMBIENT_AND_DIFFUSE, 4},
      {ListOpcode::Materialiv, GL_COLOR_INDEXES, 3},
      {ListOpcode::Materialfv, GL_SHININESS, 1},
      {ListOpcode::Materialfv, GL_POSITION, 0},
      {ListOpcode::TexParameterfv, GL_TEXTURE_BORDER_COLOR, 4},
      {ListOpcode::TexParameteriv, GL_TEXTURE_WRAP_T, 1},
      {ListOpcode::TexEnvfv, GL_TEXTURE_ENV_COLOR, 4},
      {ListOpcode::TexEnviv, GL_TEXTURE_ENV_MODE, 1},
      {ListOpcode::TexGendv, GL_EYE_PLANE, 4},
      {ListOpcode::TexGeniv, GL_TEXTURE_GEN_MODE, 1},
      {ListOpcode::TexGenfv, GL_TEXTURE_ENV_MODE, 0},
      {ListOpcode::Enable, GL_FOG_COLOR, 0},
  };
  for (const ValueCountRow& r : rows) {
    SCOPED_TRACE(listOpcodeName(static_cast<uint32_t>(r.op)));
    EXPECT_EQ(listRecordValueCount(r.op, r.pname), r.k) << "pname " << r.pname;
  }
}

using ListAppend = ListMemoryTest;

// Follows two appends through the places that must stay in step: the record's header, the list's
// first and end pointers, the context's write pointer and the free count of the current block. The
// first record is appended by a direct call, the second through the fixture's helper.
TEST_F(ListAppend, ARecordGetsItsHeaderWordAndTheListItsBookkeeping) {
  ListHeader* list = open(0);
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(RasterPos3svRecord), ListOpcode::RasterPos3sv));
  ASSERT_NE(r, nullptr);
  // The list has no records yet, so the first one lands at the start of the list's memory with
  // nothing in front of it.
  EXPECT_EQ(r, list->memoryStart);
  // glRasterPos3s(1, 2, 3): 12 bytes, opcode 18.
  EXPECT_EQ(listRecordWord(r), (12u << kLengthShift) | 18u);
  // The length and opcode helpers have to take apart the word checked above: 0x000C0012 gives 12
  // from the upper half and 18 from the lower.
  EXPECT_EQ(listRecordLength(r), 12u);
  EXPECT_EQ(listRecordOpcode(r), 18u);
  EXPECT_EQ(list->firstRecord, r);
  EXPECT_EQ(list->endRecord, r + 12);
  EXPECT_EQ(gc->dl.writePointer, r + 12);
  EXPECT_EQ(list->recordBytes, 12);
  // While the list is open the free count falls with each append, but the block's address stays
  // where it was. The two describe the same free part again only after close().
  EXPECT_EQ(gc->dl.currentBlock->remaining, LIST_BLOCK_BYTES - 12);
  EXPECT_EQ(gc->dl.currentBlock->address, list->memoryStart) << "the region's free part moves at the list's end";
  BYTE* second = append(8, ListOpcode::Enable);
  EXPECT_EQ(second, r + 12) << "records follow without gaps";
  // A later append moves endRecord and leaves firstRecord alone; otherwise the list would lose its
  // beginning.
  EXPECT_EQ(list->firstRecord, r);
  close();
  // Closing moves the address past both records, 12 + 8 = 20 bytes, which agrees with the count
  // that was already lowered by 20.
  EXPECT_EQ(gc->dl.currentBlock->address, r + 20);
  EXPECT_EQ(gc->dl.currentBlock->remaining, LIST_BLOCK_BYTES - 20);
}

// Each row: a record length as the current chunk's free bytes R make it, and
// whether the record still enters the chunk.
struct RoomRow {
  const char* what;
  // With R = 200 and a link of eight bytes the rows give records of 188, 192 and 196 bytes. A
  // record stays in the chunk when its length plus the link is less than R: 188 + 8 is 196 and
  // fits, 192 + 8 is 200 and does not.
  LONG lessThanRoom;  // L = R - link - lessThanRoom
  bool fits;
};

// The room for a link has to remain behind each record, because a later append may need to write
// one there to continue elsewhere. The border is strict for the current chunk; a region taken from
// the free list may match exactly, as the next test shows.
TEST_F(ListAppend, ARecordEntersTheChunkOnlyWithMoreThanALinksRoomBehindIt) {
  const RoomRow rows[] = {
      {"R - link - 4 bytes still enter", 4, true},
      {"R - link bytes go to a new chunk", 0, false},
      {"longer ones too", -4, false},
  };
  constexpr LONG R = 200;
  for (int i = 0; i < 3; ++i) {
    const RoomRow& row = rows[i];
    SCOPED_TRACE(row.what);
    // Each row compiles into a fresh block of its own with R bytes free.
    ListBlock* block = gc->dl.currentBlock;
    // The block is read from the context in each round, since the append of an earlier row may
    // have made another block current. The first row uses the block the fixture provides.
    if (i > 0) {
      ListBlock* fresh = __cw_NewBlock(gc);
      ASSERT_NE(fresh, nullptr);
      // The test hangs the new block into the chain itself before making it current, so that the
      // chain still leads to it.
      block->next = fresh;
      gc->dl.currentBlock = block = fresh;
    }
    // Lowering the count makes the block look nearly full without filling it. This comes before
    // the list is opened and before the append tests the room.
    block->remaining = R;
    ListHeader* list = open(i);
    BYTE* const start = list->memoryStart;
    // A negative lessThanRoom makes the record longer, so -4 gives R - kLink + 4.
    const uint32_t L = static_cast<uint32_t>(R - kLink - row.lessThanRoom);
    BYTE* r = append(L);
    ASSERT_NE(r, nullptr);
    if (row.fits) {
      EXPECT_EQ(r, start);
      EXPECT_EQ(list->multiChunk, 0);
      // In the fitting row this leaves kLink + 4 bytes, so a link can still follow.
      EXPECT_EQ(block->remaining, R - static_cast<LONG>(L));
    } else {
      // The list has no record when the overflow happens, so the link becomes its first entry, at
      // the very start of its memory, and the record goes to the start of another chunk.
      EXPECT_NE(gc->dl.currentBlock, block);
      EXPECT_EQ(block->next, gc->dl.currentBlock) << "the new chunk follows in the block chain";
      EXPECT_EQ(list->multiChunk, 1);
      EXPECT_EQ(list->firstRecord, start) << "the list begins with the link";
      EXPECT_EQ(listRecordWord(start), listRecordHeader(LIST_CHUNK_LINK_BYTES, ListOpcode::OverflowListChunk));
      EXPECT_EQ(listNextRecord(start), r) << "the link names the record";
      EXPECT_EQ(list->recordBytes, static_cast<LONG>(L)) << "the link is not counted";
      EXPECT_EQ(list->endRecord, r + L);
      // Other rows may have left regions in the free list, so the tail of this row is picked out
      // by its address. It begins behind the link, because the link still belongs to the list.
      Regions tail;
      for (auto& region : regions())
        if (region.first == start + kLink) tail.push_back(region);
      EXPECT_EQ(tail, (Regions{{start + kLink, R - kLink}})) << "the old chunk's tail is free";
    }
    // Each round opens a list of its own, so this one has to be closed before the next is opened.
    close();
  }
}

TEST_F(ListAppend, AFreeRegionOfExactlyTheRecordAndALinkIsTakenAndLeftWithoutATail) {
  constexpr uint32_t L = 40;
  // Two regions of the test's own: one byte too small, then exactly large enough.
  __cw_AddFreeBlock(gc, arena, L + kLink - 1);
  // With an eight-byte link the record needs 40 + 8 = 48 bytes. The region at arena has 47 and
  // must be passed over, the one at arena + 200 has exactly 48 and must be taken.
  __cw_AddFreeBlock(gc, arena + 200, L + kLink);
  // The current chunk keeps only a link's room: no tail goes back from it.
  gc->dl.currentBlock->remaining = kLink;
  ListHeader* list = open(0);
  BYTE* r = append(L);
  EXPECT_EQ(r, arena + 200);
  // The region taken has left the free list and the short one is still there unchanged. A tail
  // from the old chunk would appear here as a further entry.
  EXPECT_EQ(regions(), (Regions{{arena, L + kLink - 1}}));
  // The current block now describes the region that was taken: 40 of its bytes are used and the
  // link's room is left.
  EXPECT_EQ(gc->dl.currentBlock->remaining, kLink);
  // Any further record starts another chunk behind a link, here the other
  // free region, which holds a short record; no tail is returned.
  BYTE* next = append(4, ListOpcode::LoadIdentity);
  ASSERT_NE(next, nullptr);
  // The link goes into the room kept directly behind the first record, which is why that room may
  // not be used for anything else.
  EXPECT_EQ(listRecordOpcode(arena + 200 + L), static_cast<uint32_t>(ListOpcode::OverflowListChunk));
  EXPECT_EQ(listNextRecord(arena + 200 + L), next);
  // The region that was one byte short for 40 bytes is large enough now: 4 bytes and a link.
  EXPECT_EQ(next, arena);
  EXPECT_TRUE(regions().empty()) << "no tail was returned";
  // The sum is 44. The list has been continued twice by now, and neither link is part of it.
  EXPECT_EQ(list->recordBytes, static_cast<LONG>(L + 4));
  close();
}

TEST_F(ListAppend, TheStepFromRecordToRecordFollowsTheLinksToTheListsEnd) {
  // With an eight-byte link the records of 8, 12 and 20 bytes leave 24 of the 64. The next one has
  // 16, and 16 + 8 is not less than 24, so a link is written at offset 40 and the rest goes to
  // another chunk.
  gc->dl.currentBlock->remaining = 64;
  ListHeader* list = open(0);
  const std::vector<uint32_t> lengths = {8, 12, 20, 16, 32, 4, 24};
  std::vector<BYTE*> records;
  for (uint32_t l : lengths) records.push_back(append(l));
  close();
  // The walk below is meaningful only if the list really crosses chunks, so the test stops here
  // when it does not.
  ASSERT_EQ(list->multiChunk, 1);
  std::vector<const BYTE*> walked;
  std::vector<uint32_t> walkedLengths;
  LONG sum = 0;
  // endRecord lies behind the last record and the loop ends when it is met exactly. A step of the
  // wrong size would miss it and run on, so the test relies on listNextRecord going by length for
  // a record and to the target for a link.
  for (const BYTE* r = static_cast<const BYTE*>(list->firstRecord); r != list->endRecord; r = listNextRecord(r)) {
    // The link itself is left out of the comparison; the loop's own step still follows it into the
    // next chunk.
    if (listRecordOpcode(r) == static_cast<uint32_t>(ListOpcode::OverflowListChunk)) continue;
    walked.push_back(r);
    walkedLengths.push_back(listRecordLength(r));
    sum += static_cast<LONG>(listRecordLength(r));
  }
  // The addresses must equal those the appends returned, in the same order, so a skipped or
  // repeated record shows up.
  EXPECT_EQ(walked, (std::vector<const BYTE*>(records.begin(), records.end())));
  EXPECT_EQ(walkedLengths, lengths);
  EXPECT_EQ(list->recordBytes, sum);
  // 8 + 12 + 20 + 16 + 32 + 4 + 24. The fixed number guards against the list and the walk making
  // the same mistake.
  EXPECT_EQ(sum, 116);
}

TEST_F(ListAppend, TheLongestRecordFillsAFreshBlockAndALongerOneIsRefused) {
  ListHeader* list = open(0);
  BYTE* first = append(8);
  // The short record in front means the current block can no longer take this one, so it goes to a
  // fresh block and a link is written at first + 8.
  BYTE* longest = append(LIST_RECORD_MOST_BYTES);
  ASSERT_NE(longest, nullptr);
  // The usable bytes of a block begin directly behind its ListBlock header, hence currentBlock +
  // 1.
  EXPECT_EQ(longest, reinterpret_cast<BYTE*>(gc->dl.currentBlock + 1));
  EXPECT_EQ(gc->dl.currentBlock->remaining, kLink) << "a link's room stays";
  EXPECT_EQ(listNextRecord(first + 8), longest);
  // Kept before the refused call, so that both pointers can be compared with their state before
  // it.
  void* const end = list->endRecord;
  // Four bytes more is the next whole-word length. Not even an empty block could hold it together
  // with a link, so it is refused with an error and without a link to a new chunk.
  EXPECT_EQ(__cw_AppendRecord(gc, LIST_RECORD_MOST_BYTES + 4, ListOpcode::PixelMapfv), nullptr);
  EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
  EXPECT_EQ(list->endRecord, end) << "nothing was written";
  EXPECT_EQ(gc->dl.writePointer, end);
  close();
#if defined(__i386__)
  // Together with the link of 8 bytes this is 32768, and the length still fits the upper sixteen
  // bits of the header word.
  EXPECT_EQ(LIST_RECORD_MOST_BYTES, 32760u);
  EXPECT_EQ(LIST_CHUNK_LINK_BYTES, 8u);
#endif
}

// Without an open list the append answers null and records no error, unlike the failures for want
// of memory, which record GL_OUT_OF_MEMORY.
TEST_F(ListAppend, NoRecordIsWrittenWhileNoListIsCompiled) {
  EXPECT_EQ(__cw_AppendRecord(gc, 8, ListOpcode::Enable), nullptr);
  EXPECT_EQ(gc->dl.currentBlock->remaining, LIST_BLOCK_BYTES);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(ListAppend, ARecordForWhichNoChunkCanBeHadWritesNothingAndALaterOneContinues) {
  ListHeader* list = open(0);
  append(8);
  // Room for a link and four bytes: the record of 16 does not fit, and there is a small tail to
  // give away, which needs a node.
  gc->dl.currentBlock->remaining = kLink + 4;
  // The place where a link would be written. It is filled with 0xEE so that even a partly written
  // link can be seen.
  BYTE* const at = gc->dl.writePointer;
  std::memset(at, 0xEE, static_cast<size_t>(kLink));
  // Every allocation fails: the fresh block, and the node of the tail.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1, true);
  EXPECT_EQ(append(16), nullptr);
  // A count of 0 turns the failures off, so the append further down finds memory again.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
  EXPECT_EQ(gc->dl.writePointer, at);
  EXPECT_EQ(list->endRecord, at);
  EXPECT_EQ(list->multiChunk, 0);
  for (LONG i = 0; i < kLink; ++i) EXPECT_EQ(at[i], 0xEE) << "no link without a target, byte " << i;
  // The count falls from kLink + 4 to kLink although the append failed: the four tail bytes are
  // given up, but the link's room is not. The later append depends on that room.
  EXPECT_EQ(gc->dl.currentBlock->remaining, kLink) << "the link's room is kept";
  BYTE* r = append(16);
  ASSERT_NE(r, nullptr);
  // The second attempt writes the link at the place left untouched by the first, so the list
  // continues as if nothing had failed.
  EXPECT_EQ(listNextRecord(at), r);
  // 8 + 16: the refused record has not been counted.
  EXPECT_EQ(list->recordBytes, 24);
  close();
}

// Each row: which allocation of a continuation fails (1 the node of the old
// chunk's tail, 2 the fresh block), and what the append then does.
struct ContinuationFailureRow {
  const char* what;
  // Which allocation a number means depends on the order inside the append, the tail's node before
  // the fresh block. If that order changes, the two rows change their outcome.
  int failing;
  bool appended;    // the record is written behind a link
  bool tailListed;  // the old chunk's tail is a free region
};

// The link may be written only when its target exists. Losing the tail merely wastes memory, so
// the append goes on; losing the block leaves nowhere to go, so the list must stay as it was.
TEST_F(ListAppend, AContinuationWhoseAllocationFailsLeavesNoLinkWithoutATarget) {
  const ContinuationFailureRow rows[] = {
      {"without the tail's node the tail stays unused and the record goes on", 1, true, false},
      {"without a fresh block nothing is written and the tail is free", 2, false, true},
  };
  // A record of 60 bytes cannot go into the tail that its own overflow sets free, since that is R
  // less the link. The append therefore has to ask for a fresh block.
  constexpr LONG R = 60;
  for (int i = 0; i < 2; ++i) {
    const ContinuationFailureRow& row = rows[i];
    SCOPED_TRACE(row.what);
    ListBlock* block = gc->dl.currentBlock;
    if (i > 0) {
      // This block and the list are obtained before the failure is armed, so they do not use up
      // the count.
      ListBlock* fresh = __cw_NewBlock(gc);
      ASSERT_NE(fresh, nullptr);
      block->next = fresh;
      gc->dl.currentBlock = block = fresh;
    }
    block->remaining = R;
    ListHeader* list = open(i);
    BYTE* const at = list->memoryStart;
    std::memset(at, 0xEE, static_cast<size_t>(kLink));
    // The first error sticks, so the error of the earlier row would still be pending and would
    // satisfy the check below without a new failure.
    gc->glErrorCode = GL_NO_ERROR;
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, row.failing);
    BYTE* r = append(R);  // R bytes never fit a chunk with R free
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
    // The error is recorded in both rows, also where only the tail's node was missing and the
    // record was written.
    EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
    EXPECT_EQ(r != nullptr, row.appended);
    Regions tail;
    for (auto& region : regions())
      if (region.first == at + kLink) tail.push_back(region);
    EXPECT_EQ(tail.size(), row.tailListed ? 1u : 0u);
    if (row.appended) {
      EXPECT_EQ(listNextRecord(at), r) << "the link names the record";
      EXPECT_EQ(list->multiChunk, 1);
    } else {
      for (LONG b = 0; b < kLink; ++b) EXPECT_EQ(at[b], 0xEE) << "no link, byte " << b;
      // No record and no link was written, so the list still has no beginning.
      EXPECT_EQ(list->firstRecord, nullptr);
      EXPECT_EQ(gc->dl.writePointer, at);
      EXPECT_EQ(block->remaining, kLink) << "the link's room is kept";
    }
    close();
    // The regions of this row are the arena's business no more.
    for (ListBlock* f = gc->dl.freeRegions; f != nullptr;) {
      // The successor is read before the node is freed, because the node may not be touched
      // afterwards.
      ListBlock* next = f->next;
      __glFree(gc, f);
      f = next;
    }
    // The nodes are gone, so the head has to be cleared before the next row or the fixture looks
    // at the list.
    gc->dl.freeRegions = nullptr;
  }
}

}  // namespace
}  // namespace oglt

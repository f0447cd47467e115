// The escape records, the DMA records and the sub-function table.
#include "oglnt/escape_records.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(EscapeRecords, EscapeNumbers) {
  // In decimal and hex mixed, 4352 is 0x1100, one below OPENGL_GETINFO's 0x1101, and 0x91 is the
  // 145 that the success rules further down speak of.
  EXPECT_EQ(OPENGL_CMD, 4352);
  EXPECT_EQ(QUERY_REGISTRY_ULONG, 0x91);
  EXPECT_EQ(OPENGL_GETINFO, 0x1101);
}

TEST(EscapeRecords, SubFunctionTableHoldsEverySentNumberOnce) {
  // The list has gaps, and a number added to or dropped from the table must be changed here too,
  // since the final comparison is for equality and not for inclusion.
  const std::set<ULONG> expected = {1,  4,  5,  9,  10, 11, 12, 13, 14, 20, 21, 22, 23, 26,
                                    27, 31, 32, 34, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
  std::set<ULONG> seen;
  // insert reports false in second when the number was already there. The set comparison below
  // can't see a duplicate row, because a set swallows it, so this is the check that catches one
  // and names it.
  for (const auto& row : kSubFunctions) EXPECT_TRUE(seen.insert(row.number).second) << row.name;
  EXPECT_EQ(seen, expected);
  // 2 falls in a gap between 1 and 4, so the lookup has to answer null instead of the nearest row.
  EXPECT_EQ(findSubFunction(2), nullptr);
  EXPECT_EQ(OGLESC_SUBMIT_DMA_ALT, OGLESC_SUBMIT_DMA + 16);
}

TEST(EscapeRecords, SuccessRules) {
  // Positive for every sub-function but 45 and 48, where any non-zero result is success.
  for (const auto& row : kSubFunctions) {
    const bool nonZero = row.number == OGLESC_NEW_BUFFER_REGION || row.number == OGLESC_BUFFER_REGION_ENABLED;
    // -1 is the value that tells the two rules apart: a test for a positive result refuses it, a
    // test for non-zero accepts it. 0 and 1 give the same answer under both.
    EXPECT_EQ(subFunctionSucceeded(row.number, -1), nonZero) << row.name;
    EXPECT_FALSE(subFunctionSucceeded(row.number, 0)) << row.name;
    EXPECT_TRUE(subFunctionSucceeded(row.number, 1)) << row.name;
  }
}

TEST(EscapeRecords, EscapeSuccessRules) {
  // Escape 145 answers an error with -1: only a positive result is a value.
  EXPECT_FALSE(escapeSucceeded(QUERY_REGISTRY_ULONG, -1));
  EXPECT_FALSE(escapeSucceeded(QUERY_REGISTRY_ULONG, 0));
  EXPECT_TRUE(escapeSucceeded(QUERY_REGISTRY_ULONG, 1));
  EXPECT_FALSE(escapeSucceeded(OPENGL_GETINFO, -1));
  // A fourth escape in the table fails here until this test is extended with its success rule.
  EXPECT_EQ(std::size(kEscapes), 3u);
}

TEST(EscapeRecords, QueryRegistryInputSize) {
  // The size in bytes is two for each character plus two for the terminator: an empty name gives
  // (0 + 1) * 2 = 2, and the 20 characters below give (20 + 1) * 2 = 42.
  EXPECT_EQ(queryRegistryInputSize(0), 2);
  EXPECT_EQ(queryRegistryInputSize(20), 42);  // "DbgForceSingleThread"
}

TEST(EscapeRecords, SharedStateWordNumbers) {
  struct Row {
    // Word numbers count 32-bit words from the start of the record. A field that grows or moves
    // shifts the rows after it: colorWriteMask at 97 sits 32 words past polygonStipple at 65, for
    // example.
    size_t word, expected;
  } rows[] = {
      {SSR_WORD(windowChange), 2},
      {SSR_WORD(drawableLeft), 3},
      {SSR_WORD(screenWidth), 9},
      {SSR_WORD(zConstantField), 11},
      {SSR_WORD(driverRequest), 12},
      {SSR_WORD(pendingGroups), 13},
      {SSR_WORD(packet3LoadCount), 16},
      {SSR_WORD(clearRequest), 17},
      {SSR_WORD(clearLeft), 24},
      {SSR_WORD(loadMark), 28},
      {SSR_WORD(mainUpdateLocation), 31},
      {SSR_WORD(overlayConfig1), 35},
      {SSR_WORD(scissorRight), 36},
      {SSR_WORD(modeWord), 40},
      {SSR_WORD(textureMode), 43},
      {SSR_WORD(lineStipple), 48},
      {SSR_WORD(controlWord), 50},
      {SSR_WORD(mipBaseLevelCount), 52},
      {SSR_WORD(mipBaseLevels), 53},
      {SSR_WORD(polygonStipple), 65},
      {SSR_WORD(colorWriteMask), 97},
      {SSR_WORD(rasterOp), 101},
      {SSR_WORD(blendWords), 105},
      {SSR_WORD(ancillaryWriteMask), 111},
      {SSR_WORD(depthMode), 116},
      {SSR_WORD(stencilEnable), 121},
      {SSR_WORD(stencilRef), 124},
      {SSR_WORD(contextRegisterBase), 127},
      {SSR_WORD(registerBaseMobility), 130},
      {SSR_WORD(scissorRightLimit), 131},
      {SSR_WORD(driverWord134), 134},
  };
  for (const auto& r : rows) EXPECT_EQ(r.word, r.expected);
  // The last row above is word 134, so only the total size shows a field appended behind it or
  // padding at the end.
  EXPECT_EQ(sizeof(SharedStateRecord), SSR_WORDS * 4u);
}

TEST(EscapeRecords, DmaPacketHeaders) {
  // The kind sits in the high bits and the count in the low ones: 12 is 0xC, which gives
  // 0x8000000C. The two readers below have to take the same word apart again.
  EXPECT_EQ(dmaPacketHeader(DMA_PACKET_VERTEX, 12), 0x8000000Cu);
  EXPECT_EQ(dmaPacketHeader(DMA_PACKET_STATE_FIRST, 3), 0xFE000003u);
  EXPECT_EQ(dmaPacketKind(0xFE000003u), DMA_PACKET_STATE_FIRST);
  EXPECT_EQ(dmaPacketCount(0xFE000003u), 3u);
  // An empty segment still carries a header, and a reader sees it as a vertex packet.
  EXPECT_EQ(dmaPacketKind(DMA_EMPTY_SEGMENT_HEADER), DMA_PACKET_VERTEX);
}

// Where the records' words sit: word n of the i386 record is at byte 4n.
TEST(EscapeRecords, WordPositions) {
#if defined(__i386__)
  EXPECT_EQ(offsetof(CreateContextReply, windowLeft), 49u * 4);
  EXPECT_EQ(offsetof(CreateContextReply, sharedState), 53u * 4);
  EXPECT_EQ(offsetof(CreateContextReply, driverWord), 54u * 4);
  EXPECT_EQ(offsetof(BindContextReply, driverContextId), 8u * 4);
  EXPECT_EQ(offsetof(DmaBufferDescriptor, size), 4u * 4);
  EXPECT_EQ(offsetof(DmaBufferDescriptor, applicationWord), 10u * 4);
  EXPECT_EQ(offsetof(DmaBufferDescriptor, releaseHandle), 12u * 4);
  EXPECT_EQ(offsetof(DmaSubmitRecord, submissionWord), 13u * 4);
  EXPECT_EQ(offsetof(BufferRegionEscape, result), 14u * 4);
  EXPECT_EQ(offsetof(SetLayerPaletteEscape, entries), 8u * 4);
  EXPECT_EQ(offsetof(TextureDownloadEscape, boardAddress), 4u * 4);
  EXPECT_EQ(offsetof(TextureDownloadEscape, widthWords), 5u * 4);
  EXPECT_EQ(offsetof(TextureDownloadEscape, heightRows), 6u * 4);
  EXPECT_EQ(offsetof(TextureDownloadEscape, border), 7u * 4);
  EXPECT_EQ(offsetof(TextureDownloadEscape, texels), 8u * 4);
  // The texel address is the last field: word 8 starts at byte 32, and its 4 bytes end the record
  // at 36, so nothing may follow it.
  EXPECT_EQ(sizeof(TextureDownloadEscape), 36u);
#else
  // The x86-64 build widens addresses and handles; the order stays.
  EXPECT_LT(offsetof(CreateContextReply, windowBottom), offsetof(CreateContextReply, sharedState));
  EXPECT_EQ(sizeof(DmaBufferDescriptor::releaseHandle), sizeof(void*));
  EXPECT_EQ(sizeof(DmaSubmitRecord::sharedState), sizeof(void*));
  // The download's board words stay 32 bits, its texel address is the process's.
  EXPECT_EQ(offsetof(TextureDownloadEscape, boardAddress), sizeof(OPENGLCMD));
  // Three 32-bit words, the board address, the width and the height, lie between the command
  // header and the border, with no padding.
  EXPECT_EQ(offsetof(TextureDownloadEscape, border), sizeof(OPENGLCMD) + 3 * 4);
  EXPECT_EQ(sizeof(TextureDownloadEscape::texels), sizeof(void*));
#endif
  // This position stands outside the conditional, so it must hold in both builds.
  EXPECT_EQ(offsetof(OpenGLDriverInfo, driverName), 8u);
}

}  // namespace

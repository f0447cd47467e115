// The DMA stream decoder: well-formed streams and every framing and register
// error.
#include <gtest/gtest.h>

#include <vector>

#include "displaydrv/register_map.h"
#include "displaydrv/stream_decoder.h"

using sim::BoardRegisterBlock;
using sim::DisplayError;

namespace {

// Builds DMA streams word by word, decodes them and compares the packets and issues that come out.
// Words writes either correctly framed packets or raw words, so that one builder serves both good
// and broken streams. A good stream has to give a packet for each one written, and each broken one
// a single issue at a known word. The last test checks the register map that turns addresses into
// blocks.
constexpr uint32_t R = 0x00803000;  // a context register base
constexpr sim::RegisterBases kBases{R, 0x00A00000, 0x00A00040, 0x1000, 0x2000};
constexpr uint32_t SELECT_A = 0x04001000;  // control word selecting bank A
constexpr uint32_t SELECT_B = 0x04002000;

struct Words {
  std::vector<uint32_t> w;
  // A packet is an address word, a header with the kind in the top byte and the count in the low
  // 24 bits, then the data. Kind 0xFE with count 1 gives 0xFE000001. The data words rise by one
  // from 0x3F800000, so a lost or shifted word shows. The count is not masked, so it has to fit in
  // 24 bits.
  Words& packet(uint32_t address, uint32_t kind, uint32_t count) {
    w.push_back(address);
    w.push_back((kind << 24) | count);
    for (uint32_t k = 0; k < count; ++k) w.push_back(0x3F800000 + k);
    return *this;
  }
  Words& control(uint32_t word) { return raw({R + 0x600, 0xFE000001, word}); }
  // Adds the words without framing, which lets a case write a wrong count, a bad kind or a cut-off
  // packet.
  Words& raw(std::initializer_list<uint32_t> words) {
    w.insert(w.end(), words);
    return *this;
  }
};

// Everything the OpenGL driver writes: each vertex shape in each window, every
// state load and the bitmap packets.
TEST(StreamDecoder, AcceptsAWellFormedStream) {
  Words s;
  const uint32_t windows[] = {0x200, 0x240, 0x280, 0x300, 0x340, 0x380};
  // Registers are four bytes wide, so a register number is multiplied by 4 to get its address
  // offset.
  for (uint32_t base : windows)
    for (const auto& shape : sim::kVertexPacketShapes) s.packet(R + base + 4 * shape.firstRegister, 0x80, shape.words);
  // The bank packet has to come straight after the control word that selects its bank. Kind 0x00
  // is accepted here because a state packet precedes it.
  s.control(SELECT_A).packet(0x00A00000, 0x00, 10);  // packet 1: bank select, then bank A
  s.control(SELECT_B).packet(0x00A00040, 0x00, 12);  // packet 2: bank B
  s.packet(R + 0x600, 0xFE, 1);                      // packet 3
  s.packet(R + 0x700, 0x00, 6).packet(R + 0x500, 0x00, 13).packet(R + 0x5C0, 0x00, 9);
  s.packet(R + 0x5C0, 0xFE, 9);                                                        // packet 6 alone
  s.packet(R + 0x610, 0xFE, 1).packet(R + 0x620, 0xFE, 5).packet(R + 0x620, 0xFE, 5);  // a bitmap
  auto r = sim::decodeStream(s.w.data(), s.w.size(), kBases, 7);
  // The message reads issues[0], which is fine for an empty list because gtest evaluates the
  // streamed part only on failure.
  EXPECT_TRUE(r.issues.empty()) << sim::displayErrorName(r.issues[0].error) << " at " << r.issues[0].wordOffset;
  // Six windows with each shape once, then twelve state packets: two selects with their banks make
  // 4, the lone control word 1, the three further loads 3, the lone load 1 and the bitmap 3.
  ASSERT_EQ(r.packets.size(), 6u * std::size(sim::kVertexPacketShapes) + 12);
  EXPECT_EQ(r.packets[0].block, BoardRegisterBlock::VertexWindow0);
  EXPECT_EQ(r.packets[0].firstRegister, 4u);
  EXPECT_EQ(r.packets[0].submission, 7u);
  // After the vertex packets comes the select at +0, then bank A at +1.
  const auto& bankA = r.packets[6 * std::size(sim::kVertexPacketShapes) + 1];
  EXPECT_EQ(bankA.block, BoardRegisterBlock::AncillaryBankA);
  EXPECT_EQ(bankA.count, 10u);
  // The tenth word, 0x3F800000 + 9, shows that the data was copied to its end.
  EXPECT_EQ(bankA.data.back(), 0x3F800009u);
  EXPECT_EQ(r.packets.back().block, BoardRegisterBlock::BitmapTile);
}

TEST(StreamDecoder, EmptyStreamHasNothing) {
  auto r = sim::decodeStream(nullptr, 0, kBases, 0);
  EXPECT_TRUE(r.packets.empty());
  EXPECT_TRUE(r.issues.empty());
}

struct MalformedCase {
  const char* what;
  Words stream;
  DisplayError error;
  // Framing errors in the header point at the header word, while register errors point at the
  // packet's address word.
  uint32_t wordOffset;
  size_t packetsBefore;  // good packets decoded before (and, for register errors, after) it
};

// Each malformed stream is caught where it goes wrong.
TEST(StreamDecoder, RejectsEachMalformedCase) {
  // Offsets count words from the start of the stream. A control packet takes 3 words and an
  // eight-word vertex packet 10, so the bank packet after both is reported at 13. The register
  // limits work the same way: R + 0x230 is register 12 of its window, and eight words from there
  // would run past register 15, while seven words from register 8 stop at 14, short of the
  // trigger.
  const MalformedCase cases[] = {
      {"address word without a header", Words().packet(R + 0x600, 0xFE, 1).raw({R + 0x600}),
       DisplayError::TruncatedPacket, 3, 1},
      {"header kind 0x40", Words().raw({R + 0x220, 0x40000008, 0, 0, 0, 0, 0, 0, 0, 0}), DisplayError::BadHeaderKind, 1,
       0},
      {"header with no data words", Words().raw({R + 0x600, 0xFE000000}), DisplayError::ZeroCount, 1, 0},
      {"data past the written length", Words().raw({R + 0x220, 0x80000008, 1, 2, 3}), DisplayError::PacketPastLength, 1,
       0},
      {"count that overflows", Words().raw({R + 0x220, 0x80FFFFFF, 1}), DisplayError::PacketPastLength, 1, 0},
      {"misaligned register address", Words().packet(R + 0x222, 0x80, 8), DisplayError::MisalignedAddress, 0, 0},
      {"address below every block", Words().packet(R + 0x100, 0x80, 8), DisplayError::UnknownRegister, 0, 0},
      {"another context's registers", Words().packet(R + 0x1220, 0x80, 8), DisplayError::UnknownRegister, 0, 0},
      {"between the blocks", Words().packet(R + 0x400, 0xFE, 1), DisplayError::UnknownRegister, 0, 0},
      {"vertex packet past register 15", Words().packet(R + 0x230, 0x80, 8), DisplayError::PacketPastBlock, 0, 0},
      {"vertex packet in state registers", Words().packet(R + 0x700, 0x80, 6), DisplayError::WrongPacketKind, 0, 0},
      {"state packet in a vertex window", Words().packet(R + 0x220, 0xFE, 8), DisplayError::WrongPacketKind, 0, 0},
      {"vertex packet not ending at the trigger", Words().packet(R + 0x220, 0x80, 7), DisplayError::BadVertexShape, 0,
       0},
      {"vertex packet from register 0", Words().packet(R + 0x200, 0x80, 8), DisplayError::BadVertexShape, 0, 0},
      {"half a scissor load", Words().packet(R + 0x700, 0xFE, 4), DisplayError::PartialStateBlock, 0, 0},
      {"state packet not at its block's start", Words().packet(R + 0x5C4, 0xFE, 8), DisplayError::PartialStateBlock, 0,
       0},
      {"bank A packet one word too long", Words().control(SELECT_A).packet(0x00A00000, 0x00, 11),
       DisplayError::PacketPastBlock, 3, 1},
      {"bank A packet with no bank selected", Words().packet(0x00A00000, 0xFE, 10), DisplayError::BankNotSelected, 0,
       0},
      {"bank B packet after bank A's select", Words().control(SELECT_A).packet(0x00A00040, 0x00, 12),
       DisplayError::BankNotSelected, 3, 1},
      {"bank packet not right after the select",
       Words().control(SELECT_B).packet(R + 0x220, 0x80, 8).packet(0x00A00040, 0xFE, 12), DisplayError::BankNotSelected,
       13, 2},
      {"further state packet opening a stream", Words().packet(R + 0x700, 0x00, 6), DisplayError::OrphanStatePacket, 0,
       0},
      {"further state packet after a vertex", Words().packet(R + 0x220, 0x80, 8).packet(R + 0x700, 0x00, 6),
       DisplayError::OrphanStatePacket, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = sim::decodeStream(c.stream.w.data(), c.stream.w.size(), kBases, 0);
    // An assertion, since the lines below index issues[0]. It also requires that one mistake is
    // not reported twice.
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].error, c.error) << sim::displayErrorName(r.issues[0].error);
    EXPECT_EQ(r.issues[0].wordOffset, c.wordOffset);
    EXPECT_EQ(r.packets.size(), c.packetsBefore);
  }
}

// A bad register does not lose the framing: the packets after it still decode.
// A framing error ends the walk.
TEST(StreamDecoder, RegisterErrorsKeepTheFramingFramingErrorsStopIt) {
  Words s;
  // The first address belongs to no block, but its header is sound, so the decoder can step over
  // ten words to the second packet.
  s.packet(R + 0x100, 0x80, 8).packet(R + 0x220, 0x80, 8);
  auto r = sim::decodeStream(s.w.data(), s.w.size(), kBases, 0);
  EXPECT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.packets.size(), 1u);
  Words t;
  // Kind 0x7F is not a known header, so its count cannot be used to find the next packet, and the
  // good packet behind it is not reported.
  t.raw({R + 0x220, 0x7F000008}).packet(R + 0x220, 0x80, 8);
  r = sim::decodeStream(t.w.data(), t.w.size(), kBases, 0);
  EXPECT_EQ(r.issues.size(), 1u);
  EXPECT_TRUE(r.packets.empty());
}

TEST(RegisterMap, BlocksDoNotOverlap) {
  for (int a = 0; a < static_cast<int>(BoardRegisterBlock::Count); ++a)
    for (int b = a + 1; b < static_cast<int>(BoardRegisterBlock::Count); ++b) {
      auto A = static_cast<BoardRegisterBlock>(a), B = static_cast<BoardRegisterBlock>(b);
      uint32_t a0 = sim::registerBlockAddress(A, kBases), b0 = sim::registerBlockAddress(B, kBases);
      // The ends are exclusive, so blocks may touch: window 0 runs from R + 0x200 up to R + 0x240,
      // where window 1 begins.
      uint32_t a1 = a0 + 4 * sim::registerBlockInfo(A).words, b1 = b0 + 4 * sim::registerBlockInfo(B).words;
      EXPECT_TRUE(a1 <= b0 || b1 <= a0) << sim::registerBlockInfo(A).name << " " << sim::registerBlockInfo(B).name;
    }
  EXPECT_EQ(sim::findRegisterBlock(R + 0x23C, kBases), BoardRegisterBlock::VertexWindow0);
  EXPECT_EQ(sim::findRegisterBlock(R + 0x240, kBases), BoardRegisterBlock::VertexWindow1);
  // The gap between the registers at R + 0x610 and R + 0x620 belongs to no block.
  EXPECT_EQ(sim::findRegisterBlock(R + 0x614, kBases), std::nullopt);
}

}  // namespace

// The board's register map as the DMA stream decoder checks it.
#pragma once
#include <cstdint>
#include <optional>

namespace sim {

enum class RegisterBaseKind : uint8_t { Context, BankA, BankB };
enum class PacketClass : uint8_t { Vertex, State };

enum class BoardRegisterBlock : uint8_t {
#define BOARD_REGISTER_BLOCK(name, base, offset, words, cls) name,
#include "displaydrv/register_map.def"
#undef BOARD_REGISTER_BLOCK
  Count
};

struct RegisterBlockInfo {
  const char* name;
  RegisterBaseKind base;
  uint32_t offset;
  uint32_t words;
  PacketClass packetClass;
};

inline constexpr RegisterBlockInfo kRegisterBlocks[] = {
#define BOARD_REGISTER_BLOCK(name, base, offset, words, cls) \
  {#name, RegisterBaseKind::base, offset, words, PacketClass::cls},
#include "displaydrv/register_map.def"
#undef BOARD_REGISTER_BLOCK
};

constexpr const RegisterBlockInfo& registerBlockInfo(BoardRegisterBlock b) {
  return kRegisterBlocks[static_cast<int>(b)];
}

// The shapes a vertex packet may take in a window: the first register written
// and the word count; every shape but the depth-only one ends at the trigger.
struct VertexPacketShape {
  uint32_t firstRegister;
  uint32_t words;
};
inline constexpr VertexPacketShape kVertexPacketShapes[] = {
    {4, 12},  // U V K _ _ _ F A R G B X Y Z T (texturing)
    {7, 9},   // F A R G B X Y Z T (fog)
    {8, 8},   // A R G B X Y Z T
    {12, 4},  // X Y Z T (position only)
    {14, 1},  // Z (polygon offset re-sends a depth)
    {15, 1},  // T (re-trigger)
};

// The register bases of the context whose stream is decoded.
struct RegisterBases {
  uint32_t context;  // the context register base
  uint32_t bankA;    // ancillary bank base + bank A offset
  uint32_t bankB;    // ancillary bank base + bank B offset
  // Control-word bits that select bank A / bank B; a bank packet must follow a
  // control word that selects its bank. 0: not checked.
  uint32_t bankASelect = 0;
  uint32_t bankBSelect = 0;
};
constexpr uint32_t CONTROL_BANK_SELECT_MASK = 0x0000F000;  // the bank-select field of the control word

constexpr uint32_t registerBlockAddress(BoardRegisterBlock b, const RegisterBases& bases) {
  const RegisterBlockInfo& i = registerBlockInfo(b);
  uint32_t base = i.base == RegisterBaseKind::Context ? bases.context
                  : i.base == RegisterBaseKind::BankA ? bases.bankA
                                                      : bases.bankB;
  return base + i.offset;
}

// The block holding the byte address, if any.
std::optional<BoardRegisterBlock> findRegisterBlock(uint32_t address, const RegisterBases& bases);

}  // namespace sim

// The board's register map as the DMA stream decoder checks it.
#include "displaydrv/register_map.h"

namespace sim {

std::optional<BoardRegisterBlock> findRegisterBlock(uint32_t address, const RegisterBases& bases) {
  for (int k = 0; k < static_cast<int>(BoardRegisterBlock::Count); ++k) {
    auto b = static_cast<BoardRegisterBlock>(k);
    uint32_t start = registerBlockAddress(b, bases);
    if (address >= start && address - start < 4 * registerBlockInfo(b).words) return b;
  }
  return std::nullopt;
}

}  // namespace sim

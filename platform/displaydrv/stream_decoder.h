// The strict decoder of the DMA command stream: packet framing (address word,
// header word with its kind and count, data words), register addresses against
// the board's register map, and nothing read past the written length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "displaydrv/display_log.h"
#include "displaydrv/register_map.h"

namespace sim {

// The packet framing, kept here on purpose apart from the OpenGL driver's
// encoder (oglnt/escape_records.h): the decoder checks the stream against its
// own reading of the framing, so a wrong constant on the writing side shows as
// a decode error instead of being shared. Code that reads decoded packets
// uses these; code that writes packets uses the encoder's.
//
// Header kinds (top byte of a packet's header word).
constexpr uint32_t PACKET_KIND_VERTEX = 0x80;       // a vertex packet
constexpr uint32_t PACKET_KIND_STATE_FIRST = 0xFE;  // the first state packet of a load, or one control word
constexpr uint32_t PACKET_KIND_STATE_MORE = 0x00;   // a further state packet of the same load
constexpr uint32_t PACKET_COUNT_MASK = 0x00FFFFFF;
constexpr int PACKET_KIND_SHIFT = 24;

struct DecodeIssue {
  DisplayError error;
  uint32_t wordOffset;
};

struct DecodeResult {
  std::vector<DecodedPacket> packets;
  std::vector<DecodeIssue> issues;
};

// Decodes `count` words. A framing error ends the walk (what follows cannot be
// found); a register error is recorded and the walk goes on with the next packet.
// `continuesLoad`: the stream continues a state load (a segment that follows one).
DecodeResult decodeStream(const uint32_t* words, size_t count, const RegisterBases& bases, uint32_t submission,
                          bool continuesLoad = false);

}  // namespace sim

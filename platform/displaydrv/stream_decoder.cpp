// The strict decoder of the DMA command stream.
#include "displaydrv/stream_decoder.h"

namespace sim {

// Walks the stream packet by packet, recording each as a decoded packet or as an issue at a word
// offset. Framing is checked first, then the address, its block and the shape, stopping at the
// first failure. Two facts pass from one packet to the next: whether the last was a state packet,
// and its control word if it was an accepted control packet.
static bool vertexShapeAllowed(uint32_t firstRegister, uint32_t words) {
  for (const auto& s : kVertexPacketShapes)
    if (s.firstRegister == firstRegister && s.words == words) return true;
  return false;
}

DecodeResult decodeStream(const uint32_t* words, size_t count, const RegisterBases& bases, uint32_t submission,
                          bool continuesLoad) {
  DecodeResult r;
  bool afterState = continuesLoad;
  std::optional<uint32_t> lastControl;  // the control word of the packet just before
  size_t i = 0;
  auto issue = [&](DisplayError e, size_t at) { r.issues.push_back({e, static_cast<uint32_t>(at)}); };
  while (i < count) {
    if (count - i < 2) {
      issue(DisplayError::TruncatedPacket, i);
      break;
    }
    uint32_t address = words[i];
    uint32_t header = words[i + 1];
    uint32_t kind = header >> PACKET_KIND_SHIFT;
    uint32_t n = header & PACKET_COUNT_MASK;
    if (kind != PACKET_KIND_VERTEX && kind != PACKET_KIND_STATE_FIRST && kind != PACKET_KIND_STATE_MORE) {
      issue(DisplayError::BadHeaderKind, i + 1);
      break;
    }
    if (n == 0) {
      issue(DisplayError::ZeroCount, i + 1);
      break;
    }
    // At least two words remain here, so the subtraction cannot wrap. With count 10 and i 4, a
    // packet may carry at most 4 data words.
    if (n > count - i - 2) {
      issue(DisplayError::PacketPastLength, i + 1);
      break;
    }
    bool ok = true;
    auto fail = [&](DisplayError e) {
      issue(e, i);
      ok = false;
    };
    std::optional<BoardRegisterBlock> block;
    uint32_t firstRegister = 0;
    if (address & 3) {
      fail(DisplayError::MisalignedAddress);
    } else if (!(block = findRegisterBlock(address, bases))) {
      fail(DisplayError::UnknownRegister);
    } else {
      const RegisterBlockInfo& info = registerBlockInfo(*block);
      firstRegister = (address - registerBlockAddress(*block, bases)) / 4;
      bool vertex = kind == PACKET_KIND_VERTEX;
      if (vertex != (info.packetClass == PacketClass::Vertex))
        fail(DisplayError::WrongPacketKind);
      else if (firstRegister + n > info.words)
        fail(DisplayError::PacketPastBlock);
      else if (vertex && !vertexShapeAllowed(firstRegister, n))
        fail(DisplayError::BadVertexShape);
      else if (!vertex && (firstRegister != 0 || n != info.words))
        fail(DisplayError::PartialStateBlock);
      // afterState follows the previous packet's kind even when its registers were refused, so one
      // bad state packet does not make the next an orphan.
      if (ok && kind == PACKET_KIND_STATE_MORE && !afterState) fail(DisplayError::OrphanStatePacket);
      if (ok && (*block == BoardRegisterBlock::AncillaryBankA || *block == BoardRegisterBlock::AncillaryBankB)) {
        uint32_t select = *block == BoardRegisterBlock::AncillaryBankA ? bases.bankASelect : bases.bankBSelect;
        // A select of 0 turns this check off; otherwise the packet immediately before must be an
        // accepted control packet whose masked bits equal it.
        if (select != 0 && (!lastControl || (*lastControl & CONTROL_BANK_SELECT_MASK) != select))
          fail(DisplayError::BankNotSelected);
      }
    }
    // A control word lasts for one packet only, so with nonzero selects two bank packets in a row
    // each need their own.
    lastControl.reset();
    if (ok && *block == BoardRegisterBlock::Control) lastControl = words[i + 2];
    if (ok)
      r.packets.push_back(DecodedPacket{submission, address, kind, n, *block, firstRegister,
                                        std::vector<uint32_t>(words + i + 2, words + i + 2 + n)});
    afterState = kind != PACKET_KIND_VERTEX;
    i += 2 + n;
  }
  return r;
}

}  // namespace sim

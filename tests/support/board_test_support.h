// Shared by the board tests: a head's register file and texture window
// mapped through the video port as the miniport maps them.
#pragma once
#include <cstdint>

#include "board/board.h"
#include "machine/machine.h"
#include "videoport/videoport.h"

namespace boardtest {

// Gives a board test the same view of a head that a miniport has: physical ranges taken from the
// head's configuration are mapped through the video port, and register and texture accesses then
// go through the port's read and write routines. The mappings last as long as the object that made
// them.
inline PHYSICAL_ADDRESS phys(uint64_t a) {
  PHYSICAL_ADDRESS p;
  p.QuadPart = static_cast<LONGLONG>(a);
  return p;
}

struct MappedHead {
  uint8_t* regs;     // aperture 1
  uint8_t* texture;  // aperture 4
  // Points into the machine's board part, so the machine must outlive this object.
  sim::BoardHead* head;

  explicit MappedHead(sim::Machine& m, size_t index = 0) {
    head = &m.part<sim::Board>().head(index);
    regs = static_cast<uint8_t*>(VideoPortGetDeviceBase(
        nullptr, phys(head->config().memoryBase + sim::REGISTER_FILE_OFFSET), sim::REGISTER_FILE_BYTES, 0));
    texture = static_cast<uint8_t*>(
        VideoPortGetDeviceBase(nullptr, phys(head->config().textureWindowBase), sim::TEXTURE_WINDOW_BYTES, 0));
  }
  ~MappedHead() {
    VideoPortFreeDeviceBase(nullptr, regs);
    VideoPortFreeDeviceBase(nullptr, texture);
  }
  // The offset counts bytes, since it is added before the cast: offset 8 reaches the third 32-bit
  // register.
  ULONG read(uint32_t offset) const { return VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(regs + offset)); }
  void write(uint32_t offset, ULONG v) const {
    VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(regs + offset), v);
  }
  UCHAR readByte(uint32_t offset) const { return VideoPortReadRegisterUchar(regs + offset); }
  void writeByte(uint32_t offset, UCHAR v) const { VideoPortWriteRegisterUchar(regs + offset, v); }
  ULONG readTexture(uint32_t offset) const {
    return VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(texture + offset));
  }
  void writeTexture(uint32_t offset, ULONG v) const {
    VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(texture + offset), v);
  }
};

}  // namespace boardtest

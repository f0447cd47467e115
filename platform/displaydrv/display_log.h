// What the display driver saw and did, for tests to read: every escape, every
// decoded packet, every error found, and the shared-state records as they stood
// at each submission.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "displaydrv/register_map.h"
#include "user32/window_system.h"
#include "win32/win32_types.h"

namespace sim {

// Errors the display driver records: X(name, meaning).
#define DISPLAY_ERRORS(X)                                                                \
  X(BadInputSize, "input size differs from the record's")                                \
  X(BadOutputSize, "output size differs from the answer's")                              \
  X(BadFlags, "header flags differ from the sub-function's")                             \
  X(UnknownSubFunction, "sub-function number not in the protocol")                       \
  X(MissingWindow, "the escape needs a window and the device context has none")          \
  X(BadPixelFormat, "pixel format or layer plane not offered for the window")            \
  X(NoHardwareContext, "every hardware context is in use")                               \
  X(UnknownContext, "no context with that shared-state record, id or driver word")       \
  X(UnknownReleaseHandle, "thread end with a handle the driver never gave out")          \
  X(MiniportRefused, "the miniport did not take back a DMA buffer it handed out")        \
  X(GuardOverrun, "a DMA buffer's guard zone was written")                               \
  X(BadRegistryName, "the value name is not one NUL-terminated UTF-16 string")           \
  X(BadRectangle, "rectangle size out of range")                                         \
  X(UnknownSubmissionWord, "submission word of no live buffer pair")                     \
  X(OutsideBuffer, "submitted packets do not lie inside a live DMA buffer")              \
  X(AddressMismatch, "driver address of the first header does not match the client's")   \
  X(BadLength, "byte length not a whole number of words")                                \
  X(BadSegment, "a segment record of the segment list is malformed")                     \
  X(TruncatedPacket, "an address word without its header inside the length")             \
  X(BadHeaderKind, "header kind not 0x80, 0xFE or 0")                                    \
  X(ZeroCount, "packet with no data words")                                              \
  X(PacketPastLength, "packet data runs past the written length")                        \
  X(MisalignedAddress, "register address not a multiple of 4")                           \
  X(UnknownRegister, "address outside the board's register map")                         \
  X(PacketPastBlock, "packet runs past its register block")                              \
  X(WrongPacketKind, "vertex packet into state registers or state packet into a window") \
  X(BadVertexShape, "vertex packet of a shape the windows do not take")                  \
  X(PartialStateBlock, "state packet that does not write its block whole")               \
  X(OrphanStatePacket, "further state packet (kind 0) not after a state packet")         \
  X(UnknownRegion, "buffer region never made, already deleted or of another context")    \
  X(BadRegionType, "buffer region type not front, back, depth or stencil")               \
  X(BankNotSelected, "ancillary bank packet not right after a control word selecting it")            \
  X(UnknownTextureGrant, "texture memory freed with a handle, address or extra word of no live grant") \
  X(UnknownTextureOperation, "texture memory operation neither allocate nor free")                   \
  X(EmptyTextureDownload, "texture download of no rows, no words or no texels")                        \
  X(TextureDownloadOutsideMemory, "texture download rectangle outside the board's texture memory")     \
  X(TextureDownloadOutsideGrant, "texture download rectangle outside every live grant")                 \
  X(UnreadableClientMemory, "pixels or texels the escape points at cannot be read in the calling process")

enum class DisplayError : uint8_t {
#define DISPLAY_ERROR_ENUM(name, meaning) name,
  DISPLAY_ERRORS(DISPLAY_ERROR_ENUM)
#undef DISPLAY_ERROR_ENUM
};
const char* displayErrorName(DisplayError e);

struct EscapeLogEntry {
  int escape;
  uint32_t subFunction;  // escape 4352 only; else 0
  uint32_t flags;        // escape 4352 only
  DcKind dcKind;
  int inSize;
  int outSize;
  ULONG_PTR windowObject;  // as the display driver received the header
  ULONG_PTR translationObject;
  int result;
  bool injected;  // failed on request of a test
};

struct DecodedPacket {
  uint32_t submission;  // index into submissions
  uint32_t address;
  uint32_t kind;   // header top byte
  uint32_t count;  // data words
  BoardRegisterBlock block;
  uint32_t firstRegister;  // word index within the block
  std::vector<uint32_t> data;
};

struct DriverErrorEntry {
  uint32_t submission;  // index of the submission it belongs to, or NO_SUBMISSION
  DisplayError error;
  uint32_t wordOffset;  // within the decoded stream (submissions), else 0
  std::string detail;
};
constexpr uint32_t NO_SUBMISSION = 0xFFFFFFFF;

struct SubmissionEntry {
  uint32_t subFunction;  // 26 or 42
  uint32_t contextId;
  ULONG_PTR sharedState;
  uint32_t byteLength;
  uint32_t continuation;
  bool segmentList;  // the packets came through the segment list
  uint32_t packets;  // decoded packets
  uint32_t errors;   // errors found in this submission
  // Segment-list submissions: the record indices and the segments that held packets.
  uint32_t firstSegment = 0;
  uint32_t lastSegment = 0;
  uint32_t segments = 0;
};

struct SharedStateSnapshot {
  uint32_t submission;
  ULONG_PTR record;
  std::array<uint32_t, 135> words;
};

struct DisplayLog {
  std::vector<EscapeLogEntry> escapes;
  std::vector<SubmissionEntry> submissions;
  std::vector<DecodedPacket> packets;
  std::vector<DriverErrorEntry> errors;
  std::vector<SharedStateSnapshot> sharedStates;

  void clear() { *this = DisplayLog{}; }
  size_t errorCount(DisplayError e) const {
    size_t n = 0;
    for (const auto& x : errors) n += x.error == e;
    return n;
  }
};

// One line for an escape, e.g.
// "4352/9 OGLESC_CREATE_CONTEXT flags 1 on window dc, in 28 out 220: 1".
std::string describeEscape(const EscapeLogEntry& e);

}  // namespace sim

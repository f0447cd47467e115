// Board texture memory through the display driver: the request record as
// sent and as overwritten by the reply, the device context it travels on,
// and the answers of no room and of a failed escape.
#include "oglnt/kel/board_texture_memory.h"

#include <gtest/gtest.h>

#include "oglnt/escape_records.h"
#include "tests/support/driver_fixture.h"

namespace oglt {
namespace {

constexpr TexAddrWord kNoRoom = 0xFFFFFFFF;

TexAllocRequest allocation(ULONG bytesPerRow, ULONG rows) { return {0, kNoRoom, texAddrWord(bytesPerRow, rows), 0}; }

// The last escape of the log, as the display driver received it.
const sim::EscapeLogEntry& lastEscape(DriverMachine& m) { return m.display().log().escapes.back(); }

TEST(BoardTextureMemory, AllocatesAndFreesThroughTheThreadsOwnDisplayContext) {
  DriverMachine m(0x1, 1);
  ASSERT_NE(m.load(), nullptr);

  TexAllocRequest a = allocation(1024, 64);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &a), 0u);
  EXPECT_NE(a.handle, 0u);
  EXPECT_NE(a.boardAddress, kNoRoom);
  EXPECT_EQ(a.packedSize, texAddrWord(1024, 64)) << "a size of whole pages is granted as asked";
  EXPECT_EQ(lastEscape(m).subFunction, OGLESC_TEXTURE_MEMORY);
  EXPECT_EQ(lastEscape(m).dcKind, sim::DcKind::Display);

  // A second rectangle lies elsewhere.
  TexAllocRequest b = allocation(1000, 20);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &b), 0u);
  EXPECT_NE(b.boardAddress, a.boardAddress);
  EXPECT_EQ(b.packedSize, texAddrWord(1024, 32)) << "rounded up to pages of 32 bytes by 16 rows";

  // Freed with what the grant said, the rectangle can be had again.
  const TexAddrWord firstAddress = a.boardAddress;
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_FREE, &a), 0u);
  EXPECT_TRUE(m.display().log().errors.empty());
  TexAllocRequest c = allocation(1024, 64);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &c), 0u);
  EXPECT_EQ(c.boardAddress, firstAddress);
  m.unload();
}

TEST(BoardTextureMemory, AnotherOperationSendsNothing) {
  DriverMachine m(0x1, 1);
  ASSERT_NE(m.load(), nullptr);
  const size_t sent = m.display().log().escapes.size();
  TexAllocRequest r = allocation(64, 16);
  EXPECT_EQ(cwKelTexAlloc(nullptr, 2, &r), 1u);
  EXPECT_EQ(m.display().log().escapes.size(), sent);
  EXPECT_EQ(r.boardAddress, kNoRoom);
  m.unload();
}

// A thread the driver has no record of sends on a display context made for
// the call and deleted after it.
TEST(BoardTextureMemory, AThreadWithoutARecordUsesATemporaryDisplayContext) {
  DriverMachine m(0x1, 1);  // the driver is not loaded: no thread record
  ASSERT_EQ(CurrentThreadRecord(), nullptr);
  TexAllocRequest r = allocation(64, 16);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &r), 0u);
  EXPECT_NE(r.boardAddress, kNoRoom);
  EXPECT_EQ(lastEscape(m).dcKind, sim::DcKind::Display);
}

TEST(BoardTextureMemory, NoRoomAndAFailedEscapeBothReadAsNoRoom) {
  sim::MachineConfig config = driverMachine(0x1, 1);
  config.board.heads[0].textureMemoryMegs = 4;  // 256 rows
  DriverMachine m(std::move(config), 1);
  ASSERT_NE(m.load(), nullptr);
  TexAllocRequest big = allocation(64, 272);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &big), 0u);
  EXPECT_EQ(big.boardAddress, kNoRoom);
  TexAllocRequest whole = allocation(16352, 256);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &whole), 0u);
  EXPECT_NE(whole.boardAddress, kNoRoom);
  TexAllocRequest more = allocation(32, 16);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &more), 0u);
  EXPECT_EQ(more.boardAddress, texAddrWord(16352, 0)) << "the last page column of the rows is still free";
  TexAllocRequest full = allocation(64, 16);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &full), 0u);
  EXPECT_EQ(full.boardAddress, kNoRoom);
  EXPECT_TRUE(m.display().log().errors.empty()) << "no room is an answer, not a fault";

  // A failed escape leaves the record as it was: an allocation reads as no
  // room, a free keeps the grant.
  m.display().failSubFunction(OGLESC_TEXTURE_MEMORY, 1, 0);
  TexAllocRequest failed = allocation(32, 16);
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_ALLOCATE, &failed), 0u);
  EXPECT_EQ(failed.handle, 0u);
  EXPECT_EQ(failed.boardAddress, kNoRoom);
  EXPECT_EQ(failed.packedSize, texAddrWord(32, 16));
  m.display().failSubFunction(OGLESC_TEXTURE_MEMORY, 1, 0);
  const TexAllocRequest kept = more;
  EXPECT_EQ(cwKelTexAlloc(nullptr, TEX_ALLOC_FREE, &more), 0u);
  EXPECT_EQ(more.handle, kept.handle);
  EXPECT_EQ(more.boardAddress, kept.boardAddress);
  EXPECT_EQ(more.extraWord, kept.extraWord);
  m.unload();
}

}  // namespace
}  // namespace oglt

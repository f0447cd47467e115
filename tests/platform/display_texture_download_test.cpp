// The display driver's texture download: a level's rows copied from the
// calling process into the board's texture memory at the packed address, row
// r of the level at memory row (address row + r); a rectangle outside texture
// memory or outside every live grant is refused, logged and writes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "tests/support/display_driver_fixture.h"
#include "tests/support/unreadable_page.h"

namespace {

constexpr ULONG packed(ULONG bytes, ULONG rows) { return bytes | rows << 14; }
constexpr uint32_t kRowBytes = 16384;
constexpr uint32_t kMemoryRows = 256;      // 4 MB
constexpr uint32_t kForeign = 0xDEADBEEF;  // the texels of a download that must not land
constexpr uint8_t kUntouched = 0xA5;

class DisplayTextureDownload : public zt::DisplayFixture {
 protected:
  DisplayTextureDownload() : DisplayFixture(smallTextureMemory()) {}
  static sim::MachineConfig smallTextureMemory() {
    sim::MachineConfig c = sim::Machine::Defaults();
    c.board.heads[0].textureMemoryMegs = 4;
    return c;
  }
  ~DisplayTextureDownload() override { DeleteDC(dc); }

  // Texture memory as the board's BAR1 holds it, one row past its end included.
  uint8_t* memory() {
    sim::BoardHead& head = m.part<sim::Board>().head(0);
    return head.hostMemory(head.pci().barBase(1), (kMemoryRows + 1) * kRowBytes);
  }
  uint32_t word(uint32_t row, uint32_t byte) {
    uint32_t w;
    std::memcpy(&w, memory() + row * kRowBytes + byte, 4);
    return w;
  }
  TextureMemoryReply allocate(ULONG bytes, ULONG rows) {
    auto in = zt::withHeader<TextureMemoryEscape>(OGLESC_TEXTURE_MEMORY);
    in.operation = TEXTURE_MEMORY_ALLOCATE;
    in.boardAddress = TEXTURE_MEMORY_NO_ROOM;
    in.packedSize = packed(bytes, rows);
    TextureMemoryReply r{};
    EXPECT_EQ(send(dc, in, &r), 1);
    return r;
  }
  void free(const TextureMemoryReply& g) {
    auto in = zt::withHeader<TextureMemoryEscape>(OGLESC_TEXTURE_MEMORY);
    in.operation = TEXTURE_MEMORY_FREE;
    in.handle = g.handle;
    in.boardAddress = g.boardAddress;
    in.extraWord = g.extraWord;
    TextureMemoryReply r{};
    EXPECT_EQ(send(dc, in, &r), 1);
  }
  int download(ULONG address, ULONG widthWords, ULONG heightRows, const uint32_t* texels, ULONG border = 0) {
    auto in = zt::withHeader<TextureDownloadEscape>(OGLESC_DOWNLOAD_TEXTURE_LEVEL);
    in.boardAddress = address;
    in.widthWords = widthWords;
    in.heightRows = heightRows;
    in.border = border;
    in.texels = reinterpret_cast<ULONG_PTR>(texels);
    return send(dc, in);
  }
  // Words of memory and of the row past it that hold the foreign texel.
  size_t foreignWords() {
    size_t n = 0;
    for (uint32_t at = 0; at < (kMemoryRows + 1) * kRowBytes; at += 4) {
      uint32_t w;
      std::memcpy(&w, memory() + at, 4);
      n += w == kForeign;
    }
    return n;
  }

  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
};

TEST_F(DisplayTextureDownload, CopiesTheRowsToTheirPlaceInTextureMemory) {
  const TextureMemoryReply grant = allocate(64, 16);
  ASSERT_EQ(grant.boardAddress, packed(0, 0));
  std::memset(memory(), kUntouched, 4 * kRowBytes);
  const uint32_t texels[] = {0x11111111, 0x22222222, 0x33333333,   // row 0
                             0x44444444, 0x55555555, 0x66666666};  // row 1
  // Byte 8 of row 2: the first row at 2 x 16384 + 8, the second a row below.
  EXPECT_EQ(download(packed(8, 2), 3, 2, texels), 1);
  const struct {
    uint32_t row, byte, value;
  } expected[] = {
      {2, 8, 0x11111111},  {2, 12, 0x22222222}, {2, 16, 0x33333333}, {3, 8, 0x44444444},
      {3, 12, 0x55555555}, {3, 16, 0x66666666}, {2, 4, 0xA5A5A5A5},  {2, 20, 0xA5A5A5A5},
      {3, 4, 0xA5A5A5A5},  {3, 20, 0xA5A5A5A5}, {1, 8, 0xA5A5A5A5},  {4, 8, 0},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(testing::Message() << "row " << e.row << " byte " << e.byte);
    EXPECT_EQ(word(e.row, e.byte), e.value);
  }
  EXPECT_TRUE(driver.log().errors.empty());

  // A level that fills its grant to the last byte and row.
  std::vector<uint32_t> whole(16 * 16, kForeign);
  EXPECT_EQ(download(grant.boardAddress, 16, 16, whole.data()), 1);
  EXPECT_EQ(word(15, 60), kForeign);
  EXPECT_EQ(word(15, 64), 0u) << "the byte past the grant's last";
  EXPECT_EQ(word(16, 0), 0u) << "the row below the grant";
  EXPECT_TRUE(driver.log().errors.empty());
}

TEST_F(DisplayTextureDownload, RefusesRectanglesOutsideMemoryOrOutsideALiveGrant) {
  const TextureMemoryReply first = allocate(64, 16);   // bytes 0-63, rows 0-15
  const TextureMemoryReply last = allocate(16352, 240);  // reaches row 255
  const TextureMemoryReply freed = allocate(32, 16);
  ASSERT_EQ(first.boardAddress, packed(0, 0));
  ASSERT_EQ(last.boardAddress, packed(0, 16));
  ASSERT_NE(freed.boardAddress, TEXTURE_MEMORY_NO_ROOM);
  free(freed);
  std::vector<uint32_t> texels(4 * 4, kForeign);
  using E = sim::DisplayError;
  const struct {
    const char* what;
    ULONG address, width, height;
    const uint32_t* texels;
    E error;
  } bad[] = {
      {"no words", packed(0, 0), 0, 4, texels.data(), E::EmptyTextureDownload},
      {"no rows", packed(0, 0), 4, 0, texels.data(), E::EmptyTextureDownload},
      {"no texels", packed(0, 0), 4, 4, nullptr, E::EmptyTextureDownload},
      {"rows past the memory's last", packed(0, 254), 4, 4, texels.data(), E::TextureDownloadOutsideMemory},
      {"a row past the end of a memory row", packed(16368, 20), 8, 1, texels.data(), E::TextureDownloadOutsideMemory},
      {"address bits above the row field", packed(0, 0) | 1u << 26, 4, 4, texels.data(),
       E::TextureDownloadOutsideMemory},
      {"right of the first grant", packed(48, 0), 8, 1, texels.data(), E::TextureDownloadOutsideGrant},
      {"below the first grant into the second", packed(0, 14), 4, 4, texels.data(), E::TextureDownloadOutsideGrant},
      {"a grant freed again", freed.boardAddress, 4, 4, texels.data(), E::TextureDownloadOutsideGrant},
      {"memory no grant holds", packed(16352, 0), 4, 4, texels.data(), E::TextureDownloadOutsideGrant},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    driver.clearLog();
    EXPECT_EQ(download(b.address, b.width, b.height, b.texels), 0);
    EXPECT_EQ(driver.log().errorCount(b.error), 1u);
    EXPECT_EQ(driver.log().errors.size(), 1u);
  }
  EXPECT_EQ(foreignWords(), 0u) << "a refused download writes nothing";
  // The same texels inside the grants land.
  driver.clearLog();
  EXPECT_EQ(download(packed(48, 0), 4, 1, texels.data()), 1);
  EXPECT_EQ(download(packed(0, 252), 4, 4, texels.data()), 1);
  EXPECT_EQ(foreignWords(), 20u);
  EXPECT_TRUE(driver.log().errors.empty());
}

// Texels the process cannot read refuse the download, whether all of them or
// only the last row are unreadable: the rows before it do not land either.
TEST_F(DisplayTextureDownload, RefusesTexelsTheProcessCannotRead) {
  zt::UnreadablePage page;
  ASSERT_TRUE(page.ok());
  const TextureMemoryReply grant = allocate(64, 16);
  ASSERT_EQ(grant.boardAddress, packed(0, 0));
  const struct {
    const char* what;
    const uint32_t* texels;
  } bad[] = {
      {"all unreadable", static_cast<const uint32_t*>(page.unreadable())},
      {"the last of four rows unreadable", page.wordsEndingUnreadable(3 * 4, kForeign)},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    driver.clearLog();
    EXPECT_EQ(download(packed(0, 0), 4, 4, b.texels), 0);
    EXPECT_EQ(driver.log().errorCount(sim::DisplayError::UnreadableClientMemory), 1u);
    EXPECT_EQ(driver.log().errors.size(), 1u);
  }
  EXPECT_EQ(foreignWords(), 0u) << "a refused download writes nothing";
  // Three readable rows just before the boundary land.
  driver.clearLog();
  EXPECT_EQ(download(packed(0, 0), 4, 3, page.wordsEndingUnreadable(3 * 4, kForeign)), 1);
  EXPECT_EQ(foreignWords(), 12u);
  EXPECT_TRUE(driver.log().errors.empty());
}

}  // namespace

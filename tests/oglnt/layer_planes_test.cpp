// The exported layer-plane functions against the display driver: a layer
// plane's description, palette round trips, the bounds of the counts, failed
// escapes and the lazy thread set-up.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "oglnt/escape_records.h"
#include "oglnt/layer_planes.h"
#include "oglnt/swap_buffers.h"

namespace oglt {
namespace {

constexpr int kOverlayFormat = 8;  // one overlay plane
constexpr int kPlainFormat = 1;    // no overlay plane
// This fill pattern stands in every output buffer byte before a call, so a byte still 0xCD
// afterwards was not written. Two of them side by side read back as 0xCDCD in a 16-bit field.
constexpr uint8_t kUntouched = 0xCD;

class LayerPlaneTest : public ::testing::Test {
 protected:
  LayerPlaneTest() : m(0x1, std::nullopt) {}
  // A fatal failure here keeps the test body from running, so the tests can use the machine
  // without checking again that the driver loaded.
  void SetUp() override { ASSERT_NE(m.load(), nullptr); }
  void TearDown() override { m.unload(); }
  // Each call makes a new window, so two calls give device contexts with separate layer palettes.
  // The pixel format is set here, before any layer call uses the context.
  HDC window(int format = kOverlayFormat) {
    HWND w = m.windows().createWindow(0, 0, 32, 32);
    HDC dc = GetDC(w);
    EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
    return dc;
  }
  // Counts the matching escapes logged since the last clearLog(), failed ones included; the
  // comparison adds 1 for a match and 0 otherwise.
  size_t escapes(ULONG sub) {
    size_t n = 0;
    for (const auto& e : m.display().log().escapes) n += e.subFunction == sub;
    return n;
  }
  DriverMachine m;
};

TEST_F(LayerPlaneTest, DescribeCopiesAtMostTheAskedBytesAndTheDescriptor) {
  HDC dc = window();
  const struct {
    UINT byteCount;
    size_t written;
    const char* shows;
  } rows[] = {
      {64, 32, "a byte count above the descriptor's 32 bytes copies 32"},
      {32, 32, "the whole descriptor"},
      {6, 6, "a short record gets its first bytes only"},
      {0, 0, "a byte count of 0 copies nothing"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shows);
    uint8_t out[64];
    // The buffer is twice the descriptor's size, so the 64-byte row shows a copy that runs past
    // byte 32 as a changed fill byte instead of overrunning the array.
    std::memset(out, kUntouched, sizeof out);
    EXPECT_TRUE(
        DrvDescribeLayerPlane(dc, kOverlayFormat, 1, r.byteCount, reinterpret_cast<LAYERPLANEDESCRIPTOR*>(out)));
    for (size_t i = r.written; i < sizeof out; ++i) ASSERT_EQ(out[i], kUntouched) << "byte " << i;
    // Only a whole copy is read back as a descriptor; for the 6-byte and 0-byte rows the untouched
    // tail and the TRUE result are what is checked.
    if (r.written < sizeof(LAYERPLANEDESCRIPTOR)) continue;
    LAYERPLANEDESCRIPTOR d;
    std::memcpy(&d, out, sizeof d);
    EXPECT_EQ(d.nSize, 32);
    EXPECT_EQ(d.iLayerPlane, 1);
    EXPECT_EQ(d.cColorBits, 8);  // the board's overlay: 8-bit colour index
    EXPECT_EQ(d.iPixelType, LPD_TYPE_COLORINDEX);
  }
  LAYERPLANEDESCRIPTOR d;
  std::memset(&d, kUntouched, sizeof d);
  // The window itself has the overlay format, so the refusal follows from the format passed in the
  // call and not from the one set on the window.
  EXPECT_FALSE(DrvDescribeLayerPlane(dc, kPlainFormat, 1, sizeof d, &d)) << "a format without that plane";
  EXPECT_EQ(d.nSize, 0xCDCD) << "nothing copied after a failure";
  // Four rows and the refused call make 5: a byte count of 0 still asks the display driver, and so
  // does a plane the format lacks.
  EXPECT_EQ(escapes(OGLESC_DESCRIBE_LAYER_PLANE), 5u);
  EXPECT_EQ(m.display().log().escapes.back().dcKind, sim::DcKind::Window) << "on the caller's device context";
}

TEST_F(LayerPlaneTest, PaletteRoundTripPerWindow) {
  HDC a = window();
  HDC b = window();
  const COLORREF set[4] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
  // Four entries starting at index 2 fill 2 to 5, which leaves 0, 1, 6 and 7 at zero in the read
  // below.
  ASSERT_EQ(DrvSetLayerPaletteEntries(a, 1, 2, 4, set), 4);
  const COLORREF other = 0x00010203;
  ASSERT_EQ(DrvSetLayerPaletteEntries(b, 1, 3, 1, &other), 1);
  COLORREF got[8];
  // A non-zero fill makes the zeros expected below proof that the call wrote them.
  std::fill(std::begin(got), std::end(got), 0xFFFFFFFF);
  ASSERT_EQ(DrvGetLayerPaletteEntries(a, 1, 0, 8, got), 8);
  const COLORREF expectA[8] = {0, 0, 0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expectA[i]) << i;
  // Reading starts at entry 2, so got[1] is entry 3, the one set on b. Entries 2 and 4 are zero
  // here although window a has colours in both.
  ASSERT_EQ(DrvGetLayerPaletteEntries(b, 1, 2, 3, got), 3);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[1], other) << "each window keeps its own palette";
  EXPECT_EQ(got[2], 0u);
  EXPECT_TRUE(DrvRealizeLayerPalette(a, 1, TRUE));
  EXPECT_FALSE(DrvRealizeLayerPalette(a, 2, TRUE)) << "no second overlay";
  EXPECT_EQ(DrvSetLayerPaletteEntries(window(kPlainFormat), 1, 0, 1, set), 0) << "a window without the plane";
}

TEST_F(LayerPlaneTest, CountsAreBoundedBothWays) {
  HDC dc = window();
  std::vector<COLORREF> many(300);
  // Each entry gets its own value, so an entry that lands at a shifted index fails the comparison
  // below.
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<COLORREF>(0x00010000 + i);
  EXPECT_EQ(DrvSetLayerPaletteEntries(dc, 1, 0, 300, many.data()), 256) << "the record carries 256 entries";
  std::vector<COLORREF> got(300, 0xFFFFFFFF);
  EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 0, 300, got.data()), 256);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(got[i], 0x00010000 + i) << i;
  for (size_t i = 256; i < 300; ++i) ASSERT_EQ(got[i], 0xFFFFFFFFu) << "nothing past 256 is written: " << i;
  // The display driver answers fewer entries than asked near the end of the palette.
  EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 250, 10, got.data()), 6);

  // A count of 0 or less asks for nothing: no escape, 0.
  m.display().clearLog();
  // INT_MIN matters because negating it overflows, and -256 because its size alone would pass as a
  // full palette.
  for (INT count : {0, -1, -256, INT_MIN}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(DrvSetLayerPaletteEntries(dc, 1, 0, count, many.data()), 0);
    EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 0, count, got.data()), 0);
  }
  EXPECT_EQ(DrvSetLayerPaletteEntries(dc, 1, 0, 4, nullptr), 0) << "no entries to send";
  EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 0, 4, nullptr), 0) << "nowhere to put them";
  EXPECT_TRUE(m.display().log().escapes.empty());
  // No call since the first read has reached past entry 255 of the buffer, the one asking for 10
  // entries from index 250 included.
  EXPECT_EQ(got[256], 0xFFFFFFFFu);
}

TEST_F(LayerPlaneTest, FailedEscapesGiveTheirResults) {
  HDC dc = window();
  const COLORREF one = 0x00123456;
  ASSERT_EQ(DrvSetLayerPaletteEntries(dc, 1, 0, 1, &one), 1);
  COLORREF got = 0xFFFFFFFF;
  // The failure is armed for one call only: the same read succeeds at the end of the test and
  // still finds the entry set above.
  m.display().failSubFunction(OGLESC_GET_LAYER_PALETTE, 1);
  EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 0, 1, &got), 0);
  EXPECT_EQ(got, 0xFFFFFFFFu) << "nothing copied";
  // The third argument is the result the failed escape gives. Setting hands that -1 back, while a
  // failed read above gives 0, so callers can't treat the two alike.
  m.display().failSubFunction(OGLESC_SET_LAYER_PALETTE, 1, -1);
  EXPECT_EQ(DrvSetLayerPaletteEntries(dc, 1, 0, 1, &one), -1) << "the escape's result unchanged";
  m.display().failSubFunction(OGLESC_REALIZE_LAYER_PALETTE, 1);
  EXPECT_FALSE(DrvRealizeLayerPalette(dc, 1, TRUE));
  m.display().failSubFunction(OGLESC_SWAP_LAYER_BUFFERS, 1);
  EXPECT_FALSE(DrvSwapLayerBuffers(dc, 1));
  m.display().failSubFunction(OGLESC_DESCRIBE_LAYER_PLANE, 1);
  LAYERPLANEDESCRIPTOR d{};
  EXPECT_FALSE(DrvDescribeLayerPlane(dc, kOverlayFormat, 1, sizeof d, &d));
  EXPECT_EQ(d.nSize, 0);
  EXPECT_EQ(DrvGetLayerPaletteEntries(dc, 1, 0, 1, &got), 1) << "nothing is left broken";
  EXPECT_EQ(got, one);
}

// A thread whose own set-up failed has no record: describing a plane and the
// palette calls set it up first; realising and swapping need no record.
TEST_F(LayerPlaneTest, TheLazyThreadSetUp) {
  HDC dc = window();
  // This has to be armed before the thread starts, because the attach runs ahead of the function
  // given to onNewThread().
  m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1);  // the new thread's attach
  onNewThread([&] {
    ASSERT_EQ(DriverMachine::record(), nullptr);
    EXPECT_TRUE(DrvRealizeLayerPalette(dc, 1, TRUE));
    EXPECT_TRUE(DrvSwapLayerBuffers(dc, 1));
    EXPECT_EQ(DriverMachine::record(), nullptr) << "no set-up for these two";
    m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1);  // the lazy set-up fails too
    // The log is emptied here so that the count of 0 below speaks for the next call alone: with
    // the set-up failed, the describe escape is not sent.
    m.display().clearLog();
    LAYERPLANEDESCRIPTOR d{};
    EXPECT_FALSE(DrvDescribeLayerPlane(dc, kOverlayFormat, 1, sizeof d, &d));
    EXPECT_EQ(escapes(OGLESC_DESCRIBE_LAYER_PLANE), 0u);
    EXPECT_EQ(DriverMachine::record(), nullptr);
    // The armed failure is used up, so the same call tries the set-up again and gets through. A
    // failed set-up is not remembered against the thread.
    EXPECT_TRUE(DrvDescribeLayerPlane(dc, kOverlayFormat, 1, sizeof d, &d));
    EXPECT_NE(DriverMachine::record(), nullptr) << "set up now";
    EXPECT_EQ(d.iLayerPlane, 1);
  });
}

}  // namespace
}  // namespace oglt

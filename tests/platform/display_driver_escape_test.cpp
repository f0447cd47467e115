// The display driver's escapes: headers, context life, layer planes and
// window information.
#include <gtest/gtest.h>

#include "display_driver_fixture.h"
#include "gdi32/pixel_format_table.h"

using sim::DcKind;
using sim::DisplayError;
using zt::withHeader;

namespace {

class DisplayDriverTest : public zt::DisplayFixture {};

// Flag 1 has the system fill in the window object and flags 3 both objects; with flags 0 the
// caller's header goes through unchanged. The three escapes below cover one case each.
TEST_F(DisplayDriverTest, SystemFillsTheHeaderObjectsPerFlags) {
  HWND w = makeWindow(10, 10, 200, 100);
  HDC dc = GetDC(w);
  // The window system's own view of the device context supplies the values the logged headers are
  // compared with.
  auto info = windows.dc(dc);
  ASSERT_TRUE(info);
  auto c = makeContext(dc);  // 9 (flags 1) then 1 (flags 3)
  auto del = withHeader<DeleteContextEscape>(OGLESC_DELETE_CONTEXT);
  del.header.windowObject = 0x1234;  // whatever the caller left there, flags 0 pass it through
  del.driverContextId = c.id;
  del.sharedState = c.reply.sharedState;
  del.driverWord = c.reply.driverWord;
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  EXPECT_EQ(send(own, del), 1);

  const auto& e = driver.log().escapes;
  // makeContext sends two escapes, create and bind, and the delete is the third; the log keeps
  // them in call order.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].subFunction, OGLESC_CREATE_CONTEXT);
  EXPECT_EQ(e[0].flags, 1u);
  EXPECT_EQ(e[0].windowObject, info->windowObject);
  EXPECT_NE(e[0].windowObject, 0u);
  // Create carries flags 1, which does not ask for the translation object, so that field stays 0.
  EXPECT_EQ(e[0].translationObject, 0u);
  EXPECT_EQ(e[0].dcKind, DcKind::Window);
  EXPECT_EQ(e[0].inSize, static_cast<int>(sizeof(CreateContextEscape)));
  EXPECT_EQ(e[0].outSize, static_cast<int>(sizeof(CreateContextReply)));
  EXPECT_EQ(e[1].subFunction, OGLESC_BIND_CONTEXT);
  EXPECT_EQ(e[1].windowObject, info->windowObject);
  EXPECT_EQ(e[1].translationObject, info->translationObject);
  EXPECT_NE(e[1].translationObject, 0u);
  EXPECT_EQ(e[2].subFunction, OGLESC_DELETE_CONTEXT);
  EXPECT_EQ(e[2].dcKind, DcKind::Display);
  EXPECT_EQ(e[2].windowObject, 0x1234u);
  EXPECT_EQ(e[2].translationObject, 0u);
}

TEST_F(DisplayDriverTest, ContextLifeKeepsWindowLayerDriverWordAndSharedState) {
  HWND w = makeWindow(40, 30, 320, 240, 8);
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  const CreateContextReply& r = c.reply;
  ASSERT_NE(r.sharedState, nullptr);
  // The reply gives edges in screen coordinates, not sizes: 40 + 320 = 360 on the right and 30 +
  // 240 = 270 at the bottom.
  EXPECT_EQ(r.windowLeft, 40);
  EXPECT_EQ(r.windowTop, 30);
  EXPECT_EQ(r.windowRight, 360);
  EXPECT_EQ(r.windowBottom, 270);
  EXPECT_EQ(r.fbParams.width, 320u);
  EXPECT_EQ(r.fbParams.height, 240u);
  EXPECT_EQ(r.sharedState->contextRegisterBase, r.registerBase);
  EXPECT_EQ(r.sharedState->drawableRight, 360);
  EXPECT_EQ(r.sharedState->screenWidth, 1280u);
  EXPECT_EQ(r.sharedState->screenHeight, 1024u);
  EXPECT_EQ(r.sharedState->overlayConfig0, 1u);  // the format has an overlay
  EXPECT_NE(c.id, 0u);

  auto views = driver.contexts();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].window, w);
  EXPECT_EQ(views[0].layer, 0);
  EXPECT_EQ(views[0].driverWord, r.driverWord);
  EXPECT_TRUE(views[0].bound);

  // A second context gets its own register base.
  auto c2 = makeContext(dc, 1);
  EXPECT_NE(c2.reply.registerBase, r.registerBase);
  EXPECT_EQ(c2.reply.sharedState->overlayConfig1, 1u);  // drawing the overlay

  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  auto rel = withHeader<ReleaseContextEscape>(OGLESC_RELEASE_CONTEXT);
  rel.sharedState = r.sharedState;
  // No context has this id, so the release is refused although the shared state pointer is right.
  // The first context must still be bound afterwards for the next release to succeed.
  rel.driverContextId = c.id + 100;
  EXPECT_EQ(send(own, rel), 0);
  rel.driverContextId = c.id;
  EXPECT_EQ(send(own, rel), 1);
  // The views come in the display driver's own order: find the first context's.
  int released = 0;
  // Each match adds 1. The second context is still bound and does not count, so the sum is 1
  // exactly when the first was released and still exists.
  for (const auto& v : driver.contexts()) released += v.id == c.id && !v.bound;
  EXPECT_EQ(released, 1);

  auto del = withHeader<DeleteContextEscape>(OGLESC_DELETE_CONTEXT);
  del.sharedState = r.sharedState;
  del.driverContextId = c.id;
  // The id and the record are right here and the driver word alone is off by one; the refused
  // delete leaves the context in place for the correct one that follows.
  del.driverWord = r.driverWord + 1;
  EXPECT_EQ(send(own, del), 0);  // not the word it was given
  del.driverWord = r.driverWord;
  EXPECT_EQ(send(own, del), 1);
  EXPECT_EQ(send(own, del), 0);  // gone
  EXPECT_EQ(driver.contexts().size(), 1u);
  // One for the release with the wrong id, one for the delete with the wrong word, one for the
  // delete of a context already gone.
  EXPECT_EQ(errors(DisplayError::UnknownContext), 3u);
}

TEST_F(DisplayDriverTest, CreateRefusesWrongFormatLayerOrNoWindow) {
  HWND w = makeWindow(0, 0, 64, 64, 1);
  HDC dc = GetDC(w);
  auto in = withHeader<CreateContextEscape>(OGLESC_CREATE_CONTEXT);
  CreateContextReply reply{};
  in.pixelFormat = 2;  // not the window's
  EXPECT_EQ(send(dc, in, &reply), 0);
  in.pixelFormat = 1;
  in.layerPlane = 1;  // format 1 has no overlay
  EXPECT_EQ(send(dc, in, &reply), 0);
  in.layerPlane = 0;
  HDC display = CreateDCA("display", nullptr, nullptr, nullptr);
  // Format and layer are valid again by now, so what is left to refuse is a device context with no
  // window behind it.
  EXPECT_EQ(send(display, in, &reply), 0);
  // The layer the format lacks is reported as a bad pixel format too, which makes two with the
  // mismatched format.
  EXPECT_EQ(errors(DisplayError::BadPixelFormat), 2u);
  EXPECT_EQ(errors(DisplayError::MissingWindow), 1u);
  EXPECT_TRUE(driver.contexts().empty());
}

TEST_F(DisplayDriverTest, RunsOutOfHardwareContexts) {
  HWND w = makeWindow(0, 0, 64, 64);
  HDC dc = GetDC(w);
  auto in = withHeader<CreateContextEscape>(OGLESC_CREATE_CONTEXT);
  in.pixelFormat = 1;
  CreateContextReply reply{};
  // Contexts on one window each use up a hardware context. None is deleted here, so the configured
  // number is reached and the next create must fail.
  for (uint32_t k = 0; k < m.config().displayDriver.hardwareContexts; ++k) ASSERT_EQ(send(dc, in, &reply), 1);
  EXPECT_EQ(send(dc, in, &reply), 0);
  EXPECT_EQ(errors(DisplayError::NoHardwareContext), 1u);
}

TEST_F(DisplayDriverTest, MovedOrResizedWindowReachesTheSharedStateAndBuffers) {
  HWND w = makeWindow(0, 0, 100, 80);
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  SharedStateRecord* s = c.reply.sharedState;
  EXPECT_EQ(s->windowChange & SSR_WINDOW_CHANGED, 0u);
  // A mark at pixel (0, 0), set before the move and the resize so that the last check can tell
  // whether the contents were carried over.
  driver.mutableSurface(w)->front[0] = 0xFF112233;
  // The size stays the same, so a move alone has to raise the flag. The edges follow in screen
  // coordinates: bottom is 6 + 80 = 86.
  windows.moveWindow(w, 5, 6, 100, 80);
  EXPECT_EQ(s->windowChange & SSR_WINDOW_CHANGED, SSR_WINDOW_CHANGED);
  EXPECT_EQ(s->drawableLeft, 5);
  EXPECT_EQ(s->drawableBottom, 86);
  // Without this reset the flag would still be set from the move, and the check after the resize
  // would prove nothing.
  s->windowChange = 0;  // the OpenGL driver clears it
  windows.moveWindow(w, 5, 6, 200, 50);
  EXPECT_EQ(s->windowChange & SSR_WINDOW_CHANGED, SSR_WINDOW_CHANGED);
  EXPECT_EQ(s->drawableRight, 205);
  // Fetched after the resize, since the planes must now hold 200 x 50 pixels.
  const sim::WindowSurface* surf = driver.surface(w);
  ASSERT_NE(surf, nullptr);
  EXPECT_EQ(surf->width, 200);
  EXPECT_EQ(surf->height, 50);
  EXPECT_EQ(surf->front.size(), 200u * 50u);
  EXPECT_EQ(surf->back.size(), 200u * 50u);
  EXPECT_EQ(surf->depth.size(), 200u * 50u);
  EXPECT_EQ(surf->stencil.size(), 200u * 50u);
  EXPECT_EQ(surf->front[0], 0xFF112233u);  // kept where it still fits
  windows.destroyWindow(w);
  EXPECT_EQ(driver.surface(w), nullptr);
}

TEST_F(DisplayDriverTest, WindowInfoOfTheWindowOrOfTheScreen) {
  HWND w = makeWindow(12, 34, 56, 78);
  HDC dc = GetDC(w);
  auto in = withHeader<WindowInfoEscape>(OGLESC_GET_WINDOW_INFO);
  WindowInfoReply r{};
  ASSERT_EQ(send(dc, in, &r), 1);
  // Edges in screen coordinates again: 12 + 56 = 68 and 34 + 78 = 112. The same request on a
  // device context without a window gets the 1280 x 1024 screen.
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 34);
  EXPECT_EQ(r.right, 68);
  EXPECT_EQ(r.bottom, 112);
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  ASSERT_EQ(send(own, in, &r), 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 1024);
}

TEST_F(DisplayDriverTest, ReadRectReadsRowsUpwardsFromTheFirstRow) {
  HWND w = makeWindow(100, 200, 8, 4);
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  sim::WindowSurface* s = driver.mutableSurface(w);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Each pixel holds its own position, row in bits 8 and up and column below, and each plane
      // has its own pattern. A wrong row, column or plane therefore gives a different number.
      s->front[y * 8 + x] = 0xFF000000u | (y << 8) | x;
      s->back[y * 8 + x] = 0x00B00000u | (y << 8) | x;
      s->depth[y * 8 + x] = 0x1000u * y + x;
      s->stencil[y * 8 + x] = static_cast<uint8_t>(y);
    }
  auto in = withHeader<ReadRectEscape>(OGLESC_READ_RECT);
  // The rectangle is in screen coordinates. With the window at (100, 200), x 101 is column 1 and y
  // 203 is row 3; the two rows read are 3 and then 2.
  in.x = 101;
  in.y = 203;  // the window's bottom row
  in.width = 2;
  in.height = 2;
  in.sharedState = c.reply.sharedState;
  // The expected values show which plane a format reads: 2 front, 3 back, 4 depth, 16 stencil.
  // Stencil values come shifted up by BOARD_STENCIL_SHIFT, and both columns agree because the
  // stencil pattern holds the row alone.
  struct Case {
    ULONG format;
    uint32_t expect[4];
  } cases[] = {
      {2, {0xFF000301, 0xFF000302, 0xFF000201, 0xFF000202}},
      {3, {0x00B00301, 0x00B00302, 0x00B00201, 0x00B00202}},
      {4, {0x3001, 0x3002, 0x2001, 0x2002}},
      {16, {3u << BOARD_STENCIL_SHIFT, 3u << BOARD_STENCIL_SHIFT, 2u << BOARD_STENCIL_SHIFT, 2u << BOARD_STENCIL_SHIFT}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.format);
    in.format = k.format;
    uint32_t out[4] = {};
    // The output must be exactly width * height words: 2 * 2 * 4 = 16 bytes.
    ASSERT_EQ(
        ExtEscape(dc, OPENGL_CMD, sizeof in, reinterpret_cast<LPCSTR>(&in), sizeof out, reinterpret_cast<LPSTR>(out)),
        1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], k.expect[i]) << i;
  }
  // Pixels outside the window read as 0; a wrong output size is refused.
  in.format = 2;
  // One column left of the window: the first pixel of the row is outside and reads 0, the second
  // is column 0 of row 3, 0xFF000300.
  in.x = 99;
  uint32_t out[4] = {};
  ASSERT_EQ(
      ExtEscape(dc, OPENGL_CMD, sizeof in, reinterpret_cast<LPCSTR>(&in), sizeof out, reinterpret_cast<LPSTR>(out)), 1);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0xFF000300u);
  // 12 bytes where the rectangle needs 16.
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof in, reinterpret_cast<LPCSTR>(&in), 12, reinterpret_cast<LPSTR>(out)), 0);
  in.width = -1;
  // A negative width is reported as a bad rectangle and not also as a bad output size, as the two
  // counts below show.
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof in, reinterpret_cast<LPCSTR>(&in), 0, nullptr), 0);
  EXPECT_EQ(errors(DisplayError::BadOutputSize), 1u);
  EXPECT_EQ(errors(DisplayError::BadRectangle), 1u);
}

TEST_F(DisplayDriverTest, SwapCopiesTheBackBufferToTheFront) {
  HWND w = makeWindow(0, 0, 4, 4);
  HDC dc = GetDC(w);
  // Element 5 of a 4-wide window is pixel (1, 1), so the swap has to carry over more than the
  // first row.
  driver.mutableSurface(w)->back[5] = 0xFFABCDEF;
  auto in = withHeader<SwapLayerBuffersEscape>(OGLESC_SWAP_LAYER_BUFFERS);
  in.planeMask = 1;
  ASSERT_EQ(send(dc, in), 1);
  EXPECT_EQ(driver.surface(w)->front[5], 0xFFABCDEFu);
}

TEST_F(DisplayDriverTest, SwapHintsAreKeptForTheirContext) {
  HWND w = makeWindow(0, 0, 64, 64);
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  auto in = withHeader<SwapHintEscape>(OGLESC_SWAP_HINT_RECT);
  in.x = 1;
  in.y = 2;
  in.width = 3;
  in.height = 4;
  in.driverContextId = c.id;
  in.sharedState = c.reply.sharedState;
  EXPECT_EQ(send(dc, in), 1);
  in.width = -3;
  EXPECT_EQ(send(dc, in), 0);
  // The width is made valid again so that the id is the one thing wrong in the next request.
  in.width = 3;
  in.driverContextId = c.id + 1;
  EXPECT_EQ(send(dc, in), 0);
  EXPECT_EQ(errors(DisplayError::BadRectangle), 1u);
  EXPECT_EQ(errors(DisplayError::UnknownContext), 1u);
  ASSERT_EQ(driver.contexts().size(), 1u);
  const std::vector<RECT> hints = driver.contexts()[0].swapHints;
  // Both refused requests left nothing behind. The kept hint is stored as edges, not as a size: 1
  // + 3 = 4 and 2 + 4 = 6.
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].left, 1);
  EXPECT_EQ(hints[0].top, 2);
  EXPECT_EQ(hints[0].right, 4);
  EXPECT_EQ(hints[0].bottom, 6);
}

// Hints are relative to the window, so its position (10, 20) plays no part and the clip is to 0-64
// by 0-48. A hint with nothing inside is accepted but not stored, unlike a negative size, which is
// refused.
TEST_F(DisplayDriverTest, SwapHintsAreClippedToTheWindowWithoutOverflow) {
  HWND w = makeWindow(10, 20, 64, 48);
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  auto in = withHeader<SwapHintEscape>(OGLESC_SWAP_HINT_RECT);
  in.driverContextId = c.id;
  in.sharedState = c.reply.sharedState;
  const struct {
    LONG x, y, width, height;
    bool kept;
    RECT expect;
    const char* shows;
  } rows[] = {
      {60, 40, 10, 10, true, {60, 40, 64, 48}, "reaching past the right and bottom edges: clipped"},
      {-5, -6, 10, 10, true, {0, 0, 5, 4}, "starting left of and above the window: clipped"},
      {INT32_MAX, 0, INT32_MAX, 1, false, {}, "x + width passes the largest LONG: nothing inside"},
      {1, INT32_MAX - 1, 2, INT32_MAX, false, {}, "y + height passes the largest LONG: nothing inside"},
      {0, 0, INT32_MAX, INT32_MAX, true, {0, 0, 64, 48}, "the largest hint is the whole window"},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, {}, "ends just left of and above the window"},
      {64, 0, 5, 5, false, {}, "wholly right of the window"},
      {3, 3, 0, 0, false, {}, "empty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shows);
    in.x = r.x;
    in.y = r.y;
    in.width = r.width;
    in.height = r.height;
    // Hints pile up from row to row, so each row checks growth by one or none, and the newest is
    // the last element.
    const size_t before = driver.contexts()[0].swapHints.size();
    EXPECT_EQ(send(dc, in), 1);
    const std::vector<RECT> hints = driver.contexts()[0].swapHints;
    ASSERT_EQ(hints.size(), before + (r.kept ? 1 : 0));
    if (!r.kept) continue;
    EXPECT_EQ(hints.back().left, r.expect.left);
    EXPECT_EQ(hints.back().top, r.expect.top);
    EXPECT_EQ(hints.back().right, r.expect.right);
    EXPECT_EQ(hints.back().bottom, r.expect.bottom);
  }
  EXPECT_EQ(errors(DisplayError::BadRectangle), 0u);
}

TEST_F(DisplayDriverTest, LayerPlaneDescriptionAndPalettes) {
  HWND w = makeWindow(0, 0, 16, 16, 8);
  HDC dc = GetDC(w);
  auto d = withHeader<DescribeLayerPlaneEscape>(OGLESC_DESCRIBE_LAYER_PLANE);
  d.pixelFormat = 8;
  d.layerPlane = 1;
  d.byteCount = sizeof(LAYERPLANEDESCRIPTOR);
  DescribeLayerPlaneReply dr{};
  ASSERT_EQ(send(dc, d, &dr), 1);
  EXPECT_EQ(dr.descriptor.cColorBits, 8);
  EXPECT_EQ(dr.descriptor.iLayerPlane, 1);
  d.pixelFormat = 1;
  // The same layer is refused here because format 1 has no overlay.
  EXPECT_EQ(send(dc, d, &dr), 0);

  auto set = withHeader<SetLayerPaletteEscape>(OGLESC_SET_LAYER_PALETTE);
  set.layerPlane = 1;
  set.firstEntry = 250;
  set.entryCount = 6;
  // Each slot gets its own value, 0x010101 in slot 250 up to 0x060606 in slot 255, so a read that
  // starts at the wrong slot is noticed.
  for (int i = 0; i < 6; ++i) set.entries[i] = 0x00010101u * (i + 1);
  ASSERT_EQ(send(dc, set), 6);
  set.entryCount = 7;  // past the last slot
  // 250 + 7 = 257 goes past the 256 slots. Setting refuses such a range whole, while reading,
  // below, shortens it.
  EXPECT_EQ(send(dc, set), 0);
  auto get = withHeader<GetLayerPaletteEscape>(OGLESC_GET_LAYER_PALETTE);
  get.layerPlane = 1;
  get.firstEntry = 252;
  get.entryCount = 10;
  GetLayerPaletteReply gr{};
  // 256 - 252 = 4 entries come back. The first is slot 252, the third one set, hence 0x030303.
  ASSERT_EQ(send(dc, get, &gr), 4);  // clipped to the slots that exist
  EXPECT_EQ(gr.entries[0], 0x00030303u);
  EXPECT_EQ(gr.entries[3], 0x00060606u);
  auto real = withHeader<RealizeLayerPaletteEscape>(OGLESC_REALIZE_LAYER_PALETTE);
  real.layerPlane = 1;
  real.realize = 1;
  EXPECT_EQ(send(dc, real), 1);
  real.layerPlane = 2;
  EXPECT_EQ(send(dc, real), 0);
}

// The escapes whose work comes with later code: accepted when well-formed and
// answered 0 (nothing carried out).
TEST_F(DisplayDriverTest, NotYetCarriedOutSubFunctionsAnswerZero) {
  HWND w = makeWindow(0, 0, 16, 16);
  HDC dc = GetDC(w);
  makeContext(dc);
  auto flush = withHeader<FlushTextureDmaEscape>(OGLESC_FLUSH_TEXTURE_DMA);
  EXPECT_EQ(send(dc, flush), 0);
  // An empty log tells this 0 apart from a refusal, which would have left an error.
  EXPECT_TRUE(driver.log().errors.empty());
}

// Every sub-function checks its record size and its flags before it does anything.
TEST_F(DisplayDriverTest, EverySubFunctionRefusesWrongSizesAndFlags) {
  HWND w = makeWindow(0, 0, 16, 16);
  HDC dc = GetDC(w);
  std::vector<uint8_t> in(2048, 0), out(2048, 0);
  for (const auto& row : kSubFunctions) {
    SCOPED_TRACE(row.name);
    // Number and flags are taken from the table, so the size is the one thing wrong in the call.
    OPENGLCMD h{row.number, row.flags, 0, 0};
    std::memcpy(in.data(), &h, sizeof h);
    // Cleared for each row so that the count of 1 belongs to this sub-function alone.
    driver.clearLog();
    int wrongIn = static_cast<int>(sizeof(OPENGLCMD)) + 2;  // no record has that size
    // A table output size below zero cannot be passed on as a length and becomes 0.
    EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, wrongIn, reinterpret_cast<LPCSTR>(in.data()), row.outSize > 0 ? row.outSize : 0,
                        reinterpret_cast<LPSTR>(out.data())),
              0);
    EXPECT_EQ(errors(DisplayError::BadInputSize), 1u);
  }
  // Wrong flags.
  auto win = withHeader<WindowInfoEscape>(OGLESC_GET_WINDOW_INFO);
  win.header.flags = 0;
  WindowInfoReply r{};
  EXPECT_EQ(send(dc, win, &r), 0);
  EXPECT_EQ(errors(DisplayError::BadFlags), 1u);
  // Unknown sub-function; a short header.
  auto bad = withHeader<WindowInfoEscape>(OGLESC_GET_WINDOW_INFO);
  bad.header.subFunction = 99;
  EXPECT_EQ(send(dc, bad, &r), 0);
  EXPECT_EQ(errors(DisplayError::UnknownSubFunction), 1u);
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, 8, reinterpret_cast<LPCSTR>(in.data()), 0, nullptr), 0);
}

#if defined(__i386__)
// The sizes this build checks are the protocol table's.
TEST_F(DisplayDriverTest, CheckedSizesAreTheProtocolSizes) {
  // The records hold pointers and pointer-sized handles, so these byte counts hold for a 32-bit
  // build and the test is compiled for that alone.
  EXPECT_EQ(sizeof(BindContextEscape), 32u);
  EXPECT_EQ(sizeof(CreateContextReply), 220u);
  EXPECT_EQ(sizeof(DmaSubmitRecord), 56u);
  EXPECT_EQ(sizeof(DmaBufferDescriptor), 52u);
  EXPECT_EQ(sizeof(TextureDownloadEscape), 36u);
  EXPECT_EQ(sizeof(PixelRectEscape), 44u);
  EXPECT_EQ(sizeof(PixelRectPitchedEscape), 48u);
  EXPECT_EQ(sizeof(StencilRectEscape), 40u);
  EXPECT_EQ(sizeof(CopyRectEscape), 52u);
}
#endif

// Any sub-function can be made to fail on its Nth call: it then answers 0 or -1
// and keeps nothing.
TEST_F(DisplayDriverTest, AnySubFunctionFailsOnItsNthCall) {
  HWND w = makeWindow(0, 0, 16, 16);
  HDC dc = GetDC(w);
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  for (int result : {0, -1}) {
    SCOPED_TRACE(result);
    // The second create from here on fails: makeContext uses up the first, the direct send gets
    // the injected result, and the one after it works again.
    driver.failSubFunction(OGLESC_CREATE_CONTEXT, 2, result);
    makeContext(dc);
    auto in = withHeader<CreateContextEscape>(OGLESC_CREATE_CONTEXT);
    in.pixelFormat = 1;
    CreateContextReply reply{};
    // Counted after makeContext, and anew in each round, because contexts from earlier calls stay
    // alive.
    size_t before = driver.contexts().size();
    EXPECT_EQ(send(dc, in, &reply), result);
    EXPECT_EQ(driver.contexts().size(), before);  // nothing half-built
    EXPECT_TRUE(driver.log().escapes.back().injected);
    EXPECT_EQ(send(dc, in, &reply), 1);  // and works again

    driver.failSubFunction(OGLESC_GET_DMA_BUFFERS, 1, result);
    auto b = withHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
    DmaBufferDescriptor d{};
    size_t pairs = driver.dmaPairCount();
    EXPECT_EQ(send(own, b, &d), result);
    EXPECT_EQ(driver.dmaPairCount(), pairs);
    // The descriptor was zeroed before the call, so a 0 here means the failed call wrote no buffer
    // address into it.
    EXPECT_EQ(d.bufferAClient, 0u);
  }
  // Every other sub-function too: the injected answer comes before any check.
  for (const auto& row : kSubFunctions) {
    SCOPED_TRACE(row.name);
    driver.failSubFunction(row.number, 1, -1);
    OPENGLCMD h{row.number, row.flags, 0, 0};
    // A bare header with no output buffer would be answered 0 by the size check of any longer
    // record. Getting -1 shows that the injected result is given before that check.
    EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof h, reinterpret_cast<LPCSTR>(&h), 0, nullptr), -1);
    EXPECT_TRUE(driver.log().escapes.back().injected);
  }
}

TEST_F(DisplayDriverTest, ExtEscapeItselfFailsByCount) {
  HDC screen = GetDC(nullptr);
  // This fault sits in ExtEscape, ahead of the driver, unlike failSubFunction, whose failures do
  // appear in the driver's log marked as injected.
  sim::faults().failAfter(sim::WindowCall::ExtEscape, 1);
  auto in = withHeader<WindowInfoEscape>(OGLESC_GET_WINDOW_INFO);
  WindowInfoReply r{};
  EXPECT_EQ(send(screen, in, &r), -1);
  EXPECT_TRUE(driver.log().escapes.empty());  // never reached the display driver
  EXPECT_EQ(send(screen, in, &r), 1);
  // A handle that is no device context gets -1, not the 0 of a refused request.
  EXPECT_EQ(ExtEscape(reinterpret_cast<HDC>(0x42), OPENGL_CMD, 0, nullptr, 0, nullptr), -1);
}

}  // namespace

namespace {

// Windows that have their pixel format before the display driver first runs get
// their buffers all the same.
TEST(DisplayDriverStart, WindowsMadeBeforeTheDriverGetTheirBuffers) {
  sim::Machine m;
  auto& ws = m.part<sim::WindowSystem>();
  HWND w = ws.createWindow(0, 0, 30, 20);
  HDC dc = GetDC(w);
  ASSERT_TRUE(SetPixelFormat(dc, 4, nullptr));
  // The driver must be asked for after the window has its pixel format. Moving this line up would
  // test the ordinary order instead.
  auto& driver = m.part<sim::DisplayDriver>();
  const sim::WindowSurface* s = driver.surface(w);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 30);
  EXPECT_FALSE(s->doubleBuffered);
  // Format 4 is single-buffered, so the back plane has no pixels at all and must not be indexed.
  EXPECT_TRUE(s->back.empty());
}

TEST(DisplayLog, DescribesEachEscapeOnOneLine) {
  sim::EscapeLogEntry e{OPENGL_CMD, OGLESC_CREATE_CONTEXT, 1, DcKind::Window, 28, 220, 0, 0, 1, false};
  // The two object fields, both 0 here, are left out of the text. An escape other than OPENGL_CMD,
  // as in the second entry, is printed without a sub-function number or flags.
  EXPECT_EQ(sim::describeEscape(e), "4352/9 OGLESC_CREATE_CONTEXT flags 1 on window dc, in 28 out 220: 1");
  sim::EscapeLogEntry q{QUERY_REGISTRY_ULONG, 0, 0, DcKind::Screen, 18, 4, 0, 0, 0, true};
  EXPECT_EQ(sim::describeEscape(q), "145 QUERY_REGISTRY_ULONG on screen dc, in 18 out 4: 0 (injected)");
}

}  // namespace

namespace {

// The defaults suit an allocation, which has no handle or address yet. A free passes all of them,
// with a packed size of 0.
TextureMemoryEscape textureRequest(ULONG operation, ULONG packedSize, ULONG handle = 0,
                                   ULONG address = TEXTURE_MEMORY_NO_ROOM, ULONG extra = 0) {
  auto r = zt::withHeader<TextureMemoryEscape>(OGLESC_TEXTURE_MEMORY);
  r.operation = operation;
  r.handle = handle;
  r.boardAddress = address;
  r.packedSize = packedSize;
  r.extraWord = extra;
  return r;
}
// Bytes take the low 14 bits and rows the bits above, for sizes and addresses alike. The most
// bytes it can hold is 16383: packed(16384, 0) would equal packed(0, 1).
constexpr ULONG packed(ULONG bytes, ULONG rows) { return bytes | rows << 14; }

class DisplayTextureMemory : public zt::DisplayFixture {
 protected:
  // 4 MB: 256 rows of 16384 bytes.
  DisplayTextureMemory() : DisplayFixture(smallTextureMemory()) {}
  // Static because it runs to build the base class's argument, before this object's own members
  // exist.
  static sim::MachineConfig smallTextureMemory() {
    sim::MachineConfig c = sim::Machine::Defaults();
    c.board.heads[0].textureMemoryMegs = 4;
    return c;
  }
  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
  // Runs before the base class is torn down, so the device context is given back while the
  // fixture's driver still exists.
  ~DisplayTextureMemory() override { DeleteDC(dc); }
  // Expects the answer 1 even when nothing fits: a lack of room is told by boardAddress being
  // TEXTURE_MEMORY_NO_ROOM, not by the return value.
  TextureMemoryReply allocate(ULONG bytes, ULONG rows) {
    TextureMemoryReply r{};
    EXPECT_EQ(send(dc, textureRequest(TEXTURE_MEMORY_ALLOCATE, packed(bytes, rows)), &r), 1);
    return r;
  }
  // Returns the driver's answer unchecked, since tests also use it for frees that must be refused.
  // Handle, address and extra word all have to match the grant.
  int free(ULONG handle, ULONG address, ULONG extra) {
    TextureMemoryReply r{};
    return send(dc, textureRequest(TEXTURE_MEMORY_FREE, 0, handle, address, extra), &r);
  }
  size_t errors(sim::DisplayError e) const { return driver.log().errorCount(e); }
};

// Grants are whole pages that never overlap, lowest row first; memory runs
// out, and what was freed can be had again.
TEST_F(DisplayTextureMemory, GrantsWholePagesWithoutOverlapUntilFull) {
  const TextureMemoryReply a = allocate(8192, 128);
  EXPECT_EQ(a.boardAddress, packed(0, 0));
  EXPECT_EQ(a.packedSize, packed(8192, 128));
  // Pages are 32 bytes by 16 rows. 100 rows need 7 pages, so the grant is 112 rows high, and the
  // reply carries that rounded size, not the one asked for.
  const TextureMemoryReply b = allocate(8000, 100);  // 8000 bytes are 250 pages across; 100 rows 7 pages down
  EXPECT_EQ(b.boardAddress, packed(8192, 0));
  EXPECT_EQ(b.packedSize, packed(8000, 112));
  // 16000 bytes reach across both earlier grants, which end at rows 128 and 112, so the first free
  // row for this width is 128. It then fills rows 128-255, the end of the memory.
  const TextureMemoryReply c = allocate(16000, 128);
  EXPECT_EQ(c.boardAddress, packed(0, 128)) << "below the lower of the two";
  EXPECT_EQ(allocate(16000, 16).boardAddress, TEXTURE_MEMORY_NO_ROOM) << "nothing 16000 bytes wide is left";
  // The first two grants end at byte 8192 + 8000 = 16192, leaving 192 bytes; 100 rounds up to 128
  // and fits.
  EXPECT_EQ(allocate(100, 16).boardAddress, packed(16192, 0)) << "the gap right of the second";
  // 200 rounds up to 224, too wide for that 192-byte gap. Rows 112-127 under the second grant are
  // just the 16 needed.
  EXPECT_EQ(allocate(200, 16).boardAddress, packed(8192, 112)) << "the gap below the second";
  EXPECT_EQ(allocate(0, 16).boardAddress, TEXTURE_MEMORY_NO_ROOM);
  // 16353 bytes round up to 16384, which the 14 bits for bytes cannot hold.
  EXPECT_EQ(allocate(16384 - 31, 16).boardAddress, TEXTURE_MEMORY_NO_ROOM) << "a whole row cannot be said";
  EXPECT_EQ(allocate(32, 257).boardAddress, TEXTURE_MEMORY_NO_ROOM) << "more rows than the memory has";

  ASSERT_EQ(free(c.handle, c.boardAddress, c.extraWord), 1);
  // The later small grants all lie above row 128, so the freed space is whole and the same request
  // gets the same place.
  EXPECT_EQ(allocate(16000, 128).boardAddress, packed(0, 128));
  // Having no room is an ordinary answer and is not logged as an error.
  EXPECT_TRUE(driver.log().errors.empty());
}

TEST_F(DisplayTextureMemory, AFreeOfNoLiveGrantIsRefusedAndLogged) {
  const TextureMemoryReply a = allocate(64, 16);
  const struct {
    const char* what;
    ULONG handle, address, extra;
  } bad[] = {
      {"unknown handle", a.handle + 1, a.boardAddress, a.extraWord},
      {"wrong address", a.handle, packed(32, 0), a.extraWord},
      {"wrong extra word", a.handle, a.boardAddress, a.extraWord ^ 1},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    driver.clearLog();
    EXPECT_EQ(free(b.handle, b.address, b.extra), 0);
    EXPECT_EQ(errors(sim::DisplayError::UnknownTextureGrant), 1u);
  }
  // The grant is still live: freed once, then unknown.
  EXPECT_EQ(free(a.handle, a.boardAddress, a.extraWord), 1);
  // The first free ended the grant, so the very same values are now unknown.
  EXPECT_EQ(free(a.handle, a.boardAddress, a.extraWord), 0);

  driver.clearLog();
  TextureMemoryReply r{};
  EXPECT_EQ(send(dc, textureRequest(13, packed(64, 16)), &r), 0);
  EXPECT_EQ(errors(sim::DisplayError::UnknownTextureOperation), 1u);
}

TEST(DisplayTextureMemoryNone, ABoardWithoutTextureMemoryHasNoRoom) {
  sim::MachineConfig c = sim::Machine::Defaults();
  c.board.heads[0].textureMemoryMegs = 0;
  // Not named again, but it carries the configuration without texture memory and has to outlive
  // the device context used below.
  sim::Machine m(std::move(c));
  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
  TextureMemoryReply r{};
  const auto in = textureRequest(TEXTURE_MEMORY_ALLOCATE, packed(32, 16));
  // The request is well-formed and is answered 1, just as on a full board, so a caller needs one
  // test for both cases.
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof in, reinterpret_cast<LPCSTR>(&in), sizeof r, reinterpret_cast<LPSTR>(&r)), 1);
  EXPECT_EQ(r.boardAddress, TEXTURE_MEMORY_NO_ROOM);
  DeleteDC(dc);
}

}  // namespace

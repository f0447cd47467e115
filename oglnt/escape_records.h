// The records that cross from the OpenGL driver to the display driver: the GDI
// escapes (4352 with its sub-functions, 145, 4353), the thread DMA buffer
// descriptor, the buffer submission record, the shared register-shadow record
// and the framing of the packets written into the DMA buffers.
//
// Word sizes: data words are 32 bits in both builds; every field that carries a
// process address or a handle is pointer-sized, so the x86-64 build widens it.
// The sizes given next to each record are those of the i386 build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gdi32/gdi32.h"
#include "win32/win32_types.h"

struct GLContext;          // the rendering context; its address is the context handle
struct SharedStateRecord;  // below

// ---------------------------------------------------------------------------
// Escape numbers (the nEscape argument of ExtEscape).

// ESCAPE(number, name, device-context kind, success rule)
// Escape 145 answers "value absent" with 0 and a failed call with -1; only a
// positive result means the display driver has written the value.
#define OGL_ESCAPE_TABLE(ESCAPE)                      \
  ESCAPE(4352, OPENGL_CMD, PerSubFunction, Positive)  \
  ESCAPE(145, QUERY_REGISTRY_ULONG, Screen, Positive) \
  ESCAPE(4353, OPENGL_GETINFO, Screen, Positive)

// Which device context an escape is sent on.
enum class EscapeDc : uint8_t {
  Caller,          // the device context the system OpenGL library passed in
  Current,         // the ThreadRecord's current device context
  Own,             // the thread's own "display" device context
  OwnOrTemporary,  // own; a temporary "display" device context when the thread has no record
  CurrentOrOwn,    // current; the own one when there is no current device context
  Screen,          // GetDC(NULL), released after the call
  PerSubFunction,  // escape 4352: the sub-function's row decides
};

// What result of ExtEscape counts as success.
enum class EscapeSuccess : uint8_t {
  Positive,  // a result greater than 0
  NonZero,   // any result other than 0
};

#define OGL_ESCAPE_CONSTANT(number, name, dc, success) constexpr int name = number;
OGL_ESCAPE_TABLE(OGL_ESCAPE_CONSTANT)
#undef OGL_ESCAPE_CONSTANT

struct EscapeInfo {
  int number;
  const char* name;
  EscapeDc dc;
  EscapeSuccess success;
};

inline constexpr EscapeInfo kEscapes[] = {
#define OGL_ESCAPE_ROW(number, name, dc, success) {number, #name, EscapeDc::dc, EscapeSuccess::success},
    OGL_ESCAPE_TABLE(OGL_ESCAPE_ROW)
#undef OGL_ESCAPE_ROW
};

// True when result is a success for the escape (escape 4352: see the
// sub-function's row instead).
constexpr bool escapeSucceeded(int number, int result) {
  for (const auto& row : kEscapes)
    if (row.number == number && row.success == EscapeSuccess::NonZero) return result != 0;
  return result > 0;
}

// ---------------------------------------------------------------------------
// OPENGLCMD: the header of every escape-4352 record.

// Header flags: what the system supplies to the display driver with the escape.
constexpr ULONG OGLCMD_FLAGS_NONE = 0;          // nothing
constexpr ULONG OGLCMD_FLAGS_WNDOBJ = 1;        // the window object of the device context's window
constexpr ULONG OGLCMD_FLAGS_WNDOBJ_XLATE = 3;  // the window object and the colour translation object

struct OPENGLCMD {
  ULONG subFunction;
  ULONG flags;
  ULONG_PTR windowObject;            // sent as 0, filled in by the system
  ULONG_PTR colorTranslationObject;  // sent as 0, filled in by the system
};
#if defined(__i386__)
static_assert(sizeof(OPENGLCMD) == 16);
#endif

// ---------------------------------------------------------------------------
// The sub-functions the driver sends, with the sizes of their records in the
// i386 build (0: no output buffer; OGLESC_SIZE_VARIABLE: computed per call).
//
// SUB(number, name, flags, device context, in size, out size, success, input record, output record)

constexpr int OGLESC_SIZE_VARIABLE = -1;

#define OGL_SUBFUNCTION_TABLE(SUB)                                                                                     \
  SUB(1, OGLESC_BIND_CONTEXT, 3, Caller, 32, 36, Positive, BindContextEscape, BindContextReply)                        \
  SUB(4, OGLESC_DELETE_CONTEXT, 0, OwnOrTemporary, 32, 0, Positive, DeleteContextEscape, NoReply)                      \
  SUB(5, OGLESC_RELEASE_CONTEXT, 0, Own, 32, 0, Positive, ReleaseContextEscape, NoReply)                               \
  SUB(9, OGLESC_CREATE_CONTEXT, 1, Caller, 28, 220, Positive, CreateContextEscape, CreateContextReply)                 \
  SUB(10, OGLESC_DESCRIBE_LAYER_PLANE, 0, Caller, 28, 48, Positive, DescribeLayerPlaneEscape, DescribeLayerPlaneReply) \
  SUB(11, OGLESC_GET_LAYER_PALETTE, 1, Caller, 32, 1040, Positive, GetLayerPaletteEscape, GetLayerPaletteReply)        \
  SUB(12, OGLESC_REALIZE_LAYER_PALETTE, 1, Caller, 28, 0, Positive, RealizeLayerPaletteEscape, NoReply)                \
  SUB(13, OGLESC_SET_LAYER_PALETTE, 1, Caller, 1056, 0, Positive, SetLayerPaletteEscape, NoReply)                      \
  SUB(14, OGLESC_SWAP_LAYER_BUFFERS, 1, Caller, 24, 0, Positive, SwapLayerBuffersEscape, NoReply)                      \
  SUB(20, OGLESC_WRITE_COLOR_RECT, 1, Current, 44, 0, Positive, PixelRectEscape, NoReply)                              \
  SUB(21, OGLESC_READ_RECT, 1, Current, 40, OGLESC_SIZE_VARIABLE, Positive, ReadRectEscape, PixelWordsReply)           \
  SUB(22, OGLESC_TEXTURE_MEMORY, 0, OwnOrTemporary, 40, 20, Positive, TextureMemoryEscape, TextureMemoryReply)          \
  SUB(23, OGLESC_GET_DMA_BUFFERS, 0, Own, 24, 52, Positive, DmaBuffersEscape, DmaBufferDescriptor)                     \
  SUB(26, OGLESC_SUBMIT_DMA, 1, Current, 56, 0, Positive, DmaSubmitRecord, NoReply)                                    \
  SUB(27, OGLESC_DOWNLOAD_TEXTURE_LEVEL, 0, Current, 36, 0, Positive, TextureDownloadEscape, NoReply)                  \
  SUB(31, OGLESC_COPY_RECT, 1, Current, 52, 0, Positive, CopyRectEscape, NoReply)                                      \
  SUB(32, OGLESC_THREAD_END, 0, Own, 20, 0, Positive, ThreadEndEscape, NoReply)                                        \
  SUB(34, OGLESC_WRITE_COLOR_RECT_PITCHED, 1, Current, 48, 0, Positive, PixelRectPitchedEscape, NoReply)               \
  SUB(40, OGLESC_GET_WINDOW_INFO, 1, CurrentOrOwn, 16, 16, Positive, WindowInfoEscape, WindowInfoReply)                \
  SUB(41, OGLESC_WRITE_STENCIL_RECT, 1, Current, 40, 0, Positive, StencilRectEscape, NoReply)                          \
  SUB(42, OGLESC_SUBMIT_DMA_ALT, 1, Current, 56, 0, Positive, DmaSubmitRecord, NoReply)                                \
  SUB(43, OGLESC_FLUSH_TEXTURE_DMA, 0, Current, 28, 0, Positive, FlushTextureDmaEscape, NoReply)                       \
  SUB(44, OGLESC_SWAP_HINT_RECT, 1, Current, 40, 0, Positive, SwapHintEscape, NoReply)                                 \
  SUB(45, OGLESC_NEW_BUFFER_REGION, 1, Current, 60, 60, NonZero, BufferRegionEscape, BufferRegionEscape)               \
  SUB(46, OGLESC_READ_BUFFER_REGION, 1, Current, 60, 60, Positive, BufferRegionEscape, BufferRegionEscape)             \
  SUB(47, OGLESC_DRAW_BUFFER_REGION, 1, Current, 60, 60, Positive, BufferRegionEscape, BufferRegionEscape)             \
  SUB(48, OGLESC_BUFFER_REGION_ENABLED, 1, Current, 60, 60, NonZero, BufferRegionEscape, BufferRegionEscape)           \
  SUB(49, OGLESC_DELETE_BUFFER_REGION, 1, Current, 60, 60, Positive, BufferRegionEscape, BufferRegionEscape)

#define OGL_SUBFUNCTION_CONSTANT(number, name, flags, dc, in, out, success, inRecord, outRecord) \
  constexpr ULONG name = number;
OGL_SUBFUNCTION_TABLE(OGL_SUBFUNCTION_CONSTANT)
#undef OGL_SUBFUNCTION_CONSTANT

// ---------------------------------------------------------------------------
// Context records (sub-functions 9, 1, 5, 4).

struct CreateContextEscape {  // sub-function 9
  OPENGLCMD header;
  HDC deviceContext;  // the caller's device context
  LONG pixelFormat;   // GetPixelFormat of it
  LONG layerPlane;
};
#if defined(__i386__)
static_assert(sizeof(CreateContextEscape) == 28);
#endif

// The frame-buffer creation parameters: words 1 to 48 of the creation reply
// (parameter word n is reply word n + 1), handed on to the frame-buffer
// object. Parameter words 0, 25 and 29-31 are not read: the OpenGL driver puts
// its own values there before passing the block on.

// Update locations of the buffer descriptors.
constexpr ULONG FB_LOCATION_OVERLAY = 1;
constexpr ULONG FB_LOCATION_MAIN = 2;

// How the board writes the stencil bits of the ancillary planes.
constexpr ULONG ANCILLARY_MODE_ALWAYS = 0;   // every stencil bit, always
constexpr ULONG ANCILLARY_MODE_OVERLAY = 1;  // stencil bits written only while drawing an overlay
constexpr ULONG ANCILLARY_MODE_STENCIL = 2;  // stencil bits follow the stencil write mask

// One of the three buffer descriptors.
struct FbBufferWords {
  ULONG location;     // FB_LOCATION_*
  ULONG pixelFormat;  // the main buffer's pixel depth code: 0 = 8 bits per colour channel
  ULONG address;
  ULONG halves;  // two 16-bit words, the low one first (the screen's width and height in pixels)
};
static_assert(sizeof(FbBufferWords) == 16);

// Parameter words 32-47 (reply words 33-48): words 3-18 of the frame-buffer
// object's private-area seed.
struct FbSeedWords {
  ULONG bankAOffset;         // seed word 3: board offset of ancillary bank A
  ULONG bankBOffset;         // 4
  ULONG bankWords5to7[3];    // 5-7: kept in the private area, not read
  ULONG bankASelect;         // 8: control-word bits that select bank A
  ULONG bankBSelect;         // 9
  ULONG bankWords10to12[3];  // 10-12: kept in the private area, not read
  ULONG seedWord13;          // 13: not read
  ULONG ancillaryPlanes;     // 14: non-zero when the board has alpha, depth and stencil planes
  ULONG seedWords15to16[2];  // 15, 16: not read
  ULONG colorLayout;         // 17: non-zero puts red in bits 16-23 and green in bits 8-15
  ULONG ancillaryWriteMode;  // 18: ANCILLARY_MODE_*
};
static_assert(sizeof(FbSeedWords) == 16 * 4);

struct FbCreationParams {
  ULONG type;   // 0: not read (the object type goes here)
  ULONG word1;  // 1: copied into the object
  ULONG width;  // 2, 3: the drawable's size at creation
  ULONG height;
  FbBufferWords overlayBuffer;    // 4-7
  FbBufferWords mainBuffer;       // 8-11
  FbBufferWords ancillaryBuffer;  // 12-15
  ULONG words16to24[9];           // 16-24: copied into the object
  ULONG seedAddress;              // 25: not read (the address of the seed goes here)
  ULONG words26to28[3];           // 26-28: not read
  ULONG seedHead[3];              // 29-31: not read (the seed's private copy, driver record and register base)
  FbSeedWords seed;               // 32-47
};
constexpr int CREATE_CONTEXT_FB_PARAM_WORDS = 48;
static_assert(sizeof(FbCreationParams) == CREATE_CONTEXT_FB_PARAM_WORDS * 4);

struct CreateContextReply {
  ULONG registerBase;  // the context's register base (a board address)
  FbCreationParams fbParams;
  LONG windowLeft;
  LONG windowTop;
  LONG windowRight;
  LONG windowBottom;
  SharedStateRecord* sharedState;  // the display driver's record for this context
  ULONG_PTR driverWord;            // given back at deletion
};
#if defined(__i386__)
static_assert(sizeof(CreateContextReply) == 220);
#endif

struct BindContextEscape {  // sub-function 1
  OPENGLCMD header;
  HDC deviceContext;
  GLContext* context;
  ULONG driverContextId;  // 0 when the context has none
  SharedStateRecord* sharedState;
};
#if defined(__i386__)
static_assert(sizeof(BindContextEscape) == 32);
#endif

struct BindContextReply {
  OPENGLCMD header;  // not read
  LONG drawableLeft;
  LONG drawableTop;
  LONG drawableRight;
  LONG drawableBottom;
  ULONG driverContextId;  // the id the context uses from now on
};
#if defined(__i386__)
static_assert(sizeof(BindContextReply) == 36);
#endif

struct ReleaseContextEscape {  // sub-function 5
  OPENGLCMD header;
  GLContext* context;
  LONG layerPlane;
  ULONG driverContextId;
  SharedStateRecord* sharedState;
};
#if defined(__i386__)
static_assert(sizeof(ReleaseContextEscape) == 32);
#endif

struct DeleteContextEscape {  // sub-function 4
  OPENGLCMD header;
  LONG layerPlane;
  ULONG driverContextId;
  SharedStateRecord* sharedState;
  ULONG_PTR driverWord;  // CreateContextReply::driverWord
};
#if defined(__i386__)
static_assert(sizeof(DeleteContextEscape) == 32);
#endif

// ---------------------------------------------------------------------------
// Layer planes (sub-functions 10 to 14).

constexpr int LAYER_PALETTE_SLOTS = 256;  // a palette escape never carries more entries

struct DescribeLayerPlaneEscape {  // sub-function 10
  OPENGLCMD header;
  LONG pixelFormat;
  LONG layerPlane;
  ULONG byteCount;  // 32 from context creation; the caller's count otherwise
};
#if defined(__i386__)
static_assert(sizeof(DescribeLayerPlaneEscape) == 28);
#endif

struct DescribeLayerPlaneReply {
  OPENGLCMD header;  // not read
  LAYERPLANEDESCRIPTOR descriptor;
};
#if defined(__i386__)
static_assert(sizeof(DescribeLayerPlaneReply) == 48);
#endif

struct GetLayerPaletteEscape {  // sub-function 11
  OPENGLCMD header;
  ULONG reserved;  // 0
  LONG layerPlane;
  ULONG firstEntry;
  ULONG entryCount;
};
#if defined(__i386__)
static_assert(sizeof(GetLayerPaletteEscape) == 32);
#endif

struct GetLayerPaletteReply {  // the escape result is the number of entries answered
  OPENGLCMD header;            // not read
  COLORREF entries[LAYER_PALETTE_SLOTS];
};
#if defined(__i386__)
static_assert(sizeof(GetLayerPaletteReply) == 1040);
#endif

struct RealizeLayerPaletteEscape {  // sub-function 12
  OPENGLCMD header;
  ULONG reserved;  // 0
  LONG layerPlane;
  ULONG realize;
};
#if defined(__i386__)
static_assert(sizeof(RealizeLayerPaletteEscape) == 28);
#endif

struct SetLayerPaletteEscape {  // sub-function 13
  OPENGLCMD header;
  ULONG reserved;  // 0
  LONG layerPlane;
  ULONG firstEntry;
  ULONG entryCount;  // at most LAYER_PALETTE_SLOTS
  COLORREF entries[LAYER_PALETTE_SLOTS];
};
#if defined(__i386__)
static_assert(sizeof(SetLayerPaletteEscape) == 1056);
#endif

struct SwapLayerBuffersEscape {  // sub-function 14
  OPENGLCMD header;
  ULONG reserved;   // 0
  ULONG planeMask;  // the layers to swap
};
#if defined(__i386__)
static_assert(sizeof(SwapLayerBuffersEscape) == 24);
#endif

// ---------------------------------------------------------------------------
// Rectangles, thread buffers and window information.

struct ReadRectEscape {  // sub-function 21; answered with width x height 32-bit words, row after row
  OPENGLCMD header;
  LONG x;
  LONG y;  // the first row
  LONG width;
  LONG height;
  SharedStateRecord* sharedState;
  ULONG format;  // a format word from the caller
};
#if defined(__i386__)
static_assert(sizeof(ReadRectEscape) == 40);
#endif

// Pixel rectangle writes (20, 34, 41) and the board-side copy (31). Positions
// are device pixels of the drawable, y counting rows from the top. A write's
// position is its bottom-left pixel and its words are a tight array, bottom row
// first; a copy's positions are top-left pixels.

// One colour pixel of the board: alpha, red, green, blue bytes from the top.
using BoardColorWord = uint32_t;
// One depth/stencil pixel: depth in bits 0-23, stencil in bits 28-31.
using BoardDepthStencilWord = uint32_t;
constexpr uint32_t BOARD_DEPTH_BITS = 0x00FFFFFF;  // the 24 depth bits
constexpr int BOARD_STENCIL_SHIFT = 28;            // the 4 stencil bits sit at the top

// The board's numbers of the colour buffers (copy records; the buffer word of
// the writes uses the same numbers). Any other value names no buffer.
#define BOARD_BUFFER_CODES(X)    \
  X(BOARD_BUFFER_NONE, 0)        \
  X(BOARD_BUFFER_FRONT, 2)       \
  X(BOARD_BUFFER_BACK, 3)        \
  X(BOARD_BUFFER_LEFT, 4)        \
  X(BOARD_BUFFER_RIGHT, 5)       \
  X(BOARD_BUFFER_FRONT_RIGHT, 6) \
  X(BOARD_BUFFER_BACK_RIGHT, 7)  \
  X(BOARD_BUFFER_FRONT_LEFT, 8)  \
  X(BOARD_BUFFER_BACK_LEFT, 9)   \
  X(BOARD_BUFFER_FRONT_AND_BACK, 16)
#define BOARD_BUFFER_CONSTANT(name, code) constexpr ULONG name = code;
BOARD_BUFFER_CODES(BOARD_BUFFER_CONSTANT)
#undef BOARD_BUFFER_CONSTANT

struct PixelRectEscape {  // sub-function 20
  OPENGLCMD header;
  LONG x;  // the bottom-left pixel
  LONG y;
  LONG width;
  LONG height;
  ULONG bufferWord;  // word 31 of the shared-state record
  SharedStateRecord* sharedState;
  const BoardColorWord* pixels;
};
#if defined(__i386__)
static_assert(sizeof(PixelRectEscape) == 44);
#endif

struct PixelRectPitchedEscape {  // sub-function 34
  OPENGLCMD header;
  LONG x;  // the bottom-left pixel
  LONG y;
  LONG width;
  LONG height;  // the negated height of the caller
  LONG pitch;   // bytes from one row to the next
  ULONG bufferWord;
  const BoardColorWord* pixels;
  SharedStateRecord* sharedState;
};
#if defined(__i386__)
static_assert(sizeof(PixelRectPitchedEscape) == 48);
#endif

struct StencilRectEscape {  // sub-function 41
  OPENGLCMD header;
  LONG x;  // the bottom-left pixel
  LONG y;
  LONG width;
  LONG height;
  SharedStateRecord* sharedState;
  const BoardDepthStencilWord* words;  // the stencil value in bits 28-31
};
#if defined(__i386__)
static_assert(sizeof(StencilRectEscape) == 40);
#endif

struct CopyRectEscape {  // sub-function 31
  OPENGLCMD header;
  LONG sourceX;  // top-left pixels
  LONG sourceY;
  LONG destX;
  LONG destY;
  LONG width;
  LONG height;
  SharedStateRecord* sharedState;
  ULONG sourceBuffer;  // BOARD_BUFFER_*
  ULONG destBuffer;
};
#if defined(__i386__)
static_assert(sizeof(CopyRectEscape) == 52);
#endif

struct DmaBuffersEscape {  // sub-function 23; answered with a DmaBufferDescriptor
  OPENGLCMD header;
  ULONG reserved;  // 0
  HANDLE process;  // GetCurrentProcess()
};
#if defined(__i386__)
static_assert(sizeof(DmaBuffersEscape) == 24);
#endif

struct ThreadEndEscape {  // sub-function 32
  OPENGLCMD header;
  ULONG_PTR releaseHandle;  // DmaBufferDescriptor::releaseHandle
};
#if defined(__i386__)
static_assert(sizeof(ThreadEndEscape) == 20);
#endif

struct WindowInfoEscape {  // sub-function 40: the header alone
  OPENGLCMD header;
};
#if defined(__i386__)
static_assert(sizeof(WindowInfoEscape) == 16);
#endif

struct WindowInfoReply {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(WindowInfoReply) == 16);

struct SwapHintEscape {  // sub-function 44
  OPENGLCMD header;
  LONG x;
  LONG y;
  LONG width;
  LONG height;
  ULONG driverContextId;
  SharedStateRecord* sharedState;
};
#if defined(__i386__)
static_assert(sizeof(SwapHintEscape) == 40);
#endif

// Sub-functions 45 to 49, the same record in and out; unused fields are sent 0.
struct BufferRegionEscape {
  OPENGLCMD header;
  ULONG bufferType;
  ULONG_PTR region;  // the display driver's region handle; the answer to 45 carries the new one
  LONG x;
  LONG y;
  LONG width;
  LONG height;
  LONG destX;
  LONG destY;
  ULONG driverContextId;
  SharedStateRecord* sharedState;
  ULONG result;  // sent 0; 45: non-zero = created; 48: the enabled state
};
#if defined(__i386__)
static_assert(sizeof(BufferRegionEscape) == 60);
#endif

struct FlushTextureDmaEscape {  // sub-function 43
  OPENGLCMD header;
  ULONG_PTR segmentHeaderClient;  // client address of the segment header word
  ULONG_PTR firstPacketDriver;    // display-driver address of the first packet word
  ULONG byteLength;               // of the packets
};
#if defined(__i386__)
static_assert(sizeof(FlushTextureDmaEscape) == 28);
#endif

// Board texture memory (sub-function 22): one rectangle of the board's
// texture memory allocated or freed. Addresses and sizes are packed words:
// bytes within a 16384-byte row in bits 0-13, rows in bits 14-25.
constexpr ULONG TEXTURE_MEMORY_ALLOCATE = 11;
constexpr ULONG TEXTURE_MEMORY_FREE = 12;
constexpr ULONG TEXTURE_MEMORY_NO_ROOM = 0xFFFFFFFF;  // the address of an allocation that found no room

struct TextureMemoryEscape {  // sub-function 22
  OPENGLCMD header;
  ULONG operation;     // TEXTURE_MEMORY_ALLOCATE or TEXTURE_MEMORY_FREE
  ULONG handle;        // 0 when allocating; the allocation's handle when freeing
  ULONG reserved;      // 0
  ULONG boardAddress;  // TEXTURE_MEMORY_NO_ROOM when allocating; the rectangle's when freeing
  ULONG packedSize;    // bytes per row and rows wanted
  ULONG extraWord;     // 0 when allocating; the reply's extra word when freeing
};
#if defined(__i386__)
static_assert(sizeof(TextureMemoryEscape) == 40);
#endif

struct TextureMemoryReply {
  ULONG handle;
  ULONG reserved;      // not read
  ULONG boardAddress;  // TEXTURE_MEMORY_NO_ROOM: no room
  ULONG packedSize;    // granted
  ULONG extraWord;     // given back when the rectangle is freed
};
static_assert(sizeof(TextureMemoryReply) == 20);

// Texture download (sub-function 27): one level's board texels copied by
// the display driver, during the call, from the calling process into board
// texture memory at the level's packed address. The rows lie one after the
// other in the process, widthWords 32-bit words each; in board memory row r
// starts at row (address row + r), byte (address byte offset).
struct TextureDownloadEscape {  // sub-function 27
  OPENGLCMD header;
  ULONG boardAddress;  // packed: byte offset in bits 0-13, row in bits 14-25
  ULONG widthWords;    // 32-bit words per row
  ULONG heightRows;    // rows
  ULONG border;        // 0 or 1
  ULONG_PTR texels;    // the level's board texels in the calling process
};
#if defined(__i386__)
static_assert(sizeof(TextureDownloadEscape) == 36);
static_assert(offsetof(TextureDownloadEscape, boardAddress) == 16);
static_assert(offsetof(TextureDownloadEscape, texels) == 32);
#endif

// ---------------------------------------------------------------------------
// Escape 145: one 32-bit configuration value by its UTF-16 name. The input is
// the name with its terminating NUL (2 bytes per character plus 2); the output
// one 32-bit value.
constexpr int queryRegistryInputSize(size_t nameChars) { return static_cast<int>(2 * nameChars + 2); }
constexpr int QUERY_REGISTRY_NAME_MAX = 256;  // characters of the longest name the driver sends

// Escape 4353: the registered OpenGL driver name; the input is one word holding 0.
constexpr int OPENGL_DRIVER_NAME_CHARS = 262;
struct OpenGLDriverInfo {
  ULONG word0;                                 // not read
  ULONG word1;                                 // not read
  WCHAR driverName[OPENGL_DRIVER_NAME_CHARS];  // NUL-terminated
};
static_assert(sizeof(OpenGLDriverInfo) == 532);

// ---------------------------------------------------------------------------
// DMA buffers.

// The answer of OGLESC_GET_DMA_BUFFERS: one per geometry thread.
struct DmaBufferDescriptor {
  ULONG_PTR bufferAClient;  // buffer A as the process addresses it
  ULONG_PTR bufferADriver;  // buffer A as the display driver addresses it
  ULONG_PTR bufferBClient;
  ULONG_PTR bufferBDriver;
  ULONG size;               // bytes of each buffer (the application thread's shrinks by the segment-list half)
  ULONG submissionWord;     // sent back in every DmaSubmitRecord
  ULONG word6;              // not read
  ULONG word7;              // not read
  ULONG texels32;           // non-zero: the board keeps 32-bit texels
  ULONG readOnlyWord0;      // to word 0 of globalReadOnlyState
  ULONG applicationWord;    // control id of the chosen application preset (1088 when none)
  ULONG readOnlyWord1;      // to word 1 of globalReadOnlyState
  ULONG_PTR releaseHandle;  // sent back in OGLESC_THREAD_END
};
#if defined(__i386__)
static_assert(sizeof(DmaBufferDescriptor) == 52);
#endif

constexpr ULONG APPLICATION_WORD_NONE = 1088;  // no application preset chosen

// The input of OGLESC_SUBMIT_DMA (and OGLESC_SUBMIT_DMA_ALT).
struct DmaSubmitRecord {
  OPENGLCMD header;                // sub-function 26 (42 with the alternate-output bit), flags 1
  ULONG_PTR firstAddressClient;    // client address of the first packet's address word (H + 4)
  ULONG_PTR firstHeaderDriver;     // display-driver address of the first packet's header word (H + 8)
  ULONG byteLength;                // from H + 8 to W; 0 in work-list mode
  SharedStateRecord* sharedState;  // the context's display-driver record
  ULONG_PTR segmentListDriver;     // work-list mode: the DmaSegmentList half, display-driver address; else 0
  ULONG_PTR segmentListClient;     // work-list mode: the same half, client address; else 0
  ULONG firstSegment;              // work-list mode: index of the first segment record; else 0
  ULONG lastSegment;               // work-list mode: index of the last segment record; else 0
  ULONG continuation;              // 1 when the buffer filled in the middle of writing
  ULONG submissionWord;
};
#if defined(__i386__)
static_assert(sizeof(DmaSubmitRecord) == 56);
#endif

// DMA packet framing: an address word (the byte address of the first board
// register written), a header word (kind in the top byte, data word count in
// the low bits), then the data words for consecutive registers.
constexpr ULONG DMA_PACKET_VERTEX = 0x80;       // a vertex packet
constexpr ULONG DMA_PACKET_STATE_FIRST = 0xFE;  // the first state packet of a load, or a single control word
constexpr ULONG DMA_PACKET_STATE_MORE = 0x00;   // a further state packet of the same load
constexpr ULONG DMA_PACKET_KIND_SHIFT = 24;
constexpr ULONG DMA_PACKET_COUNT_MASK = 0x00FFFFFF;
constexpr ULONG DMA_EMPTY_SEGMENT_HEADER = 0x80000000;  // header word of a zero-length segment

constexpr ULONG dmaPacketHeader(ULONG kind, ULONG count) { return (kind << DMA_PACKET_KIND_SHIFT) | count; }
constexpr ULONG dmaPacketKind(ULONG header) { return header >> DMA_PACKET_KIND_SHIFT; }
constexpr ULONG dmaPacketCount(ULONG header) { return header & DMA_PACKET_COUNT_MASK; }

struct DmaPacketFrame {
  ULONG address;  // board byte address of the first register
  ULONG header;
  // followed by dmaPacketCount(header) data words
};
static_assert(sizeof(DmaPacketFrame) == 8);

// ---------------------------------------------------------------------------
// The shared register-shadow record: one per context, in memory the display
// driver provides; the context keeps a private copy of the same layout. Both
// sides write it. All words are 32-bit data words.

constexpr ULONG SSR_WINDOW_CHANGED = 0x1;                  // word 2: window moved or resized since the last submission
constexpr ULONG SSR_LOAD_MARK = 0xFFFFFFFF;                // word 28 after every submission and load
constexpr ULONG SSR_CLEAR_DRAWABLE = 0x3000;               // word 17: the clear rectangle contains the drawable
constexpr ULONG SSR_CLEAR_PARTIAL = 0x1000;                // word 17: a clear of part of the drawable
constexpr ULONG SSR_CONTROL_BLEND_READS_DST = 0x40000000;  // word 50 bit 30: blend reads the destination

constexpr ULONG SSR_REGISTER_BASE_FIXED = 1;  // word 130: the context register base never moves

constexpr int SSR_MIP_BASE_LEVELS = 12;
constexpr int SSR_STIPPLE_ROWS = 32;

struct SharedStateRecord {
  ULONG word0;
  ULONG word1;
  ULONG windowChange;  // 2: SSR_WINDOW_CHANGED, set by the display driver, cleared by the driver
  LONG drawableLeft;   // 3-6: drawable rectangle (display driver)
  LONG drawableTop;
  LONG drawableRight;
  LONG drawableBottom;
  ULONG driverWord7;  // 7, 8: display-driver words, copied back after each submission
  ULONG driverWord8;
  ULONG screenWidth;       // 9
  ULONG screenHeight;      // 10
  ULONG zConstantField;    // 11: 4-bit field for bits 12-15 of the Z-constant word (display driver)
  ULONG driverRequest;     // 12: OR of dirty word 3
  ULONG pendingGroups[3];  // 13-15: OR of dirty words 0-2 since the last load or submission
  ULONG packet3LoadCount;  // 16 (display driver's record): +1 whenever packet 3 is loaded
  ULONG clearRequest;      // 17: SSR_CLEAR_DRAWABLE or SSR_CLEAR_PARTIAL
  ULONG clearMask;         // 18
  ULONG clearColor;        // 19: packed
  ULONG clearDepth;        // 20: 24-bit integer
  ULONG clearStencil;      // 21
  ULONG clearIndex;        // 22
  ULONG clearWriteMask;    // 23
  LONG clearLeft;          // 24-27: clear rectangle
  LONG clearTop;
  LONG clearRight;
  LONG clearBottom;
  ULONG loadMark;               // 28: SSR_LOAD_MARK after every submission and load
  ULONG unusedWords29to30[2];   // 29, 30: neither side writes them
  ULONG mainUpdateLocation;     // 31
  ULONG overlayConfig0;         // 32 (display driver)
  ULONG overlayColor;           // 33
  ULONG overlayUpdateLocation;  // 34
  ULONG overlayConfig1;         // 35 (display driver): non-zero selects the index write mask for overlays
  ULONG scissorRight;           // 36-39: each times 16
  ULONG scissorBottom;
  ULONG scissorLeft;
  ULONG scissorTop;
  ULONG modeWord;  // 40
  ULONG sizeWord;  // 41
  ULONG word42;
  ULONG textureMode;         // 43
  ULONG textureBorderColor;  // 44: in the texel format
  ULONG fragmentWord;        // 45
  ULONG fogColor;            // 46
  ULONG texEnvColor;         // 47
  ULONG lineStipple;         // 48
  ULONG word49;
  ULONG controlWord;  // 50: copied back after each submission
  ULONG word51;
  ULONG mipBaseLevelCount;                   // 52
  ULONG mipBaseLevels[SSR_MIP_BASE_LEVELS];  // 53-64
  ULONG polygonStipple[SSR_STIPPLE_ROWS];    // 65-96
  ULONG colorWriteMask;                      // 97
  ULONG overlayColorWord;                    // 98
  ULONG word99;
  ULONG word100;
  ULONG rasterOp;     // 101
  ULONG planeSelect;  // 102
  ULONG word103;
  ULONG word104;
  ULONG blendWords[2];  // 105, 106
  ULONG word107;
  ULONG word108;
  ULONG word109;
  ULONG word110;
  ULONG ancillaryWriteMask;  // 111
  ULONG zConstant;           // 112
  ULONG word113;
  ULONG depthTestMask;    // 114
  ULONG overlayRasterOp;  // 115
  ULONG depthMode;        // 116
  ULONG word117;
  ULONG word118;
  ULONG word119;
  ULONG word120;
  ULONG stencilEnable;   // 121
  ULONG stencilMask;     // 122
  ULONG stencilFuncOps;  // 123
  ULONG stencilRef;      // 124
  ULONG word125;
  ULONG word126;
  ULONG contextRegisterBase;   // 127 (display driver)
  ULONG ancillaryBankBase;     // 128 (display driver)
  ULONG scissorLimitOff;       // 129: 0 limits the scissor right edge to word 131 at load time
  ULONG registerBaseMobility;  // 130: above SSR_REGISTER_BASE_FIXED word 127 may change on a window change
  ULONG scissorRightLimit;     // 131: pixels (display driver)
  ULONG driverWord132;         // 132-134: display-driver words, copied back after each submission
  ULONG driverWord133;
  ULONG driverWord134;
};
static_assert(sizeof(SharedStateRecord) == 540);
constexpr int SSR_WORDS = 135;

// Word number of a SharedStateRecord field, for code that walks the words.
#define SSR_WORD(field) (offsetof(SharedStateRecord, field) / sizeof(ULONG))

// ---------------------------------------------------------------------------
// The sub-function table as data.

// Output kinds of the table that are not records.
struct NoReply {};          // no output buffer
struct PixelWordsReply {};  // width x height 32-bit words, sized per call

template <class R>
constexpr int replySize() {
  if constexpr (std::is_same_v<R, NoReply>)
    return 0;
  else if constexpr (std::is_same_v<R, PixelWordsReply>)
    return OGLESC_SIZE_VARIABLE;
  else
    return static_cast<int>(sizeof(R));
}

// One row of the table as data.
struct SubFunctionInfo {
  ULONG number;
  const char* name;
  ULONG flags;
  EscapeDc dc;
  int inSize;   // i386 build
  int outSize;  // i386 build; 0 none, OGLESC_SIZE_VARIABLE computed per call
  EscapeSuccess success;
  int inBytes;   // this build: the size of the input record
  int outBytes;  // this build: the size of the output record (0 none, OGLESC_SIZE_VARIABLE)
};

inline constexpr SubFunctionInfo kSubFunctions[] = {
#define OGL_SUBFUNCTION_ROW(number, name, flags, dc, in, out, success, inRecord, outRecord) \
  {number,                                                                                  \
   #name,                                                                                   \
   flags,                                                                                   \
   EscapeDc::dc,                                                                            \
   in,                                                                                      \
   out,                                                                                     \
   EscapeSuccess::success,                                                                  \
   static_cast<int>(sizeof(inRecord)),                                                      \
   replySize<outRecord>()},
    OGL_SUBFUNCTION_TABLE(OGL_SUBFUNCTION_ROW)
#undef OGL_SUBFUNCTION_ROW
};

// The row of a sub-function; null for a number the driver never sends.
constexpr const SubFunctionInfo* findSubFunction(ULONG number) {
  for (const auto& row : kSubFunctions)
    if (row.number == number) return &row;
  return nullptr;
}

// True when result is a success for the given sub-function.
constexpr bool subFunctionSucceeded(ULONG number, int result) {
  const SubFunctionInfo* row = findSubFunction(number);
  if (row != nullptr && row->success == EscapeSuccess::NonZero) return result != 0;
  return result > 0;
}

// In the i386 build every record has the size of its row.
#if defined(__i386__)
#define OGL_SUBFUNCTION_SIZE_CHECK(number, name, flags, dc, in, out, success, inRecord, outRecord) \
  static_assert(sizeof(inRecord) == in && replySize<outRecord>() == out, #name);
OGL_SUBFUNCTION_TABLE(OGL_SUBFUNCTION_SIZE_CHECK)
#undef OGL_SUBFUNCTION_SIZE_CHECK
#endif

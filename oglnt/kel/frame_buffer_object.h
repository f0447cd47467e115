// The frame-buffer object: the host-side image of the board's rasteriser
// registers for one context. Setters take values in the board's encoding,
// compare with the cached value, store it and raise dirty bits only on a
// change; they never write the DMA buffer. The realisation turns dirty groups
// into register words of the context's SharedStateRecord copy, and the load
// writes pending groups as state packets.
#pragma once
#include <cstdint>

#include "oglnt/escape_records.h"
#include "win32/win32_types.h"

struct FrameBufferObject;
struct FrameBufferClass;

// ---------------------------------------------------------------------------
// Dirty bits of fbDirtyFlags, each naming a register group.

// Word 0.
// Filter-width codes of the size register.
constexpr ULONG FILTER_WIDTH_POINT_LINE = 5;  // points and lines
constexpr ULONG FILTER_WIDTH_FILL = 0x11;     // filled primitives

constexpr ULONG FB_D0_SCISSOR = 0x1;             // scissor rectangle
constexpr ULONG FB_D0_MODE = 0x2;                // mode word (Z-per-W, antialiasing)
constexpr ULONG FB_D0_SIZE = 0x4;                // primitive size and filter width
constexpr ULONG FB_D0_MIP_LEVELS = 0x10;         // mip base levels
constexpr ULONG FB_D0_POLY_STIPPLE = 0x20;       // polygon stipple rows
constexpr ULONG FB_D0_TEXTURE_MODE = 0x40;       // texture-mode word
constexpr ULONG FB_D0_BORDER_COLOR = 0x80;       // texture border colour
constexpr ULONG FB_D0_FRAGMENT = 0x100;          // fragment and raster-op words
constexpr ULONG FB_D0_FOG_COLOR = 0x400;         // fog colour
constexpr ULONG FB_D0_ENV_COLOR = 0x4000;        // texture environment colour
constexpr ULONG FB_D0_CONTROL = 0x10000;         // control word
constexpr ULONG FB_D0_LINE_STIPPLE = 0x8000000;  // line stipple
constexpr ULONG FB_D0_INITIAL = FB_D0_SIZE | FB_D0_BORDER_COLOR | FB_D0_FRAGMENT | FB_D0_CONTROL;  // 0x10184
// Word 1.
constexpr ULONG FB_D1_COLOR_MASK = 0x1;         // colour write-mask word
constexpr ULONG FB_D1_OVERLAY_COLOR = 0x4;      // overlay colour word
constexpr ULONG FB_D1_RASTER_OP = 0x100;        // raster-op words
constexpr ULONG FB_D1_PLANE_SELECT = 0x400;     // plane-select word
constexpr ULONG FB_D1_BLEND_REBUILD = 0x14000;  // force the fragment and raster-op words
constexpr ULONG FB_D1_FRAGMENT_ANY = 0x14100;   // any of these rebuilds the fragment words
constexpr ULONG FB_D1_CONST_SOURCE = FB_D1_OVERLAY_COLOR | FB_D1_RASTER_OP | FB_D1_PLANE_SELECT;  // 0x504
// Word 2.
constexpr ULONG FB_D2_ANCILLARY_MASK = 0x2;  // ancillary write-mask word
constexpr ULONG FB_D2_Z_CONST = 0x8;         // Z-constant word
constexpr ULONG FB_D2_DEPTH_MASK = 0x80;     // depth-test mask word
constexpr ULONG FB_D2_OVERLAY_ROP = 0x200;   // overlay raster-op word
constexpr ULONG FB_D2_DEPTH_MODE = 0x800;    // depth-mode word
constexpr ULONG FB_D2_STENCIL = 0x80000;     // stencil words
// Word 3 (never carried by state packets).
constexpr ULONG FB_D3_OVERLAY_LOC = 0x8000000;      // overlay update location
constexpr ULONG FB_D3_MAIN_LOC = 0x20000000;        // main update location
constexpr ULONG FB_D3_SCISSOR_ENABLE = 0x40000000;  // scissor enable
constexpr ULONG FB_D3_LAYER = 0x80000000;           // layer and overlay colour

// Pending bits of SharedStateRecord word 13 that no packet carries.
constexpr ULONG SSR_P13_REALIZE_ALL = 0x10000000;  // set by KelOglRealizeAll
constexpr ULONG SSR_P13_STENCIL = 0x10000;         // stencil groups realised (the control word rides along)

// Board clear bits (the mask of KelOglClear).
constexpr ULONG KEL_CLEAR_DEPTH = 0x1;
constexpr ULONG KEL_CLEAR_COLOR = 0x8;  // colour, or index in an overlay plane
constexpr ULONG KEL_CLEAR_STENCIL = 0x10;
constexpr ULONG KEL_CLEAR_IGNORED = 0x20;  // a mask of exactly this is ignored

// MayILoad answers.
constexpr int KEL_LOAD_NOTHING = 1;
constexpr int KEL_LOAD_SUBMIT_FIRST = 2;
constexpr int KEL_LOAD_NOW = 3;

// Register offsets of the state packets from the context register base.
constexpr ULONG KEL_REG_MIP_LEVELS = 0x500;
constexpr ULONG KEL_REG_TEXTURE_FRAGMENT = 0x5C0;
constexpr ULONG KEL_REG_CONTROL = 0x600;
constexpr ULONG KEL_REG_SCISSOR_MODE = 0x700;
constexpr ULONG KEL_CONTROL_BANK_FIELD = 0x0000F000;  // control word bits replaced by a bank select
constexpr ULONG KEL_CONTROL_BANK_LOAD = 0x04000000;   // control word bit of a bank load

// Update locations: where the board draws.
constexpr ULONG KEL_UPDATE_LOCATION_FRONT = 2;
constexpr ULONG KEL_UPDATE_LOCATION_BACK = 3;
constexpr ULONG KEL_MAIN_LOCATION_INITIAL = KEL_UPDATE_LOCATION_FRONT;
constexpr ULONG KEL_RASTER_OP_COPY = 0x03030303;
constexpr float KEL_DEPTH_SCALE = 16777215.0f;

// ---------------------------------------------------------------------------
// Records.

using FbProc = void (*)();  // a slot; the procedure's own type is restored at the call

constexpr int FB_PROC_SLOTS = 76;  // slot 0 is the type word's place
constexpr int FB_EXT_SLOTS = 25;

struct FbExtensionName {
  const char* name;
  ULONG reserved;
};

struct FbExtensionRequest {
  ULONG byteSize;
  SHORT index;  // -1: the private area
  FbExtensionRequest* next;
};

struct FrameBufferParams;

struct FrameBufferClass {
  FrameBufferObject* (*create)(FrameBufferClass* cls, FbExtensionRequest* extra, const FrameBufferParams* params);
  LONG (*getExtensionIndex)(FrameBufferClass* cls, const char* name);
  USHORT nextExtensionIndex;
  FbExtensionName* extensionNames;
  ULONG extensionCount;
};

// One of the three buffer descriptors of the creation parameters.
struct FbBufferDescriptor {
  ULONG location;
  ULONG pixelFormat;
  ULONG address;
  USHORT half0;
  USHORT half1;
};
static_assert(sizeof(FbBufferDescriptor) == 16);

// The private-area seed: reply words 30-48 with the first three replaced.
struct FbPrivateSeed {
  SharedStateRecord* privateCopy;   // 0
  SharedStateRecord* driverRecord;  // 1
  ULONG registerBase;               // 2 (not copied into the private area)
  FbSeedWords words;                // 3-18: reply words 33-48
};

// The creation parameters: the creation reply from its word 1 on, word 0 the
// object type, word 25 the seed.
struct FrameBufferParams {
  ULONG type;  // 2: OpenGL frame buffer
  ULONG word1;
  ULONG width;
  ULONG height;
  FbBufferDescriptor buffers[3];
  ULONG words16to24[9];
  FbPrivateSeed* seed;  // word 25
};
constexpr ULONG FB_TYPE_OPENGL = 2;

struct FbPixelFormat {
  ULONG pixelFormat;
  ULONG redMask, greenMask, blueMask, alphaMask;
  BYTE redMax, greenMax, blueMax, alphaMax;
  BYTE redShift, blueShift, greenShift, alphaShift;
};

struct FbBufferAddress {
  ULONG address;
  USHORT half0;
  USHORT half1;
};

struct FbRect {
  LONG left, top, right, bottom;
};

// The private area (32-bit words 0-60 on the 32-bit build).
struct FrameBufferPrivate {
  SharedStateRecord* state;         // 0: the copy the realisation writes (normally the private copy)
  SharedStateRecord* driverRecord;  // 1
  ULONG word2;
  ULONG bankAOffset;                     // 3
  ULONG bankBOffset;                     // 4
  ULONG seed5to7[3];                     // 5-7
  ULONG bankASelect;                     // 8
  ULONG bankBSelect;                     // 9
  ULONG seed10to12[3];                   // 10-12
  ULONG mipLevelCount;                   // 13
  ULONG mipLevels[SSR_MIP_BASE_LEVELS];  // 14-25
  ULONG clearPending;                    // 26
  ULONG clearMask;                       // 27
  ULONG clearColor;                      // 28: packed
  ULONG clearDepth;                      // 29
  ULONG clearStencil;                    // 30
  ULONG clearIndex;                      // 31
  ULONG clearWriteMask;                  // 32
  FbRect clearRect;                      // 33-36
  ULONG zConstant;                       // 37
  ULONG planeSelect1;                    // 38
  ULONG planeSelect2;                    // 39
  ULONG zConstantEnable;                 // 40
  ULONG word41, word42;
  ULONG constSourceEnable;  // 43
  ULONG word44, word45, word46;
  ULONG overlayColor;           // 47
  ULONG overlayRasterOp;        // 48
  ULONG overlayRasterOpEnable;  // 49
  ULONG ancillaryPlanes;        // 50
  ULONG word51;
  ULONG zpwMode;             // 52
  ULONG ancillaryWriteMode;  // 53
  ULONG word54, word55, word56;
  ULONG indexWriteMask;      // 57
  ULONG lineStippleEnable;   // 58
  ULONG lineStippleRepeat;   // 59
  ULONG lineStipplePattern;  // 60
};
#if defined(__i386__)
static_assert(sizeof(FrameBufferPrivate) == 61 * 4);
#endif

struct FrameBufferObject {
  ULONG type;
  FbProc procs[FB_PROC_SLOTS];  // procs[0] unused: the type word's place
  FbPixelFormat pixelFormats[3];
  FbBufferAddress addresses[3];
  ULONG locations[3];
  FbRect creationBox;
  FbRect windowCopy;  // read by the accumulation buffer
  ULONG polyStipple[SSR_STIPPLE_ROWS];
  // register sources
  ULONG polyStippleEnable, rasterOp, rasterOpEnable, ditherEnable, scissorEnable;
  FbRect scissor;
  ULONG texEnable, texBorderType, texUSize, texVSize, texDimension, texelFormat, texUWrap, texVWrap;
  float texBorderColor[4];  // red, green, blue, alpha
  float texEnvColor[4];
  ULONG texMag, texMin, texBlend, texDirectMip;
  ULONG stencilEnable, stencilFunc, stencilValueMask, stencilWriteMask, stencilRef;
  ULONG stencilPass, stencilDepthFail, stencilFail;
  ULONG alphaFunc, alphaRef, alphaEnable;
  ULONG fogEnable;
  float fogColor[3];  // red, green, blue on 0-255
  ULONG blendEnable, dstBlend, srcBlend;
  ULONG depthFunc, depthTestEnable, depthWriteEnable;
  ULONG redEnable, greenEnable, blueEnable, alphaWriteEnable;
  float primitiveSize;
  ULONG filterWidth;
  ULONG sizeHighField;
  ULONG antialiasingEnable;
  FbRect window;  // read by the realisation
  ULONG overlayLocation, mainLocation, mainPlane;
  float clearColor[4];  // red, green, blue, alpha times 255
  ULONG clearIndex;
  float clearDepth;
  ULONG clearStencil;
  ULONG_PTR reserved[2];
  ULONG fbDirtyFlags[4];
  FrameBufferPrivate* priv;
  ULONG extensionCount;
  ULONG totalSize;
  void** extensionTable;  // per index, then one entry pointing back to the object
};

struct FrameBufferExtProcs {
  FbProc procs[FB_EXT_SLOTS];
};

// ---------------------------------------------------------------------------
// Class and creation.

FrameBufferClass* KelBoot3DFrameBuffer();
void KelFreeFrameBufferClass(FrameBufferClass* cls);
FrameBufferObject* KelCreateFB(FrameBufferClass* cls, FbExtensionRequest* extra, const FrameBufferParams* params);
LONG GetExtensionIndex(FrameBufferClass* cls, const char* name);
void _DestroyFBogl(FrameBufferObject* fb);
FrameBufferExtProcs* KelExtensions(FrameBufferObject* fb);

// Context creation's one call: builds the creation parameters and the seed from
// the creation reply, creates the object, selects the layer (layer plane 0 =
// main planes) and sets the geometry from the reply's window rectangle. Null on
// a failed allocation.
FrameBufferObject* KelCreateContextFrameBuffer(FrameBufferClass* cls, const CreateContextReply& reply,
                                               ULONG registerBase, SharedStateRecord* privateCopy, LONG layerPlane);

// ---------------------------------------------------------------------------
// Setters (procedure slots).
void KelSetGeometry(FrameBufferObject* fb, const LONG* rect);
void KelOglSetUpdateLoc(FrameBufferObject* fb, ULONG location);
void KelSetUpdateLayer(FrameBufferObject* fb, ULONG main);
void KelSetScissorEnable(FrameBufferObject* fb, ULONG flag);
void KelSetScissorRect(FrameBufferObject* fb, const LONG* rect);
void KelSetDepthTestEnable(FrameBufferObject* fb, ULONG flag);
void KelSetDepthTest(FrameBufferObject* fb, ULONG func);
void KelSetDepthBufWriteEnable(FrameBufferObject* fb, ULONG flag);
void KelOglSetColorMasks(FrameBufferObject* fb, ULONG red, ULONG green, ULONG blue, ULONG alpha);
void KelSetIndexWriteMask(FrameBufferObject* fb, ULONG mask);
void KelSetAlphaEnable(FrameBufferObject* fb, ULONG flag);
void KelSetAlphaTest(FrameBufferObject* fb, ULONG func);
void KelSetAlphaRef(FrameBufferObject* fb, float ref);
void KelSetTexEnable(FrameBufferObject* fb, ULONG flag);
void KelSetTexDimension(FrameBufferObject* fb, ULONG word);
void KelSetTexUWrap(FrameBufferObject* fb, ULONG word);
void KelSetTexVWrap(FrameBufferObject* fb, ULONG word);
void KelSetTexMag(FrameBufferObject* fb, ULONG word);
void KelSetTexMin(FrameBufferObject* fb, ULONG word);
void KelSetTexBlend(FrameBufferObject* fb, ULONG word);
void KelSetTexBorderType(FrameBufferObject* fb, ULONG word);
void KelSetTexFormat(FrameBufferObject* fb, ULONG format);
void KelSetTexSize(FrameBufferObject* fb, ULONG uSize, ULONG vSize, ULONG ignored);
void KelSetTexBorderColor(FrameBufferObject* fb, float a, float r, float g, float b);
void KelSetTexEnvColor(FrameBufferObject* fb, float a, float r, float g, float b);
void KelSetTexDirectMipSel(FrameBufferObject* fb, ULONG flag);
void KelSetDitherEnable(FrameBufferObject* fb, ULONG flag);
void KelOglSetRasterOp(FrameBufferObject* fb, ULONG code);
void KelOglSetRasterOpEnable(FrameBufferObject* fb, ULONG flag);
void KelSetBlendEnable(FrameBufferObject* fb, ULONG flag);
void KelSetDstBlend(FrameBufferObject* fb, ULONG code);
void KelSetSrcBlend(FrameBufferObject* fb, ULONG code);
void KelSetPointSize(FrameBufferObject* fb, float size, ULONG immediate);
void KelSetLineWidth(FrameBufferObject* fb, float size, ULONG immediate);
void KelSetPointAAFilterWidth(FrameBufferObject* fb, ULONG immediate);
void KelSetLineAAFilterWidth(FrameBufferObject* fb, ULONG immediate);
void KelSetFillAAFilterWidth(FrameBufferObject* fb, ULONG immediate);
void KelSetFogEnable(FrameBufferObject* fb, ULONG flag);
void KelSetFogColor(FrameBufferObject* fb, float r, float b, float g, float ignored);
void KelSetPolyStippleEnable(FrameBufferObject* fb, ULONG flag);
void KelSetPolyStipple(FrameBufferObject* fb, const ULONG* rows);
void KelSetAntialiasingEnable(FrameBufferObject* fb, ULONG flag, ULONG immediate);
void KelSetStencilEnable(FrameBufferObject* fb, ULONG flag);
void KelSetStencilWriteMask(FrameBufferObject* fb, ULONG mask);
void KelSetStencilMask(FrameBufferObject* fb, ULONG mask);
void KelSetStencilValue(FrameBufferObject* fb, ULONG ref);
void KelSetStencilTest(FrameBufferObject* fb, ULONG func);
void KelSetStencilUpdate(FrameBufferObject* fb, ULONG pass, ULONG depthFail, ULONG fail, ULONG ignored);
void KelSetClearColorRGBA(FrameBufferObject* fb, float r, float g, float b, float a);
void KelSetClearColorIndex(FrameBufferObject* fb, ULONG index);
void KelSetClearDepth(FrameBufferObject* fb, float depth);
void KelSetClearStencil(FrameBufferObject* fb, ULONG stencil);
void KelSetClearAccum(FrameBufferObject* fb, float r, float g, float b, float a);

// Extension slots.
void KelSetMipMapBaseLevels(FrameBufferObject* fb, const ULONG* levels, ULONG count);
void KelOglSetZConst(FrameBufferObject* fb, ULONG enable, ULONG z);
void KelOglEnableConstSrc(FrameBufferObject* fb, ULONG flag);
ULONG KelPackColorAGRB(FrameBufferObject* fb, LONG a, LONG g, LONG r, LONG b);
void KelSetClearBorder(FrameBufferObject* fb, const LONG* rect);
void KelSetOverlayColor(FrameBufferObject* fb, ULONG index);
ULONG KelGetOverlayColor(FrameBufferObject* fb);
ULONG KelGetFlushNecessary(FrameBufferObject* fb, ULONG flag);
void KelSetZpWMode(FrameBufferObject* fb, ULONG flag);
void KelSetLineStippleEnable(FrameBufferObject* fb, ULONG flag);
void KelSetLineStipple(FrameBufferObject* fb, ULONG repeat, ULONG pattern);

ULONG KelGetColorWriteMask(FrameBufferObject* fb);

// A float as the register words take it: truncated toward zero. A value no
// 32-bit integer holds (NaN, or beyond the range) gives the lowest integer,
// the "integer indefinite" the processor's conversion gives, so that a colour
// or size GL leaves unclamped still makes a defined word.
LONG kelWholeOrIndefinite(float v);
// The size register word: the high field, the primitive size and the filter
// width code.
ULONG kelSizeWord(const FrameBufferObject* fb);

// Clear (slot 75) and the realisation.
void KelOglClear(FrameBufferObject* fb, ULONG_PTR reserved0, ULONG_PTR reserved1, ULONG mask);
void KelOglRealizeState(FrameBufferObject* fb);
void KelOglRealizeAll(FrameBufferObject* fb);
int MayILoad(FrameBufferObject* fb, ULONG ignored);

// Writes the pending groups of the object's state record as state packets at
// *writePointer (the address word of the first packet); *writePointer and
// *driverWritePointer advance by the bytes written, *lastPacket receives the
// first word of the last packet group. loadedStateMasks: the context's three
// words collecting the group bits carried since the last submission.
void LoadState(FrameBufferObject* fb, ULONG* loadedStateMasks, ULONG** writePointer, ULONG_PTR* driverWritePointer,
               ULONG** lastPacket);
constexpr int KEL_LOAD_MAX_WORDS = 69;

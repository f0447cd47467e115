// Register realisation: the dirty groups of a frame-buffer object become
// register words of its SharedStateRecord; the load decision; the state
// packets; and the clear request.
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/k1a/texel_format.h"
#include "oglnt/settings.h"
#include "oglnt/zira/global_read_only_state.h"

namespace {

constexpr ULONG TEX_MODE_ENABLED = 0x80000000;
constexpr ULONG TEX_MODE_POLY_STIPPLE = 0x40000000;
constexpr ULONG TEX_MODE_FOG = 0x20000000;
constexpr ULONG TEX_MODE_DITHER = 0x10000000;
constexpr ULONG FRAGMENT_NO_BLEND = 0x10000000;
// Keeps the low 28 bits; the top four that it clears are where ROP_CONST_SOURCE goes.
constexpr ULONG ROP_TOP_FIELD = 0x0FFFFFFF;
constexpr ULONG ROP_CONST_SOURCE = 0x60000000;
constexpr ULONG ANCILLARY_STENCIL_BITS = 0xF0000000;
// Two 12-bit halves with a gap, matching how realizeAncillary spreads the 24-bit Z constant. They
// do not overlap the stencil bits in the top four.
constexpr ULONG ANCILLARY_DEPTH_BITS = 0x0FFF0FFF;
constexpr ULONG OVERLAY_ROP_Z_CONST = 0x63636363;
constexpr ULONG DEPTH_MODE_Z_CONST = 0x10000;
constexpr ULONG DEPTH_MODE_COPY = 0x200;
constexpr ULONG PLANE_SELECT_OVERLAY = 0x10000;
constexpr ULONG PLANE_SELECT_NO_ANCILLARY = 0x200;
constexpr ULONG STENCIL_MASK_ON = 0xF0000000;
constexpr ULONG STENCIL_OFF_OPS = 0x33300000;
constexpr ULONG MODE_WORD_ZPW = 0x10;
constexpr ULONG MODE_WORD_ANTIALIAS = 0x44;
constexpr ULONG DEST_FLAGS_ONE_MINUS_SRC_COLOR = 0xC0;
constexpr ULONG DEST_FLAGS_ONE_MINUS_SRC_ALPHA = 0x80;
constexpr ULONG APPLICATION_MARQUEE = 0x425;
constexpr ULONG REALIZE_ALL_MAIN = 0xF7FFFFFF;     // every group but the overlay's update location
constexpr ULONG REALIZE_ALL_OVERLAY = 0xDFFFFFFF;  // every group but the main planes' update location
constexpr ULONG MAY_LOAD_D0_SUBMIT = 0x80000020;   // polygon stipple and the top bit go through the driver

// Blend source codes.
constexpr ULONG SRC_ZERO = 1, SRC_ONE = 2, SRC_SRC_ALPHA = 3, SRC_ONE_MINUS_SRC_ALPHA = 4, SRC_DST_ALPHA = 7,
                SRC_ONE_MINUS_DST_ALPHA = 8, SRC_DST_COLOR = 9, SRC_ONE_MINUS_DST_COLOR = 10, SRC_ALPHA_SATURATE = 11;
// Source codes 5 and 6 name no factor.
constexpr ULONG SRC_UNUSED_5 = 5, SRC_UNUSED_6 = 6;
// Blend destination codes.
constexpr ULONG DST_ZERO = 0, DST_ONE = 1, DST_SRC_COLOR = 2, DST_ONE_MINUS_SRC_COLOR = 3, DST_SRC_ALPHA = 4,
                DST_ONE_MINUS_SRC_ALPHA = 5, DST_DST_ALPHA = 6, DST_ONE_MINUS_DST_ALPHA = 7;
// Keeps the destination code within the eight columns of kBlendRasterOp.
constexpr ULONG DST_CODE_MASK = 7;

// Blend modes of the fragment word.
constexpr ULONG BLEND_MODE_PLAIN = 1, BLEND_MODE_SRC_ALPHA = 2, BLEND_MODE_ONE_MINUS_SRC_ALPHA = 3;
// Two bits are left above this shift, so a depth code above 3 would lose its upper bits.
constexpr int FRAGMENT_DEPTH_CODE_SHIFT = 30;
constexpr int FRAGMENT_BLEND_MODE_SHIFT = 28;

constexpr ULONG R0 = 0, R3 = 0x30303030, RB = 0xB0B0B0B0, RF = 0xF0F0F0F0, R1 = 0x10101010, R9 = 0x90909090,
                RD = 0xD0D0D0D0, RC = 0x03030303;
// Raster-op word 101 by source code (row) and destination code.
constexpr ULONG kBlendRasterOp[12][8] = {
    {},
    {R0, R3, RB, RB, RF, RF, R3, R3},  // GL_ZERO
    {RC, R1, R9, R9, RD, RD, R1, R1},  // GL_ONE
    {RB, RB, R9, R9, RD, RD, R1, R1},  // GL_SRC_ALPHA
    {RC, R1, R9, R9, RD, RD, R1, R1},  // GL_ONE_MINUS_SRC_ALPHA
    {},
    {},
    {RB, RB, R9, R9, RD, RD, R1, R1},                  // GL_DST_ALPHA
    {RB, RB, R9, R9, RD, RD, R1, R1},                  // GL_ONE_MINUS_DST_ALPHA
    {RB, RB, R9, R0, RD, RD, R1, R1},                  // GL_DST_COLOR
    {RB, RB, R9, R9, RD, RD, R1, R1},                  // GL_ONE_MINUS_DST_COLOR
    {0x50B0B0B0, 0x10909090, R9, R9, RD, RD, R1, R1},  // GL_SRC_ALPHA_SATURATE
};

// Guards the lookup in kBlendRasterOp: it keeps the index within the twelve rows and away from the
// empty rows 0, 5 and 6.
bool blendSourceKnown(ULONG s) {
  return s >= SRC_ZERO && s <= SRC_ALPHA_SATURATE && s != SRC_UNUSED_5 && s != SRC_UNUSED_6;
}
// The destination factors that read the source: every one but zero, one and
// one minus the source colour.
bool destReadsSource(ULONG d) { return d == DST_SRC_COLOR || d >= DST_SRC_ALPHA; }

// Blend word 105.
ULONG blendWord105(ULONG s, ULONG d) {
  // The two destination-alpha factors fix the word whatever the source is; for the others the
  // source matters only with a destination of zero or one.
  if (d == DST_DST_ALPHA) return 0x2A0A0A0A;
  if (d == DST_ONE_MINUS_DST_ALPHA) return 0x3A0A0A0A;
  if (d != DST_ZERO && d != DST_ONE) return 0;
  struct Pair {
    ULONG src, d0, d1;
  };
  // Source codes not listed give 0. As an example, SRC_DST_COLOR gives 0 with DST_ZERO and
  // 0x01010101 with DST_ONE.
  static constexpr Pair kPairs[] = {
      {SRC_SRC_ALPHA, 0x18080808, 0x19090909},           {SRC_DST_ALPHA, 0x28080808, 0x29090909},
      {SRC_ONE_MINUS_DST_ALPHA, 0x38080808, 0x39090909}, {SRC_DST_COLOR, 0, 0x01010101},
      {SRC_ONE_MINUS_DST_COLOR, 0x04040404, 0x05050505}, {SRC_ALPHA_SATURATE, 0x00080808, 0x00090909},
  };
  for (const auto& p : kPairs)
    if (p.src == s) return d == DST_ZERO ? p.d0 : p.d1;
  return 0;
}

// Blend word 106.
ULONG blendWord106(ULONG s, ULONG d) {
  // This pair is tested by itself because SRC_SRC_ALPHA gives 0 with the other destinations. For
  // the sources below the destination only has to pass destReadsSource: SRC_DST_ALPHA with
  // DST_ONE_MINUS_SRC_ALPHA gives 0x28080808, while word 105 is 0 for it.
  if (s == SRC_SRC_ALPHA && d == DST_SRC_COLOR) return 0x18080808;
  if (!destReadsSource(d)) return 0;
  if (s == SRC_DST_ALPHA) return 0x28080808;
  if (s == SRC_ONE_MINUS_DST_ALPHA) return 0x38080808;
  if (s == SRC_ONE_MINUS_DST_COLOR) return 0x04040404;
  return 0;
}

// Control bit 30: the blend reads the destination.
ULONG blendControlBit(ULONG s, ULONG d) {
  // The same special pair as in blendWord106. The sources tested below also include SRC_DST_COLOR,
  // for which word 106 stays 0, so the bit cannot be derived from that word.
  if (s == SRC_SRC_ALPHA && d == DST_SRC_COLOR) return SSR_CONTROL_BLEND_READS_DST;
  bool readsDst =
      s == SRC_DST_ALPHA || s == SRC_ONE_MINUS_DST_ALPHA || s == SRC_DST_COLOR || s == SRC_ONE_MINUS_DST_COLOR;
  return readsDst && destReadsSource(d) ? SSR_CONTROL_BLEND_READS_DST : 0;
}

// 1.0 becomes 255. Nothing here limits the range, and the callers shift the result without masking
// it, so components must lie in [0, 1] to stay within their own byte.
LONG trunc255(float v) { return kelWholeOrIndefinite(v * 255.0f); }

// Packs the border colour in the layout of the texel format, so the word is valid for that format
// alone.
ULONG borderColorWord(ULONG format, const float* rgba) {
  ULONG R = static_cast<ULONG>(trunc255(rgba[0])), G = static_cast<ULONG>(trunc255(rgba[1]));
  ULONG B = static_cast<ULONG>(trunc255(rgba[2])), A = static_cast<ULONG>(trunc255(rgba[3]));
  const TexelSizeClass cls = texelSizeClass(format);
  const ULONG sub = (format & TEXEL_TYPE_MASK) >> TEXEL_TYPE_SHIFT;
  if (cls == TEXEL_SIZE_32) return A << 24 | R << 16 | G << 8 | B;
  if (cls == TEXEL_SIZE_16) {
    // For 16-bit texels the type field picks the layout: 0 is alpha over red, 1 is four bits for
    // each component, anything else is 5-6-5 without alpha. White in 5-6-5 is 31 << 11 | 63 << 5 |
    // 31 = 0xFFFF.
    if (sub == 0) return A << 8 | R;
    if (sub == 1) return (A >> 4) << 12 | (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4);
    return (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3);
  }
  // The remaining sizes hold a single byte: red for types 0 and 1, alpha for the others.
  return sub <= 1 ? R : A;
}

// Writes the fragment word together with the raster op and blend words, which have to agree.
// Source alpha with one minus source alpha, for instance, gives raster op 0xD0D0D0D0, both blend
// words 0, blend mode 2 in the fragment word and DEST_FLAGS_ONE_MINUS_SRC_ALPHA.
void realizeFragment(FrameBufferObject* fb, SharedStateRecord& q, ULONG d0) {
  FrameBufferPrivate* p = fb->priv;
  ULONG alphaPart = fb->alphaEnable ? (fb->alphaRef | fb->alphaFunc) : 0;
  ULONG depthCode = fb->pixelFormats[1].pixelFormat;
  ULONG control = 0;
  // An enabled raster op takes precedence: blending is then treated as off even when it is
  // enabled.
  if (fb->blendEnable && !fb->rasterOpEnable) {
    ULONG s = fb->srcBlend, d = fb->dstBlend & DST_CODE_MASK;
    // With an unknown source code the raster op and blend words keep their earlier values, while
    // the fragment word below is still written.
    if (blendSourceKnown(s)) {
      q.rasterOp = kBlendRasterOp[s][d];
      q.blendWords[0] = blendWord105(s, d);
      q.blendWords[1] = blendWord106(s, d);
      control = blendControlBit(s, d);
    }
    // One minus source alpha sets its mode whatever the destination is. Source alpha needs a
    // destination that passes destReadsSource, and otherwise falls back to the plain mode.
    ULONG mode = s == SRC_ONE_MINUS_SRC_ALPHA                 ? BLEND_MODE_ONE_MINUS_SRC_ALPHA
                 : (s == SRC_SRC_ALPHA && destReadsSource(d)) ? BLEND_MODE_SRC_ALPHA
                                                              : BLEND_MODE_PLAIN;
    ULONG flags = 0;
    if (d == DST_ONE_MINUS_SRC_COLOR)
      flags = DEST_FLAGS_ONE_MINUS_SRC_COLOR;
    else if (d == DST_ONE_MINUS_SRC_ALPHA &&
             !(globalReadOnlyState.applicationWord == APPLICATION_MARQUEE && s == SRC_ONE))
      flags = DEST_FLAGS_ONE_MINUS_SRC_ALPHA;
    q.fragmentWord = (depthCode << FRAGMENT_DEPTH_CODE_SHIFT) | (mode << FRAGMENT_BLEND_MODE_SHIFT) | flags | alphaPart;
  } else {
    // FRAGMENT_NO_BLEND is the same bit pattern as the plain blend mode in its place, 1 << 28.
    q.fragmentWord = (depthCode << FRAGMENT_DEPTH_CODE_SHIFT) | FRAGMENT_NO_BLEND | alphaPart;
    q.rasterOp = fb->rasterOpEnable ? fb->rasterOp : KEL_RASTER_OP_COPY;
    q.blendWords[0] = 0;
  }
  // Changes the one blend bit and keeps the rest of the control word. This happens only when the
  // control group is dirty, so a change of blending has to mark that group as well.
  if (d0 & FB_D0_CONTROL) q.controlWord = (q.controlWord & ~SSR_CONTROL_BLEND_READS_DST) | control;
  // With both overlay words set, the raster op's top four bits are given up and then filled from
  // the constant-source setting. This must follow the choices above, which write the whole word.
  if (q.overlayConfig0 != 0 && q.overlayConfig1 != 0) {
    q.rasterOp &= ROP_TOP_FIELD;
    if (p->constSourceEnable) q.rasterOp |= ROP_CONST_SOURCE;
  }
}

// Shared by the depth mode word and the plane select word, so both carry the same selection from
// bit 24 up.
ULONG planeSelectField(const FrameBufferPrivate* p) { return ((p->planeSelect1 << 2) | p->planeSelect2) << 24; }

}  // namespace

namespace {

// The stencil fields as they stand when the realisation starts.
struct StencilFields {
  // Taken once in KelOglRealizeState and handed down, so the write mask and the stencil words are
  // built from the same values.
  ULONG enable, func, valueMask, writeMask, ref, pass, depthFail, fail;
};

// A pending clear becomes the clear request, its values and its rectangle; a
// clear rectangle that holds the drawable asks for the whole drawable.
void realizeClear(FrameBufferPrivate* p, SharedStateRecord& q) {
  // Hands the clear over exactly once: the values go into the record, then the pending mark and
  // the mask are reset. Without the reset of the mask, KelOglClear would add the next clear to the
  // buffers of this one.
  if (!p->clearPending) return;
  q.clearMask = p->clearMask;
  q.clearColor = p->clearColor;
  q.clearDepth = p->clearDepth;
  q.clearStencil = p->clearStencil;
  q.clearIndex = p->clearIndex;
  q.clearWriteMask = p->clearWriteMask;
  q.clearLeft = p->clearRect.left, q.clearTop = p->clearRect.top;
  q.clearRight = p->clearRect.right, q.clearBottom = p->clearRect.bottom;
  // Equal edges count as holding the drawable, so a clear rectangle that matches it exactly asks
  // for the whole drawable.
  bool whole = p->clearRect.left <= q.drawableLeft && p->clearRect.top <= q.drawableTop &&
               p->clearRect.right >= q.drawableRight && p->clearRect.bottom >= q.drawableBottom;
  q.clearRequest = whole ? SSR_CLEAR_DRAWABLE : SSR_CLEAR_PARTIAL;
  p->clearPending = 0;
  p->clearMask = 0;
}

// The dirty groups become pending, and the display driver's words of the
// fourth dirty word (update locations, overlay colour) are written.
void realizePending(FrameBufferObject* fb, SharedStateRecord& q, const ULONG* d) {
  // The groups are ORed in because earlier ones may still be waiting; LoadState takes them out as
  // it writes their packets.
  q.pendingGroups[0] |= d[0];
  q.pendingGroups[1] |= d[1];
  q.pendingGroups[2] |= d[2];
  q.driverRequest |= d[3];
  if (d[3] & FB_D3_MAIN_LOC) q.mainUpdateLocation = fb->mainLocation;
  if (d[3] & FB_D3_LAYER) q.overlayColor = fb->priv->overlayColor;
  if (d[3] & FB_D3_OVERLAY_LOC) q.overlayUpdateLocation = fb->overlayLocation;
}

// With texturing off the texture fields stay 0, but stipple, fog and dither share the word and are
// still set. Apart from the two sizes, the fields are ORed in without a shift, so they must be
// stored already in position.
ULONG textureModeWord(const FrameBufferObject* fb) {
  ULONG t = 0;
  if (fb->texEnable)
    t = TEX_MODE_ENABLED | (fb->texUSize << 8) | (fb->texVSize << 4) | fb->texelFormat | fb->texUWrap | fb->texVWrap |
        fb->texDimension | fb->texBorderType | fb->texMag | fb->texMin | fb->texBlend | fb->texDirectMip;
  if (fb->polyStippleEnable) t |= TEX_MODE_POLY_STIPPLE;
  if (fb->fogEnable) t |= TEX_MODE_FOG;
  if (fb->ditherEnable) t |= TEX_MODE_DITHER;
  return t;
}

// The words of the first dirty word's groups: texture mode, mipmap levels,
// polygon stipple, colours, line stipple, size, scissor and the fragment words.
void realizeTextureAndFragment(FrameBufferObject* fb, SharedStateRecord& q, ULONG d0, ULONG d1) {
  FrameBufferPrivate* p = fb->priv;
  if (d0 & FB_D0_TEXTURE_MODE) q.textureMode = textureModeWord(fb);
  if (d0 & FB_D0_MIP_LEVELS) {
    // The count is stored in full, while the copy stops at SSR_MIP_BASE_LEVELS, the size of the
    // record's array.
    q.mipBaseLevelCount = p->mipLevelCount;
    std::copy_n(p->mipLevels, std::min<ULONG>(p->mipLevelCount, SSR_MIP_BASE_LEVELS), q.mipBaseLevels);
  }
  if (d0 & FB_D0_POLY_STIPPLE) std::copy_n(fb->polyStipple, SSR_STIPPLE_ROWS, q.polygonStipple);
  if (d0 & FB_D0_ENV_COLOR)
    q.texEnvColor = static_cast<ULONG>(trunc255(fb->texEnvColor[0])) << 16 |
                    static_cast<ULONG>(trunc255(fb->texEnvColor[1])) << 8 |
                    static_cast<ULONG>(trunc255(fb->texEnvColor[2]));
  // The word depends on the texel format as well as the colour, so a change of format must also
  // mark this group dirty.
  if (d0 & FB_D0_BORDER_COLOR) q.textureBorderColor = borderColorWord(fb->texelFormat, fb->texBorderColor);
  // Three fields ten bits apart. Unlike the environment colour, the components are not multiplied
  // by 255 here, so they must already be on the board's scale and below 1024.
  if (d0 & FB_D0_FOG_COLOR)
    q.fogColor = static_cast<ULONG>(kelWholeOrIndefinite(fb->fogColor[0])) << 22 |
                 static_cast<ULONG>(kelWholeOrIndefinite(fb->fogColor[1])) << 12 |
                 static_cast<ULONG>(kelWholeOrIndefinite(fb->fogColor[2])) << 2;
  // Enable lands in bit 31 and the repeat in bits 27 to 30, so the repeat must fit four bits.
  // Enable 1, repeat 3 and pattern 0xFF give 19 << 27 | 0xFF = 0x980000FF.
  if (d0 & FB_D0_LINE_STIPPLE)
    q.lineStipple = (((p->lineStippleEnable << 4) | p->lineStippleRepeat) << 27) | p->lineStipplePattern;
  if (d0 & FB_D0_SIZE)
    q.sizeWord = kelSizeWord(fb);
  if (d0 & FB_D0_SCISSOR) {
    // Sixteenths of a pixel in 32-bit words; the product wraps as the
    // board's word does, for an edge as far out as the integers reach.
    const FbRect& r = fb->scissorEnable ? fb->scissor : fb->window;
    // An edge at 100 becomes 1600. An edge at -1 becomes 0xFFFFFFF0, which LoadState reads back as
    // signed.
    q.scissorLeft = static_cast<ULONG>(r.left) * 16u;
    q.scissorTop = static_cast<ULONG>(r.top) * 16u;
    q.scissorRight = static_cast<ULONG>(r.right) * 16u;
    q.scissorBottom = static_cast<ULONG>(r.bottom) * 16u;
  }
  // Groups of either dirty word lead here, because realizeFragment also writes the raster op and
  // blend words that LoadState sends with the second group word.
  if ((d0 & FB_D0_FRAGMENT) || (d1 & FB_D1_FRAGMENT_ANY)) realizeFragment(fb, q, d0);
}

// The stencil bits of the ancillary write mask, by the board's ancillary write mode.
ULONG ancillaryStencilBits(const FrameBufferObject* fb, const StencilFields& S) {
  switch (fb->priv->ancillaryWriteMode) {
    case ANCILLARY_MODE_ALWAYS: return ANCILLARY_STENCIL_BITS;
    case ANCILLARY_MODE_OVERLAY: return fb->mainPlane ? 0 : ANCILLARY_STENCIL_BITS;
    // The write mask is ANDed without a shift, so it must already sit in the top four bits.
    case ANCILLARY_MODE_STENCIL: return S.enable ? (S.writeMask & ANCILLARY_STENCIL_BITS) : 0;
    default: return 0;
  }
}

// The ancillary words of the third dirty word's groups: write mask, Z
// constant, depth-test mask, overlay raster op, depth mode and stencil.
void realizeAncillary(FrameBufferObject* fb, SharedStateRecord& q, ULONG d2, const StencilFields& S) {
  FrameBufferPrivate* p = fb->priv;
  if (d2 & FB_D2_ANCILLARY_MASK) {
    ULONG m = ancillaryStencilBits(fb, S);
    // Depth writes belong to the main planes, so an overlay object leaves the depth bits clear.
    // Main planes with depth writes in ANCILLARY_MODE_ALWAYS give 0xFFFF0FFF.
    if (fb->mainPlane && fb->depthWriteEnable) m |= ANCILLARY_DEPTH_BITS;
    q.ancillaryWriteMask = m;
  }
  if (d2 & FB_D2_Z_CONST) {
    ULONG z = p->zConstant;
    // Reads the overlay colour from the record, not from the object, so realizePending must have
    // stored a new one before this runs.
    ULONG top = (q.overlayConfig0 != 0 && q.overlayConfig1 == 0) ? q.overlayColor << 28 : 0;
    // The 24-bit constant is split around the four bits of zConstantField: 0x123456 with a field
    // of 0 and no overlay colour becomes 0x01230456.
    q.zConstant = top | ((z & 0xFFF000) << 4) | (q.zConstantField << 12) | (z & 0xFFF);
  }
  // A disabled depth test is expressed as an empty mask.
  if (d2 & FB_D2_DEPTH_MASK) q.depthTestMask = fb->depthTestEnable ? ANCILLARY_DEPTH_BITS : 0;
  if (d2 & FB_D2_OVERLAY_ROP)
    q.overlayRasterOp = p->zConstantEnable         ? OVERLAY_ROP_Z_CONST
                        : p->overlayRasterOpEnable ? p->overlayRasterOp
                                                   : KEL_RASTER_OP_COPY;
  if (d2 & FB_D2_DEPTH_MODE) {
    ULONG m = planeSelectField(p);
    if (p->zConstantEnable) m |= DEPTH_MODE_Z_CONST;
    // The copy bit is set unless all three conditions hold, so it is also present for main-plane
    // objects that do not draw to the back location.
    if (!(bSwapCopy && b3DStudioMaxSupport && fb->mainLocation == KEL_UPDATE_LOCATION_BACK)) m |= DEPTH_MODE_COPY;
    if (fb->depthTestEnable) m |= fb->depthFunc;
    q.depthMode = m;
  }
  if (d2 & FB_D2_STENCIL) {
    // The stencil change is noted in the first pending word too; realizePending has already put it
    // in the third.
    q.pendingGroups[0] |= SSR_P13_STENCIL;
    q.stencilEnable = S.enable;
    if (S.enable) {
      // The low eight bits of the value mask go just below the top four: 0xFF gives 0xFFF00000.
      q.stencilMask = STENCIL_MASK_ON | ((S.valueMask & 0xFF) << 20);
      q.stencilRef = S.ref;
      q.stencilFuncOps = S.func | S.pass | S.depthFail | S.fail;
    } else {
      // Stencil off is a state of its own, an empty mask with fixed operations. The reference in
      // the record is left as it was.
      q.stencilMask = 0;
      q.stencilFuncOps = STENCIL_OFF_OPS;
    }
  }
}

// The words of the second dirty word's groups: colour write mask, overlay
// colour word and plane select.
void realizeColorWords(FrameBufferObject* fb, SharedStateRecord& q, ULONG d1) {
  FrameBufferPrivate* p = fb->priv;
  // The same test on the record's two overlay words that realizeFragment uses to reshape the
  // raster op; the two must stay in step.
  bool overlayIndex = q.overlayConfig0 != 0 && q.overlayConfig1 != 0;
  if (d1 & FB_D1_COLOR_MASK) q.colorWriteMask = KelGetColorWriteMask(fb);
  if (d1 & FB_D1_OVERLAY_COLOR) q.overlayColorWord = overlayIndex ? p->overlayColor << 24 : 0;
  if (d1 & FB_D1_PLANE_SELECT) {
    ULONG m = planeSelectField(p);
    if (overlayIndex) m |= PLANE_SELECT_OVERLAY;
    if (!p->ancillaryPlanes) m |= PLANE_SELECT_NO_ANCILLARY;
    q.planeSelect = m;
  }
}

// The mode word's Z-per-W and antialiasing bits.
void realizeModeWord(const FrameBufferObject* fb, SharedStateRecord& q) {
  // Changes just these bits, since the rest of the mode word is not derived from the object here.
  q.modeWord = fb->priv->zpwMode ? (q.modeWord | MODE_WORD_ZPW) : (q.modeWord & ~MODE_WORD_ZPW);
  q.modeWord = fb->antialiasingEnable ? (q.modeWord | MODE_WORD_ANTIALIAS) : (q.modeWord & ~MODE_WORD_ANTIALIAS);
}

}  // namespace

// Turns the dirty flags into record words without writing packets; LoadState does that later from
// the pending groups set here. realizePending has to run before realizeAncillary, which reads the
// overlay colour it stores.
void KelOglRealizeState(FrameBufferObject* fb) {
  FrameBufferPrivate* p = fb->priv;
  SharedStateRecord& q = *p->state;
  const ULONG d[4] = {fb->fbDirtyFlags[0], fb->fbDirtyFlags[1], fb->fbDirtyFlags[2], fb->fbDirtyFlags[3]};
  const StencilFields S{fb->stencilEnable, fb->stencilFunc, fb->stencilValueMask, fb->stencilWriteMask,
                        fb->stencilRef,    fb->stencilPass, fb->stencilDepthFail, fb->stencilFail};
  realizeClear(p, q);
  realizePending(fb, q, d);
  if (d[0] != 0 || (d[1] & FB_D1_FRAGMENT_ANY)) realizeTextureAndFragment(fb, q, d[0], d[1]);
  // Without ancillary planes the words are not computed, although realizePending has already
  // marked the groups pending, so LoadState still sends that bank with the values in the record.
  if (p->ancillaryPlanes && d[2] != 0) realizeAncillary(fb, q, d[2], S);
  if (d[1] != 0) realizeColorWords(fb, q, d[1]);
  if (d[0] & FB_D0_MODE) realizeModeWord(fb, q);
  // Every dirty group is now in the record.
  std::fill(std::begin(fb->fbDirtyFlags), std::end(fb->fbDirtyFlags), 0u);
}

void KelOglRealizeAll(FrameBufferObject* fb) {
  fb->fbDirtyFlags[0] = fb->fbDirtyFlags[1] = fb->fbDirtyFlags[2] = 0xFFFFFFFF;
  // Each kind of object leaves out the other's update location, which it must not overwrite in the
  // record.
  fb->fbDirtyFlags[3] = fb->mainPlane ? REALIZE_ALL_MAIN : REALIZE_ALL_OVERLAY;
  KelOglRealizeState(fb);
  // Set after the realisation, on top of the groups that were just made pending.
  fb->priv->state->pendingGroups[0] |= SSR_P13_REALIZE_ALL;
}

// Decides from both sides: groups still dirty in the object and groups realised but not yet
// loaded. It changes nothing itself.
int MayILoad(FrameBufferObject* fb, ULONG) {
  const SharedStateRecord& q = *fb->priv->state;
  const ULONG* d = fb->fbDirtyFlags;
  // Work meant for the display driver, and stencil changes, rule out a direct load however little
  // else is outstanding.
  if (q.driverRequest != 0 || d[3] != 0 || ((d[0] | q.pendingGroups[0]) & MAY_LOAD_D0_SUBMIT) ||
      ((d[2] | q.pendingGroups[2]) & FB_D2_STENCIL))
    return KEL_LOAD_SUBMIT_FIRST;
  ULONG D = d[0] | d[1] | d[2] | d[3];
  ULONG P = q.pendingGroups[0] | q.pendingGroups[1] | q.pendingGroups[2];
  if (D == 0 && P == 0) return KEL_LOAD_NOTHING;
  // Exactly one side has work, so a direct load can carry it. When both have, the answer is to
  // submit first.
  if ((D == 0) != (P == 0)) return KEL_LOAD_NOW;
  return KEL_LOAD_SUBMIT_FIRST;
}

// Groups packets 4, 5 and 6 carry out of word 13.
constexpr ULONG LOAD_P4_GROUPS = FB_D0_SCISSOR | FB_D0_MODE | FB_D0_SIZE;
constexpr ULONG LOAD_P6_GROUPS =
    FB_D0_TEXTURE_MODE | FB_D0_BORDER_COLOR | FB_D0_FRAGMENT | FB_D0_FOG_COLOR | FB_D0_ENV_COLOR | FB_D0_LINE_STIPPLE;

// Writes packets of an address word, a header and data, and clears each group it sends. There is
// no test for the end of the buffer, so the caller must leave room for the largest load of 69
// words: 15 and 17 for the two banks, 3 for the control word, 8 for scissor and mode, 15 for the
// mipmap levels and 11 for texture and fragment.
void LoadState(FrameBufferObject* fb, ULONG* loadedStateMasks, ULONG** writePointer, ULONG_PTR* driverWritePointer,
               ULONG** lastPacket) {
  FrameBufferPrivate* pv = fb->priv;
  SharedStateRecord& q = *pv->state;
  if ((q.pendingGroups[0] | q.pendingGroups[1] | q.pendingGroups[2]) == 0) return;
  const ULONG R = q.contextRegisterBase, B = q.ancillaryBankBase;
  ULONG* w = *writePointer;
  ULONG* last = nullptr;
  bool controlWritten = false;
  auto stateHeader = [&](ULONG count, bool first) {
    return dmaPacketHeader(first ? DMA_PACKET_STATE_FIRST : DMA_PACKET_STATE_MORE, count);
  };
  // Writes two packets: the control word with its bank field replaced and the load bit set, then
  // the data at the bank's offset. The data goes by position, so the order of the list and its
  // zeros must be kept.
  auto bankLoad = [&](ULONG select, ULONG bankOffset, std::initializer_list<ULONG> data) {
    // Points at the control packet, not at the data that follows, so the pair counts as one for
    // lastPacket.
    last = w;
    *w++ = R + KEL_REG_CONTROL;
    *w++ = stateHeader(1, true);
    *w++ = (q.controlWord & ~KEL_CONTROL_BANK_FIELD) | select | KEL_CONTROL_BANK_LOAD;
    *w++ = B + bankOffset;
    *w++ = stateHeader(static_cast<ULONG>(data.size()), false);
    for (ULONG v : data) *w++ = v;
    controlWritten = true;
  };
  // One pending group sends all ten words, so those that did not change must hold valid values in
  // the record too.
  if (q.pendingGroups[1] != 0) {
    bankLoad(pv->bankASelect, pv->bankAOffset,
             {q.colorWriteMask, q.overlayColorWord, q.word99, q.word100, q.rasterOp, q.planeSelect, q.word103, 0,
              q.blendWords[0], q.blendWords[1]});
    loadedStateMasks[1] |= q.pendingGroups[1];
  }
  if (q.pendingGroups[2] != 0) {
    bankLoad(pv->bankBSelect, pv->bankBOffset,
             {q.ancillaryWriteMask, q.zConstant, q.word113, q.depthTestMask, q.overlayRasterOp, q.depthMode, q.word117,
              0, q.word119, q.word120, q.stencilMask, q.stencilFuncOps});
    loadedStateMasks[2] |= q.pendingGroups[2];
  }
  // A bank load leaves its selection in the control register, so the plain control word must
  // follow it even when the control group itself is not pending.
  if (q.pendingGroups[1] != 0 || q.pendingGroups[2] != 0 || (q.pendingGroups[0] & FB_D0_CONTROL)) {
    pv->driverRecord->packet3LoadCount += 1;
    last = w;
    *w++ = R + KEL_REG_CONTROL;
    *w++ = stateHeader(1, true);
    *w++ = q.controlWord;
    q.pendingGroups[0] &= ~FB_D0_CONTROL;
    q.pendingGroups[1] = q.pendingGroups[2] = 0;
    loadedStateMasks[0] |= FB_D0_CONTROL;
    controlWritten = true;
  }
  auto block = [&](ULONG offset, std::initializer_list<ULONG> data) {
    // The header is of the first kind only when no packet came before it in this load.
    last = w;
    *w++ = R + offset;
    *w++ = stateHeader(static_cast<ULONG>(data.size()), !controlWritten);
    for (ULONG v : data) *w++ = v;
    controlWritten = true;  // further blocks of the load are kind 0
  };
  if (q.pendingGroups[0] & LOAD_P4_GROUPS) {
    // The edge is in sixteenths and the limit in whole pixels. With a limit of 1024, an edge of
    // 16640 (1040 pixels) becomes 16384. The signed casts keep a negative edge from passing as a
    // huge one, and the limited value stays in the record.
    if (q.scissorLimitOff == 0 && static_cast<LONG>(q.scissorRight) / 16 > static_cast<LONG>(q.scissorRightLimit))
      q.scissorRight = q.scissorRightLimit * 16;
    block(KEL_REG_SCISSOR_MODE, {q.scissorRight, q.scissorBottom, q.scissorLeft, q.scissorTop, q.modeWord, q.sizeWord});
    q.pendingGroups[0] &= ~LOAD_P4_GROUPS;
    loadedStateMasks[0] |= LOAD_P4_GROUPS;
  }
  if (q.pendingGroups[0] & FB_D0_MIP_LEVELS) {
    last = w;
    *w++ = R + KEL_REG_MIP_LEVELS;
    // Thirteen words from the first base level on: the twelve levels and the
    // word after them, the first polygon-stipple row.
    *w++ = stateHeader(SSR_MIP_BASE_LEVELS + 1, !controlWritten);
    for (ULONG level : q.mipBaseLevels) *w++ = level;
    *w++ = q.polygonStipple[0];
    controlWritten = true;
    q.pendingGroups[0] &= ~FB_D0_MIP_LEVELS;
    loadedStateMasks[0] |= FB_D0_MIP_LEVELS;
  }
  if (q.pendingGroups[0] & LOAD_P6_GROUPS) {
    // The nine words fill consecutive places; the zeros hold the ones between the values and
    // cannot be dropped.
    block(KEL_REG_TEXTURE_FRAGMENT,
          {q.textureMode, q.textureBorderColor, q.fragmentWord, 0, q.fogColor, 0, q.lineStipple, 0, q.texEnvColor});
    q.pendingGroups[0] &= ~LOAD_P6_GROUPS;
    loadedStateMasks[0] |= LOAD_P6_GROUPS;
  }
  // Groups that have no packet here, such as the polygon stipple, stay pending.
  q.loadMark = SSR_LOAD_MARK;
  // When nothing was written, the caller's pointers and its last packet stay as they are.
  // Otherwise the driver's pointer moves on in bytes and the caller's in words, by the same
  // distance.
  if (w == *writePointer) return;
  *driverWritePointer += static_cast<ULONG_PTR>(reinterpret_cast<BYTE*>(w) - reinterpret_cast<BYTE*>(*writePointer));
  *lastPacket = last;
  *writePointer = w;
}

// Only records the clear; realizeClear passes it on at the next realisation. The values are taken
// now, so later changes to the clear colour or write mask do not affect a clear already asked for.
void KelOglClear(FrameBufferObject* fb, ULONG_PTR, ULONG_PTR, ULONG mask) {
  if (mask == KEL_CLEAR_IGNORED) return;
  FrameBufferPrivate* p = fb->priv;
  p->clearPending = 1;
  if (mask & KEL_CLEAR_COLOR) {
    p->clearWriteMask = KelGetColorWriteMask(fb);
    // An overlay object clears to an index and the main planes to a packed colour, whose
    // components are passed in the order alpha, green, red, blue.
    if (fb->mainPlane == 0)
      p->clearIndex = fb->clearIndex;
    else
      p->clearColor = KelPackColorAGRB(fb, kelWholeOrIndefinite(fb->clearColor[3]),
                                       kelWholeOrIndefinite(fb->clearColor[1]),
                                       kelWholeOrIndefinite(fb->clearColor[0]),
                                       kelWholeOrIndefinite(fb->clearColor[2]));
  }
  if (mask & KEL_CLEAR_STENCIL) p->clearStencil = fb->clearStencil;
  // Converted without scaling, so the object's clear depth must already be in the board's units.
  if (mask & KEL_CLEAR_DEPTH) p->clearDepth = static_cast<ULONG>(kelWholeOrIndefinite(fb->clearDepth));
  // Clears asked for before a realisation are merged: a colour clear followed by a depth clear
  // goes out as one request, and a repeated clear of the same buffer keeps the later value.
  p->clearMask |= mask;
}

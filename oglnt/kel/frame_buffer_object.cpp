// The frame-buffer class, the object's creation and destruction, and its setters.
#include "oglnt/kel/frame_buffer_object.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "kernel32/kernel32.h"

namespace {

// Initial register sources.
constexpr ULONG TEXEL_FORMAT_INITIAL = 0x04000000;
constexpr ULONG TEX_MAG_INITIAL = 0x80000;
constexpr ULONG TEX_MIN_INITIAL = 0x200000;
constexpr ULONG TEX_BLEND_INITIAL = 0x8000;
constexpr ULONG STENCIL_WRITE_MASK_INITIAL = 0xF0000000;
constexpr ULONG STENCIL_PASS_INITIAL = 0x100000;
constexpr ULONG STENCIL_DEPTH_FAIL_INITIAL = 0x1000000;
constexpr ULONG STENCIL_FAIL_INITIAL = 0x10000000;
constexpr ULONG DEPTH_FUNC_INITIAL = 7;
constexpr ULONG SRC_BLEND_INITIAL = 2;
// kelSizeWord multiplies this by 32 and then by 2048, so the 2 ends up as 0x20000 in the size
// word.
constexpr ULONG SIZE_HIGH_FIELD_INITIAL = 2;
constexpr ULONG PLANE_SELECT_INITIAL = 2;
constexpr ULONG INDEX_WRITE_MASK_INITIAL = 0xFF;
constexpr ULONG TEX_DIRECT_MIP_ON = 2;
constexpr ULONG STENCIL_WRITE_MASK_SHIFT = 28;
// The alpha reference occupies bits 16 to 23 of its word.
constexpr int ALPHA_REF_SHIFT = 16;
constexpr ULONG MODE_WORD_ANTIALIAS = 0x44;  // SharedStateRecord word 40

FrameBufferPrivate* P(FrameBufferObject* fb) { return fb->priv; }

// Bits are only ever added here, so marks from several setters accumulate. A group left at its
// default of 0 stays as it was.
void mark(FrameBufferObject* fb, ULONG d0, ULONG d1 = 0, ULONG d2 = 0, ULONG d3 = 0) {
  fb->fbDirtyFlags[0] |= d0;
  fb->fbDirtyFlags[1] |= d1;
  fb->fbDirtyFlags[2] |= d2;
  fb->fbDirtyFlags[3] |= d3;
}

// Compare, store, mark: true when the value changed.
template <class T>
bool update(T& field, T value) {
  // Storing only on a difference keeps a redundant call from marking a group. A float NaN never
  // equals itself, so it counts as a change each time.
  if (field == value) return false;
  field = value;
  return true;
}

void copyRect(FbRect& r, const LONG* v) { r = FbRect{v[0], v[1], v[2], v[3]}; }

// Read from the private state at each call, so the setters that branch on it follow the current
// configuration and not the one at creation.
bool overlayIndexMode(FrameBufferObject* fb) { return P(fb)->state->overlayConfig1 != 0; }

// The second pixel-format record from the pixel depth code, colour layout and
// ancillary planes.
void setUpPixelFormat(FbPixelFormat& pf, ULONG depthCode, bool layout, bool ancillary) {
  // Codes 1 and 2 give components of four bits, whose maximum 0xF0 keeps the upper nibble of an
  // 8-bit value. The other codes keep all eight bits.
  bool four = depthCode == 1 || depthCode == 2;
  BYTE max = four ? 0xF0 : 0xFF;
  pf.redMax = pf.greenMax = pf.blueMax = max;
  pf.alphaMax = ancillary ? max : 0;
  // The masks use byte positions whatever the depth, unlike the shifts below. They serve
  // KelGetColorWriteMask, while KelPackColorAGRB uses the maxima and shifts.
  pf.redMask = layout ? 0xFF0000 : 0xFF00;
  pf.greenMask = layout ? 0xFF00 : 0xFF0000;
  pf.blueMask = 0xFF;
  // Four-bit colour in the first layout claims the top byte even without ancillary planes,
  // although alphaMax is then 0.
  pf.alphaMask = (ancillary || (four && layout)) ? 0xFF000000 : 0;
  if (four) {
    // The layout swaps red and green only: blue stays at bit 0 and alpha stays on top, at bit 12
    // here or bit 24 for eight-bit components.
    pf.redShift = layout ? 8 : 4;
    pf.greenShift = layout ? 4 : 8;
    pf.blueShift = 0;
    pf.alphaShift = 12;
  } else {
    pf.redShift = layout ? 16 : 8;
    pf.greenShift = layout ? 8 : 16;
    pf.blueShift = 0;
    pf.alphaShift = 24;
  }
}


// The immediate size write into the display driver's record.
void immediateSize(FrameBufferObject* fb) {
  // The word is built from the object's fields, so the callers store the new value first. Size and
  // filter width share the word, so a change to either rewrites both.
  SharedStateRecord* d = P(fb)->driverRecord;
  d->sizeWord = kelSizeWord(fb);
  d->pendingGroups[0] |= FB_D0_SIZE;
}

void setSize(FrameBufferObject* fb, float size, ULONG immediate) {
  // The dirty mark depends on a change, but the immediate write does not: a caller that asks for
  // it gets the driver's record refreshed even when the size is the same.
  if (update(fb->primitiveSize, size)) mark(fb, FB_D0_SIZE);
  if (immediate) immediateSize(fb);
}

void setFilter(FrameBufferObject* fb, ULONG code, ULONG immediate) {
  if (update(fb->filterWidth, code)) mark(fb, FB_D0_SIZE);
  if (immediate) immediateSize(fb);
}

// The enable and both blend factors go through here, because a change to any of them affects the
// fragment and control groups together.
void markBlend(FrameBufferObject* fb) { mark(fb, FB_D0_FRAGMENT | FB_D0_CONTROL, FB_D1_FRAGMENT_ANY); }

// The field is passed by reference and must belong to the same object, since the mark goes to that
// object's texture mode group.
void setTexWord(FrameBufferObject* fb, ULONG& field, ULONG value) {
  if (update(field, value)) mark(fb, FB_D0_TEXTURE_MODE);
}

}  // namespace

LONG kelWholeOrIndefinite(float v) {
  constexpr float LIMIT = 2147483648.0f;  // 2^31, the first float no 32-bit integer holds
  // The test is negated so that a NaN, which fails both comparisons, also takes the early return.
  // Converting a NaN or an out-of-range float to an integer is undefined in C++. Within range the
  // fraction is dropped: 2.7 gives 2.
  if (!(v >= -LIMIT && v < LIMIT)) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

ULONG kelSizeWord(const FrameBufferObject* fb) {
  // The filter width fills the bits below 11, the whole size starts at bit 11 and the high field
  // at bit 16. With high field 2 and size 1.0 this is (64 | 1) * 2048 = 0x20800, then the filter
  // width. Nothing is masked, so a size of 0 to 31 is what keeps clear of the high field.
  return (((fb->sizeHighField * 32) | static_cast<ULONG>(kelWholeOrIndefinite(fb->primitiveSize))) * 2048) |
         fb->filterWidth;
}

// ---------------------------------------------------------------------------
// Class record.

FrameBufferClass* KelBoot3DFrameBuffer() {
  // LPTR memory is zeroed, so fields not assigned below start at 0. The class owns the name record
  // as well, and a failure of the second allocation releases the first.
  auto* cls = static_cast<FrameBufferClass*>(LocalAlloc(LPTR, sizeof(FrameBufferClass)));
  if (cls == nullptr) return nullptr;
  auto* names = static_cast<FbExtensionName*>(LocalAlloc(LPTR, sizeof(FbExtensionName)));
  if (names == nullptr) {
    LocalFree(cls);
    return nullptr;
  }
  cls->create = KelCreateFB;
  cls->getExtensionIndex = GetExtensionIndex;
  cls->nextExtensionIndex = 0;
  cls->extensionNames = names;
  cls->extensionCount = 0;
  return cls;
}

void KelFreeFrameBufferClass(FrameBufferClass* cls) {
  if (cls == nullptr) return;
  // The name record goes first because its address is read out of the class.
  LocalFree(cls->extensionNames);
  LocalFree(cls);
}

LONG GetExtensionIndex(FrameBufferClass*, const char*) { return -1; }  // no name is registered

// ---------------------------------------------------------------------------
// Creation.

static FrameBufferObject* _BaseCreateFB(FbExtensionRequest* list, const FrameBufferParams* params) {
  // One allocation holds the object, its extension table and all requested areas, in that order.
  // Each part is rounded up to 16 bytes so that the next starts on a multiple of 16 from the
  // block's start: a request of 20 bytes takes (20 + 15) & ~15 = 32.
  SIZE_T areas = 0;
  // Starting at 0 means the table has a slot 0 even when the list is empty or holds only negative
  // indexes.
  int highest = 0;
  for (auto* r = list; r != nullptr; r = r->next) {
    areas += (r->byteSize + 15) & ~SIZE_T{15};
    highest = std::max<int>(highest, r->index);
  }
  SIZE_T head = (sizeof(FrameBufferObject) + 15) & ~SIZE_T{15};
  // Slots 0 to highest are for extensions and one more holds the object's own address, hence
  // highest + 2 pointers.
  SIZE_T table = ((highest + 2) * sizeof(void*) + 15) & ~SIZE_T{15};
  SIZE_T total = head + table + areas;
  // The zeroed block matters: private and extension areas have no constructor run on them, so
  // fields that creation does not set rely on being 0, and table slots without a request stay
  // null.
  auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, total));
  if (block == nullptr) return nullptr;
  auto* fb = new (block) FrameBufferObject{};
  fb->type = params->type;
  fb->procs[1] = reinterpret_cast<FbProc>(&_DestroyFBogl);
  fb->extensionCount = static_cast<ULONG>(highest + 1);
  fb->totalSize = static_cast<ULONG>(total);
  fb->extensionTable = reinterpret_cast<void**>(block + head);
  fb->extensionTable[highest + 1] = fb;
  // This second walk must round sizes exactly as the first did, or the areas would run past the
  // block. A negative index selects the private record instead of a table slot, and if two
  // requests share an index the later one in the list wins.
  BYTE* area = block + head + table;
  for (auto* r = list; r != nullptr; r = r->next) {
    if (r->index < 0)
      fb->priv = reinterpret_cast<FrameBufferPrivate*>(area);
    else
      fb->extensionTable[r->index] = area;
    area += (r->byteSize + 15) & ~SIZE_T{15};
  }
  for (int k = 0; k < 3; ++k) {
    const FbBufferDescriptor& d = params->buffers[k];
    fb->locations[k] = d.location;
    fb->pixelFormats[k].pixelFormat = d.pixelFormat;
    fb->addresses[k] = FbBufferAddress{d.address, d.half0, d.half1};
  }
  return fb;
}

static FrameBufferObject* KelOglCreateFB(FrameBufferClass*, FbExtensionRequest* requests,
                                         const FrameBufferParams* params) {
  // The request list must include a negative index, because the private record is dereferenced
  // below without a test. KelCreateFB supplies it.
  FrameBufferObject* fb = _BaseCreateFB(requests, params);
  if (fb == nullptr) return nullptr;
  const FbPrivateSeed& seed = *params->seed;
  FrameBufferPrivate* p = fb->priv;
  // These two records are kept by address and not copied, so they must outlive the object's use.
  // The seed itself is only read during creation and may live on the caller's stack.
  p->state = seed.privateCopy;
  p->driverRecord = seed.driverRecord;
  const FbSeedWords& sw = seed.words;
  p->bankAOffset = sw.bankAOffset;
  p->bankBOffset = sw.bankBOffset;
  std::copy(std::begin(sw.bankWords5to7), std::end(sw.bankWords5to7), p->seed5to7);
  std::copy(std::begin(sw.bankWords10to12), std::end(sw.bankWords10to12), p->seed10to12);
  p->bankASelect = sw.bankASelect;
  p->bankBSelect = sw.bankBSelect;

// The included list expands to one assignment per slot. The procedures have differing signatures,
// so each is stored as the common FbProc type and has to be cast back before a call.
#define FB_PROC(slot, name) fb->procs[slot] = reinterpret_cast<FbProc>(&name);
#include "oglnt/kel/frame_buffer_slots.def"
#undef FB_PROC
  // Valid because KelCreateFB requests index 0 for the extension procedures, which made slot 0
  // point at their area.
  FrameBufferExtProcs* ext = KelExtensions(fb);
#define FB_EXT_PROC(slot, name) ext->procs[slot] = reinterpret_cast<FbProc>(&name);
#include "oglnt/kel/frame_buffer_ext_slots.def"
#undef FB_EXT_PROC

  // The ancillary planes must be stored before the pixel format is set up, since they decide
  // whether the format has alpha. The depth code of buffer 1 was already copied by _BaseCreateFB.
  p->ancillaryPlanes = sw.ancillaryPlanes;
  p->ancillaryWriteMode = sw.ancillaryWriteMode;
  setUpPixelFormat(fb->pixelFormats[1], fb->pixelFormats[1].pixelFormat, sw.colorLayout != 0, p->ancillaryPlanes != 0);

  LONG w = static_cast<LONG>(params->width), h = static_cast<LONG>(params->height);
  // All rectangles start as the whole surface. KelSetGeometry later replaces only the window and
  // its copy, so the scissor and clear rectangles keep this size until their own setters run.
  FbRect full{0, 0, w, h};
  fb->creationBox = full;
  fb->windowCopy = full;
  fb->window = full;
  fb->scissor = full;
  p->clearRect = full;
  // All bits set lets every pixel of a stippled polygon through.
  std::fill(std::begin(fb->polyStipple), std::end(fb->polyStipple), 0xFFFFFFFFu);
  fb->rasterOp = KEL_RASTER_OP_COPY;
  fb->ditherEnable = 1;
  fb->scissorEnable = 1;
  fb->texelFormat = TEXEL_FORMAT_INITIAL;
  fb->texMag = TEX_MAG_INITIAL;
  fb->texMin = TEX_MIN_INITIAL;
  fb->texBlend = TEX_BLEND_INITIAL;
  fb->stencilValueMask = 0xFFFFFFFF;
  fb->stencilWriteMask = STENCIL_WRITE_MASK_INITIAL;
  fb->stencilPass = STENCIL_PASS_INITIAL;
  fb->stencilDepthFail = STENCIL_DEPTH_FAIL_INITIAL;
  fb->stencilFail = STENCIL_FAIL_INITIAL;
  fb->srcBlend = SRC_BLEND_INITIAL;
  fb->depthFunc = DEPTH_FUNC_INITIAL;
  fb->depthWriteEnable = 1;
  fb->redEnable = fb->greenEnable = fb->blueEnable = fb->alphaWriteEnable = 1;
  fb->primitiveSize = 1.0f;
  fb->filterWidth = FILTER_WIDTH_POINT_LINE;
  fb->sizeHighField = SIZE_HIGH_FIELD_INITIAL;
  // Buffer 0 is the overlay, in the order KelCreateContextFrameBuffer fills the descriptors.
  fb->overlayLocation = fb->locations[0];
  fb->mainLocation = KEL_MAIN_LOCATION_INITIAL;
  // Set directly, without KelSetUpdateLayer, so a later request for the main plane finds it
  // already selected and marks nothing.
  fb->mainPlane = 1;
  // The stored clear depth is already scaled. This equals KelSetClearDepth with a depth of 1.
  fb->clearDepth = KEL_DEPTH_SCALE;
  fb->fbDirtyFlags[0] = FB_D0_INITIAL;
  p->planeSelect1 = p->planeSelect2 = PLANE_SELECT_INITIAL;
  p->constSourceEnable = 1;
  p->overlayRasterOp = KEL_RASTER_OP_COPY;
  p->indexWriteMask = INDEX_WRITE_MASK_INITIAL;
  return fb;
}

FrameBufferObject* KelCreateFB(FrameBufferClass* cls, FbExtensionRequest* extra, const FrameBufferParams* params) {
  // The requests form the chain ext, priv, extra. They are on the stack because the list is only
  // walked during creation. Further requests need indexes from 1 up: index 0 and negative indexes
  // would replace the areas set aside here.
  FbExtensionRequest priv{sizeof(FrameBufferPrivate), -1, extra};
  FbExtensionRequest ext{sizeof(FrameBufferExtProcs), 0, &priv};
  return KelOglCreateFB(cls, &ext, params);
}

FrameBufferExtProcs* KelExtensions(FrameBufferObject* fb) {
  return static_cast<FrameBufferExtProcs*>(fb->extensionTable[0]);
}

void _DestroyFBogl(FrameBufferObject* fb) {
  if (fb == nullptr) return;
  // A nonzero first reserved word is the handle of a separate local allocation, which has to be
  // freed while the word can still be read.
  if (fb->reserved[0] != 0) LocalFree(reinterpret_cast<HLOCAL>(fb->reserved[0]));
  // The size is taken out first because the clearing wipes the field that holds it. Private
  // record, table and extension areas lie in the same block, so this one release covers them all.
  ULONG size = fb->totalSize;
  std::memset(static_cast<void*>(fb), 0, size);
  LocalFree(fb);
}

FrameBufferObject* KelCreateContextFrameBuffer(FrameBufferClass* cls, const CreateContextReply& reply,
                                               ULONG registerBase, SharedStateRecord* privateCopy, LONG layerPlane) {
  if (cls == nullptr) return nullptr;
  const FbCreationParams& w = reply.fbParams;
  // Both parameter records start zeroed, so members not filled in below are 0. They are needed
  // only until the create call returns.
  FbPrivateSeed seed{};
  seed.privateCopy = privateCopy;
  seed.driverRecord = reply.sharedState;
  seed.registerBase = registerBase;
  seed.words = w.seed;
  FrameBufferParams params{};
  params.type = FB_TYPE_OPENGL;
  params.word1 = w.word1;
  params.width = w.width;
  params.height = w.height;
  // The order is a contract with the object: index 0 supplies the overlay location and index 1 the
  // pixel format used for packing and write masks.
  const FbBufferWords* descriptors[3] = {&w.overlayBuffer, &w.mainBuffer, &w.ancillaryBuffer};
  for (int k = 0; k < 3; ++k) {
    const FbBufferWords& d = *descriptors[k];
    // The packed word is split into low and high halves: 0x00020001 becomes 1 and 2.
    params.buffers[k] = FbBufferDescriptor{d.location, d.pixelFormat, d.address, static_cast<USHORT>(d.halves & 0xFFFF),
                                           static_cast<USHORT>(d.halves >> 16)};
  }
  std::copy(std::begin(w.words16to24), std::end(w.words16to24), params.words16to24);
  params.seed = &seed;
  FrameBufferObject* fb = cls->create(cls, nullptr, &params);
  if (fb == nullptr) return nullptr;
  // Layer plane 0 is the main plane, already selected at creation, so the call then does nothing.
  // Any other plane switches to the overlay and marks the layer's groups.
  KelSetUpdateLayer(fb, layerPlane == 0 ? 1 : 0);
  LONG rect[4] = {reply.windowLeft, reply.windowTop, reply.windowRight, reply.windowBottom};
  KelSetGeometry(fb, rect);
  return fb;
}

// ---------------------------------------------------------------------------
// Setters.

void KelSetGeometry(FrameBufferObject* fb, const LONG* rect) {
  copyRect(fb->window, rect);
  copyRect(fb->windowCopy, rect);
  // The window affects the scissor group only while the scissor is disabled. Since creation
  // enables it, the first geometry leaves this group unmarked.
  if (!fb->scissorEnable) mark(fb, FB_D0_SCISSOR);
}

void KelOglSetUpdateLoc(FrameBufferObject* fb, ULONG location) {
  // The location goes to whichever plane is selected, so KelSetUpdateLayer has to come first.
  // There is no comparison: setting the same location again still marks the groups.
  if (fb->mainPlane == 1) {
    fb->mainLocation = location;
    mark(fb, FB_D0_CONTROL, 0, 0, FB_D3_MAIN_LOC);
  } else {
    fb->overlayLocation = location;
    mark(fb, FB_D0_CONTROL, 0, 0, FB_D3_OVERLAY_LOC);
  }
}

void KelSetUpdateLayer(FrameBufferObject* fb, ULONG main) {
  // Pass exactly 0 or 1. Other setters test for 1 while KelGetColorWriteMask tests for nonzero, so
  // another value would be treated as overlay by some and main by others.
  if (main == fb->mainPlane) return;
  mark(fb, 0, FB_D1_COLOR_MASK, FB_D2_ANCILLARY_MASK, FB_D3_LAYER);
  fb->mainPlane = main;
  FrameBufferPrivate* p = P(fb);
  // Entering the overlay in index mode needs the constant source group. Otherwise its raster
  // operation is marked only when enabled and different from the one in the private state. Going
  // back to the main plane marks that group unless the state already holds plain copy.
  if (main == 0) {
    if (overlayIndexMode(fb))
      mark(fb, 0, FB_D1_CONST_SOURCE);
    else if (p->overlayRasterOpEnable && p->state->overlayRasterOp != p->overlayRasterOp)
      mark(fb, 0, 0, FB_D2_OVERLAY_ROP);
  } else if (p->state->overlayRasterOp != KEL_RASTER_OP_COPY) {
    mark(fb, 0, 0, FB_D2_OVERLAY_ROP);
  }
}

void KelSetScissorEnable(FrameBufferObject* fb, ULONG flag) {
  if (update(fb->scissorEnable, flag)) mark(fb, FB_D0_SCISSOR, 0, 0, FB_D3_SCISSOR_ENABLE);
}

void KelSetScissorRect(FrameBufferObject* fb, const LONG* rect) {
  copyRect(fb->scissor, rect);
  mark(fb, FB_D0_SCISSOR);
}

void KelSetDepthTestEnable(FrameBufferObject* fb, ULONG flag) {
  // The enable and the compare function both mark the same two groups, as either one can change
  // the depth mask and the depth mode.
  if (update(fb->depthTestEnable, flag)) mark(fb, 0, 0, FB_D2_DEPTH_MASK | FB_D2_DEPTH_MODE);
}
void KelSetDepthTest(FrameBufferObject* fb, ULONG func) {
  if (update(fb->depthFunc, func)) mark(fb, 0, 0, FB_D2_DEPTH_MASK | FB_D2_DEPTH_MODE);
}
void KelSetDepthBufWriteEnable(FrameBufferObject* fb, ULONG flag) {
  // Depth writes share the ancillary mask group with the stencil enable and the stencil write
  // mask.
  if (update(fb->depthWriteEnable, flag)) mark(fb, 0, 0, FB_D2_ANCILLARY_MASK);
}

void KelOglSetColorMasks(FrameBufferObject* fb, ULONG red, ULONG green, ULONG blue, ULONG alpha) {
  // All four enables are compared before any is stored, so one changed channel gives a single mark
  // and four equal ones give none.
  if (fb->redEnable == red && fb->greenEnable == green && fb->blueEnable == blue && fb->alphaWriteEnable == alpha)
    return;
  fb->redEnable = red, fb->greenEnable = green, fb->blueEnable = blue, fb->alphaWriteEnable = alpha;
  mark(fb, 0, FB_D1_COLOR_MASK);
}
void KelSetIndexWriteMask(FrameBufferObject* fb, ULONG mask) {
  if (update(P(fb)->indexWriteMask, mask)) mark(fb, 0, FB_D1_COLOR_MASK);
}

void KelSetAlphaEnable(FrameBufferObject* fb, ULONG flag) {
  if (update(fb->alphaEnable, flag)) mark(fb, FB_D0_FRAGMENT);
}
void KelSetAlphaTest(FrameBufferObject* fb, ULONG func) {
  if (update(fb->alphaFunc, func)) mark(fb, FB_D0_FRAGMENT);
}
void KelSetAlphaRef(FrameBufferObject* fb, float ref) {
  // Scaling by 256 with a cap at 255 maps 0.5 to 128, or 0x800000 after the shift, and 1.0 to 255,
  // or 0xFF0000. The cap keeps 1.0 from becoming 256, whose low byte is 0. Only the top is
  // limited, so the reference should not be negative.
  ULONG word = (static_cast<ULONG>(static_cast<LONG>(std::min(ref * 256.0f, 255.0f))) & 0xFF) << ALPHA_REF_SHIFT;
  // The comparison is between encoded words, so two references that round down to the same step do
  // not mark the group.
  if (update(fb->alphaRef, word)) mark(fb, FB_D0_FRAGMENT);
}

// These setters store the word as given, so callers pass values already encoded for the texture
// mode group. Dither, fog and polygon stipple enables belong to that group too.
void KelSetTexEnable(FrameBufferObject* fb, ULONG flag) { setTexWord(fb, fb->texEnable, flag); }
void KelSetTexDimension(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texDimension, word); }
void KelSetTexUWrap(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texUWrap, word); }
void KelSetTexVWrap(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texVWrap, word); }
void KelSetTexMag(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texMag, word); }
void KelSetTexMin(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texMin, word); }
void KelSetTexBlend(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texBlend, word); }
void KelSetTexBorderType(FrameBufferObject* fb, ULONG word) { setTexWord(fb, fb->texBorderType, word); }
void KelSetTexDirectMipSel(FrameBufferObject* fb, ULONG flag) {
  setTexWord(fb, fb->texDirectMip, flag ? TEX_DIRECT_MIP_ON : 0);
}
void KelSetDitherEnable(FrameBufferObject* fb, ULONG flag) { setTexWord(fb, fb->ditherEnable, flag); }
void KelSetFogEnable(FrameBufferObject* fb, ULONG flag) { setTexWord(fb, fb->fogEnable, flag); }
void KelSetPolyStippleEnable(FrameBufferObject* fb, ULONG flag) { setTexWord(fb, fb->polyStippleEnable, flag); }

void KelSetTexFormat(FrameBufferObject* fb, ULONG format) {
  // The border colour group is marked along with the mode, although the colour's own values have
  // not changed.
  if (update(fb->texelFormat, format)) mark(fb, FB_D0_TEXTURE_MODE | FB_D0_BORDER_COLOR);
}
// The last argument is ignored. Both sizes are compared before either is stored.
void KelSetTexSize(FrameBufferObject* fb, ULONG uSize, ULONG vSize, ULONG) {
  if (fb->texUSize == uSize && fb->texVSize == vSize) return;
  fb->texUSize = uSize, fb->texVSize = vSize;
  mark(fb, FB_D0_TEXTURE_MODE);
}

static bool setColor4(float* c, float r, float g, float b, float a) {
  if (c[0] == r && c[1] == g && c[2] == b && c[3] == a) return false;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  return true;
}
// Alpha comes first in the arguments but last in the stored array, which is ordered red, green,
// blue, alpha. KelSetTexEnvColor does the same.
void KelSetTexBorderColor(FrameBufferObject* fb, float a, float r, float g, float b) {
  if (setColor4(fb->texBorderColor, r, g, b, a)) mark(fb, FB_D0_BORDER_COLOR);
}
void KelSetTexEnvColor(FrameBufferObject* fb, float a, float r, float g, float b) {
  if (setColor4(fb->texEnvColor, r, g, b, a)) mark(fb, FB_D0_ENV_COLOR);
}

void KelOglSetRasterOp(FrameBufferObject* fb, ULONG code) {
  // In overlay index mode both planes share the object's raster operation. Otherwise the overlay
  // has its own in the private record, so the selected plane decides which one a call changes.
  if (fb->mainPlane == 1 || overlayIndexMode(fb)) {
    if (update(fb->rasterOp, code)) mark(fb, 0, FB_D1_RASTER_OP);
  } else if (update(P(fb)->overlayRasterOp, code)) {
    mark(fb, 0, 0, FB_D2_OVERLAY_ROP);
  }
}
void KelOglSetRasterOpEnable(FrameBufferObject* fb, ULONG flag) {
  if (fb->mainPlane == 1 || overlayIndexMode(fb)) {
    // Unlike a new operation code, the enable also marks the control group.
    if (update(fb->rasterOpEnable, flag)) mark(fb, FB_D0_CONTROL, FB_D1_RASTER_OP);
  } else if (update(P(fb)->overlayRasterOpEnable, flag)) {
    mark(fb, 0, 0, FB_D2_OVERLAY_ROP);
  }
}

void KelSetBlendEnable(FrameBufferObject* fb, ULONG flag) {
  if (update(fb->blendEnable, flag)) markBlend(fb);
}
void KelSetDstBlend(FrameBufferObject* fb, ULONG code) {
  if (update(fb->dstBlend, code)) markBlend(fb);
}
void KelSetSrcBlend(FrameBufferObject* fb, ULONG code) {
  if (update(fb->srcBlend, code)) markBlend(fb);
}

void KelSetPointSize(FrameBufferObject* fb, float size, ULONG immediate) { setSize(fb, size, immediate); }
void KelSetLineWidth(FrameBufferObject* fb, float size, ULONG immediate) { setSize(fb, size, immediate); }
void KelSetPointAAFilterWidth(FrameBufferObject* fb, ULONG immediate) {
  // Points and lines use the same width code, so switching between them marks nothing. Only a
  // change to or from the fill width does.
  setFilter(fb, FILTER_WIDTH_POINT_LINE, immediate);
}
void KelSetLineAAFilterWidth(FrameBufferObject* fb, ULONG immediate) {
  setFilter(fb, FILTER_WIDTH_POINT_LINE, immediate);
}
void KelSetFillAAFilterWidth(FrameBufferObject* fb, ULONG immediate) { setFilter(fb, FILTER_WIDTH_FILL, immediate); }

void KelSetFogColor(FrameBufferObject* fb, float r, float b, float g, float) {
  if (fb->fogColor[0] == r && fb->fogColor[1] == g && fb->fogColor[2] == b) return;
  fb->fogColor[0] = r, fb->fogColor[1] = g, fb->fogColor[2] = b;
  mark(fb, FB_D0_FOG_COLOR);
}

void KelSetPolyStipple(FrameBufferObject* fb, const ULONG* rows) {
  // The rows must supply SSR_STIPPLE_ROWS words. They are copied without a comparison, so each
  // call marks the group.
  std::copy_n(rows, SSR_STIPPLE_ROWS, fb->polyStipple);
  mark(fb, FB_D0_POLY_STIPPLE);
}

void KelSetAntialiasingEnable(FrameBufferObject* fb, ULONG flag, ULONG immediate) {
  if (update(fb->antialiasingEnable, flag)) mark(fb, FB_D0_MODE);
  if (immediate) {
    SharedStateRecord* d = P(fb)->driverRecord;
    // Only the antialias bits change and the rest of the driver's mode word is kept: 0x01 becomes
    // 0x45 when enabled. The pending bit is set even if the flag was already in force.
    d->modeWord = fb->antialiasingEnable ? (d->modeWord | MODE_WORD_ANTIALIAS) : (d->modeWord & ~MODE_WORD_ANTIALIAS);
    d->pendingGroups[0] |= FB_D0_MODE;
  }
}

void KelSetStencilEnable(FrameBufferObject* fb, ULONG flag) {
  // The enable also touches the ancillary mask, which depends on stencil writes as well as on
  // depth writes.
  if (update(fb->stencilEnable, flag)) mark(fb, 0, 0, FB_D2_STENCIL | FB_D2_ANCILLARY_MASK);
}
void KelSetStencilWriteMask(FrameBufferObject* fb, ULONG mask) {
  // The shift keeps only the low four bits, so 0x0F and 0x1F both become 0xF0000000, the initial
  // value, and count as equal.
  if (update(fb->stencilWriteMask, mask << STENCIL_WRITE_MASK_SHIFT)) mark(fb, 0, 0, FB_D2_ANCILLARY_MASK);
}
void KelSetStencilMask(FrameBufferObject* fb, ULONG mask) {
  if (update(fb->stencilValueMask, mask)) mark(fb, 0, 0, FB_D2_STENCIL);
}
void KelSetStencilValue(FrameBufferObject* fb, ULONG ref) {
  if (update(fb->stencilRef, ref)) mark(fb, 0, 0, FB_D2_STENCIL);
}
void KelSetStencilTest(FrameBufferObject* fb, ULONG func) {
  if (update(fb->stencilFunc, func)) mark(fb, 0, 0, FB_D2_STENCIL);
}
void KelSetStencilUpdate(FrameBufferObject* fb, ULONG pass, ULONG depthFail, ULONG fail, ULONG) {
  // The three codes are stored as given and must already be in their field positions, like the
  // initial values. The last argument is ignored.
  if (fb->stencilPass == pass && fb->stencilDepthFail == depthFail && fb->stencilFail == fail) return;
  fb->stencilPass = pass, fb->stencilDepthFail = depthFail, fb->stencilFail = fail;
  mark(fb, 0, 0, FB_D2_STENCIL);
}

void KelSetClearColorRGBA(FrameBufferObject* fb, float r, float g, float b, float a) {
  // Components are stored on a 0 to 255 scale without clamping. The clear value setters mark no
  // dirty group.
  fb->clearColor[0] = r * 255.0f, fb->clearColor[1] = g * 255.0f;
  fb->clearColor[2] = b * 255.0f, fb->clearColor[3] = a * 255.0f;
}
void KelSetClearColorIndex(FrameBufferObject* fb, ULONG index) { fb->clearIndex = index; }
void KelSetClearDepth(FrameBufferObject* fb, float depth) { fb->clearDepth = depth * KEL_DEPTH_SCALE; }
void KelSetClearStencil(FrameBufferObject* fb, ULONG stencil) { fb->clearStencil = stencil; }
void KelSetClearAccum(FrameBufferObject*, float, float, float, float) {}  // the accumulation buffer is on the host

// Extension slots.

void KelSetMipMapBaseLevels(FrameBufferObject* fb, const ULONG* levels, ULONG count) {
  // The limit keeps the copy inside the private array. A count of 0 leaves the array untouched and
  // never reads the levels pointer.
  count = std::min<ULONG>(count, SSR_MIP_BASE_LEVELS);
  P(fb)->mipLevelCount = count;
  if (count > 0) std::copy_n(levels, count, P(fb)->mipLevels);
  mark(fb, FB_D0_MIP_LEVELS);
}

void KelOglSetZConst(FrameBufferObject* fb, ULONG enable, ULONG z) {
  FrameBufferPrivate* p = P(fb);
  if (p->zConstantEnable == enable && p->zConstant == z) return;
  p->zConstantEnable = enable, p->zConstant = z;
  // A constant depth also concerns the overlay raster operation and the depth mode, so their
  // groups are marked with it.
  mark(fb, 0, 0, FB_D2_Z_CONST | FB_D2_OVERLAY_ROP | FB_D2_DEPTH_MODE);
}

void KelOglEnableConstSrc(FrameBufferObject* fb, ULONG flag) {
  if (update(P(fb)->constSourceEnable, flag)) mark(fb, 0, FB_D1_CONST_SOURCE);
}

ULONG KelPackColorAGRB(FrameBufferObject* fb, LONG a, LONG g, LONG r, LONG b) {
  const FbPixelFormat& pf = fb->pixelFormats[1];
  bool four = pf.pixelFormat != 0;
  // Without ancillary planes the alpha argument is dropped and the packed alpha bits are 0.
  LONG alpha = P(fb)->ancillaryPlanes ? a : 0;
  auto field = [&](LONG v, BYTE max, BYTE shift) -> ULONG {
    // Four-bit components keep the upper nibble. With depth code 1, the first layout and ancillary
    // planes, alpha 0xFF, green 0x80, red 0xAB and blue 0x10 give 0xF000 | 0x80 | 0xA00 | 0x1 =
    // 0xFA81.
    ULONG bits = four ? (static_cast<ULONG>(v >> 4) & (ULONG{max} >> 4)) : (static_cast<ULONG>(v) & max);
    return bits << shift;
  };
  return field(alpha, pf.alphaMax, pf.alphaShift) | field(g, pf.greenMax, pf.greenShift) |
         field(r, pf.redMax, pf.redShift) | field(b, pf.blueMax, pf.blueShift);
}

void KelSetClearBorder(FrameBufferObject* fb, const LONG* rect) { copyRect(P(fb)->clearRect, rect); }

void KelSetOverlayColor(FrameBufferObject* fb, ULONG index) {
  // The colour index marks the control and layer groups besides its own.
  if (update(P(fb)->overlayColor, index)) mark(fb, FB_D0_CONTROL, FB_D1_OVERLAY_COLOR, 0, FB_D3_LAYER);
}
ULONG KelGetOverlayColor(FrameBufferObject* fb) { return P(fb)->overlayColor; }

ULONG KelGetFlushNecessary(FrameBufferObject* fb, ULONG flag) {
  FrameBufferPrivate* p = P(fb);
  // The answer is an OR of words, so test it for nonzero and not for 1. A clear waiting in the
  // object, the private state or the driver's record counts whatever the flag says.
  ULONG v = p->clearPending | p->state->clearRequest | p->driverRecord->clearRequest;
  if (flag) {
    // With the flag set, unsent state counts too: the object's dirty groups 0 to 2 and the same
    // groups pending in either record.
    v |= fb->fbDirtyFlags[0] | fb->fbDirtyFlags[1] | fb->fbDirtyFlags[2];
    for (int k = 0; k < 3; ++k) v |= p->state->pendingGroups[k] | p->driverRecord->pendingGroups[k];
  }
  return v;
}

void KelSetZpWMode(FrameBufferObject* fb, ULONG flag) {
  if (update(P(fb)->zpwMode, flag)) mark(fb, FB_D0_MODE);
}
void KelSetLineStippleEnable(FrameBufferObject* fb, ULONG flag) {
  if (update(P(fb)->lineStippleEnable, flag)) mark(fb, FB_D0_LINE_STIPPLE);
}
void KelSetLineStipple(FrameBufferObject* fb, ULONG repeat, ULONG pattern) {
  FrameBufferPrivate* p = P(fb);
  if (p->lineStippleRepeat == repeat && p->lineStipplePattern == pattern) return;
  p->lineStippleRepeat = repeat, p->lineStipplePattern = pattern;
  mark(fb, FB_D0_LINE_STIPPLE);
}

ULONG KelGetColorWriteMask(FrameBufferObject* fb) {
  const FbPixelFormat& pf = fb->pixelFormats[1];
  if (fb->mainPlane) {
    ULONG m = 0;
    if (fb->redEnable) m |= pf.redMask;
    if (fb->greenEnable) m |= pf.greenMask;
    if (fb->blueEnable) m |= pf.blueMask;
    // In overlay index mode the top byte holds the overlay index, so main plane writes leave it
    // out of the mask.
    if (fb->alphaWriteEnable && !overlayIndexMode(fb)) m |= pf.alphaMask;
    return m;
  }
  // The index mask moves to the top byte: the initial 0xFF becomes 0xFF000000.
  if (overlayIndexMode(fb)) return P(fb)->indexWriteMask << 24;
  return P(fb)->ancillaryPlanes ? 0 : 0xF0000000;
}

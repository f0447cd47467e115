// The bodies of glPixelStore, glPixelTransfer and glPixelZoom: validate,
// store, re-select the buffer procedures and mark the attribute item. None of
// them raises a change bit: the pixel paths read the state when they run.
#include "oglnt/pixel_state.h"

#include <climits>
#include <cmath>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"

namespace {

// A true result means GL_INVALID_OPERATION is already recorded, so the caller returns at once with
// the state untouched.
bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// Runs after a store, so that the selection works from the new values; a context with no selection
// procedure keeps its state change and skips this step.
void pickBufferProcs(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// ---------------------------------------------------------------------------
// glPixelStore.

enum class StoreField { SWAP_BYTES, LSB_FIRST, ROW_LENGTH, SKIP_ROWS, SKIP_PIXELS, ALIGNMENT };
// The member pointer picks the pack or unpack set and the field picks the value within it, so one
// switch in pixelStore serves both directions.
struct StoreMode {
  GLenum pname;
  PixelStoreSet PixelStoreModes::*set;
  StoreField field;
};
constexpr StoreMode kStoreModes[] = {
    {GL_UNPACK_SWAP_BYTES, &PixelStoreModes::unpack, StoreField::SWAP_BYTES},
    {GL_UNPACK_LSB_FIRST, &PixelStoreModes::unpack, StoreField::LSB_FIRST},
    {GL_UNPACK_ROW_LENGTH, &PixelStoreModes::unpack, StoreField::ROW_LENGTH},
    {GL_UNPACK_SKIP_ROWS, &PixelStoreModes::unpack, StoreField::SKIP_ROWS},
    {GL_UNPACK_SKIP_PIXELS, &PixelStoreModes::unpack, StoreField::SKIP_PIXELS},
    {GL_UNPACK_ALIGNMENT, &PixelStoreModes::unpack, StoreField::ALIGNMENT},
    {GL_PACK_SWAP_BYTES, &PixelStoreModes::pack, StoreField::SWAP_BYTES},
    {GL_PACK_LSB_FIRST, &PixelStoreModes::pack, StoreField::LSB_FIRST},
    {GL_PACK_ROW_LENGTH, &PixelStoreModes::pack, StoreField::ROW_LENGTH},
    {GL_PACK_SKIP_ROWS, &PixelStoreModes::pack, StoreField::SKIP_ROWS},
    {GL_PACK_SKIP_PIXELS, &PixelStoreModes::pack, StoreField::SKIP_PIXELS},
    {GL_PACK_ALIGNMENT, &PixelStoreModes::pack, StoreField::ALIGNMENT},
};

// A store value as both forms give it: the integer, and the flag the boolean
// modes take.
struct StoreValue {
  GLint integer;
  // Kept apart from the integer because rounding would lose it: 0.25 gives integer 0 but flag
  // true.
  bool flag;
};

// Checks run in the order glBegin state, name, value. Each failure returns before anything is
// written and before the buffer procedures are picked again, so a rejected call leaves the earlier
// mode in force.
void pixelStore(GLContext* gc, GLenum pname, StoreValue value) {
  if (rejectedInsideBegin(gc)) return;
  const StoreMode* mode = nullptr;
  // Each name appears once in the table, so running on after a match cannot change the result.
  for (const StoreMode& m : kStoreModes)
    if (m.pname == pname) mode = &m;
  if (mode == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  PixelStoreSet& set = gc->pixelMode.store.*(mode->set);
  const GLint n = value.integer;
  switch (mode->field) {
    case StoreField::SWAP_BYTES: set.swapBytes = value.flag ? GL_TRUE : GL_FALSE; break;
    case StoreField::LSB_FIRST: set.lsbFirst = value.flag ? GL_TRUE : GL_FALSE; break;
    case StoreField::ROW_LENGTH:
    case StoreField::SKIP_ROWS:
    case StoreField::SKIP_PIXELS: {
      // Zero passes: it is a valid skip, and as a row length it selects the image width.
      if (n < 0) {
        __glSetError(gc, GL_INVALID_VALUE);
        return;
      }
      GLint& field = mode->field == StoreField::ROW_LENGTH  ? set.rowLength
                     : mode->field == StoreField::SKIP_ROWS ? set.skipRows
                                                            : set.skipPixels;
      field = n;
      break;
    }
    case StoreField::ALIGNMENT:
      // The float form is tested after rounding: 3.6 becomes 4 and is accepted, 2.5 becomes 3 and
      // is rejected.
      if (n != 1 && n != 2 && n != 4 && n != 8) {
        __glSetError(gc, GL_INVALID_VALUE);
        return;
      }
      set.alignment = n;
      break;
  }
  pickBufferProcs(gc);
}

// ---------------------------------------------------------------------------
// glPixelTransfer.

enum class TransferKind { FLOAT, INTEGER, FLAG };
// Exactly one of the three member pointers is set, the one that kind names. The builders below
// keep the two in step; a mismatch would make the setters dereference a null member pointer.
struct TransferValue {
  GLenum pname;
  TransferKind kind;
  GLfloat PixelTransferState::*floatField;
  GLint PixelTransferState::*integerField;
  GLboolean PixelTransferState::*flagField;
};
constexpr TransferValue floatValue(GLenum pname, GLfloat PixelTransferState::*field) {
  return {pname, TransferKind::FLOAT, field, nullptr, nullptr};
}
constexpr TransferValue integerValue(GLenum pname, GLint PixelTransferState::*field) {
  return {pname, TransferKind::INTEGER, nullptr, field, nullptr};
}
constexpr TransferValue flagValue(GLenum pname, GLboolean PixelTransferState::*field) {
  return {pname, TransferKind::FLAG, nullptr, nullptr, field};
}
// GL_ZOOM_X and GL_ZOOM_Y are not among them: glPixelZoom alone sets the zoom.
constexpr TransferValue kTransferValues[] = {
    flagValue(GL_MAP_COLOR, &PixelTransferState::mapColor),
    flagValue(GL_MAP_STENCIL, &PixelTransferState::mapStencil),
    integerValue(GL_INDEX_SHIFT, &PixelTransferState::indexShift),
    integerValue(GL_INDEX_OFFSET, &PixelTransferState::indexOffset),
    floatValue(GL_RED_SCALE, &PixelTransferState::redScale),
    floatValue(GL_RED_BIAS, &PixelTransferState::redBias),
    floatValue(GL_GREEN_SCALE, &PixelTransferState::greenScale),
    floatValue(GL_GREEN_BIAS, &PixelTransferState::greenBias),
    floatValue(GL_BLUE_SCALE, &PixelTransferState::blueScale),
    floatValue(GL_BLUE_BIAS, &PixelTransferState::blueBias),
    floatValue(GL_ALPHA_SCALE, &PixelTransferState::alphaScale),
    floatValue(GL_ALPHA_BIAS, &PixelTransferState::alphaBias),
    floatValue(GL_DEPTH_SCALE, &PixelTransferState::depthScale),
    floatValue(GL_DEPTH_BIAS, &PixelTransferState::depthBias),
};

// Null means an error has been recorded and the caller only has to return. Otherwise the pointer
// is into the constant table, so it stays valid and needs no release.
const TransferValue* transferValue(GLContext* gc, GLenum pname) {
  if (rejectedInsideBegin(gc)) return nullptr;
  for (const TransferValue& v : kTransferValues)
    if (v.pname == pname) return &v;
  __glSetError(gc, GL_INVALID_ENUM);
  return nullptr;
}

// Called once the value is in place; the rejected paths return before reaching it, so they mark no
// item.
void transferStored(GLContext* gc) {
  pickBufferProcs(gc);
  markAttributeItem(gc, ITEM_PIXEL_TRANSFER);
}

}  // namespace

GLint roundPixelValue(GLfloat value) {
  // The half is added in double because a float sum can round up: the float just below 0.5 would
  // reach 1.0 and give 1, while in double it stays under 1 and truncates to 0. Zero takes the
  // second branch, where -0.5 truncates to 0.
  const double v =
      value > 0.0f ? std::trunc(static_cast<double>(value) + 0.5) : std::trunc(static_cast<double>(value) - 0.5);
  // Not-a-number fails every ordered comparison, so it would slip past both range tests into the
  // cast, whose result is then undefined.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  // 2147483648.0 is representable as a float but not as a GLint, so it is caught here and gives
  // 2147483647.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<GLint>(v);
}

void __glimcw_PixelStorefTS(GLContext* gc, GLenum pname, GLfloat value) {
  // The flag comes from the unrounded value, so any nonzero fraction turns a boolean mode on.
  pixelStore(gc, pname, StoreValue{roundPixelValue(value), value != 0.0f});
}

void __glimcw_PixelStoreiTS(GLContext* gc, GLenum pname, GLint value) {
  pixelStore(gc, pname, StoreValue{value, value != 0});
}

void __glimcw_PixelTransferfTS(GLContext* gc, GLenum pname, GLfloat value) {
  const TransferValue* v = transferValue(gc, pname);
  if (v == nullptr) return;
  PixelTransferState& t = gc->pixelMode.transfer;
  switch (v->kind) {
    case TransferKind::FLOAT: t.*(v->floatField) = value; break;
    // The shift and offset are whole numbers, so 1.5 is stored as 2.
    case TransferKind::INTEGER: t.*(v->integerField) = roundPixelValue(value); break;
    // Tests the value as given, not rounded: 0.25 sets the flag.
    case TransferKind::FLAG: t.*(v->flagField) = value != 0.0f ? GL_TRUE : GL_FALSE; break;
  }
  transferStored(gc);
}

void __glimcw_PixelTransferiTS(GLContext* gc, GLenum pname, GLint value) {
  const TransferValue* v = transferValue(gc, pname);
  if (v == nullptr) return;
  PixelTransferState& t = gc->pixelMode.transfer;
  switch (v->kind) {
    // Integers beyond 24 bits may lose their low bits: 16777217 is stored as 16777216.
    case TransferKind::FLOAT: t.*(v->floatField) = static_cast<GLfloat>(value); break;
    case TransferKind::INTEGER: t.*(v->integerField) = value; break;
    case TransferKind::FLAG: t.*(v->flagField) = value != 0 ? GL_TRUE : GL_FALSE; break;
  }
  transferStored(gc);
}

// Both factors are stored as given, with no range check, so zero and negative values are kept. The
// zoom shares the transfer record but marks an attribute item of its own.
void __glimcw_PixelZoomTS(GLContext* gc, GLfloat x, GLfloat y) {
  if (rejectedInsideBegin(gc)) return;
  gc->pixelMode.transfer.zoomX = x;
  gc->pixelMode.transfer.zoomY = y;
  pickBufferProcs(gc);
  markAttributeItem(gc, ITEM_PIXEL_ZOOM);
}

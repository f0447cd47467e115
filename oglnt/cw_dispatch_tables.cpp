// The fills of the dispatch tables and the installation of the tables in
// force, all derived from cw_dispatch_slots.def.
#include "oglnt/cw_dispatch_tables.h"

#include <cstring>

#include "oglnt/buffer_records.h"
#include "oglnt/context_flags.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_context.h"
#include "oglnt/render_conditions.h"

// Bodies and compilers are referenced weakly: one whose code is not linked in
// reads as null, and its slot stays empty.
#define CW_WEAK_COMPILER(command, compiler) cw_slot_signature::command compiler __attribute__((weak));
// Expands to nothing, since the list entry of such a slot is the immediate body that CW_SLOT has
// already declared weak.
#define CW_WEAK_IMMEDIATE(command, compiler)
#define CW_WEAK_NONE(command, compiler)
#define CW_SLOT(slot, command, body, listKind, compiler) \
  cw_slot_signature::command body __attribute__((weak)); \
  CW_WEAK_##listKind(command, compiler)
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
#undef CW_WEAK_COMPILER
#undef CW_WEAK_IMMEDIATE
#undef CW_WEAK_NONE

namespace {

// The slots whose list-compile entry is the immediate body, apart from
// glIsEnabled, which each fill stores itself.
constexpr bool isCommonSlot(uint32_t slot) {
  // glIsEnabled is held back here, so the fill of the immediate tables picks it up in its second
  // pass and the list fill has to store it by name.
  return kCWDispatchSlots[slot].listKind == CWListKind::IMMEDIATE && slot != static_cast<uint32_t>(CWSlot::IsEnabled);
}

// What the no-op table holds in a slot.
enum class NoopBody : uint8_t { EMPTY, NO_OP, NO_OP_INT, NO_OP_VOID };
constexpr uint16_t kNoOpSlots[] = {163, 169, 170, 175, 176, 203, 204, 211, 217, 218};  // __no_op
constexpr uint16_t kNoOpIntSlot = 220;                                                 // __no_op_int
constexpr uint16_t kNoopFirstSlot = 4;
constexpr uint16_t kNoopLastSlot = 220;
constexpr uint16_t kNoopGapSlot = 53;

// The range and gap test comes first, then the single int slot, then the list, and what is left
// takes the void body. Slot 53 gives EMPTY, 163 gives NO_OP, 220 gives NO_OP_INT, 4 gives
// NO_OP_VOID, and 221 gives EMPTY again.
constexpr NoopBody noopBodyOf(uint32_t slot) {
  if (slot < kNoopFirstSlot || slot > kNoopLastSlot || slot == kNoopGapSlot) return NoopBody::EMPTY;
  if (slot == kNoOpIntSlot) return NoopBody::NO_OP_INT;
  for (uint16_t s : kNoOpSlots)
    if (s == slot) return NoopBody::NO_OP;
  return NoopBody::NO_OP_VOID;
}

// The no-op bodies take nothing; the table is never installed, so no call
// through a slot of a wider type is made.
template <class P>
void storeNoop(P& field, uint32_t slot) {
  CWAnyProc body = nullptr;
  switch (noopBodyOf(slot)) {
    case NoopBody::EMPTY: break;
    case NoopBody::NO_OP: body = reinterpret_cast<CWAnyProc>(&__no_op); break;
    case NoopBody::NO_OP_INT: body = reinterpret_cast<CWAnyProc>(&__no_op_int); break;
    // No cast is needed here, because __no_op_void already has the type of CWAnyProc; the other
    // two return int.
    case NoopBody::NO_OP_VOID: body = &__no_op_void; break;
  }
  field = reinterpret_cast<P>(body);
}

// Value-initialisation sets every procedure pointer to null. The fills depend on it, because their
// macros skip the slots that have nothing to store.
void clearTable(CWDispatchTable* table) { *table = CWDispatchTable{}; }

}  // namespace

// Writes only the common slots and clears nothing, so the fills call it after clearTable. A body
// that is not linked in has a null address and stores null.
void initCommonTableSlots(CWDispatchTable* table) {
#define CW_SLOT(slot, command, body, listKind, compiler) \
  if (isCommonSlot(slot)) table->command = &body;
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
}

void kelfinit_common_immed_table(CWDispatchTable* table) {
  clearTable(table);
  initCommonTableSlots(table);
// The condition is the exact opposite of the one in initCommonTableSlots, so between them the two
// passes store each command's slot once.
#define CW_SLOT(slot, command, body, listKind, compiler) \
  if (!isCommonSlot(slot)) table->command = &body;
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
}

void kelfinit_common_dl_table(CWDispatchTable* table) {
  clearTable(table);
  initCommonTableSlots(table);
  // Needed because isCommonSlot leaves this slot out and the list macros below store nothing for
  // an IMMEDIATE slot; without this line the slot would stay null.
  table->IsEnabled = &__glimcw_IsEnabledTS;
#define CW_DL_COMPILER(command, compiler) table->command = &compiler;
#define CW_DL_IMMEDIATE(command, compiler)  // stored above
#define CW_DL_NONE(command, compiler)       // stays empty
#define CW_SLOT(slot, command, body, listKind, compiler) CW_DL_##listKind(command, compiler)
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
#undef CW_DL_COMPILER
#undef CW_DL_IMMEDIATE
#undef CW_DL_NONE
}

void kelfinit_sw_immed_table(CWDispatchTable*) {}
void kelfinit_hw_dl_table(CWDispatchTable*) {}
void kelfinit_sw_dl_table(CWDispatchTable*) {}

void init_Noop_ImmedTable(CWDispatchTable* table) {
  clearTable(table);
#define CW_SLOT(slot, command, body, listKind, compiler) storeNoop(table->command, slot);
// Empty slots go through storeNoop as well, so one that lies within the range gets a no-op body
// here, although the other fills leave it null.
#define CW_SLOT_EMPTY(slot) storeNoop(table->empty##slot, slot);
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
}

// Works in three steps: resize the buffers, read the summary of the current primitive class, then
// install the two table pointers. Call it again whenever the summary, the class or the compiling
// state changes, since the pointers are not worked out anywhere else in these fills.
void _cw_set_proc_ptrs(GLContext* gc, int /*force*/) {
  if (gc == nullptr) return;
  // The resize keeps the old block and size when it cannot grow, so the
  // software buffers stay consistent whatever it answers.
  kelGCresizebuffersTS(gc, gc->windowWidth, gc->windowHeight);
  const RenderPathWords& w = gc->renderPath;
  const int32_t primitiveClass = w.currentPrimitiveClass;
  // The bounds test keeps a class of none, or any other value outside the array, from indexing the
  // summary; it reads as 0 and so takes the hardware path.
  const uint32_t summary =
      primitiveClass >= 0 && primitiveClass < PRIMITIVE_CLASS_COUNT ? w.RenderPathSummary[primitiveClass] : 0;
  // Any non-zero summary selects the software table. RENDER_PATH_SP only decides whether the
  // software buffers are on, so a summary with other bits alone still uses swImmediateTable but
  // clears both buffer flags.
  if (summary != 0) {
    if ((summary & RENDER_PATH_SP) != 0) {
      setFlag(gc, CF_SOFTWARE_BUFFERS_WANTED);
      setFlag(gc, CF_SOFTWARE_BUFFERS_ON);
      // Both flags are set before this second resize, so it runs with the buffers marked as
      // wanted, which the first call could not count on.
      kelGCresizebuffersTS(gc, gc->windowWidth, gc->windowHeight);
    } else {
      clearFlag(gc, CF_SOFTWARE_BUFFERS_WANTED);
      clearFlag(gc, CF_SOFTWARE_BUFFERS_ON);
    }
    // executeDispatch holds an immediate table even while a list is compiled. Only currentDispatch
    // moves to the compile table, and CF_IMMEDIATE_TABLE_CURRENT must change with it so that the
    // flag and the pointer agree.
    gc->executeDispatch = gc->swImmediateTable;
    if (gc->dl.compilingList != nullptr) {
      gc->currentDispatch = &__glurpLCompTable;
      clearFlag(gc, CF_IMMEDIATE_TABLE_CURRENT);
    } else {
      gc->currentDispatch = gc->swImmediateTable;
      setFlag(gc, CF_IMMEDIATE_TABLE_CURRENT);
    }
    return;
  }
  // The hardware path leaves the software-buffer bits as they are.
  gc->executeDispatch = gc->hwImmediateTable;
  if (gc->dl.compilingList != nullptr) {
    gc->currentDispatch = &__glcwLCompTable;
    clearFlag(gc, CF_IMMEDIATE_TABLE_CURRENT);
  } else {
    gc->currentDispatch = gc->hwImmediateTable;
    setFlag(gc, CF_IMMEDIATE_TABLE_CURRENT);
  }
}

void cwSelectRenderPath(GLContext* gc) {
  // This is a reference into the context, so the assignments below change what _cw_set_proc_ptrs
  // reads.
  int32_t& primitiveClass = gc->renderPath.currentPrimitiveClass;
  if (primitiveClass != PRIMITIVE_CLASS_NONE) {
    _cw_set_proc_ptrs(gc, 1);
    return;
  }
  // Left at none, the summary would read as 0 and force the hardware path; as polygons, the
  // polygon summary decides. The value goes back to none after the call, so the context does not
  // appear to be inside a primitive.
  primitiveClass = PRIMITIVE_CLASS_POLYGONS;
  _cw_set_proc_ptrs(gc, 1);
  primitiveClass = PRIMITIVE_CLASS_NONE;
}

CWAnyProc CWTableSlot(const CWDispatchTable* table, uint32_t slot) {
  CWAnyProc p = nullptr;
  if (table == nullptr || slot >= CW_DISPATCH_SLOT_COUNT) return p;
  // The byte offset is the slot number times the pointer size, so slot 4 lies at byte 16 with
  // 4-byte pointers; the offset assertions on the table guarantee this layout. memcpy reads the
  // pointer without accessing a field through a different procedure type.
  std::memcpy(&p, reinterpret_cast<const unsigned char*>(table) + slot * sizeof(CWAnyProc), sizeof(p));
  return p;
}

// Empty slots produce no case, so they reach the null return at the end together with numbers past
// the table. The cast drops the argument types: convert the result back to the slot's own type
// before calling it.
CWAnyProc CWImmediateBody(uint32_t slot) {
  switch (slot) {
#define CW_SLOT(slot, command, body, listKind, compiler) \
  case slot:                                             \
    return reinterpret_cast<CWAnyProc>(&body);
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
  }
  return nullptr;
}

// Follows the same list kinds as kelfinit_common_dl_table, so the answer for a slot matches what
// that fill stores there, glIsEnabled included. The two must be changed together.
CWAnyProc CWListCompileEntry(uint32_t slot) {
  switch (slot) {
#define CW_LIST_COMPILER(body, compiler) return reinterpret_cast<CWAnyProc>(&compiler);
#define CW_LIST_IMMEDIATE(body, compiler) return reinterpret_cast<CWAnyProc>(&body);
#define CW_LIST_NONE(body, compiler) return nullptr;
#define CW_SLOT(slot, command, body, listKind, compiler) \
  case slot:                                             \
    CW_LIST_##listKind(body, compiler)
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
#undef CW_LIST_COMPILER
#undef CW_LIST_IMMEDIATE
#undef CW_LIST_NONE
  }
  return nullptr;
}

// The CWDispatchTable: the driver's internal table of per-command bodies, 230
// typed procedure slots derived from cw_dispatch_slots.def. Each procedure takes
// the GLContext first and then its command's arguments (glBitmap's slot also a
// tight-copy flag, non-zero only when a display list replays a bitmap).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oglnt/gl_entry_points.h"

constexpr uint32_t CW_DISPATCH_SLOT_COUNT = 230;

// The slot of each command: CWSlot::Clear == 4.
enum class CWSlot : uint16_t {
#define CW_SLOT(slot, command, body, listKind, compiler) command = slot,
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
};

// A slot's procedure type: cw_slot_signature::Clear is void(GLContext*, GLbitfield).
namespace cw_slot_detail {
template <class F, class G>
struct Append;
template <class R, class... A, class... B>
struct Append<R(A...), void(B...)> {
  using type = R(A..., B...);
};
}  // namespace cw_slot_detail
namespace cw_slot_signature {
#define CW_SLOT_EXTRA_PARAMS(...) __VA_ARGS__
#define CW_SLOT(slot, command, body, listKind, compiler) using command = cw_signature::command;
#define CW_SLOT_EXTRA(slot, command, body, listKind, compiler, extraParams, extraArgs) \
  using command = cw_slot_detail::Append<cw_signature::command, void(CW_SLOT_EXTRA_PARAMS extraParams)>::type;
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EXTRA
#undef CW_SLOT_EMPTY
#undef CW_SLOT_EXTRA_PARAMS
using Empty = void(GLContext* gc);  // what an empty slot's null pointer is typed as
}  // namespace cw_slot_signature

// The table: one field per slot, named after its command; empty slots are
// emptyN and stay null.
struct CWDispatchTable {
#define CW_SLOT(slot, command, body, listKind, compiler) cw_slot_signature::command* command;
#define CW_SLOT_EMPTY(slot) cw_slot_signature::Empty* empty##slot;
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
};
#if defined(__i386__)
static_assert(sizeof(CWDispatchTable) == 920);
#endif
static_assert(sizeof(CWDispatchTable) == CW_DISPATCH_SLOT_COUNT * sizeof(void*));
#define CW_SLOT(slot, command, body, listKind, compiler) \
  static_assert(offsetof(CWDispatchTable, command) == (slot) * sizeof(void*));
#define CW_SLOT_EMPTY(slot) static_assert(offsetof(CWDispatchTable, empty##slot) == (slot) * sizeof(void*));
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY

// What the list-compile tables hold in a slot.
enum class CWListKind : uint8_t {
  EMPTY,      // nothing, in every table
  COMPILER,   // the command's __gllc_ compiler
  IMMEDIATE,  // the immediate body: the command acts at once while compiling
  NONE,       // nothing, although the immediate tables hold a body
};

struct CWSlotInfo {
  uint16_t slot;
  const char* command;  // "glClear"; null for an empty slot
  const char* body;     // "__CW_ClearTS"; null for an empty slot
  CWListKind listKind;
  const char* compiler;  // what the list-compile tables hold, null when nothing
};

inline constexpr CWSlotInfo kCWDispatchSlots[CW_DISPATCH_SLOT_COUNT] = {
#define CW_SLOT(slot, command, body, listKind, compiler) \
  {slot, "gl" #command, #body, CWListKind::listKind, CWListKind::listKind == CWListKind::NONE ? nullptr : #compiler},
#define CW_SLOT_EMPTY(slot) {slot, nullptr, nullptr, CWListKind::EMPTY, nullptr},
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
};

namespace cw_slot_detail {
constexpr bool slotsInOrder() {
  for (uint32_t i = 0; i < CW_DISPATCH_SLOT_COUNT; ++i)
    if (kCWDispatchSlots[i].slot != i) return false;
  return true;
}
static_assert(slotsInOrder());
}  // namespace cw_slot_detail

// The slot of a command's standard name ("glClear"), null when it has none.
constexpr const CWSlotInfo* FindCWSlot(std::string_view command) {
  for (const CWSlotInfo& s : kCWDispatchSlots)
    if (s.command && command == s.command) return &s;
  return nullptr;
}

// The compilers of the commands a list records with their arguments as they
// are (the state commands, raster positions, evaluator calls, matrices, ...)
// and the executors that replay those records through executeDispatch, so
// that a list behaves as its commands given one by one. Both are generated
// from one row per command (list_compiled_commands.h) and the command's
// parameter list (gl_entry_points.def): the record's layout follows from the
// parameter types and is checked against the record length of
// list_opcodes.def. The counted records (glPixelMap, glPrioritizeTextures)
// and the op-mode brackets of an evaluator group are written here by hand.
//
// A compiler of a list opened with GL_COMPILE_AND_EXECUTE first runs the
// command's immediate body (the slot of executeDispatch), then appends the
// record; nothing is validated at compile time except the value count of a
// pname and the counts of the counted records, which record an Error record
// instead of the command.
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "oglnt/context_flags.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/gl_error.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_compiled_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace list_record_layout {

// A parameter of a command: a value, or a pointer to the values of a vector.
template <class T>
struct Field {
  using Value = T;
  static constexpr bool vector = false;
};
template <class T>
struct Field<const T*> {
  using Value = T;
  static constexpr bool vector = true;
};
template <class T>
constexpr bool isDouble = std::is_same_v<typename Field<T>::Value, double>;

// The parameters of a slot's procedure, the context left out.
template <class Sig>
struct Params;
template <class R, class... A>
struct Params<R(GLContext*, A...)> {
  static constexpr size_t count = sizeof...(A);
  static constexpr size_t vectors = (size_t{0} + ... + size_t{Field<A>::vector});
};

// The offsets of the fields from the record's start, and the end of its fixed
// part, for a vector parameter of n values (a variable array is not part of
// the fixed fields: it starts at the end). Double-precision values come first.
template <size_t K>
struct Offsets {
  std::array<uint32_t, K> at{};
  uint32_t fixedEnd = 0;
};
template <class... A>
constexpr Offsets<sizeof...(A)> offsetsOf(uint32_t n, bool variable) {
  constexpr size_t K = sizeof...(A);
  const std::array<bool, K> dbl{isDouble<A>...};
  const std::array<bool, K> vec{Field<A>::vector...};
  const std::array<uint32_t, K> width{static_cast<uint32_t>(sizeof(typename Field<A>::Value))...};
  Offsets<K> o;
  uint32_t at = sizeof(ListRecordHead);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < K; ++i) {
      if (variable && vec[i]) continue;
      if (dbl[i] != (pass == 0)) continue;
      o.at[i] = at;
      at += vec[i] ? n * width[i] : width[i];
    }
  for (size_t i = 0; i < K; ++i)
    if (variable && vec[i]) o.at[i] = at;
  o.fixedEnd = at;
  return o;
}

// The record layout of the command of a slot's signature.
template <class Sig>
struct Layout;
template <class R, class... A>
struct Layout<R(GLContext*, A...)> {
  static constexpr size_t K = sizeof...(A);
  static_assert(Params<R(GLContext*, A...)>::vectors <= 1, "one vector at most: its values take one count");
  // The element width of the vector parameter, 0 when there is none.
  static constexpr uint32_t vectorWidth = (0u + ... + (Field<A>::vector ? uint32_t{sizeof(typename Field<A>::Value)} : 0u));
  static constexpr Offsets<K> fixed(uint32_t n) { return offsetsOf<A...>(n, false); }
  static constexpr Offsets<K> variable() { return offsetsOf<A...>(0, true); }
};

// The values of a fixed vector: the scalar form's argument count, or what the
// record length leaves after the other fields (whole 4-byte values only, so
// that no rounding is mistaken for a value).
template <class Sig, class Scalar>
constexpr uint32_t vectorValues(uint32_t recordBytes) {
  using L = Layout<Sig>;
  if constexpr (L::vectorWidth == 0) {
    return 0;
  } else if constexpr (!std::is_void_v<Scalar>) {
    return static_cast<uint32_t>(Params<Scalar>::count);
  } else {
    static_assert(L::vectorWidth >= 4, "a vector of narrow values names its scalar form");
    return (recordBytes - L::fixed(0).fixedEnd) / L::vectorWidth;
  }
}

// The record's length for a fixed record.
template <class Sig>
constexpr uint32_t fixedRecordBytes(uint32_t values) {
  return listRound4(Layout<Sig>::fixed(values).fixedEnd);
}

}  // namespace list_record_layout

// The scalar forms the rows name, and none.
namespace list_scalar_form {
using namespace cw_slot_signature;
using none = void;
}  // namespace list_scalar_form

namespace {

using namespace list_record_layout;

bool compiledAndExecuted(const GLContext* gc) { return gc->dl.listMode == GL_COMPILE_AND_EXECUTE; }

// The slot's procedure type from the table's field.
template <auto Slot>
using SlotSig = std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<CWDispatchTable>().*Slot)>>;

template <auto Slot, class... A>
void executeAtOnce(GLContext* gc, A... a) {
  if (!compiledAndExecuted(gc) || gc->executeDispatch == nullptr) return;
  if (auto* f = gc->executeDispatch->*Slot) f(gc, a...);
}

// Stores one argument at its offset: a value as it is, a vector's n values.
template <class T>
void store(BYTE* r, uint32_t offset, uint32_t n, T value) {
  if constexpr (Field<T>::vector) {
    if (n != 0) std::memcpy(r + offset, value, n * sizeof(typename Field<T>::Value));
  } else {
    std::memcpy(r + offset, &value, sizeof value);
  }
}

template <class... A, size_t... I>
void storeAll([[maybe_unused]] BYTE* r, [[maybe_unused]] const std::array<uint32_t, sizeof...(A)>& at,
              [[maybe_unused]] uint32_t n, std::index_sequence<I...>, A... a) {
  (store(r, at[I], n, a), ...);
}

// Appends the record of the opcode with the arguments, n values for the vector.
template <ListOpcode Op, class Sig, class... A>
void append(GLContext* gc, uint32_t bytes, const Offsets<sizeof...(A)>& o, uint32_t n, A... a) {
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, Op));
  if (r == nullptr) return;
  storeAll(r, o.at, n, std::index_sequence_for<A...>{}, a...);
}

// A fixed record: the immediate body first in GL_COMPILE_AND_EXECUTE mode.
template <ListOpcode Op, auto Slot, class Scalar, class... A>
void compilePlain(GLContext* gc, A... a) {
  using Sig = SlotSig<Slot>;
  constexpr uint32_t recordBytes = listOpcodeBytes(Op);
  static_assert(recordBytes != LIST_VARIABLE_BYTES && recordBytes != LIST_NO_RECORD);
  constexpr uint32_t n = vectorValues<Sig, Scalar>(recordBytes);
  static_assert(fixedRecordBytes<Sig>(n) == recordBytes, "the parameters fill the record as its length says");
  executeAtOnce<Slot>(gc, a...);
  append<Op, Sig>(gc, recordBytes, Layout<Sig>::fixed(n), n, a...);
}

// The immediate body of a command that draws groups of its own (an
// evaluator mesh) runs as outside compilation, as a list called at once
// does: its groups are drawn and not recorded, and what they leave in the
// input buffer is processed before the compilation goes on. Only the
// command's record then stands for them in the list.
template <auto Slot, class... A>
void executeDrawingAtOnce(GLContext* gc, A... a) {
  if (!compiledAndExecuted(gc)) return;
  clearFlag(gc, CF_LIST_COMPILING);
  clearFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  executeAtOnce<Slot>(gc, a...);
  if (gc->vertexCount != 0) warpfProcessVertDataImmediate(gc, gc->validatedMode);
  gc->vertexCount = 0;
  setFlag(gc, CF_LIST_COMPILING);
  setFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
}

template <ListOpcode Op, auto Slot, class... A>
void compileMesh(GLContext* gc, A... a) {
  using Sig = SlotSig<Slot>;
  constexpr uint32_t recordBytes = listOpcodeBytes(Op);
  static_assert(Layout<Sig>::vectorWidth == 0 && fixedRecordBytes<Sig>(0) == recordBytes);
  if (testFlag(gc, CF_IN_BEGIN)) {
    // GL refuses a mesh between glBegin and glEnd. The group's vertices
    // reach the list only at its glEnd, after any record written now, so the
    // list keeps the refusal instead of the mesh: its execution raises
    // GL_INVALID_OPERATION and draws nothing of it. Executed at once, the
    // mesh is refused by its own body, and the open group stays as it was.
    executeAtOnce<Slot>(gc, a...);
    __gllc_ErrorTS(gc, GL_INVALID_OPERATION);
    return;
  }
  executeDrawingAtOnce<Slot>(gc, a...);
  append<Op, Sig>(gc, recordBytes, Layout<Sig>::fixed(0), 0, a...);
}

// A record of as many values as its pname takes.
template <ListOpcode Op, auto Slot, class... A>
void compilePname(GLContext* gc, A... a) {
  using Sig = SlotSig<Slot>;
  static_assert(listOpcodeBytes(Op) == LIST_VARIABLE_BYTES);
  static_assert(sizeof...(A) >= 2 && Field<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>::vector,
                "the values come last, behind their pname");
  executeAtOnce<Slot>(gc, a...);
  const GLenum pname = std::get<sizeof...(A) - 2>(std::tuple<A...>{a...});
  const uint32_t k = listRecordValueCount(Op, pname);
  if (k == 0) {
    __gllc_ErrorTS(gc, GL_INVALID_ENUM);
    return;
  }
  constexpr Offsets<sizeof...(A)> o = Layout<Sig>::variable();
  append<Op, Sig>(gc, listVariableRecordBytes(o.fixedEnd, k * Layout<Sig>::vectorWidth), o, k, a...);
}

template <class... A>
void recordNothing(GLContext*, A...) {}

// Reads one argument for the replay. A vector of values no wider than the
// record's 4-byte grain is passed in place; doubles are copied out, since a
// record keeps them at 4-byte alignment only.
constexpr uint32_t kMostCopiedValues = 16;  // a matrix
template <class T>
struct ReplayArgument {
  T value;
  void read(const BYTE* r, uint32_t offset, uint32_t) { std::memcpy(&value, r + offset, sizeof value); }
  T get() const { return value; }
};
template <class T>
struct ReplayArgument<const T*> {
  const T* in = nullptr;
  std::array<T, alignof(T) <= 4 ? 1 : kMostCopiedValues> copy{};
  void read(const BYTE* r, uint32_t offset, uint32_t n) {
    if constexpr (alignof(T) <= 4) {
      in = reinterpret_cast<const T*>(r + offset);
    } else {
      const uint32_t count = n < kMostCopiedValues ? n : kMostCopiedValues;
      std::memcpy(copy.data(), r + offset, count * sizeof(T));
      in = copy.data();
    }
  }
  const T* get() const { return in; }
};

template <auto Slot, class R, class... A, size_t... I>
void replayCall(GLContext* gc, [[maybe_unused]] const BYTE* r, [[maybe_unused]] const Offsets<sizeof...(A)>& o,
                [[maybe_unused]] uint32_t n, R (*)(GLContext*, A...),
                std::index_sequence<I...>) {
  std::tuple<ReplayArgument<A>...> args;
  (std::get<I>(args).read(r, o.at[I], n), ...);
  if (auto* f = gc->executeDispatch->*Slot) f(gc, std::get<I>(args).get()...);
}

// The executor of a record: the command's slot of executeDispatch with the
// stored arguments; a variable array holds what the record's length leaves.
template <ListOpcode Op, auto Slot, class Scalar>
const void* replay(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  using Sig = SlotSig<Slot>;
  const BYTE* r = static_cast<const BYTE*>(arguments) - sizeof(ListRecordHead);
  constexpr uint32_t recordBytes = listOpcodeBytes(Op);
  constexpr auto sequence = std::make_index_sequence<Params<Sig>::count>{};
  if (gc->executeDispatch != nullptr) {
    if constexpr (recordBytes == LIST_VARIABLE_BYTES) {
      constexpr auto o = Layout<Sig>::variable();
      const uint32_t bytes = argumentBytes + sizeof(ListRecordHead);
      const uint32_t n = bytes > o.fixedEnd ? (bytes - o.fixedEnd) / Layout<Sig>::vectorWidth : 0;
      replayCall<Slot>(gc, r, o, n, static_cast<Sig*>(nullptr), sequence);
    } else {
      constexpr uint32_t n = vectorValues<Sig, Scalar>(recordBytes);
      static_assert(fixedRecordBytes<Sig>(n) == recordBytes);
      replayCall<Slot>(gc, r, Layout<Sig>::fixed(n), n, static_cast<Sig*>(nullptr), sequence);
    }
  }
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

// A counted array behind fixed words: a negative count records an Error
// record carrying GL_INVALID_VALUE; an array longer than a record holds
// cannot be recorded (GL_OUT_OF_MEMORY).
bool countedRecordBytes(GLContext* gc, GLint n, uint32_t fixedBytes, uint32_t bytesPerValue, uint32_t* bytes) {
  if (n < 0) {
    __gllc_ErrorTS(gc, GL_INVALID_VALUE);
    return false;
  }
  const uint64_t arrayBytes = uint64_t{static_cast<uint32_t>(n)} * bytesPerValue;
  if (arrayBytes > uint64_t{LIST_RECORD_MOST_BYTES} - fixedBytes) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  // Both bounds are multiples of 4, so the rounding keeps the record within them.
  *bytes = listVariableRecordBytes(fixedBytes, static_cast<uint32_t>(arrayBytes));
  return true;
}

template <ListOpcode Op, auto Slot, class T>
void compilePixelMap(GLContext* gc, GLenum map, GLint mapsize, const T* values) {
  executeAtOnce<Slot>(gc, map, mapsize, values);
  uint32_t bytes = 0;
  if (!countedRecordBytes(gc, mapsize, sizeof(PixelMapRecord), sizeof(T), &bytes)) return;
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, Op));
  if (r == nullptr) return;
  const PixelMapRecord record{listRecordHeader(bytes, Op), map, mapsize};
  std::memcpy(r, &record, sizeof record);
  if (mapsize > 0) std::memcpy(r + sizeof record, values, static_cast<size_t>(mapsize) * sizeof(T));
}

}  // namespace

// The generated compilers: one per row, with the parameters the entry point
// takes.
#define LIST_COMPILE_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define LIST_COMPILER_PLAIN(name, params, args, record, scalar)                                                \
  void __gllc_##name##TS GL_WITH_CONTEXT params {                                                              \
    compilePlain<ListOpcode::record, &CWDispatchTable::name, list_scalar_form::scalar>(gc LIST_COMPILE_ARGS args); \
  }
#define LIST_COMPILER_PENDING(name, params, args, record, scalar) \
  void __gllc_##name##TS GL_WITH_CONTEXT params {                 \
    listRecordPendingValues(gc);                                  \
    compilePlain<ListOpcode::record, &CWDispatchTable::name, list_scalar_form::scalar>(gc LIST_COMPILE_ARGS args); \
  }
#define LIST_COMPILER_OPMODE(name, params, args, record, scalar)                            \
  void __gllc_##name##TS GL_WITH_CONTEXT params {                                           \
    if (testFlag(gc, CF_IN_BEGIN) && !testFlag(gc, CF_EVAL_IN_COMPILED_GROUP)) __glCWInsertEvalOpCodes(gc); \
    compilePlain<ListOpcode::record, &CWDispatchTable::name, list_scalar_form::scalar>(gc LIST_COMPILE_ARGS args); \
  }
#define LIST_COMPILER_MESH(name, params, args, record, scalar)                         \
  void __gllc_##name##TS GL_WITH_CONTEXT params {                                      \
    compileMesh<ListOpcode::record, &CWDispatchTable::name>(gc LIST_COMPILE_ARGS args); \
  }
#define LIST_COMPILER_PNAME(name, params, args, record, scalar)                         \
  void __gllc_##name##TS GL_WITH_CONTEXT params {                                       \
    compilePname<ListOpcode::record, &CWDispatchTable::name>(gc LIST_COMPILE_ARGS args); \
  }
#define LIST_COMPILER_EMPTY(name, params, args, record, scalar) \
  void __gllc_##name##TS GL_WITH_CONTEXT params { recordNothing(gc LIST_COMPILE_ARGS args); }
#define LIST_COMPILER_COUNT(name, params, args, record, scalar)
#define LIST_COMPILER_BY_HAND(name, params, args, record, scalar)
#define LIST_COMPILER(row, name, params, args)                                                       \
  LIST_COMPILE_CAT(LIST_COMPILER_, LIST_COMPILE_KIND(row))(name, params, args, LIST_COMPILE_RECORD(row), \
                                                          LIST_COMPILE_SCALAR(row))
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  LIST_COMPILE_IF(LIST_COMPILE_IS_ROW(LIST_COMPILE_ROW(name)))(LIST_COMPILER(LIST_COMPILE_ROW(name), name, params, args))
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

// The generated executors: one per record that a row's command names as its
// own, under the executor name of the opcode table.
#define LIST_EXECUTOR_COMMON(record, executor, scalar)                                               \
  const void* executor(GLContext* gc, const void* arguments, ULONG argumentBytes) {                 \
    return replay<ListOpcode::record, &CWDispatchTable::record, list_scalar_form::scalar>(gc, arguments, \
                                                                                         argumentBytes); \
  }
#define LIST_EXECUTOR_PLAIN LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_PENDING LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_OPMODE LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_MESH LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_PNAME LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_COUNT LIST_EXECUTOR_COMMON
#define LIST_EXECUTOR_EMPTY(record, executor, scalar)
#define LIST_EXECUTOR_BY_HAND(record, executor, scalar)
#define LIST_EXECUTOR(row, record, executor) \
  LIST_COMPILE_CAT(LIST_EXECUTOR_, LIST_COMPILE_KIND(row))(record, executor, LIST_COMPILE_SCALAR(row))
#define LIST_OP(opcode, record, executor, bytes) \
  LIST_COMPILE_IF(LIST_COMPILE_IS_ROW(LIST_COMPILE_ROW(record)))(LIST_EXECUTOR(LIST_COMPILE_ROW(record), record, executor))
#include "oglnt/list_opcodes.def"
#undef LIST_OP

void __gllc_PixelMapfvTS(GLContext* gc, GLenum map, GLint mapsize, const GLfloat* values) {
  compilePixelMap<ListOpcode::PixelMapfv, &CWDispatchTable::PixelMapfv>(gc, map, mapsize, values);
}
void __gllc_PixelMapuivTS(GLContext* gc, GLenum map, GLint mapsize, const GLuint* values) {
  compilePixelMap<ListOpcode::PixelMapuiv, &CWDispatchTable::PixelMapuiv>(gc, map, mapsize, values);
}
void __gllc_PixelMapusvTS(GLContext* gc, GLenum map, GLint mapsize, const GLushort* values) {
  compilePixelMap<ListOpcode::PixelMapusv, &CWDispatchTable::PixelMapusv>(gc, map, mapsize, values);
}

// n, the n names, then the n priorities.
void __gllc_PrioritizeTexturesTS(GLContext* gc, GLsizei n, const GLuint* textures, const GLclampf* priorities) {
  executeAtOnce<&CWDispatchTable::PrioritizeTextures>(gc, n, textures, priorities);
  uint32_t bytes = 0;
  if (!countedRecordBytes(gc, n, sizeof(PrioritizeTexturesRecord), sizeof(GLuint) + sizeof(GLclampf), &bytes)) return;
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, ListOpcode::PrioritizeTextures));
  if (r == nullptr) return;
  const PrioritizeTexturesRecord record{listRecordHeader(bytes, ListOpcode::PrioritizeTextures), n};
  std::memcpy(r, &record, sizeof record);
  const size_t names = static_cast<size_t>(n) * sizeof(GLuint);
  if (n > 0) {
    std::memcpy(r + sizeof record, textures, names);
    std::memcpy(r + sizeof record + names, priorities, static_cast<size_t>(n) * sizeof(GLclampf));
  }
}

const void* __glle_PrioritizeTexturesTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* a = static_cast<const BYTE*>(arguments);
  GLsizei n = 0;
  std::memcpy(&n, a, sizeof n);
  // The names and priorities are 4-byte values: they are passed in place.
  const uint64_t held = (argumentBytes - sizeof n) / (sizeof(GLuint) + sizeof(GLclampf));
  if (n >= 0 && uint64_t{static_cast<uint32_t>(n)} <= held && gc->executeDispatch != nullptr &&
      gc->executeDispatch->PrioritizeTextures != nullptr) {
    const auto* names = reinterpret_cast<const GLuint*>(a + sizeof n);
    const auto* priorities = reinterpret_cast<const GLclampf*>(a + sizeof n + static_cast<size_t>(n) * sizeof(GLuint));
    gc->executeDispatch->PrioritizeTextures(gc, n, names, priorities);
  }
  return a + argumentBytes;
}

void __glCWInsertEvalOpCodes(GLContext* gc) {
  setFlag(gc, CF_EVAL_IN_COMPILED_GROUP);
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(OpModeBeginRecord), ListOpcode::OpModeBegin));
  if (r == nullptr) return;
  const OpModeBeginRecord record{listRecordHeader(sizeof(OpModeBeginRecord), ListOpcode::OpModeBegin),
                                 static_cast<GLenum>(gc->bufferMode)};
  std::memcpy(r, &record, sizeof record);
}

// The group's commands feed the input buffer one at a time between the
// brackets, as the immediate commands would.
const void* __gllecw_OpModeBegin(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  GLenum mode;
  std::memcpy(&mode, arguments, sizeof mode);
  if (gc->pipeState != nullptr) gc->pipeState->inputPointers = gc->inputPointers;
  warpfBeginTimeProcessing(gc, mode);
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

const void* __gllecw_OpModeEnd(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  warpfEndTimeProcessing(gc);
  warpfInputBufferProcessing(gc);
  gc->vertexCount = 0;
  gc->vertexRoom = 0;
  gc->inputPointers.flagWords[0] = 0;
  gc->bufferState &= ~CUT_AWAITED;
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

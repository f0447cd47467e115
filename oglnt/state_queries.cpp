// The simple-state queries: one body over the pnames of state_queries.def,
// and the conversion of the collected values into the caller's type.
#include "oglnt/state_queries.h"

#include <array>
#include <climits>
#include <cmath>
#include <type_traits>

#include "oglnt/context_flags.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/device_procs.h"
#include "oglnt/fog_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/list_commands.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/texture_objects.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/pipeline_records.h"

// glIsEnabled answers the capabilities once its body is linked in.
cw_signature::IsEnabled __glimcw_IsEnabledTS __attribute__((weak));

namespace {

constexpr GLint BOARD_STENCIL_BITS = 4;         // the board's stencil planes
constexpr GLint ACCUM_COMPONENT_BITS = 16;      // the software accumulation buffer, per component
// This is 2 to the power 31, one more than the largest GLint, so a component of 1.0 relies on
// truncateToInt to come out as 2147483647.
constexpr double INTEGER_SCALE = 2147483648.0;  // a component of 1.0 as an integer answer

// Maps a query kind to the element type its values are collected in. Float is the general case,
// which covers FLOAT, NORMALISED and SCALED_COLOR. The mapping must agree with the pointer that
// store reads for the same kind, because the values pass between them as untyped memory.
template <QueryKind K>
struct KindValue {
  using type = GLfloat;
};
template <>
struct KindValue<QueryKind::INTEGER> {
  using type = GLint;
};
template <>
struct KindValue<QueryKind::BOOLEAN> {
  using type = GLboolean;
};

// The array length comes from the number of arguments, which lets each table row be checked
// against its declared count at compile time. The explicit cast is needed because braces reject
// narrowing conversions.
template <class T, class... A>
constexpr std::array<T, sizeof...(A)> values(A... a) {
  return {static_cast<T>(a)...};
}

// The pointer difference counts entries, not bytes. Without a stack pointer the depth is 0.
GLint attributeStackDepth(const GLContext* gc) {
  return gc->attributeStackPointer != nullptr ? static_cast<GLint>(gc->attributeStackPointer - gc->attributeStack) : 0;
}

// The map enum is turned into an array index by subtracting the first one, with no range check, so
// the caller must pass a pixel map enum.
GLint pixelMapSize(const GLContext* gc, GLenum map) { return gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST].size; }

// 2 to the power (level count - 1): the largest level 0 a texture can have.
GLint maxTextureSize(const GLContext* gc) {
  // Eleven levels give 1 << 10, which is 1024. A count of 0 is answered apart, as it would shift
  // by -1.
  return gc->textureLevelCount > 0 ? GLint{1} << (gc->textureLevelCount - 1) : 0;
}

// The 16 elements of a stack's top matrix, in GL column order.
#define MATRIX_QUERY_VALUES(stack)                                                                 \
  matrixStackTop(gc, stack)[0], matrixStackTop(gc, stack)[1], matrixStackTop(gc, stack)[2],        \
      matrixStackTop(gc, stack)[3], matrixStackTop(gc, stack)[4], matrixStackTop(gc, stack)[5],    \
      matrixStackTop(gc, stack)[6], matrixStackTop(gc, stack)[7], matrixStackTop(gc, stack)[8],    \
      matrixStackTop(gc, stack)[9], matrixStackTop(gc, stack)[10], matrixStackTop(gc, stack)[11],  \
      matrixStackTop(gc, stack)[12], matrixStackTop(gc, stack)[13], matrixStackTop(gc, stack)[14], \
      matrixStackTop(gc, stack)[15]

// Toward zero, limited to the integer range (a value outside it has no
// integer form; the limit keeps the conversion defined).
GLint truncateToInt(double v) {
  // The comparison is written negated so that NaN, which fails every ordering test, also enters
  // this branch and gives 0. Other values here are at or below INT_MIN.
  if (!(v > static_cast<double>(INT_MIN))) return std::isnan(v) ? 0 : INT_MIN;
  if (v >= 2147483647.0) return INT_MAX;
  return static_cast<GLint>(v);
}

// The nearest integer, halves away from zero (-2.5 answers -3, -0.6 answers -1),
// limited as above.
GLint roundToInt(double v) { return truncateToInt(v < 0.0 ? v - 0.5 : v + 0.5); }

}  // namespace

// The current attributes given since the last drain, or vertices waiting,
// reach the state before it is read; the vertex input's current colour then
// is the context's GL current colour.
void __glBringCurrentValuesUpToDate(GLContext* gc) {
  // The four words mark which attributes were given. Each pointer may be null, so each is tested
  // before it is read or cleared.
  const InputPointerSet& in = gc->inputPointers;
  ULONG* given[] = {in.colorGivenBits, in.stGivenBits, in.rqGivenBits, in.normalGivenBits};
  bool attributeGiven = false;
  for (ULONG* g : given) attributeGiven |= g != nullptr && *g != 0;
  if (gc->vertexCount != 0 || attributeGiven) {
    // When a list is compiled without being executed, the drain is not run. The given marks are
    // dropped instead, so they do not trigger this step again at the next query; the vertex count
    // is left as it is.
    if (testFlag(gc, CF_LIST_COMPILING) && !testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE)) {
      for (ULONG* g : given)
        if (g != nullptr) *g = 0;
    } else if (gPipelineHooks.drain != nullptr) {
      // The drain is an optional hook; without one, waiting values stay where they are.
      gPipelineHooks.drain(gc);
    }
  }
  // The vertex input keeps its colour multiplied by COLOR_SCALE, so the reciprocal brings it back
  // to GL's range. This runs even when nothing was waiting, and is skipped when the vertex input
  // has no flag words.
  if (in.flagWords != nullptr)
    for (int k = 0; k < 4; ++k) gc->current.color[k] = gc->currentColor[k] * (1.0f / COLOR_SCALE);
}

namespace {

template <class Out>
void store(GLContext* gc, QueryKind kind, const void* values, Out* out, GLint count) {
  // The same memory is viewed under three types, but only the view that matches kind is read. A
  // wrong kind would reinterpret the bits instead of converting them.
  const GLfloat* f = static_cast<const GLfloat*>(values);
  const GLint* n = static_cast<const GLint*>(values);
  const GLboolean* b = static_cast<const GLboolean*>(values);
  const BufferRecord& front = gc->frontBufferRecord;
  const GLfloat inverseScale[4] = {front.oneOverRedScale, front.oneOverGreenScale, front.oneOverBlueScale,
                                   front.oneOverAlphaScale};
  for (GLint i = 0; i < count; ++i) {
    switch (kind) {
      // Plain floats are rounded for an integer caller: 2.5 answers 3. Colour and normal
      // components are scaled instead, further down.
      case QueryKind::FLOAT:
        if constexpr (std::is_same_v<Out, GLint>)
          out[i] = roundToInt(static_cast<double>(f[i]));
        else if constexpr (std::is_same_v<Out, GLboolean>)
          out[i] = f[i] != 0.0f ? GL_TRUE : GL_FALSE;
        else
          out[i] = static_cast<Out>(f[i]);
        break;
      // A float result holds integers exactly only up to 2 to the power 24; beyond that the
      // nearest float is answered. A double holds each GLint exactly.
      case QueryKind::INTEGER:
        if constexpr (std::is_same_v<Out, GLboolean>)
          out[i] = n[i] != 0 ? GL_TRUE : GL_FALSE;
        else
          out[i] = static_cast<Out>(n[i]);
        break;
      // Only a boolean caller gets the byte reduced to true or false. A stored byte of 5 answers
      // GL_TRUE there, but 5 as an integer or a float.
      case QueryKind::BOOLEAN:
        if constexpr (std::is_same_v<Out, GLboolean>)
          out[i] = b[i] != 0 ? GL_TRUE : GL_FALSE;
        else
          out[i] = static_cast<Out>(b[i]);
        break;
      case QueryKind::NORMALISED:
      case QueryKind::SCALED_COLOR: {
        // The index repeats every four values, pairing each with its red, green, blue or alpha
        // scale. The scale is removed before the integer conversion, so 0.5 after unscaling
        // answers 1073741824 and -1.0 answers INT_MIN.
        const GLfloat v = kind == QueryKind::SCALED_COLOR ? f[i] * inverseScale[i & 3] : f[i];
        if constexpr (std::is_same_v<Out, GLint>)
          out[i] = truncateToInt(static_cast<double>(v) * INTEGER_SCALE);
        else if constexpr (std::is_same_v<Out, GLboolean>)
          out[i] = v != 0.0f ? GL_TRUE : GL_FALSE;
        else
          out[i] = static_cast<Out>(v);
        break;
      }
    }
  }
}

}  // namespace

// The type tag is the only record of what result points to, so it must match the caller's array,
// which needs room for count elements of that type.
void __glConvertResult(GLContext* gc, QueryKind kind, const void* values, QueryResultType type, void* result,
                       GLint count) {
  switch (type) {
    case QueryResultType::FLOAT: store(gc, kind, values, static_cast<GLfloat*>(result), count); break;
    case QueryResultType::DOUBLE: store(gc, kind, values, static_cast<GLdouble*>(result), count); break;
    case QueryResultType::INTEGER: store(gc, kind, values, static_cast<GLint*>(result), count); break;
    case QueryResultType::BOOLEAN: store(gc, kind, values, static_cast<GLboolean*>(result), count); break;
  }
}

void __glDoGetTS(GLContext* gc, GLenum pname, void* result, QueryResultType type, [[maybe_unused]] const char* name) {
  // This test comes before any state is touched, so a query between glBegin and glEnd neither
  // drains vertices nor writes to result.
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // While a list is compiled the waiting current values are recorded into it
  // before they are brought up to date.
  if (gc->dl.compilingList != nullptr && listValuesPending(gc)) __glCWInsertCallListOpCodes(gc);
  // The drain can change the state that the rows read, so it has to finish before the switch. A
  // row's value expressions are evaluated only inside its own case.
  __glBringCurrentValuesUpToDate(gc);
  switch (pname) {
// Each table row becomes one case, so a pname listed twice, here or among the capabilities, fails
// to compile as a duplicate label.
#define GL_QUERY(pname, kind, count, ...)                                                         \
  case pname: {                                                                                   \
    const auto v = values<KindValue<QueryKind::kind>::type>(__VA_ARGS__);                         \
    static_assert(v.size() == (count), #pname ": the row's values and its count differ");         \
    __glConvertResult(gc, QueryKind::kind, v.data(), type, result, static_cast<GLint>(v.size())); \
    return;                                                                                       \
  }
// A capability while glIsEnabled has no body, and a pname whose state is not
// held yet: known, but not answered.
#define GL_QUERY_ENABLE(pname)                                        \
  case pname:                                                         \
    if (&__glimcw_IsEnabledTS == nullptr) {                           \
      __glSetError(gc, GL_INVALID_OPERATION);                         \
    } else {                                                          \
      const GLboolean v = __glimcw_IsEnabledTS(gc, pname);            \
      __glConvertResult(gc, QueryKind::BOOLEAN, &v, type, result, 1); \
    }                                                                 \
    return;
// The kind, count and owner are unused in this expansion; they matter when the same rows are
// expanded into kStateQueries below.
#define GL_QUERY_PENDING(pname, kind, count, owner) \
  case pname:                                       \
    __glSetError(gc, GL_INVALID_OPERATION);         \
    return;
#include "oglnt/state_queries.def"
// The capability list is expanded through the enable case, so a capability added there becomes a
// valid pname without a second entry.
#define ENABLE_CAPABILITY(cap, ...) GL_QUERY_ENABLE(cap)
#include "oglnt/enable_capabilities.def"
#undef ENABLE_CAPABILITY
#undef GL_QUERY
#undef GL_QUERY_ENABLE
#undef GL_QUERY_PENDING
    // Reached only by a pname that is in neither table. Known pnames that cannot be answered yet
    // record GL_INVALID_OPERATION instead.
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
}

// The four entry points differ only in the result tag, which must name the type of their own
// pointer parameter.
void __glim_GetBooleanvTS(GLContext* gc, GLenum pname, GLboolean* result) {
  __glDoGetTS(gc, pname, result, QueryResultType::BOOLEAN, "glGetBooleanv");
}
void __glim_GetIntegervTS(GLContext* gc, GLenum pname, GLint* result) {
  __glDoGetTS(gc, pname, result, QueryResultType::INTEGER, "glGetIntegerv");
}
void __glim_GetFloatvTS(GLContext* gc, GLenum pname, GLfloat* result) {
  __glDoGetTS(gc, pname, result, QueryResultType::FLOAT, "glGetFloatv");
}
void __glim_GetDoublevTS(GLContext* gc, GLenum pname, GLdouble* result) {
  __glDoGetTS(gc, pname, result, QueryResultType::DOUBLE, "glGetDoublev");
}

// ---------------------------------------------------------------------------
// The table as data.

const StateQueryInfo kStateQueries[] = {
#define GL_QUERY(pname, kind, count, ...) {pname, #pname, QueryKind::kind, count, QuerySource::STATE, nullptr},
#define GL_QUERY_ENABLE(pname) {pname, #pname, QueryKind::BOOLEAN, 1, QuerySource::ENABLE, nullptr},
#define GL_QUERY_PENDING(pname, kind, count, owner) \
  {pname, #pname, QueryKind::kind, count, QuerySource::PENDING, owner},
#include "oglnt/state_queries.def"
#define ENABLE_CAPABILITY(cap, ...) GL_QUERY_ENABLE(cap)
#include "oglnt/enable_capabilities.def"
#undef ENABLE_CAPABILITY
#undef GL_QUERY
#undef GL_QUERY_ENABLE
#undef GL_QUERY_PENDING
};
const size_t kStateQueryCount = std::size(kStateQueries);

// A linear search over the static table, so the returned row stays valid for the life of the
// program.
const StateQueryInfo* FindStateQuery(GLenum pname) {
  for (const StateQueryInfo& q : kStateQueries)
    if (q.pname == pname) return &q;
  return nullptr;
}

std::vector<MissingStateQuery> MissingStateQueries() {
  std::vector<MissingStateQuery> missing;
  // A weak function that was not linked in has a null address, so comparing the address tells
  // whether capabilities can be answered.
  const bool enablesAnswered = &__glimcw_IsEnabledTS != nullptr;
  for (const StateQueryInfo& q : kStateQueries) {
    // A string_view is built from waitsFor, so a PENDING row must have a non-null owner text.
    if (q.source == QuerySource::PENDING) missing.push_back({q.name, q.waitsFor});
    if (q.source == QuerySource::ENABLE && !enablesAnswered) missing.push_back({q.name, "glIsEnabled"});
  }
  return missing;
}

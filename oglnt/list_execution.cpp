// The execution of a display list: the walk over its records, each handed to
// the executor its opcode selects in __glListExecTable, and the executors of
// the records that carry prepared data or lead the walk (Begin blocks of
// vertices, current values, errors, chunk links, the level-of-detail
// brackets). A record whose entry is empty is stepped over by its length; no
// writer produces such a record.
//
// A list executed while another is compiled (a glCallList compiled and
// executed at once) runs its commands through executeDispatch, so nothing it
// does is recorded; its Begin blocks are drawn as outside compilation, and
// the vertices they leave in the input buffer are processed before the
// compilation goes on.
//
// A list called between glBegin and glEnd runs as its commands given there:
// the open group keeps its vertices, attributes and evaluated points join
// it, and the commands GL refuses there record GL_INVALID_OPERATION through
// their bodies.
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/vertex_attributes.h"
#include "oglnt/zira/list_vertex_blocks.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"

// Every executor the opcode table names, referenced weakly (see the table
// fill at the end of this file).
#define NO_EXECUTOR __glle_NoExecutor
#define LIST_OP(opcode, record, executor, bytes) \
  const void* executor(GLContext* gc, const void* arguments, ULONG argumentBytes) __attribute__((weak));
#include "oglnt/list_opcodes.def"
#undef LIST_OP
#undef NO_EXECUTOR

namespace {

const BYTE* after(const void* arguments, ULONG argumentBytes) {
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

template <class T>
T argumentsOf(const void* arguments) {
  T a;
  std::memcpy(&a, arguments, sizeof a);
  return a;
}

}  // namespace

const void* __glle_ListBaseTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const auto base = argumentsOf<GLuint>(arguments);
  if (gc->executeDispatch->ListBase != nullptr) gc->executeDispatch->ListBase(gc, base);
  return after(arguments, argumentBytes);
}

namespace {

// The parts of a Begin block, read vertex by vertex.
class BlockVertices {
 public:
  explicit BlockVertices(const uint32_t* block) {
    const auto* head = reinterpret_cast<const BlockHead*>(block);
    mode_ = head->modeAndCount >> BLOCK_MODE_SHIFT;
    n_ = static_cast<LONG>(head->modeAndCount & BLOCK_COUNT_MASK);
    flags_ = head->flags;
    if (n_ <= 0 || n_ > VERTEX_BUFFER_MOST) {
      n_ = 0;
      return;
    }
    s_ = blockPlaneStride(static_cast<int>(n_));
    const uint32_t* from = reinterpret_cast<const uint32_t*>(head + 1);
    positions_ = from;
    from += 3 * s_;
    colors_ = from;
    if ((flags_ & BLOCK_COLOR_ONE) != 0)
      from += 4;
    else if ((flags_ & BUFFER_COLOR_NONE) == 0)
      from += 4 * n_;
    normals_ = (flags_ & BUFFER_NORMAL_NONE) == 0 ? from : nullptr;
    if (normals_ != nullptr) from += NORMAL_PLANES * s_;
    st_ = (flags_ & BUFFER_ST_NONE) == 0 ? from : nullptr;
    if (st_ != nullptr) from += TEX_ST_PLANES * s_;
    rq_ = (flags_ & BUFFER_LOOK_FURTHER) != 0 && (flags_ & BUFFER_RQ_NONE) == 0 ? from : nullptr;
    if (rq_ != nullptr) from += TEX_RQ_PLANES * s_;
    flagWords_ = from;
    from += n_;
    edges_ = (flags_ & BUFFER_EDGE_FLAGS) != 0 ? from : nullptr;
  }

  ULONG mode() const { return mode_; }
  LONG count() const { return n_; }
  // The length of the group that starts at vertex i, as far as the block goes.
  LONG groupLength(LONG i) const {
    const auto length = static_cast<LONG>(flagWords_[i] & VERTEX_FLAG_GROUP_COUNT);
    return length == 0 || length > n_ - i ? n_ - i : length;
  }

  // Gives vertex i with the attributes the group gave it, as the entry
  // points do: the attributes at the open slot, then the position.
  void give(GLContext* gc, LONG i) const {
    const InputPointerSet& in = gc->inputPointers;
    const LONG at = gc->vertexCount;
    const uint32_t* color = nullptr;
    if ((flags_ & BLOCK_COLOR_ONE) != 0) {
      if (i == 0) color = colors_;
    } else if ((flags_ & BUFFER_COLOR_NONE) == 0) {
      color = colors_ + 4 * i;
      if ((flags_ & BUFFER_COLOR_SOME) != 0 && color[0] == BLOCK_NOT_GIVEN) color = nullptr;
    }
    if (color != nullptr) {
      // The colour is kept in the input buffer's scale: it goes back as it is.
      std::memcpy(in.colors + 4 * at, color, 4 * sizeof(float));
      setGivenBit(in.colorGivenBits, static_cast<int>(at));
    }
    float v[4];
    if (values(normals_, NORMAL_PLANES, BUFFER_NORMAL_SOME, i, v)) vertex_attribute::normalAt(in, at, v[0], v[1], v[2]);
    if (values(st_, TEX_ST_PLANES, BUFFER_ST_SOME, i, v)) {
      if (values(rq_, TEX_RQ_PLANES, BUFFER_RQ_SOME, i, v + TEX_ST_PLANES))
        vertex_attribute::texCoordSTRQAt(in, at, v[0], v[1], v[2], v[3]);
      else
        vertex_attribute::texCoordSTAt(in, at, v[0], v[1]);
    }
    if (edges_ != nullptr && bit(edges_ + blockBitWords(static_cast<int>(n_)), i))
      vertex_attribute::edgeFlag(gc, bit(edges_, i) ? GL_TRUE : GL_FALSE);
    vertex_attribute::vertex(gc, asFloat(positions_[i]), asFloat(positions_[s_ + i]), asFloat(positions_[2 * s_ + i]));
  }

 private:
  static float asFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
  }
  static bool bit(const uint32_t* bits, LONG i) { return ((bits[i / 32] >> (i % 32)) & 1u) != 0; }
  // The components of a planar attribute of vertex i; false when the block
  // has none for it.
  bool values(const uint32_t* planes, int components, ULONG someFlag, LONG i, float* out) const {
    if (planes == nullptr) return false;
    if ((flags_ & someFlag) != 0 && planes[i] == BLOCK_NOT_GIVEN) return false;
    for (int c = 0; c < components; ++c) out[c] = asFloat(planes[c * s_ + i]);
    return true;
  }

  ULONG mode_ = 0, flags_ = 0;
  LONG n_ = 0;
  int s_ = 0;
  const uint32_t *positions_ = nullptr, *colors_ = nullptr, *normals_ = nullptr, *st_ = nullptr, *rq_ = nullptr,
                 *flagWords_ = nullptr, *edges_ = nullptr;
};

// A block met while a group is open runs as its commands given there: its
// glBegin is refused (GL_INVALID_OPERATION), the vertices of its first group
// join the open group with their attributes, and its glEnd ends that group;
// the groups after the first are drawn as groups of their own. A line loop's
// block ends with the copy of its first vertex that closed it, which no
// command gave. The group's material changes are not given again.
void giveBlockInGroup(GLContext* gc, const uint32_t* block) {
  const BlockVertices b(block);
  if (b.count() == 0) return;
  __glSetError(gc, GL_INVALID_OPERATION);
  bool first = true;
  for (LONG g = 0; g < b.count(); first = false) {
    const LONG length = b.groupLength(g);
    const LONG given = b.mode() == GL_LINE_LOOP && length > 2 ? length - 1 : length;
    if (!first) warpfBeginTimeProcessing(gc, static_cast<GLenum>(b.mode()));
    for (LONG i = g; i < g + given; ++i) b.give(gc, i);
    warpfEndTimeProcessing(gc);
    g += length;
  }
}

}  // namespace

const void* __glle_BeginTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  if (testFlag(gc, CF_IN_BEGIN))
    giveBlockInGroup(gc, static_cast<const uint32_t*>(arguments));
  else
    warpfProcessDLBeginBlock(gc, static_cast<const uint32_t*>(arguments));
  return after(arguments, argumentBytes);
}

// The colour is kept in the input buffer's scale: it goes back as it is.
const void* __glle_Color4fvTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const InputPointerSet& in = gc->inputPointers;
  std::memcpy(in.colors + 4 * gc->vertexCount, arguments, 4 * sizeof(GLfloat));
  setGivenBit(in.colorGivenBits, static_cast<int>(gc->vertexCount));
  return after(arguments, argumentBytes);
}

const void* __glle_Normal3fvTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  GLfloat v[3];
  std::memcpy(v, arguments, sizeof v);
  vertex_attribute::Normal3fv(gc, v);
  return after(arguments, argumentBytes);
}

const void* __glle_TexCoord2fvTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  GLfloat v[2];
  std::memcpy(v, arguments, sizeof v);
  vertex_attribute::TexCoord2fv(gc, v);
  return after(arguments, argumentBytes);
}

const void* __glle_TexCoord4fvTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  GLfloat v[4];
  std::memcpy(v, arguments, sizeof v);
  vertex_attribute::TexCoord4fv(gc, v);
  return after(arguments, argumentBytes);
}

const void* __gllecw_OverflowListChunk(GLContext*, const void* arguments, ULONG) { return argumentsOf<BYTE*>(arguments); }

// The end of a level-of-detail copy leads to the end of its list; a name
// with no list goes on with the next record.
const void* __gllecw_LODEndAddr(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  ListHeader** slot = __glLookupList(gc, argumentsOf<GLuint>(arguments));
  if (slot != nullptr) return (*slot)->endRecord;
  return after(arguments, argumentBytes);
}

const void* __glle_ErrorTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  __glSetError(gc, argumentsOf<GLenum>(arguments));
  return after(arguments, argumentBytes);
}

// Every opcode's entry is the executor the opcode table names, where one is
// linked in; the executors are referenced weakly, so an opcode whose
// executor is not built yet keeps an empty entry and its records are stepped
// over.
void listFillExecTable() {
#define NO_EXECUTOR __glle_NoExecutor
#define LIST_OP(opcode, record, executor, bytes) __glListExecTable[opcode] = executor;
#include "oglnt/list_opcodes.def"
#undef LIST_OP
#undef NO_EXECUTOR
}

void __cw_CallList(GLContext* gc, ListHeader* header, ULONG /*name*/) {
  // Between glBegin and glEnd the list's commands take their place in the
  // open group: its vertices stay where they are.
  const bool compiling = testFlag(gc, CF_LIST_COMPILING);
  if (!testFlag(gc, CF_IN_BEGIN)) {
    if (gc->vertexCount != 0)
      warpfProcessVertDataImmediate(gc, gc->validatedMode);
    else
      warpfBegin(gc, gc->validatedMode);
  } else if (compiling) {
    // A group being compiled is validated only at its glEnd; the walk may
    // draw it before (a cut, or a glEnd of the list's own), so it is
    // validated for the group's mode now.
    warpfBegin(gc, gc->bufferMode);
  }
  // While a list is compiled, the pipeline would record the executed blocks'
  // vertices: it draws them as outside compilation for the walk.
  const bool alsoExecuted = testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  clearFlag(gc, CF_LIST_COMPILING);
  clearFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  gc->dl.execFlags |= LIST_EXEC_EXECUTING;
  const BYTE* record = static_cast<const BYTE*>(header->firstRecord);
  const BYTE* const end = static_cast<const BYTE*>(header->endRecord);
  while (record != end && record != nullptr) {
    const uint32_t opcode = listRecordOpcode(record);
    const uint32_t bytes = listRecordLength(record);
    // A record shorter than its header word would never advance the walk.
    if (bytes < sizeof(ListRecordHead)) break;
    const ListExecProc proc = opcode < LIST_OPCODE_COUNT ? __glListExecTable[opcode] : nullptr;
    if (proc != nullptr)
      record = static_cast<const BYTE*>(proc(gc, record + sizeof(ListRecordHead), bytes - sizeof(ListRecordHead)));
    else
      record += bytes;
  }
  if (compiling) {
    // A group being compiled that is still open goes on with what the list
    // gave it; one the list ended is drawn now.
    if (!testFlag(gc, CF_IN_BEGIN)) {
      warpfProcessVertDataImmediate(gc, gc->validatedMode);
      gc->vertexCount = 0;
    }
    setFlag(gc, CF_LIST_COMPILING);
    if (alsoExecuted) setFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  }
  if (gc->pipeState != nullptr) gc->pipeState->inputPointers = gc->inputPointers;
  gc->dl.execFlags &= ~LIST_EXEC_CLEARED_AFTER;
  // No group box is in force outside the list that installed it.
  clearFlag(gc, CF_BOX_TEST_REQUEST);
}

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

const void* __glle_BeginTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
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
  if (gc->vertexCount != 0)
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
  else
    warpfBegin(gc, gc->validatedMode);
  // While a list is compiled, the pipeline would record the executed blocks'
  // vertices: it draws them as outside compilation for the walk.
  const bool compiling = testFlag(gc, CF_LIST_COMPILING);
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
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
    gc->vertexCount = 0;
    setFlag(gc, CF_LIST_COMPILING);
    if (alsoExecuted) setFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  }
  if (gc->pipeState != nullptr) gc->pipeState->inputPointers = gc->inputPointers;
  gc->dl.execFlags &= ~LIST_EXEC_CLEARED_AFTER;
  // No group box is in force outside the list that installed it.
  clearFlag(gc, CF_BOX_TEST_REQUEST);
}

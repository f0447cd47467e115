// The append of a record to the list being compiled, the names of the
// opcodes, and the value counts of the variable state records.
#include "oglnt/list_records.h"

#include "oglnt/fog_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/light_state.h"
#include "oglnt/texture_objects.h"

namespace {

constexpr const char* kOpcodeNames[] = {
#define LIST_OP(opcode, record, executor, bytes) #record,
#include "oglnt/list_opcodes.def"
#undef LIST_OP
};
static_assert(sizeof(kOpcodeNames) / sizeof(kOpcodeNames[0]) == LIST_OPCODE_COUNT);

// The opcodes of the def are 0, 1, 2, ... in order, so that a table indexed
// by opcode can be laid out from it.
constexpr bool opcodesInOrder() {
  uint32_t expected = 0;
  bool inOrder = true;
#define LIST_OP(opcode, record, executor, bytes) \
  inOrder = inOrder && static_cast<uint32_t>(ListOpcode::record) == expected++;
#include "oglnt/list_opcodes.def"
#undef LIST_OP
  return inOrder;
}
static_assert(opcodesInOrder());

// Continues the list being compiled in another chunk behind a link written at
// the write pointer: the current chunk's tail behind the link's room becomes
// free, and the first free region that holds the record with a link's room
// behind it, or a fresh block, becomes the current region. False, with
// nothing written, when no chunk can be had; the tail stays given away and
// the link's room stays kept, so that a later append can try again.
bool continueInNewChunk(GLContext* gc, ListHeader* list, uint32_t bytes) {
  DLContextState& dl = gc->dl;
  ListBlock* block = dl.currentBlock;
  BYTE* const at = dl.writePointer;
  const LONG link = static_cast<LONG>(LIST_CHUNK_LINK_BYTES);
  __cw_AddFreeBlock(gc, at + link, block->remaining - link);
  block->remaining = link;
  ListBlock* next = __cw_FindBlock(gc, static_cast<LONG>(bytes));
  if (next == nullptr) return false;
  const OverflowListChunkRecord record{listRecordHeader(LIST_CHUNK_LINK_BYTES, ListOpcode::OverflowListChunk),
                                       next->address};
  std::memcpy(at, &record, sizeof record);
  block->remaining = 0;
  block->next = next;
  next->next = nullptr;
  dl.currentBlock = next;
  list->multiChunk = 1;
  dl.writePointer = next->address;
  return true;
}

}  // namespace

const char* listOpcodeName(uint32_t opcode) {
  return opcode < LIST_OPCODE_COUNT ? kOpcodeNames[opcode] : nullptr;
}

void* __cw_AppendRecord(GLContext* gc, uint32_t bytes, ListOpcode op) {
  DLContextState& dl = gc->dl;
  ListHeader* list = dl.compilingList;
  if (list == nullptr || dl.currentBlock == nullptr || dl.writePointer == nullptr) return nullptr;
  if (bytes < sizeof(ListRecordHead) || bytes % sizeof(uint32_t) != 0) return nullptr;
  if (bytes > LIST_RECORD_MOST_BYTES) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  BYTE* const start = dl.writePointer;
  const LONG link = static_cast<LONG>(LIST_CHUNK_LINK_BYTES);
  if (!(dl.currentBlock->remaining - link > static_cast<LONG>(bytes))) {
    // A chunk left without a link's room takes no link: nothing is written.
    if (dl.currentBlock->remaining < link) return nullptr;
    if (!continueInNewChunk(gc, list, bytes)) return nullptr;
  }
  BYTE* const at = dl.writePointer;
  const uint32_t header = listRecordHeader(bytes, op);
  std::memcpy(at, &header, sizeof header);
  dl.currentBlock->remaining -= static_cast<LONG>(bytes);
  list->recordBytes += static_cast<LONG>(bytes);
  if (list->firstRecord == nullptr) list->firstRecord = start;
  list->endRecord = at + bytes;
  dl.writePointer = at + bytes;
  return at;
}

namespace {
// A value count of the state commands' own, 0 for a name they refuse.
uint32_t counted(GLint size) { return size > 0 ? static_cast<uint32_t>(size) : 0; }
}  // namespace

uint32_t listRecordValueCount(ListOpcode op, GLenum pname) {
  switch (op) {
    case ListOpcode::Fogfv:
    case ListOpcode::Fogiv: return counted(__glFogfv_size(pname));
    case ListOpcode::Lightfv:
    case ListOpcode::Lightiv: return counted(__glLightfv_size(pname));
    case ListOpcode::LightModelfv:
    case ListOpcode::LightModeliv: return counted(__glLightModelfv_size(pname));
    case ListOpcode::Materialfv:
    case ListOpcode::Materialiv: return counted(__glMaterialfv_size(pname));
    case ListOpcode::TexParameterfv:
    case ListOpcode::TexParameteriv:
      switch (pname) {
        case GL_TEXTURE_BORDER_COLOR: return 4;
        case GL_TEXTURE_MAG_FILTER:
        case GL_TEXTURE_MIN_FILTER:
        case GL_TEXTURE_WRAP_S:
        case GL_TEXTURE_WRAP_T: return 1;
        default: return 0;
      }
    case ListOpcode::TexEnvfv:
    case ListOpcode::TexEnviv:
      switch (pname) {
        case GL_TEXTURE_ENV_COLOR: return 4;
        case GL_TEXTURE_ENV_MODE: return 1;
        default: return 0;
      }
    case ListOpcode::TexGendv:
    case ListOpcode::TexGenfv:
    case ListOpcode::TexGeniv: return counted(__glTexGenfv_size(pname));
    default: return 0;
  }
}

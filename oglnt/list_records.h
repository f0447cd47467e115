// The records of a compiled display list: their opcodes, their header word,
// the layouts whose order or width is not plain from the command, the append
// that every record writer goes through, and the step from one record to the
// next.
//
// A record is a 32-bit header word (the opcode below, the record's length in
// bytes, header included, above) followed by its arguments. Records are
// aligned to 4 bytes only and follow each other without gaps inside a chunk
// of list memory; a list that continues in another chunk ends the chunk with
// an OverflowListChunk record naming the next chunk's first record. Arguments
// are in the order of the command's parameters unless a layout below says
// otherwise; a variable-size array is copied byte for byte and its length
// rounded up to 4, and the rounding bytes and the bytes no field covers are
// not written and never read. Lists live only in process memory.
#pragma once
#include <cstdint>
#include <cstring>

#include "GL/gl.h"
#include "oglnt/list_memory.h"
#include "win32/win32_types.h"

struct GLContext;

// Markers of the bytes column of list_opcodes.def.
constexpr uint32_t LIST_VARIABLE_BYTES = 0xFFFFFFFF;  // the length depends on the arguments
constexpr uint32_t LIST_NO_RECORD = 0;                // no record is written with the opcode

enum class ListOpcode : uint32_t {
#define LIST_OP(opcode, record, executor, bytes) record = opcode,
#include "oglnt/list_opcodes.def"
#undef LIST_OP
};

constexpr uint32_t LIST_OPCODE_COUNT = 0
#define LIST_OP(opcode, record, executor, bytes) +1
#include "oglnt/list_opcodes.def"
#undef LIST_OP
    ;
static_assert(LIST_OPCODE_COUNT == 168);

// The length of a fixed-length record of the opcode as the i386 build lays
// it out, LIST_VARIABLE_BYTES or LIST_NO_RECORD.
constexpr uint32_t listOpcodeBytes(ListOpcode op) {
  switch (op) {
#define LIST_OP(opcode, record, executor, bytes) \
  case ListOpcode::record: return bytes;
#include "oglnt/list_opcodes.def"
#undef LIST_OP
  }
  return LIST_NO_RECORD;
}
// The record's name, as its executor names it; null beyond the last opcode.
const char* listOpcodeName(uint32_t opcode);

// The header word.
constexpr uint32_t LIST_RECORD_LENGTH_SHIFT = 16;
constexpr uint32_t LIST_RECORD_OPCODE_MASK = 0xFFFF;
constexpr uint32_t listRecordHeader(uint32_t bytes, ListOpcode op) {
  return (bytes << LIST_RECORD_LENGTH_SHIFT) | static_cast<uint32_t>(op);
}
inline uint32_t listRecordWord(const void* record) {
  uint32_t w;
  std::memcpy(&w, record, sizeof w);
  return w;
}
inline uint32_t listRecordOpcode(const void* record) { return listRecordWord(record) & LIST_RECORD_OPCODE_MASK; }
inline uint32_t listRecordLength(const void* record) { return listRecordWord(record) >> LIST_RECORD_LENGTH_SHIFT; }

// A record's byte count rounded up to the 4-byte grain of records.
constexpr uint32_t listRound4(uint32_t bytes) { return (bytes + 3u) & ~3u; }
// The length of a variable record: its fixed part and its array, rounded.
constexpr uint32_t listVariableRecordBytes(uint32_t fixedBytes, uint32_t arrayBytes) {
  return fixedBytes + listRound4(arrayBytes);
}

// The layouts are packed to the 4-byte grain of records, so that a double
// lies where the layout puts it on every build.
#pragma pack(push, 4)

struct ListRecordHead {
  uint32_t header;
};

// The chunk link: the address of the next chunk's first record.
struct OverflowListChunkRecord {
  uint32_t header;
  BYTE* next;
};

struct CallListRecord {
  uint32_t header;
  GLuint list;
};
// Followed by the n names as the application gave them.
struct CallListsRecord {
  uint32_t header;
  GLint n;
  GLenum type;
};
struct ListBaseRecord {
  uint32_t header;
  GLuint base;
};
// The three bytes behind the flag are not written by compilers; the
// pipeline's record after a group writes them 0.
struct EdgeFlagvRecord {
  uint32_t header;
  GLboolean flag;
};
struct RasterPos3svRecord {
  uint32_t header;
  GLshort x, y, z;
};
// The equation comes before the plane.
struct ClipPlaneRecord {
  uint32_t header;
  GLdouble equation[4];
  GLenum plane;
};
struct LineStippleRecord {
  uint32_t header;
  GLint factor;
  GLushort pattern;
};
// The double comes before coord and pname.
struct TexGendRecord {
  uint32_t header;
  GLdouble param;
  GLenum coord;
  GLenum pname;
};
// The list's texture level, owned by the list (opcodes 59 and 60).
struct TexImageRecord {
  uint32_t header;
  GLint level;
  TexLevel* ownedLevel;
};
struct ColorMaskRecord {
  uint32_t header;
  GLboolean red, green, blue, alpha;
};
struct ClearDepthRecord {
  uint32_t header;
  GLdouble depth;
};
// The doubles come before the counts.
struct MapGrid1dRecord {
  uint32_t header;
  GLdouble u1, u2;
  GLint un;
};
struct MapGrid1fRecord {
  uint32_t header;
  GLint un;
  GLfloat u1, u2;
};
struct MapGrid2dRecord {
  uint32_t header;
  GLdouble u1, u2, v1, v2;
  GLint un, vn;
};
struct MapGrid2fRecord {
  uint32_t header;
  GLint un;
  GLfloat u1, u2;
  GLint vn;
  GLfloat v1, v2;
};
// Followed by n map values.
struct PixelMapRecord {
  uint32_t header;
  GLenum map;
  GLint mapsize;
};
// Followed by n texture names, then n priorities.
struct PrioritizeTexturesRecord {
  uint32_t header;
  GLint n;
};
// The current colour in the vertex input buffer's scale (256 times the GL value).
struct Color4fvRecord {
  uint32_t header;
  GLfloat color[4];
};
struct ErrorRecord {
  uint32_t header;
  GLenum error;
};
// The pixel object of the list's glDrawPixels, owned by the list.
struct DrawPixelsRecord {
  uint32_t header;
  CWDrawPixels* object;
};
struct OpModeBeginRecord {
  uint32_t header;
  GLenum mode;
};
// The first record of every list: the first records of its two
// level-of-detail copies (null while a copy does not exist), the optimiser's
// state word and the list's bounding box; written all zero.
struct StartListLODRecord {
  uint32_t header;
  BYTE* copy[2];
  uint32_t optimiserState;
  GLfloat box[6];  // x min, x max, y min, y max, z min, z max
};
// The end of a level-of-detail copy: execution goes on at the end of the named list.
struct LODEndAddrRecord {
  uint32_t header;
  GLuint name;
};

#pragma pack(pop)

// The fixed records as the opcode table has them.
static_assert(sizeof(ListRecordHead) == listOpcodeBytes(ListOpcode::InitNames));
static_assert(sizeof(CallListRecord) == listOpcodeBytes(ListOpcode::CallList));
static_assert(sizeof(CallListsRecord) == 12);
static_assert(sizeof(ListBaseRecord) == listOpcodeBytes(ListOpcode::ListBase));
static_assert(sizeof(EdgeFlagvRecord) == listOpcodeBytes(ListOpcode::EdgeFlagv));
static_assert(sizeof(RasterPos3svRecord) == listOpcodeBytes(ListOpcode::RasterPos3sv));
static_assert(sizeof(ClipPlaneRecord) == listOpcodeBytes(ListOpcode::ClipPlane));
static_assert(sizeof(LineStippleRecord) == listOpcodeBytes(ListOpcode::LineStipple));
static_assert(sizeof(TexGendRecord) == listOpcodeBytes(ListOpcode::TexGend));
static_assert(sizeof(ColorMaskRecord) == listOpcodeBytes(ListOpcode::ColorMask));
static_assert(sizeof(ClearDepthRecord) == listOpcodeBytes(ListOpcode::ClearDepth));
static_assert(sizeof(MapGrid1dRecord) == listOpcodeBytes(ListOpcode::MapGrid1d));
static_assert(sizeof(MapGrid1fRecord) == listOpcodeBytes(ListOpcode::MapGrid1f));
static_assert(sizeof(MapGrid2dRecord) == listOpcodeBytes(ListOpcode::MapGrid2d));
static_assert(sizeof(MapGrid2fRecord) == listOpcodeBytes(ListOpcode::MapGrid2f));
static_assert(sizeof(PixelMapRecord) == 12);
static_assert(sizeof(PrioritizeTexturesRecord) == 8);
static_assert(sizeof(Color4fvRecord) == listOpcodeBytes(ListOpcode::Color4fv));
static_assert(sizeof(ErrorRecord) == listOpcodeBytes(ListOpcode::Error));
static_assert(sizeof(OpModeBeginRecord) == listOpcodeBytes(ListOpcode::OpModeBegin));
static_assert(sizeof(LODEndAddrRecord) == listOpcodeBytes(ListOpcode::LODEndAddr));
#if defined(__i386__)
static_assert(sizeof(OverflowListChunkRecord) == listOpcodeBytes(ListOpcode::OverflowListChunk));
static_assert(sizeof(TexImageRecord) == listOpcodeBytes(ListOpcode::TexImage2D));
static_assert(sizeof(DrawPixelsRecord) == listOpcodeBytes(ListOpcode::DrawPixels));
static_assert(sizeof(StartListLODRecord) == listOpcodeBytes(ListOpcode::StartListLOD));
#endif

// The chunk link's length (8 bytes on the i386 build, longer where addresses
// are): every chunk keeps this much free behind its records while a list is
// compiled, so that a link always fits.
constexpr uint32_t LIST_CHUNK_LINK_BYTES = sizeof(OverflowListChunkRecord);
// The longest record: a fresh block's space less the room kept for a link.
constexpr uint32_t LIST_RECORD_MOST_BYTES = LIST_BLOCK_BYTES - LIST_CHUNK_LINK_BYTES;
#if defined(__i386__)
static_assert(LIST_RECORD_MOST_BYTES == 32760);
#endif
// The group box a Begin block may name (written by the optimiser).
constexpr LONG LOD_GROUP_BOX_BYTES = 28;

// Room for a record of `bytes` (a multiple of 4, from 4 to
// LIST_RECORD_MOST_BYTES) at the write pointer of the list being compiled:
// when it does not fit the current chunk with a link's room behind it, the
// list continues in the first free region that holds it with that room, or a
// fresh block, behind a link whose chunk's tail becomes free. The header word
// is written and the bookkeeping done; the caller writes the arguments after
// it. Null, with nothing written, when no list is compiled, when the record
// is longer than a chunk holds (GL_OUT_OF_MEMORY) or when no chunk can be had
// (GL_OUT_OF_MEMORY from the allocation).
void* __cw_AppendRecord(GLContext* gc, uint32_t bytes, ListOpcode op);

// The record that follows one in its list: the next record of the chunk, or
// for a chunk link the first record of the next chunk.
inline const BYTE* listNextRecord(const void* record) {
  const BYTE* r = static_cast<const BYTE*>(record);
  if (listRecordOpcode(r) == static_cast<uint32_t>(ListOpcode::OverflowListChunk)) {
    OverflowListChunkRecord link;
    std::memcpy(&link, r, sizeof link);
    return link.next;
  }
  return r + listRecordLength(r);
}

// The values k of a variable state record for its pname (4 for a colour, 1
// for a single value, ...); 0 when the pname gives no record of the opcode.
// The opcodes are the fv/iv/dv forms of Fog, Light, LightModel, Material,
// TexParameter, TexEnv and TexGen.
uint32_t listRecordValueCount(ListOpcode op, GLenum pname);

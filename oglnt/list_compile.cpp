// The records list compilation writes around the list commands: the opening
// StartListLOD and closing EndListLOD records of every list, the current
// values that wait in the input buffer while a list is compiled (recorded
// before a recorded call and at glEndList), the compilers of glCallList,
// glCallLists and glListBase, and the Error record.
//
// A compiler of a list opened with GL_COMPILE_AND_EXECUTE first runs the
// command's immediate body, then appends the record; a record that cannot be
// appended (GL_OUT_OF_MEMORY recorded by the append) is left out of the list.
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

// A record of the opcode with `floats` single-precision arguments.
void appendFloats(GLContext* gc, ListOpcode op, const GLfloat* values, uint32_t floats) {
  const uint32_t bytes = sizeof(ListRecordHead) + floats * sizeof(GLfloat);
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, op));
  if (r != nullptr) std::memcpy(r + sizeof(ListRecordHead), values, floats * sizeof(GLfloat));
}

bool compiledAndExecuted(const GLContext* gc) { return gc->dl.listMode == GL_COMPILE_AND_EXECUTE; }

// The four given-bit arrays of the pending values: colour, normal, s,t and r,q.
void givenArrays(const InputPointerSet& in, ULONG* (&out)[4]) {
  out[0] = in.colorGivenBits;
  out[1] = in.normalGivenBits;
  out[2] = in.stGivenBits;
  out[3] = in.rqGivenBits;
}

bool firstWordSet(const ULONG* bits) { return bits != nullptr && bits[0] != 0; }

}  // namespace

void listRecordPendingValues(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN) || !listValuesPending(gc)) return;
  __glCWInsertCallListOpCodes(gc);
  if (gc->dl.listMode == GL_COMPILE) listClearPendingValues(gc);
}

void __glCWInsertStartLODOpCode(GLContext* gc) {
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(StartListLODRecord), ListOpcode::StartListLOD));
  if (r != nullptr) std::memset(r + sizeof(ListRecordHead), 0, sizeof(StartListLODRecord) - sizeof(ListRecordHead));
}

void __glCWInsertEndLODOpCode(GLContext* gc) { __cw_AppendRecord(gc, sizeof(ListRecordHead), ListOpcode::EndListLOD); }

bool listValuesPending(const GLContext* gc) {
  ULONG* arrays[4];
  givenArrays(gc->inputPointers, arrays);
  for (const ULONG* bits : arrays)
    if (firstWordSet(bits)) return true;
  return false;
}

void listClearPendingValues(GLContext* gc) {
  ULONG* arrays[4];
  givenArrays(gc->inputPointers, arrays);
  for (ULONG* bits : arrays)
    if (bits != nullptr) bits[0] = 0;
}

void __glCWInsertCallListOpCodes(GLContext* gc) {
  if (gc->dl.compilingList == nullptr) return;
  const InputPointerSet& in = gc->inputPointers;
  if (firstWordSet(in.colorGivenBits)) __gllc_Color4fTS(gc, in.colors[0], in.colors[1], in.colors[2], in.colors[3]);
  if (firstWordSet(in.normalGivenBits))
    __gllc_Normal3fTS(gc, in.normalPlanes[NORMAL_X * VERTEX_BUFFER_CAPACITY],
                      in.normalPlanes[NORMAL_Y * VERTEX_BUFFER_CAPACITY],
                      in.normalPlanes[NORMAL_Z * VERTEX_BUFFER_CAPACITY]);
  if (firstWordSet(in.stGivenBits)) {
    const GLfloat s = in.stPlanes[PLANE_S * VERTEX_BUFFER_CAPACITY];
    const GLfloat t = in.stPlanes[PLANE_T * VERTEX_BUFFER_CAPACITY];
    if (firstWordSet(in.rqGivenBits))
      __gllc_TexCoord4fTS(gc, s, t, in.rqPlanes[PLANE_R * VERTEX_BUFFER_CAPACITY],
                          in.rqPlanes[PLANE_Q * VERTEX_BUFFER_CAPACITY]);
    else
      __gllc_TexCoord2fTS(gc, s, t);
  }
}

void __gllc_Color4fTS(GLContext* gc, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  const GLfloat v[4] = {red, green, blue, alpha};
  appendFloats(gc, ListOpcode::Color4fv, v, 4);
}

void __gllc_Normal3fTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
  const GLfloat v[3] = {x, y, z};
  appendFloats(gc, ListOpcode::Normal3fv, v, 3);
}

void __gllc_TexCoord2fTS(GLContext* gc, GLfloat s, GLfloat t) {
  const GLfloat v[2] = {s, t};
  appendFloats(gc, ListOpcode::TexCoord2fv, v, 2);
}

void __gllc_TexCoord4fTS(GLContext* gc, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  const GLfloat v[4] = {s, t, r, q};
  appendFloats(gc, ListOpcode::TexCoord4fv, v, 4);
}

void __gllc_ErrorTS(GLContext* gc, GLenum error) {
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(ErrorRecord), ListOpcode::Error));
  if (r == nullptr) return;
  const ErrorRecord record{listRecordHeader(sizeof(ErrorRecord), ListOpcode::Error), error};
  std::memcpy(r, &record, sizeof record);
}

void __gllc_CallListTS(GLContext* gc, GLuint list) {
  listRecordPendingValues(gc);
  if (compiledAndExecuted(gc)) __glim_CallListTS(gc, list);
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(CallListRecord), ListOpcode::CallList));
  if (r == nullptr) return;
  const CallListRecord record{listRecordHeader(sizeof(CallListRecord), ListOpcode::CallList), list};
  std::memcpy(r, &record, sizeof record);
}

void __gllc_CallListsTS(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists) {
  listRecordPendingValues(gc);
  if (compiledAndExecuted(gc)) __glim_CallListsTS(gc, n, type, lists);
  const int64_t names = __glCallLists_size(n, type);
  if (names < 0) {
    __gllc_ErrorTS(gc, static_cast<GLenum>(-names));
    return;
  }
  // A name array longer than a record holds cannot be recorded.
  if (names > int64_t{LIST_RECORD_MOST_BYTES} - int64_t{sizeof(CallListsRecord)}) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  const uint32_t bytes = listVariableRecordBytes(sizeof(CallListsRecord), static_cast<uint32_t>(names));
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, ListOpcode::CallLists));
  if (r == nullptr) return;
  const CallListsRecord record{listRecordHeader(bytes, ListOpcode::CallLists), n, type};
  std::memcpy(r, &record, sizeof record);
  if (names > 0) std::memcpy(r + sizeof record, lists, static_cast<size_t>(names));
}

void __gllc_ListBaseTS(GLContext* gc, GLuint base) {
  if (compiledAndExecuted(gc)) __glim_ListBaseTS(gc, base);
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(ListBaseRecord), ListOpcode::ListBase));
  if (r == nullptr) return;
  const ListBaseRecord record{listRecordHeader(sizeof(ListBaseRecord), ListOpcode::ListBase), base};
  std::memcpy(r, &record, sizeof record);
}

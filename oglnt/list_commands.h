// The list commands (glGenLists, glIsList, glDeleteLists, glListBase,
// glNewList, glEndList, glCallList, glCallLists), the execution of a list
// through the opcode table, and the records list compilation writes around
// them: the opening and closing records of every list, the pending current
// values, the recorded calls and list base, and the Error record.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;
struct ListHeader;

// The bits of the context's list-execution word (DLContextState::execFlags).
constexpr ULONG LIST_EXEC_BOX_INSIDE = 0x8000000;    // the group box of the running block lies inside
constexpr ULONG LIST_EXEC_BOX_OUTSIDE = 0x10000000;  // the group box of the running block lies outside
constexpr ULONG LIST_EXEC_EXECUTING = 0x20000000;    // a list is being executed
// What the end of every execution clears.
constexpr ULONG LIST_EXEC_CLEARED_AFTER = LIST_EXEC_EXECUTING | LIST_EXEC_BOX_INSIDE | LIST_EXEC_BOX_OUTSIDE;

// The bodies. glGenLists, glIsList, glDeleteLists, glNewList and glEndList
// act at once also while a list is compiled.
void __glim_ListBaseTS(GLContext* gc, GLuint base);
GLuint __glim_GenListsTS(GLContext* gc, GLsizei range);
GLboolean __glim_IsListTS(GLContext* gc, GLuint list);
void __glim_DeleteListsTS(GLContext* gc, GLuint list, GLsizei range);
void __glim_NewListTS(GLContext* gc, GLuint list, GLenum mode);
void __glim_EndListTS(GLContext* gc);
void __glim_CallListTS(GLContext* gc, GLuint list);
void __glim_CallListsTS(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists);

// Puts the name into the used-name ranges (glEndList).
void __glMarkListUsedTS(GLContext* gc, ULONG name);
// The bytes of a glCallLists name array: the element size of the type times
// n; -GL_INVALID_VALUE for n < 0, -GL_INVALID_ENUM for an unknown type.
int64_t __glCallLists_size(GLsizei n, GLenum type);
// The bytes of one element of a glCallLists array; 0 for an unknown type.
ULONG listCallListsElementBytes(GLenum type);

// Executes one defined list: the waiting vertices are processed (or the
// pipeline validated), then every record runs through __glListExecTable
// from the list's first record to its end. The callers keep the nesting
// depth; the name is not used.
void __cw_CallList(GLContext* gc, ListHeader* header, ULONG name);
// Fills the process-wide execute table (every context's reset does it
// before any list can run).
void listFillExecTable();

// Compilation. The first record of every list, with no level-of-detail
// copy and no box yet.
void __glCWInsertStartLODOpCode(GLContext* gc);
// The last record of every list.
void __glCWInsertEndLODOpCode(GLContext* gc);
// Records the current values waiting in the input buffer's first slot (a
// colour, a normal, texture coordinates given outside glBegin/glEnd while
// the list is compiled) as records of their own.
void __glCWInsertCallListOpCodes(GLContext* gc);
// Whether such values wait, and their removal from the input buffer (the
// first word of each given-bit array cleared), so that values recorded for a
// list compiled only do not also reach the current state.
bool listValuesPending(const GLContext* gc);
void listClearPendingValues(GLContext* gc);
// Before a recorded call or raster position: outside glBegin/glEnd the
// waiting values are recorded first, and for a list compiled only taken out
// of the input buffer.
void listRecordPendingValues(GLContext* gc);
// Opens the op-mode block of the glBegin/glEnd group being compiled at its
// first evaluator call: sets listOpMode and records an OpModeBegin record
// with the group's primitive mode.
void __glCWInsertEvalOpCodes(GLContext* gc);
// Appends an Error record: executing the list records the error then.
void __gllc_ErrorTS(GLContext* gc, GLenum error);
void __gllc_Color4fTS(GLContext* gc, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void __gllc_Normal3fTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __gllc_TexCoord2fTS(GLContext* gc, GLfloat s, GLfloat t);
void __gllc_TexCoord4fTS(GLContext* gc, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
// The compilers of the list commands that lists record.
void __gllc_CallListTS(GLContext* gc, GLuint list);
void __gllc_CallListsTS(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists);
void __gllc_ListBaseTS(GLContext* gc, GLuint base);

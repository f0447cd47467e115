// The contents of the CWDispatchTables and the choice of the tables in force.
//
// Each context owns a hardware-path and a software-path immediate table; the
// process owns the two list-compile tables (__glcwLCompTable for the hardware
// path, __glurpLCompTable for the software path) and the no-op table. The
// fills below derive every slot from cw_dispatch_slots.def. A body or compiler
// whose code is not linked into the driver leaves its slot null, and the entry
// point of that slot records GL_INVALID_OPERATION instead.
#pragma once
#include <cstdint>

struct GLContext;
struct CWDispatchTable;

// The immediate bodies of the commands that act at once also while a list is
// compiled: glNewList, glEndList, pixel store, glFeedbackBuffer, glGenLists,
// glIsList, glDeleteLists, glRenderMode and the queries.
void initCommonTableSlots(CWDispatchTable* table);
// Every slot null, then the common slots, then the immediate body of every
// other slot that has one (glIsEnabled included).
void kelfinit_common_immed_table(CWDispatchTable* table);
// Every slot null, then the common slots, glIsEnabled, and the compiler of
// every slot that has one; glReadPixels and glSelectBuffer stay empty.
void kelfinit_common_dl_table(CWDispatchTable* table);
// The path specialisations: the two paths hold the same bodies, so these
// leave the table as it is.
void kelfinit_sw_immed_table(CWDispatchTable* table);
void kelfinit_hw_dl_table(CWDispatchTable* table);
void kelfinit_sw_dl_table(CWDispatchTable* table);
// Every slot null, then slots 4-52 and 54-220 to the no-op bodies below.
void init_Noop_ImmedTable(CWDispatchTable* table);

// The no-op family. __no_op, __no_op_int and __no_error answer 0,
// __no_op_void nothing; __no_error sits in no slot.
int __no_op();
int __no_op_int();
void __no_op_void();
int __no_error();

// Installs currentDispatch and executeDispatch from the render-path summary of
// currentPrimitiveClass (none counts as the hardware path) and from whether a
// list is being compiled; switches the software ancillary buffers with the
// summary's RENDER_PATH_SP. force is taken for the callers' sake: the
// installation is made whatever its value.
void _cw_set_proc_ptrs(GLContext* gc, int force);
// How context creation, glNewList and glEndList call it: a class of none is
// taken as polygons for the call and set back afterwards.
void cwSelectRenderPath(GLContext* gc);

// Slot access by number, for the list code and the checks of the tables.
using CWAnyProc = void (*)();
CWAnyProc CWTableSlot(const CWDispatchTable* table, uint32_t slot);
// The linked immediate body of a slot, null when the slot is empty or its
// body is not part of the driver yet.
CWAnyProc CWImmediateBody(uint32_t slot);
// What the list-compile tables hold in a slot: its linked compiler, or for a
// command that acts at once its linked immediate body; null otherwise.
CWAnyProc CWListCompileEntry(uint32_t slot);

// Diagnostic facilities built into the driver: trace hooks, debug print,
// partner strings, stdio stand-ins and a memory checker. None of them is
// called by the driver's operations; they keep the behaviour given here.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

// Trace hooks.
void initializeTrace();
void getTimeString(char* buffer);
void finalizeTrace();
void finalTraceReport();
int openConsole();
int openTraceFile(const char* name);
int closeTraceFile();
int tprintf(const char* format, ...);

struct RasterizationTraceNode {
  RasterizationTraceNode* next;
  ULONG count;
};
extern RasterizationTraceNode* rasterizationList;
// Pushes a node seen for the first time (count 0) onto rasterizationList and
// counts it.
void traceRasterization(RasterizationTraceNode* node);

void glDebugPrint(const char* format, ...);
void* _moor_fopen(const char* name, const char* mode);
int _moor_fflush(void* file);
int _moor_fprintf(void* file, const char* format, ...);
int _moor_printf(const char* format, ...);

// Partner strings: none is set, so every one is null. cwPartnerGetString is
// asked first for each glGetString name.
const char* cwPartnerGetString(GLenum name);
const char* cwPartnerGetDriverName();
const char* cwPartnerGetMessagePrefix();
const char* cwPartnerGetManufacturer();
const char* cwPartnerGetProductName();
const char* cwPartnerGetBoardName();
const char* cwPartnerGetOglName();

// Client-side pixel format and swap entry points: neither exported nor called.
int CltDrvDescribePixelFormat(HDC dc, int format, UINT bytes, void* descriptor);
BOOL CltDrvSetPixelFormat(HDC dc, int format);
BOOL CltDrvSwapBuffers(HDC dc);

// The memory checker: a table of blocks allocated through it, searched linearly.
constexpr int MEM_CHECK_RECORDS = 50000;
constexpr int MEM_CHECK_FILE_BYTES = 52;
constexpr ULONG MEM_CHECK_FILL = 0x7FFFFFFF;  // the word the first quarter of a block is filled with
struct MemCheckRecord {
  ULONG inUse;
  void* address;
  SIZE_T byteSize;
  int line;
  char file[MEM_CHECK_FILE_BYTES];  // cut to fit
};
extern MemCheckRecord mem_array[MEM_CHECK_RECORDS];

void EXTmemcheckInit();
int EXTinsert(void* address, SIZE_T bytes, int line, const char* file);  // the record number, -1 when full
void EXTremove(void* address);
SIZE_T EXTcheck(void* address);  // the recorded size, 0 for an address not recorded
int EXTindex(void* address);     // the record number, -1 for an address not recorded
void EXTprintInfo();
void EXTinitBlock(void* block, SIZE_T bytes);
void* EXTalloc(SIZE_T bytes, int line, const char* file);
void* EXTmalloc(SIZE_T bytes, int line, const char* file);
void EXTfree(void* block);
void* EXTrealloc(void* block, SIZE_T bytes, int line, const char* file);
void EXTsweep();

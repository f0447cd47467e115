// Diagnostic facilities built into the driver: trace hooks, debug print,
// partner strings, stdio stand-ins and a memory checker.
#include "oglnt/diagnostics.h"

#include <cstring>

#include "oglnt/memory.h"

void initializeTrace() {}
void getTimeString(char*) {}
void finalizeTrace() {}
void finalTraceReport() {}
// The console and trace-file procedures answer 1 although they do nothing, so a caller that tests
// the result carries on.
int openConsole() { return 1; }
int openTraceFile(const char*) { return 1; }
int closeTraceFile() { return 1; }
int tprintf(const char*, ...) { return 0; }

RasterizationTraceNode* rasterizationList = nullptr;

void traceRasterization(RasterizationTraceNode* node) {
  // A count of 0 means the node is not yet in the list, so it is linked at the head once and only
  // counted afterwards: three calls leave one link and a count of 3. The list keeps the caller's
  // node itself, which must therefore stay alive and start with a zero count.
  if (node->count == 0) {
    node->next = rasterizationList;
    rasterizationList = node;
  }
  ++node->count;
}

void glDebugPrint(const char*, ...) {}
void* _moor_fopen(const char*, const char*) { return nullptr; }
int _moor_fflush(void*) { return 0; }
int _moor_fprintf(void*, const char*, ...) { return 0; }
int _moor_printf(const char*, ...) { return 0; }

const char* cwPartnerGetString(GLenum) { return nullptr; }
const char* cwPartnerGetDriverName() { return nullptr; }
const char* cwPartnerGetMessagePrefix() { return nullptr; }
const char* cwPartnerGetManufacturer() { return nullptr; }
const char* cwPartnerGetProductName() { return nullptr; }
const char* cwPartnerGetBoardName() { return nullptr; }
const char* cwPartnerGetOglName() { return nullptr; }

// These three answer 0, which is also how the corresponding Win32 calls report failure.
int CltDrvDescribePixelFormat(HDC, int, UINT, void*) { return 0; }
BOOL CltDrvSetPixelFormat(HDC, int) { return 0; }
BOOL CltDrvSwapBuffers(HDC) { return 0; }

MemCheckRecord mem_array[MEM_CHECK_RECORDS];

namespace {

int lastRecord = 0;  // where the search for a free record starts

void fillFirstQuarter(void* block, SIZE_T bytes) {
  auto* words = static_cast<ULONG*>(block);
  // A quarter of the bytes, in whole words: with 4-byte words a 64-byte block gets 4 words filled,
  // and a block under 16 bytes gets none.
  const SIZE_T count = bytes / 4 / sizeof(ULONG);
  for (SIZE_T i = 0; i < count; ++i) words[i] = MEM_CHECK_FILL;
}

}  // namespace

void EXTmemcheckInit() {
  std::memset(mem_array, 0, sizeof mem_array);
  lastRecord = 0;
}

int EXTinsert(void* address, SIZE_T bytes, int line, const char* file) {
  for (int step = 0; step < MEM_CHECK_RECORDS; ++step) {
    // The search starts at the last record used and wraps round, so it visits every record once
    // before giving up with -1.
    const int i = (lastRecord + step) % MEM_CHECK_RECORDS;
    MemCheckRecord& r = mem_array[i];
    if (r.inUse) continue;
    r.inUse = 1;
    r.address = address;
    r.byteSize = bytes;
    r.line = line;
    std::memset(r.file, 0, sizeof r.file);
    // Copying one byte less than the field holds, after clearing it, keeps a long file name
    // terminated.
    if (file != nullptr) std::strncpy(r.file, file, sizeof r.file - 1);
    lastRecord = i;
    return i;
  }
  return -1;
}

int EXTindex(void* address) {
  if (address == nullptr) return -1;
  // inUse is tested as well as the address, so a freed record is never matched.
  for (int i = 0; i < MEM_CHECK_RECORDS; ++i)
    if (mem_array[i].inUse && mem_array[i].address == address) return i;
  return -1;
}

void EXTremove(void* address) {
  const int i = EXTindex(address);
  if (i < 0) return;
  mem_array[i].inUse = 0;
  mem_array[i].address = nullptr;
  mem_array[i].byteSize = 0;
}

// 0 means that no record holds the address, but a block recorded with a size of 0 gives the same
// answer.
SIZE_T EXTcheck(void* address) {
  const int i = EXTindex(address);
  return i < 0 ? 0 : mem_array[i].byteSize;
}

void EXTprintInfo() {}
void EXTsweep() {}

void EXTinitBlock(void* block, SIZE_T bytes) {
  if (block != nullptr) fillFirstQuarter(block, bytes);
}

void* EXTalloc(SIZE_T bytes, int line, const char* file) {
  void* block = __cwMalloc(bytes);
  if (block == nullptr) return nullptr;
  fillFirstQuarter(block, bytes);
  // The result is not tested: when the table is full the block is still returned, merely without a
  // record.
  EXTinsert(block, bytes, line, file);
  return block;
}

void* EXTmalloc(SIZE_T bytes, int line, const char* file) { return EXTalloc(bytes, line, file); }

void EXTfree(void* block) {
  if (block == nullptr) return;
  // The size comes from the record, so the fill must precede EXTremove. A block without a record
  // has size 0 and is freed without being filled.
  fillFirstQuarter(block, EXTcheck(block));
  EXTremove(block);
  __glFree(nullptr, block);
}

void* EXTrealloc(void* block, SIZE_T bytes, int line, const char* file) {
  if (block == nullptr) return EXTalloc(bytes, line, file);
  if (bytes == 0) {
    EXTfree(block);
    return nullptr;
  }
  void* fresh = EXTalloc(bytes, line, file);
  // The old block is untouched at this point, so after a failure the caller still owns it.
  if (fresh == nullptr) return nullptr;
  const SIZE_T old = EXTcheck(block);
  // Copies the smaller size, so shrinking from 100 to 40 bytes copies 40 and growing never reads
  // past the old block.
  std::memcpy(fresh, block, old < bytes ? old : bytes);
  EXTfree(block);
  return fresh;
}

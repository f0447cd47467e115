// DMA memory of a head: the write-combined pool cut into 128 KB chunks,
// physically contiguous buffers, their mappings into processes, the command
// buffer and the restart of the command engine.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

constexpr NTSTATUS WC_POOL_FAILURE = static_cast<NTSTATUS>(0xC0000001);  // STATUS_UNSUCCESSFUL
constexpr ULONG MTRR_COUNT = 8;
constexpr ULONG MSR_MTRR_PHYS_BASE0 = 0x200;  // base of pair i at 0x200 + 2i, mask one above
constexpr ULONGLONG MTRR_MASK_VALID = 1ull << 11;
constexpr ULONG MTRR_TYPE_WRITE_COMBINING = 1;
constexpr ULONG MTRR_TYPE_WRITE_BACK = 6;
constexpr ULONG PAGE_BYTES = 4096;
constexpr ULONG COMMAND_BUFFER_SIZE = 32768;
constexpr ULONG COMMAND_LOCK_HELD = 0xFFFFFFFF;
constexpr ULONG COMMAND_LOCK_FREE = 0;
constexpr ULONG COMMAND_SHUTDOWN = 1;

NTSTATUS ReadMtrrPair(ULONG index, ULONGLONG* base, ULONGLONG* mask);
ULONG ComputeWcPoolSize(ULONG askedBytes);
ULONG FindWcMtrr(WcPool& pool);
NTSTATUS AllocateWcPool(WcPool& pool);
void FreeWcPool(WcPool& pool);
void InitWcPool(WcPool& pool);

// Buffers. "record" is the 24-byte UserBufferRecord the request hands back.
BOOLEAN AllocPoolChunkToProcess(HeadExtension& h, UserBufferRecord* record, ULONG owner, ULONG size);
BOOLEAN AllocUserContiguousBuffer(HeadExtension& h, UserBufferRecord* record, ULONG size, BOOLEAN kernelOnly,
                                  BOOLEAN physicalWanted);
// Returns FALSE for a record the head did not hand out.
BOOLEAN FreePoolChunkOrBuffer(HeadExtension& h, const UserBufferRecord* record);
BOOLEAN FreeUserContiguousBuffer(HeadExtension& h, const UserBufferRecord* record);
BOOLEAN AllocCommandBuffer(HeadExtension& h, CommandBufferRecord* record, BOOLEAN physicalWanted);
void FreeCommandBuffer(HeadExtension& h);
void RestartCommandEngine(AdapterExtension* ext, ULONG head);

// Releases everything a head holds (a head dropped by find-adapter).
void ReleaseHeadMemory(HeadExtension& h);

}  // namespace zelvac

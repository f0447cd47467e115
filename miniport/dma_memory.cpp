// DMA memory of a head: the write-combined pool and its chunks, contiguous
// buffers, their mappings into processes and the command buffer.
#include "miniport/dma_memory.h"

#include <cstring>

#include "cpu/cpu.h"
#include "miniport/board_services.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {
// Sizes and allocates one write-combined pool per head, cuts it into chunks, and hands chunks or
// contiguous buffers to processes as user mappings. InitWcPool runs first: AllocateWcPool takes
// its size from the processor's MTRRs and keeps the pool only if one of them covers its start as
// write-combining. Each hand-out fills a record, and the free routines take memory back only when
// that record matches what the chunk or buffer slot stored. The command buffer uses the same
// allocator but stays in kernel space and has its own release path.
constexpr ULONG PAGE_SHIFT_BITS = 12;
constexpr ULONG MTRR_MASK_PAGES = 0xFFFFFF;  // mask bits 12-35
constexpr ULONG POOL_SEARCH_TOP_SHIFT = 24;  // pool sizes searched from 2^24 pages down
constexpr ULONG POOL_MAX_PAGES = 1u << 20;
constexpr ULONG POOL_MIN_COVER = 8;  // write-back pages / (2 x pool) must reach this

// Highest address the contiguous allocations may use. The records keep only the low 32 bits of a
// physical address, so memory above 4 GB could not be described to the board.
PHYSICAL_ADDRESS Below4G() {
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = 0xFFFFFFFF;
  return pa;
}
}  // namespace

// The outputs are written only after both registers were read, so a failing call leaves the
// caller's values as they were. The CPUID test comes before the first MSR access because a
// processor without MTRRs has no such registers.
NTSTATUS ReadMtrrPair(ULONG index, ULONGLONG* base, ULONGLONG* mask) {
  if (index >= MTRR_COUNT) return WC_POOL_FAILURE;
  if (!(cpu::Cpuid(cpu::CPUID_LEAF_FEATURES).edx & cpu::CPUID_EDX_MTRR)) return WC_POOL_FAILURE;
  uint64_t b = 0, m = 0;
  if (!cpu::ReadMsr(MSR_MTRR_PHYS_BASE0 + 2 * index, &b)) return WC_POOL_FAILURE;
  if (!cpu::ReadMsr(MSR_MTRR_PHYS_BASE0 + 2 * index + 1, &m)) return WC_POOL_FAILURE;
  *base = b;
  *mask = m;
  return STATUS_SUCCESS;
}

// Returns the pool size in bytes, a power of two pages, or 0 when no acceptable size exists. Every
// valid pair counts towards the divisor, but only write-back pairs add to the sum and the largest
// range.
ULONG ComputeWcPoolSize(ULONG askedBytes) {
  ULONG valid = 0;
  ULONGLONG sum = 0, largest = 0;
  for (ULONG i = 0; i < MTRR_COUNT; ++i) {
    ULONGLONG base = 0, mask = 0;
    if (ReadMtrrPair(i, &base, &mask) != STATUS_SUCCESS) continue;
    if (!(mask & MTRR_MASK_VALID)) continue;
    ++valid;
    if ((base & 0xFF) != MTRR_TYPE_WRITE_BACK) continue;
    // The clear mask bits give the length of the range. A mask of 0xFE0000800 shifts to 0xFE0000,
    // its inverse within 24 bits is 0x1FFFF, and adding 1 gives 0x20000 pages, or 512 MB.
    ULONGLONG pages = ((~(mask >> PAGE_SHIFT_BITS)) & MTRR_MASK_PAGES) + 1;
    sum += pages;
    if (pages > largest) largest = pages;
  }
  // With all eight registers in use the divisor would need a negative shift.
  ULONG shift = valid >= 7 ? 0 : 7 - valid;
  // With two valid pairs the shift is 5, so a largest range of 131072 pages gives 4096 pages, or
  // 16 MB. A larger request replaces this value below.
  ULONGLONG d = largest >> shift;
  ULONGLONG askedPages = (static_cast<ULONGLONG>(askedBytes) + PAGE_BYTES - 1) / PAGE_BYTES;
  if (d < askedPages) d = askedPages;
  ULONGLONG size = 1ull << POOL_SEARCH_TOP_SHIFT;
  while (size > 1 && (size >> 1) >= d) size >>= 1;
  if (size >= POOL_MAX_PAGES) return 0;
  // AllocateWcPool asks for twice the pool size, so the doubled figure is what must fit. A sum of
  // 131072 pages and a pool of 4096 give 16, which passes the minimum of 8.
  if (sum / (2 * size) < POOL_MIN_COVER) return 0;
  return static_cast<ULONG>(size * PAGE_BYTES);
}

// Counts the valid write-combining pairs whose base equals the pool's physical address, compared
// as bits 12-31 and then bits 32-35. When several match, the pool keeps the values of the last
// one.
ULONG FindWcMtrr(WcPool& pool) {
  ULONG found = 0;
  for (ULONG i = 0; i < MTRR_COUNT; ++i) {
    ULONGLONG base = 0, mask = 0;
    if (ReadMtrrPair(i, &base, &mask) != STATUS_SUCCESS) continue;
    if (!(mask & MTRR_MASK_VALID)) continue;
    if ((base & 0xFF) != MTRR_TYPE_WRITE_COMBINING) continue;
    if (static_cast<ULONG>(base & 0xFFFFF000) != (pool.physicalAddress.u.LowPart & 0xFFFFF000)) continue;
    if (static_cast<ULONG>((base >> 32) & 0xF) != (static_cast<ULONG>(pool.physicalAddress.u.HighPart) & 0xF)) continue;
    ++found;
    pool.mtrrIndex = i;
    pool.mtrrBase = static_cast<ULONG>(base);
    pool.mtrrMask = static_cast<ULONG>(mask);
  }
  return found;
}

// Copes with a half-built pool because each pointer is tested. The size must still be the mapped
// one here, so callers store WC_POOL_FAILED_SIZE only afterwards. The ready flag is left to the
// caller.
void FreeWcPool(WcPool& pool) {
  if (pool.wcView) MmUnmapIoSpace(pool.wcView, pool.size);
  if (pool.contiguousBlock) MmFreeContiguousMemory(pool.contiguousBlock);
  pool.physicalAddress.QuadPart = 0;
  pool.contiguousBlock = nullptr;
  pool.wcView = nullptr;
}

NTSTATUS AllocateWcPool(WcPool& pool) {
  // A pool that already has its view is kept, so a repeated call allocates nothing.
  if (pool.wcView) return STATUS_SUCCESS;
  ULONG size = ComputeWcPoolSize(pool.size);
  if (size == 0) {
    pool.size = WC_POOL_FAILED_SIZE;
    return WC_POOL_FAILURE;
  }
  pool.size = size;
  // Twice the size is taken so that a block aligned to its own size fits inside wherever the
  // allocation starts.
  pool.contiguousBlock = MmAllocateContiguousMemory(static_cast<SIZE_T>(size) * 2, Below4G());
  if (!pool.contiguousBlock) {
    pool.size = WC_POOL_FAILED_SIZE;
    return WC_POOL_FAILURE;
  }
  PHYSICAL_ADDRESS pa = MmGetPhysicalAddress(pool.contiguousBlock);
  // Physical address 0 is the answer for memory without a physical page: the
  // board would be handed address 0.
  if (pa.QuadPart == 0) {
    FreeWcPool(pool);
    pool.size = WC_POOL_FAILED_SIZE;
    return WC_POOL_FAILURE;
  }
  // Rounds up to a multiple of the size, as a variable MTRR range requires. For 16 MB, 0x01234000
  // becomes 0x02000000, and the pool ends at 0x03000000, inside the block that ends at 0x03234000.
  pa.QuadPart = (pa.QuadPart + size - 1) & ~static_cast<LONGLONG>(size - 1);
  pool.physicalAddress = pa;
  pool.wcView = static_cast<PUCHAR>(MmMapIoSpace(pa, size, MmWriteCombined));
  if (pool.wcView && FindWcMtrr(pool) >= 1) return STATUS_SUCCESS;
  FreeWcPool(pool);
  pool.size = WC_POOL_FAILED_SIZE;
  return WC_POOL_FAILURE;
}

// Clears the whole structure first, so it must not be called on a pool that still owns memory. The
// ready flag is raised only once every chunk has its addresses, and the hand-out routine refuses
// until then.
void InitWcPool(WcPool& pool) {
  std::memset(&pool, 0, sizeof(pool));
  pool.size = WC_POOL_ASKED_SIZE;
  if (AllocateWcPool(pool) != STATUS_SUCCESS) return;
  for (ULONG i = 0; i < WC_POOL_CHUNK_COUNT; ++i) {
    WcPoolChunk& c = pool.chunks[i];
    c.kernelAddress = pool.wcView + i * WC_POOL_CHUNK_SIZE;
    c.physicalAddress = MmGetPhysicalAddress(c.kernelAddress);
    c.size = WC_POOL_CHUNK_SIZE;
    c.inUse = 0;
    // A chunk without a physical address cannot be handed out: no pool.
    if (c.physicalAddress.QuadPart == 0) {
      FreeWcPool(pool);
      std::memset(pool.chunks, 0, sizeof(pool.chunks));
      pool.size = WC_POOL_FAILED_SIZE;
      return;
    }
  }
  pool.ready = 1;
}

// Hands out the first free chunk and accepts exactly one chunk size. A failure to describe or map
// it releases the claim and ends the search instead of trying the next chunk.
BOOLEAN AllocPoolChunkToProcess(HeadExtension& h, UserBufferRecord* record, ULONG owner, ULONG size) {
  WcPool& pool = h.wcPool;
  if (!pool.ready || size != WC_POOL_CHUNK_SIZE) return FALSE;
  pool.owner = owner;
  for (WcPoolChunk& c : pool.chunks) {
    if (c.inUse) continue;
    c.inUse = 1;
    PMDL mdl = IoAllocateMdl(c.kernelAddress, WC_POOL_CHUNK_SIZE, FALSE, FALSE, nullptr);
    if (!mdl) {
      c.inUse = 0;
      return FALSE;
    }
    MmBuildMdlForNonPagedPool(mdl);
    PVOID user = MmMapLockedPages(mdl, UserMode);
    if (!user) {
      IoFreeMdl(mdl);
      c.inUse = 0;
      return FALSE;
    }
    c.memoryDescriptor = mdl;
    c.userAddress = user;
    record->memoryDescriptor = mdl;
    record->address = user;
    record->physicalAddress = c.physicalAddress.u.LowPart;
    record->size = WC_POOL_CHUNK_SIZE;
    ++pool.chunksHandedOut;
    return TRUE;
  }
  return FALSE;
}

namespace {
// A null descriptor marks a free slot. Nothing is reserved here; the slot becomes taken when the
// finished buffer is stored in it.
ContiguousBufferSlot* FreeSlot(HeadExtension& h) {
  for (ContiguousBufferSlot& s : h.contiguousBuffers)
    if (s.memoryDescriptor == nullptr) return &s;
  return nullptr;
}
ContiguousBufferSlot* FindSlot(HeadExtension& h, const UserBufferRecord* r) {
  for (ContiguousBufferSlot& s : h.contiguousBuffers)
    if (s.memoryDescriptor != nullptr && s.memoryDescriptor == r->memoryDescriptor && s.address == r->address)
      return &s;
  return nullptr;
}
}  // namespace

// Kernel-only buffers take no slot, so FreeUserContiguousBuffer does not find them and their owner
// must release them. The slot is looked up before memory is allocated, so a full table needs no
// undoing.
BOOLEAN AllocUserContiguousBuffer(HeadExtension& h, UserBufferRecord* record, ULONG size, BOOLEAN kernelOnly,
                                  BOOLEAN physicalWanted) {
  if (size == 0) return FALSE;
  ContiguousBufferSlot* slot = nullptr;
  if (!kernelOnly) {
    slot = FreeSlot(h);
    if (!slot) return FALSE;
  }
  // Whole pages; a request under one page gets one page.
  size &= ~(PAGE_BYTES - 1);
  if (size == 0) size = PAGE_BYTES;
  PVOID memory = nullptr;
  while (size >= PAGE_BYTES) {
    memory = MmAllocateContiguousMemory(size, Below4G());
    if (memory) break;
    // Halves the request until it succeeds: 20480 bytes becomes 8192, then 4096, then 0, which
    // ends the loop. The caller must read the size granted from the record.
    size = (size / 2) & ~(PAGE_BYTES - 1);
  }
  if (!memory) return FALSE;
  PMDL mdl = IoAllocateMdl(memory, size, FALSE, FALSE, nullptr);
  if (!mdl) {
    MmFreeContiguousMemory(memory);
    return FALSE;
  }
  MmBuildMdlForNonPagedPool(mdl);
  PVOID mapped = memory;
  if (!kernelOnly) {
    mapped = MmMapLockedPages(mdl, UserMode);
    if (!mapped) {
      record->address = nullptr;
      record->physicalAddress = 0;
      record->size = 0;
      IoFreeMdl(mdl);
      MmFreeContiguousMemory(memory);
      return FALSE;
    }
  }
  const PHYSICAL_ADDRESS physical = physicalWanted ? MmGetPhysicalAddress(memory) : PHYSICAL_ADDRESS{};
  if (physicalWanted && physical.QuadPart == 0) {
    // No physical address to hand the board: the buffer is given back.
    if (!kernelOnly) MmUnmapLockedPages(mapped, mdl);
    record->address = nullptr;
    record->physicalAddress = 0;
    record->size = 0;
    IoFreeMdl(mdl);
    MmFreeContiguousMemory(memory);
    return FALSE;
  }
  record->memoryDescriptor = mdl;
  record->address = mapped;
  // Without a physical address wanted, this field carries the low 32 bits of the mapped address
  // instead.
  record->physicalAddress =
      physicalWanted ? physical.u.LowPart : static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(mapped));
  record->size = size;
  if (slot) *slot = {mdl, mapped, record->physicalAddress, size};
  return TRUE;
}

BOOLEAN FreeUserContiguousBuffer(HeadExtension& h, const UserBufferRecord* record) {
  ContiguousBufferSlot* slot = FindSlot(h, record);
  if (!slot) return FALSE;
  auto* mdl = static_cast<PMDL>(slot->memoryDescriptor);
  MmUnmapLockedPages(slot->address, mdl);
  // The kernel address comes from the descriptor, because the slot holds only the user address. It
  // must be fetched before the descriptor is freed.
  MmFreeContiguousMemory(MmGetSystemAddressForMdl(mdl));
  IoFreeMdl(mdl);
  *slot = {};
  return TRUE;
}

// Chunks are matched first by physical address. Only when no chunk in use has that address is the
// record looked up among the contiguous buffers.
BOOLEAN FreePoolChunkOrBuffer(HeadExtension& h, const UserBufferRecord* record) {
  WcPool& pool = h.wcPool;
  if (pool.ready) {
    for (WcPoolChunk& c : pool.chunks) {
      if (!c.inUse || c.physicalAddress.u.LowPart != record->physicalAddress) continue;
      // Only the mapping this chunk handed out is taken back.
      if (record->memoryDescriptor != c.memoryDescriptor || record->address != c.userAddress) return FALSE;
      auto* mdl = static_cast<PMDL>(c.memoryDescriptor);
      MmUnmapLockedPages(c.userAddress, mdl);
      IoFreeMdl(mdl);
      c.memoryDescriptor = nullptr;
      c.userAddress = nullptr;
      c.inUse = 0;
      ++pool.chunksReturned;
      return TRUE;
    }
  }
  return FreeUserContiguousBuffer(h, record);
}

BOOLEAN AllocCommandBuffer(HeadExtension& h, CommandBufferRecord* record, BOOLEAN physicalWanted) {
  return AllocUserContiguousBuffer(h, record, COMMAND_BUFFER_SIZE, TRUE, physicalWanted);
}

void FreeCommandBuffer(HeadExtension& h) {
  CommandBufferRecord& cb = h.commandBuffer;
  if (cb.memoryDescriptor) {
    auto* mdl = static_cast<PMDL>(cb.memoryDescriptor);
    // The address is the allocation itself, not a user mapping, so there is nothing to unmap.
    MmFreeContiguousMemory(cb.address);
    IoFreeMdl(mdl);
  }
  std::memset(&cb, 0, sizeof(cb));
  h.commandWritePointer = nullptr;
}

// Switches the head's bus decoding off and on, pulses the command reset, then gives the engine its
// buffer again. The lock word is freed before the address and control registers are written, so
// the engine starts on an unlocked buffer.
void RestartCommandEngine(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  ULONG value = 0xFFFFFFFF;
  for (ULONG n = 0; n < BOARD_POLL_LIMIT; ++n) {
    value = 0xFFFFFFFF;
    h.getBusData(ext, &h, h.slot, &value, PCI_OFFSET_COMMAND, 4);
    if (value != 0xFFFFFFFF) break;
  }
  ULONG quiet = value & ~static_cast<ULONG>(PCI_CMD_IO_DECODE | PCI_CMD_MEMORY_DECODE);
  h.setBusData(ext, &h, h.slot, &quiet, PCI_OFFSET_COMMAND, 4);
  h.setBusData(ext, &h, h.slot, &value, PCI_OFFSET_COMMAND, 4);
  RegWrite(h, REG_CMD_RESET, 1);
  RegWrite(h, REG_CMD_RESET, 0);
  if (h.commandBuffer.address) {
    *static_cast<volatile ULONG*>(h.commandBuffer.address) = COMMAND_LOCK_FREE;
    RegWrite(h, REG_CMD_BUFFER_ADDRESS, h.commandBuffer.physicalAddress);
    RegWrite(h, REG_CMD_BUFFER_CONTROL, CMD_BUFFER_CONTROL_VALUE);
  }
}

void ReleaseHeadMemory(HeadExtension& h) {
  FreeCommandBuffer(h);
  for (ContiguousBufferSlot& s : h.contiguousBuffers) {
    if (!s.memoryDescriptor) continue;
    UserBufferRecord r{};
    // FindSlot needs both the descriptor and the address, so the record is rebuilt from the slot
    // itself.
    r.memoryDescriptor = s.memoryDescriptor;
    r.address = s.address;
    FreeUserContiguousBuffer(h, &r);
  }
  FreeWcPool(h.wcPool);
  h.wcPool.ready = 0;
}

}  // namespace zelvac

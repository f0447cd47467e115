// The kernel services of ntddk.h on the simulated machine.
#include "ntoskrnl/kernel_services.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/board.h"
#include "board/register_space.h"
#include "cpu/cpu_state.h"
#include "machine/machine.h"
#include "ntoskrnl/virtual_clock.h"
#include "ntoskrnl/wide_string.h"

namespace sim {

namespace {

// Backs the driver-facing kernel calls with host memory and the current machine's clock, registry,
// board and registers. The free functions in the second half look up the current machine's Kernel
// and mostly forward to its methods. Kernel records contiguous blocks, memory descriptors, I/O and
// user mappings and pool blocks in tables guarded by mutex_, and a release that matches no record
// is added to bugChecks_ instead of stopping the program. A descriptor passes through allocateMdl,
// buildMdl, mapLockedPages, unmapLockedPages and freeMdl in that order. Calls that can be made to
// fail ask the fault plan, which also counts them.
constexpr size_t kPage = 4096;
// Rounds up to whole pages: 1 gives 4096, 4096 stays 4096, 4097 gives 8192. The mask works because
// kPage is a power of two.
size_t roundPage(size_t n) { return (n + kPage - 1) & ~(kPage - 1); }

// Indexed by the value of KernelCall, so the order of entries in kernel_calls.def must match the
// enum.
const char* const kCallNames[] = {
#define KERNEL_CALL(name) #name,
#include "ntoskrnl/kernel_calls.def"
#undef KERNEL_CALL
};

}  // namespace

const char* kernelCallName(KernelCall c) { return kCallNames[static_cast<size_t>(c)]; }

Kernel::Kernel(Machine& m) : machine_(m), faults_(m.faults()) {
  current_ = createProcess(m.config().kernel.imageFileName);
}

// Releases whatever the driver left behind. A user mapping with a null viewStart has no pages of
// its own, so it is skipped here.
Kernel::~Kernel() {
  for (auto& u : userMappings_)
    if (u.viewStart) munmap(u.viewStart, u.viewBytes);
  for (auto& [p, b] : contiguous_) munmap(b.host, roundPage(b.bytes));
  for (auto& [p, n] : pool_) std::free(p);
  for (int fd : userCopyPipe_)
    if (fd >= 0) close(fd);
}

// Each process is a separate heap object, so the returned pointer stays good while processes_
// grows; processFromHandle uses that address as the handle.
SimProcess* Kernel::createProcess(const std::string& imageName) {
  std::lock_guard lock(mutex_);
  auto p = std::make_unique<SimProcess>();
  p->id = nextProcessId_;
  nextProcessId_ += 4;
  // Copies at most one character less than the array holds, so a long name is cut and the last
  // byte is not written.
  std::strncpy(p->imageFileName, imageName.c_str(), sizeof(p->imageFileName) - 1);
  processes_.push_back(std::move(p));
  return processes_.back().get();
}

// A null handle means the current process; a handle that matches no process gives null.
SimProcess* Kernel::processFromHandle(HANDLE h) {
  if (!h) return current_;
  std::lock_guard lock(mutex_);
  for (auto& p : processes_)
    if (reinterpret_cast<HANDLE>(p.get()) == h) return p.get();
  return nullptr;
}

void Kernel::bugCheck(std::string what) {
  std::lock_guard lock(mutex_);
  bugChecks_.push_back(std::move(what));
}

// Returns a snapshot taken under the lock. Sizes are those requested, not rounded to pages.
std::vector<Kernel::ContiguousBlock> Kernel::liveContiguous() const {
  std::lock_guard lock(mutex_);
  std::vector<ContiguousBlock> out;
  for (auto& [p, b] : contiguous_) out.push_back(ContiguousBlock{b.host, b.physical, b.bytes});
  return out;
}

uint8_t* Kernel::hostForPhysical(uint64_t physical, size_t bytes) {
  std::lock_guard lock(mutex_);
  // upper_bound finds the first block that starts above the address, so the one before it is the
  // only block that can contain it.
  auto it = contiguous_.upper_bound(physical);
  if (it == contiguous_.begin()) return nullptr;
  --it;
  const Block& b = it->second;
  // The whole range must lie within the requested size, not the rounded one. For a block of 0x1800
  // bytes at 0x100000, 0x800 bytes at 0x101000 end exactly at its end and pass; 0x801 bytes give
  // null.
  if (physical + bytes > b.physical + b.bytes) return nullptr;
  return b.host + (physical - b.physical);
}

bool Kernel::physicalOf(const void* p, uint64_t* physical) {
  std::lock_guard lock(mutex_);
  auto a = reinterpret_cast<const uint8_t*>(p);
  // The table is ordered by physical address, so a search by host address has to visit the blocks
  // in turn. On failure *physical is left unwritten.
  for (auto& [ph, b] : contiguous_)
    if (a >= b.host && a < b.host + b.bytes) {
      *physical = b.physical + (a - b.host);
      return true;
    }
  return false;
}

size_t Kernel::liveMdls() const {
  std::lock_guard lock(mutex_);
  return mdls_.size();
}

std::vector<Kernel::UserMapping> Kernel::userMappings() const {
  std::lock_guard lock(mutex_);
  return userMappings_;
}

size_t Kernel::livePoolBlocks() const {
  std::lock_guard lock(mutex_);
  return pool_.size();
}

PVOID Kernel::allocateContiguous(SIZE_T bytes, uint64_t highest) {
  // The fault plan is asked first, so a request for zero bytes is counted too.
  if (faults_.shouldFail(KernelCall::MmAllocateContiguousMemory) || bytes == 0) return nullptr;
  std::lock_guard lock(mutex_);
  const KernelConfig& k = machine_.config().kernel;
  size_t rounded = roundPage(bytes);
  uint64_t base = k.contiguousPhysicalBase, end = base + k.contiguousBytes;
  uint64_t candidate = base;
  // First fit: the blocks come in ascending physical order, and candidate is the lowest address
  // not yet ruled out. With one block of 0x1800 bytes at the base, a request for 0x1000 bytes
  // moves on to base + 0x2000; a gap left by a freed block is used again if it is large enough.
  for (auto& [ph, b] : contiguous_) {
    if (candidate + rounded <= b.physical) break;
    candidate = b.physical + roundPage(b.bytes);
  }
  // end is exclusive but highest is the last address allowed: one page at 0x1000 passes with
  // highest = 0x1FFF.
  if (candidate + rounded > end || candidate + rounded - 1 > highest) return nullptr;
  // Shared memory, so that the same pages can be mapped again elsewhere.
  void* host = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (host == MAP_FAILED) return nullptr;
  std::memset(host, 0xCC, rounded);  // contiguous memory comes uncleared
  // Keeps the requested size for range checks; whoever unmaps the block must round it again to
  // cover the whole mapping.
  contiguous_[candidate] = Block{static_cast<uint8_t*>(host), candidate, bytes};
  return host;
}

void Kernel::freeContiguous(PVOID p) {
  std::lock_guard lock(mutex_);
  // Only the start address of a block matches; a pointer into its middle is recorded as a bug
  // check.
  for (auto it = contiguous_.begin(); it != contiguous_.end(); ++it)
    if (it->second.host == p) {
      munmap(it->second.host, roundPage(it->second.bytes));
      contiguous_.erase(it);
      return;
    }
  bugChecks_.push_back("MmFreeContiguousMemory of memory that is not contiguous memory");
}

// Tries contiguous memory first, then the board's register ranges; an address that belongs to
// neither gives null. hostForPhysical takes mutex_ itself, so it is called before the lock is
// taken here.
PVOID Kernel::mapIoSpace(uint64_t physical, SIZE_T bytes, MEMORY_CACHING_TYPE type) {
  if (faults_.shouldFail(KernelCall::MmMapIoSpace) || bytes == 0) return nullptr;
  if (uint8_t* host = hostForPhysical(physical, bytes)) {
    // Memory the kernel owns: the view is the same pages.
    std::lock_guard lock(mutex_);
    if (type == MmWriteCombined && machine_.config().kernel.programsWriteCombiningMtrr)
      machine_.part<CpuState>().programWriteCombining(physical, bytes);
    // Remembered so that unmapIoSpace can tell this view from a register mapping. The pages still
    // belong to the contiguous block, and dropping the view must not unmap them.
    ioMappings_.emplace(host, physical);
    return host;
  }
  if (machine_.part<Board>().memoryOwner(physical))
    return machine_.part<RegisterSpace>().map(physical, static_cast<uint32_t>(bytes), nullptr);
  return nullptr;
}

void Kernel::unmapIoSpace(PVOID p, SIZE_T) {
  {
    // The inner scope releases the lock before the register space is tried, since bugCheck below
    // takes the same mutex.
    std::lock_guard lock(mutex_);
    auto it = ioMappings_.find(p);
    if (it != ioMappings_.end()) {
      ioMappings_.erase(it);
      return;
    }
  }
  if (!machine_.part<RegisterSpace>().unmap(p)) bugCheck("MmUnmapIoSpace of an address never mapped");
}

PMDL Kernel::allocateMdl(PVOID va, ULONG length) {
  if (faults_.shouldFail(KernelCall::IoAllocateMdl) || length == 0) return nullptr;
  auto mdl = std::make_unique<MDL>();
  // Clears MappedSystemVa among the rest; mapLockedPages relies on null there to recognise a
  // descriptor that buildMdl has not filled in.
  std::memset(mdl.get(), 0, sizeof(MDL));
  uintptr_t a = reinterpret_cast<uintptr_t>(va);
  mdl->StartVa = reinterpret_cast<PVOID>(a & ~uintptr_t(kPage - 1));
  mdl->ByteOffset = static_cast<ULONG>(a & (kPage - 1));
  mdl->ByteCount = length;
  // Counts the pages touched, not just the length. A buffer at page offset 0xF80 with 0x100 bytes
  // ends at 0x1080, so it spans two pages and adds 8 bytes to the size.
  mdl->Size = static_cast<CSHORT>(sizeof(MDL) + 4 * (roundPage(mdl->ByteOffset + length) / kPage));
  PMDL p = mdl.get();
  std::lock_guard lock(mutex_);
  mdls_[p] = std::move(mdl);
  return p;
}

void Kernel::freeMdl(PMDL mdl) {
  std::lock_guard lock(mutex_);
  // mdls_ owns the descriptor, so erasing the entry also destroys it.
  if (!mdls_.erase(mdl)) bugChecks_.push_back("IoFreeMdl of a descriptor not allocated");
}

void Kernel::buildMdl(PMDL mdl) {
  std::lock_guard lock(mutex_);
  if (!mdls_.count(mdl)) {
    bugChecks_.push_back("MmBuildMdlForNonPagedPool of a descriptor not allocated");
    return;
  }
  // StartVa is the page start, so adding the offset gives back the address passed to allocateMdl.
  mdl->MappedSystemVa = static_cast<uint8_t*>(mdl->StartVa) + mdl->ByteOffset;
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

PVOID Kernel::mapLockedPages(PMDL mdl, KPROCESSOR_MODE mode) {
  {
    std::lock_guard lock(mutex_);
    // Checked before the fault plan, so a bad descriptor is reported without being counted as a
    // call.
    if (!mdls_.count(mdl) || !mdl->MappedSystemVa) {
      bugChecks_.push_back("MmMapLockedPages of a descriptor without pages");
      return nullptr;
    }
  }
  if (faults_.shouldFail(KernelCall::MmMapLockedPages)) return nullptr;
  // The system address already serves kernel mode. No record is made, which is why
  // unmapLockedPages accepts this address separately.
  if (mode == KernelMode) return mdl->MappedSystemVa;
  // A second view of the same pages for the calling process.
  uint8_t* sys = static_cast<uint8_t*>(mdl->MappedSystemVa);
  uint8_t* start = sys - mdl->ByteOffset;
  size_t span = roundPage(mdl->ByteOffset + mdl->ByteCount);
  // An old size of zero asks Linux for a second mapping of shared pages while the first stays in
  // place. With offset 0x80 and 0x1000 bytes the span is two pages, and the caller gets view +
  // 0x80. When no second view can be made, the system address is handed out instead.
  void* view = mremap(start, 0, span, MREMAP_MAYMOVE);
  bool aliased = view != MAP_FAILED;
  uint8_t* address = aliased ? static_cast<uint8_t*>(view) + mdl->ByteOffset : sys;
  std::lock_guard lock(mutex_);
  // The null viewStart marks the fallback, so that unmapping it later does not take away the
  // driver's own pages.
  userMappings_.push_back(UserMapping{mdl, address, current_, aliased ? view : nullptr, span});
  return address;
}

void Kernel::unmapLockedPages(PVOID address, PMDL mdl) {
  std::lock_guard lock(mutex_);
  // The records are searched before the kernel-mode test below. A fallback user mapping has the
  // same address as MappedSystemVa, and testing that first would leave its record behind.
  for (auto it = userMappings_.begin(); it != userMappings_.end(); ++it)
    if (it->address == address && it->mdl == mdl) {
      if (it->viewStart) munmap(it->viewStart, it->viewBytes);
      userMappings_.erase(it);
      return;
    }
  if (address == mdl->MappedSystemVa) return;  // a kernel-mode mapping: nothing to undo
  bugChecks_.push_back("MmUnmapLockedPages of an address not mapped from that descriptor");
}

PVOID Kernel::allocatePool(SIZE_T bytes) {
  // malloc(0) may return null, which would look like a failure; one byte gives a zero-sized block
  // an address of its own.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) return nullptr;
  std::lock_guard lock(mutex_);
  pool_[p] = bytes;
  return p;
}

void Kernel::freePool(PVOID p) {
  std::lock_guard lock(mutex_);
  // The entry is erased before the memory is freed, under the same lock, so a block that reuses
  // the address cannot collide with a stale entry. A null pointer is not in the table and is
  // recorded as a bug check.
  if (!pool_.erase(p)) {
    bugChecks_.push_back("a pool free of memory not from the pool");
    return;
  }
  std::free(p);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro and Clang through __has_feature; both end in this one
// name.
#define ZELVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ZELVA_ADDRESS_SANITIZER)
// Returns the first poisoned address in the region, or null when there is none.
extern "C" void* __asan_region_is_poisoned(void* begin, size_t size);
#endif

// The source goes through the pipe in pieces no larger than the pipe takes at
// once, so every write completes into an empty pipe and is read back whole.
bool Kernel::readUserMemory(void* to, const void* from, size_t bytes) {
  // Writing to a pipe makes the system read the source, so an unreadable address comes back as an
  // error instead of a fatal signal. 10000 bytes travel as 4096, 4096 and 1808. When a later piece
  // fails, the earlier ones are already in the destination.
  constexpr size_t kPiece = 4096;
  // All copies share one pipe; two at once would mix their bytes.
  std::lock_guard lock(userCopyMutex_);
  // The pipe is made on first use and then kept. A descriptor of -1 means there is none, also
  // after a failed read has closed it.
  if (userCopyPipe_[0] < 0 && pipe2(userCopyPipe_, O_CLOEXEC) != 0) {
    userCopyPipe_[0] = userCopyPipe_[1] = -1;
    return false;
  }
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
#if defined(ZELVA_ADDRESS_SANITIZER)
  // Memory the address sanitizer forbids (freed blocks, the zones around
  // them, memory that is not the program's) is unreadable too, so that a
  // driver handing over a freed buffer is refused instead of copied from.
  if (bytes > 0 && __asan_region_is_poisoned(const_cast<uint8_t*>(in), bytes) != nullptr) return false;
#endif
  while (bytes > 0) {
    // The system call itself, not the C library's write: a sanitizer's
    // wrapper would check the source first and stop the program on the
    // very fault the kernel is to report.
    const auto sent = static_cast<ssize_t>(syscall(SYS_write, userCopyPipe_[1], in, bytes < kPiece ? bytes : kPiece));
    // Interrupted before anything was sent, so the same piece is tried again.
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;  // the pipe is empty again: nothing is left in it
    for (ssize_t got = 0; got < sent;) {
      const ssize_t n = read(userCopyPipe_[0], out + got, static_cast<size_t>(sent - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Bytes may be left in the pipe: the next copy starts with a new one.
        for (int& fd : userCopyPipe_) close(std::exchange(fd, -1));
        return false;
      }
      got += n;
    }
    out += sent;
    in += sent;
    bytes -= static_cast<size_t>(sent);
  }
  return true;
}

// The optional flag is masked off before the root is chosen. An unknown root gives an empty
// string, which the registry calls turn into STATUS_INVALID_PARAMETER.
std::string Kernel::registryPath(ULONG relativeTo, const std::string& path) const {
  switch (relativeTo & ~RTL_REGISTRY_OPTIONAL) {
    case RTL_REGISTRY_ABSOLUTE: return path;
    case RTL_REGISTRY_SERVICES: return "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + path;
    case RTL_REGISTRY_CONTROL: return "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\" + path;
    case RTL_REGISTRY_WINDOWS_NT:
      return "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\" + path;
    case RTL_REGISTRY_DEVICEMAP: return "\\Registry\\Machine\\Hardware\\DeviceMap\\" + path;
    case RTL_REGISTRY_USER: return "\\Registry\\User\\CurrentUser\\" + path;
    default: return {};
  }
}

}  // namespace sim

using sim::Kernel;
using sim::KernelCall;

// Looked up on each use, so the calls follow whichever machine is current.
static Kernel& kernel() { return sim::Machine::current().part<Kernel>(); }
static sim::VirtualClock& virtualClock() { return sim::Machine::current().part<sim::VirtualClock>(); }

// ---- Strings ---------------------------------------------------------------

VOID RtlInitAnsiString(PANSI_STRING d, PCSZ s) {
  size_t n = s ? std::strlen(s) : 0;
  // The descriptor points at the caller's characters without copying them, so they must outlive
  // it. A null source gives a null buffer and zero lengths.
  d->Buffer = const_cast<PCHAR>(s);
  d->Length = static_cast<USHORT>(n);
  d->MaximumLength = static_cast<USHORT>(s ? n + 1 : 0);
}

VOID RtlInitUnicodeString(PUNICODE_STRING d, PCWSTR s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  d->Buffer = const_cast<PWSTR>(s);
  // Lengths are in bytes and only MaximumLength includes the terminator: three characters give 6
  // and 8.
  d->Length = static_cast<USHORT>(2 * n);
  d->MaximumLength = static_cast<USHORT>(s ? 2 * n + 2 : 0);
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING d, PANSI_STRING s, BOOLEAN allocate) {
  if (kernel().faults().shouldFail(KernelCall::RtlAnsiStringToUnicodeString)) return STATUS_NO_MEMORY;
  size_t bytes = 2u * s->Length;
  // The size with its terminator must fit a USHORT: 32766 characters need 65534 bytes and pass,
  // 32767 need 65536 and are refused.
  if (bytes + 2 > 0xFFFF) return STATUS_INVALID_PARAMETER;
  if (allocate) {
    // Comes from the pool, so the caller releases it with RtlFreeUnicodeString.
    d->Buffer = static_cast<PWSTR>(kernel().allocatePool(bytes + 2));
    if (!d->Buffer) return STATUS_NO_MEMORY;
    d->MaximumLength = static_cast<USHORT>(bytes + 2);
  } else if (d->MaximumLength < bytes) {
    return STATUS_BUFFER_OVERFLOW;
  }
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (USHORT i = 0; i < s->Length; ++i) d->Buffer[i] = static_cast<unsigned char>(s->Buffer[i]);
  d->Length = static_cast<USHORT>(bytes);
  // A caller's buffer may hold exactly the text with no room for a terminator; that still
  // succeeds, unterminated.
  if (d->MaximumLength >= bytes + 2) d->Buffer[s->Length] = 0;
  return STATUS_SUCCESS;
}

VOID RtlFreeUnicodeString(PUNICODE_STRING s) {
  if (s->Buffer) kernel().freePool(s->Buffer);
  // Clearing the pointer makes a second call do nothing.
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

// ---- Version and time ------------------------------------------------------

BOOLEAN PsGetVersion(PULONG major, PULONG minor, PULONG build, PUNICODE_STRING csd) {
  const sim::KernelConfig& k = sim::Machine::current().config().kernel;
  if (major) *major = k.majorVersion;
  if (minor) *minor = k.minorVersion;
  if (build) *build = k.buildNumber;
  if (csd) csd->Length = 0;
  return FALSE;  // a free build
}

VOID KeQueryTickCount(PLARGE_INTEGER tickCount) {
  const sim::KernelConfig& k = sim::Machine::current().config().kernel;
  // Reading the time itself costs virtual time, so a driver polling for a deadline can see the
  // clock move.
  virtualClock().advanceNs(k.tickQueryNs);
  // timeIncrement is in units of 100 ns. At 156250 a tick lasts 15625000 ns, so one second gives
  // 64 ticks.
  tickCount->QuadPart = static_cast<LONGLONG>(virtualClock().nowNs() / (uint64_t(k.timeIncrement) * 100));
}

ULONG KeQueryTimeIncrement() { return sim::Machine::current().config().kernel.timeIncrement; }

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  const sim::KernelConfig& k = sim::Machine::current().config().kernel;
  virtualClock().advanceNs(k.counterQueryNs);
  uint64_t ns = virtualClock().nowNs();
  constexpr uint64_t kSecond = 1000000000ull;
  LARGE_INTEGER r;
  // Whole seconds and the remainder are scaled separately, because ns times the frequency would
  // soon overflow 64 bits: at 3 MHz after about 6100 seconds. There, 2.5 seconds give 6000000 +
  // 1500000 = 7500000.
  r.QuadPart = static_cast<LONGLONG>((ns / kSecond) * k.performanceFrequency +
                                     (ns % kSecond) * k.performanceFrequency / kSecond);
  if (frequency) frequency->QuadPart = static_cast<LONGLONG>(k.performanceFrequency);
  return r;
}

VOID KeStallExecutionProcessor(ULONG microseconds) { virtualClock().advanceUs(microseconds); }

// ---- Memory ----------------------------------------------------------------

PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highest) {
  return kernel().allocateContiguous(bytes, static_cast<uint64_t>(highest.QuadPart));
}

VOID MmFreeContiguousMemory(PVOID p) { kernel().freeContiguous(p); }

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID p) {
  PHYSICAL_ADDRESS r;
  r.QuadPart = 0;
  uint64_t phys;
  // An injected failure and an address outside contiguous memory both give physical address zero;
  // phys is read only after physicalOf has set it.
  if (!kernel().faults().shouldFail(KernelCall::MmGetPhysicalAddress) && kernel().physicalOf(p, &phys))
    r.QuadPart = static_cast<LONGLONG>(phys);
  return r;
}

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, SIZE_T bytes, MEMORY_CACHING_TYPE type) {
  return kernel().mapIoSpace(static_cast<uint64_t>(physical.QuadPart), bytes, type);
}

VOID MmUnmapIoSpace(PVOID p, SIZE_T bytes) { kernel().unmapIoSpace(p, bytes); }

PMDL IoAllocateMdl(PVOID va, ULONG length, BOOLEAN, BOOLEAN, PIRP) { return kernel().allocateMdl(va, length); }
VOID IoFreeMdl(PMDL mdl) { kernel().freeMdl(mdl); }
VOID MmBuildMdlForNonPagedPool(PMDL mdl) { kernel().buildMdl(mdl); }
PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE mode) { return kernel().mapLockedPages(mdl, mode); }
VOID MmUnmapLockedPages(PVOID address, PMDL mdl) { kernel().unmapLockedPages(address, mdl); }

// ---- Processes -------------------------------------------------------------

PEPROCESS PsGetCurrentProcess() { return reinterpret_cast<PEPROCESS>(kernel().currentProcess()); }

KPROCESSOR_MODE ExGetPreviousMode() { return kernel().previousMode(); }

PCHAR PsGetProcessImageFileName(PEPROCESS process) {
  // Points into the process record itself, not to a copy.
  return reinterpret_cast<sim::SimProcess*>(process)->imageFileName;
}

// ---- Registry --------------------------------------------------------------

NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PCWSTR path) {
  if (kernel().faults().shouldFail(KernelCall::RtlCheckRegistryKey)) return STATUS_UNSUCCESSFUL;
  std::string key = kernel().registryPath(relativeTo, sim::narrowWide(path));
  if (key.empty()) return STATUS_INVALID_PARAMETER;
  return sim::Machine::current().registry().keyExists(key) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength) {
  if (kernel().faults().shouldFail(KernelCall::RtlWriteRegistryValue)) return STATUS_UNSUCCESSFUL;
  auto& reg = sim::Machine::current().registry();
  std::string key = kernel().registryPath(relativeTo, sim::narrowWide(path));
  if (key.empty()) return STATUS_INVALID_PARAMETER;
  // A write does not create a missing key.
  if (!reg.keyExists(key)) return STATUS_OBJECT_NAME_NOT_FOUND;
  // The registry has its own failure switch, asked only once the path has been resolved and the
  // key found.
  if (reg.writeShouldFail()) return STATUS_UNSUCCESSFUL;
  // Null data is accepted with length zero and stores an empty value.
  if (valueLength && !valueData) return STATUS_INVALID_PARAMETER;
  const uint8_t* d = static_cast<const uint8_t*>(valueData);
  sim::RegistryValue v{valueType, std::vector<uint8_t>(d, d + valueLength)};
  reg.setValue(key, sim::narrowWide(valueName), std::move(v));
  return STATUS_SUCCESS;
}

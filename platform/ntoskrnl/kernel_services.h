// The simulated NT kernel: the state behind ntddk.h. Tests reach it as
// m.part<sim::Kernel>() to make calls fail, to see what is allocated and
// mapped, and to act as another process.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "ntoskrnl/ntddk.h"

namespace sim {

class Machine;

enum class KernelCall : uint8_t {
#define KERNEL_CALL(name) name,
#include "ntoskrnl/kernel_calls.def"
#undef KERNEL_CALL
  Count
};
const char* kernelCallName(KernelCall c);

// A simulated process; PEPROCESS and process handles point at one.
struct SimProcess {
  uint32_t id = 0;
  char imageFileName[16] = {};  // as the kernel records it: 15 characters and a NUL
};

class Kernel {
 public:
  explicit Kernel(Machine& m);
  ~Kernel();

  // The machine's failure injection, which these calls ask.
  Faults& faults() { return faults_; }

  // Processes. The machine starts in one whose name comes from the config.
  SimProcess* currentProcess() { return current_; }
  SimProcess* createProcess(const std::string& imageName);
  void setCurrentProcess(SimProcess* p) { current_ = p; }
  SimProcess* processFromHandle(HANDLE h);  // NULL handle: the current process
  HANDLE handleOf(SimProcess* p) { return reinterpret_cast<HANDLE>(p); }
  // The mode a request came from: UserMode while DeviceIoControl carries one.
  KPROCESSOR_MODE previousMode() const { return previousMode_; }
  void setPreviousMode(KPROCESSOR_MODE m) { previousMode_ = m; }

  // Contiguous memory: host memory with a physical address of its own.
  struct ContiguousBlock {
    uint8_t* host;
    uint64_t physical;
    size_t bytes;
  };
  std::vector<ContiguousBlock> liveContiguous() const;
  // Host memory at a physical address of contiguous memory, or null.
  uint8_t* hostForPhysical(uint64_t physical, size_t bytes);
  bool physicalOf(const void* p, uint64_t* physical);

  // Memory descriptors and the mappings made from them.
  struct UserMapping {
    PMDL mdl;
    void* address;
    SimProcess* process;
    void* viewStart;  // the process's own view of the pages, or null when it shares the kernel's
    size_t viewBytes;
  };
  size_t liveMdls() const;
  std::vector<UserMapping> userMappings() const;
  size_t livePoolBlocks() const;
  // Misuse the real kernel would stop the machine for: unmapping what is not
  // mapped, freeing twice. Tests expect it empty.
  const std::vector<std::string>& bugChecks() const { return bugChecks_; }

  // The ntddk.h calls, for the free functions.
  PVOID allocateContiguous(SIZE_T bytes, uint64_t highest);
  void freeContiguous(PVOID p);
  PVOID mapIoSpace(uint64_t physical, SIZE_T bytes, MEMORY_CACHING_TYPE type);
  void unmapIoSpace(PVOID p, SIZE_T bytes);
  PMDL allocateMdl(PVOID va, ULONG length);
  void freeMdl(PMDL mdl);
  void buildMdl(PMDL mdl);
  PVOID mapLockedPages(PMDL mdl, KPROCESSOR_MODE mode);
  void unmapLockedPages(PVOID address, PMDL mdl);
  PVOID allocatePool(SIZE_T bytes);
  void freePool(PVOID p);
  // Copies bytes from the calling process's memory, as a driver reads a
  // user buffer under an exception handler: false, with the destination's
  // contents unspecified, when any byte of the source cannot be read.
  bool readUserMemory(void* to, const void* from, size_t bytes);
  void bugCheck(std::string what);
  std::string registryPath(ULONG relativeTo, const std::string& path) const;

 private:
  Machine& machine_;
  mutable std::recursive_mutex mutex_;
  Faults& faults_;
  std::vector<std::unique_ptr<SimProcess>> processes_;
  SimProcess* current_ = nullptr;
  KPROCESSOR_MODE previousMode_ = 0;  // KernelMode
  uint32_t nextProcessId_ = 8;

  struct Block {
    uint8_t* host;
    uint64_t physical;
    size_t bytes;
  };
  std::map<uint64_t, Block> contiguous_;  // by physical address
  std::map<void*, size_t> pool_;
  std::map<PMDL, std::unique_ptr<MDL>> mdls_;
  std::vector<UserMapping> userMappings_;
  std::multimap<void*, uint64_t> ioMappings_;  // kernel views of contiguous memory
  std::vector<std::string> bugChecks_;
  // The pipe user memory passes through: the host kernel checks every byte
  // written into it, and answers an unreadable one with a failure.
  std::mutex userCopyMutex_;
  int userCopyPipe_[2] = {-1, -1};
};

}  // namespace sim

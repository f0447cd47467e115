// The NT 4 kernel services a kernel-mode driver of this system calls, as the
// driver sees them: status codes, counted strings, version, time, contiguous
// and mapped memory, memory descriptors, the current process and the
// registry writer. The simulated machine answers every call; each one can be
// made to fail by count (kernel_services.h).
#pragma once
#include "win32/win32_types.h"

typedef LONG NTSTATUS;
typedef UCHAR BOOLEAN;
typedef BOOLEAN* PBOOLEAN;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef UCHAR* PUCHAR;
typedef CHAR* PCHAR;
typedef const CHAR* PCSZ;
typedef WCHAR* PWSTR;
typedef WCHAR* PWCH;
typedef const WCHAR* PCWSTR;
typedef SHORT CSHORT;
typedef LONG* PLONG;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000E);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = static_cast<NTSTATUS>(0x80000005);
inline bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

typedef LARGE_INTEGER PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;

// ---- Counted strings -------------------------------------------------------
// Length and MaximumLength count bytes; Length excludes any terminating NUL.
typedef struct _UNICODE_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef struct _STRING {
  USHORT Length;
  USHORT MaximumLength;
  PCHAR Buffer;
} ANSI_STRING, *PANSI_STRING, STRING, *PSTRING;
#if defined(__i386__)
static_assert(sizeof(UNICODE_STRING) == 8);
static_assert(sizeof(ANSI_STRING) == 8);
#endif

VOID RtlInitAnsiString(PANSI_STRING destination, PCSZ source);
VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
// With allocate set the buffer comes from the kernel pool (one more NUL
// character of room) and is released by RtlFreeUnicodeString.
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING destination, PANSI_STRING source, BOOLEAN allocateDestination);
VOID RtlFreeUnicodeString(PUNICODE_STRING s);

// ---- Version and time ------------------------------------------------------
// FALSE for a checked build; the simulated kernel is a free build.
BOOLEAN PsGetVersion(PULONG majorVersion, PULONG minorVersion, PULONG buildNumber, PUNICODE_STRING csdVersion);
VOID KeQueryTickCount(PLARGE_INTEGER tickCount);
ULONG KeQueryTimeIncrement();  // 100 ns units per clock tick
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER performanceFrequency);
VOID KeStallExecutionProcessor(ULONG microseconds);

// ---- Memory ----------------------------------------------------------------
PVOID MmAllocateContiguousMemory(SIZE_T numberOfBytes, PHYSICAL_ADDRESS highestAcceptableAddress);
VOID MmFreeContiguousMemory(PVOID baseAddress);
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID baseAddress);

typedef enum _MEMORY_CACHING_TYPE {
  MmNonCached = 0,
  MmCached = 1,
  MmWriteCombined = 2,  // the frame-buffer cache type: write-combining
  MmFrameBufferCached = 2,
} MEMORY_CACHING_TYPE;
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE cacheType);
VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes);

typedef CHAR KPROCESSOR_MODE;
constexpr KPROCESSOR_MODE KernelMode = 0;
constexpr KPROCESSOR_MODE UserMode = 1;

struct _EPROCESS;
typedef struct _EPROCESS* PEPROCESS;
struct _IRP;
typedef struct _IRP* PIRP;

// A memory descriptor: a run of virtual memory and the pages behind it.
typedef struct _MDL {
  struct _MDL* Next;
  CSHORT Size;
  CSHORT MdlFlags;
  PEPROCESS Process;
  PVOID MappedSystemVa;
  PVOID StartVa;
  ULONG ByteCount;
  ULONG ByteOffset;
} MDL, *PMDL;
#if defined(__i386__)
static_assert(sizeof(MDL) == 28);
#endif
constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
VOID IoFreeMdl(PMDL mdl);
VOID MmBuildMdlForNonPagedPool(PMDL mdl);
// Maps the described pages into the calling process (UserMode) or system space.
// A user mapping that cannot be made raises on NT; here it answers NULL.
PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE accessMode);
VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);
inline PVOID MmGetSystemAddressForMdl(PMDL mdl) { return mdl->MappedSystemVa; }
inline ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }

// ---- Processes -------------------------------------------------------------
PEPROCESS PsGetCurrentProcess();
KPROCESSOR_MODE ExGetPreviousMode();  // the mode the current request came from
// The image file name as the kernel records it: 8-bit, at most 15 characters.
PCHAR PsGetProcessImageFileName(PEPROCESS process);

// ---- Registry --------------------------------------------------------------
constexpr ULONG RTL_REGISTRY_ABSOLUTE = 0;    // \Registry...
constexpr ULONG RTL_REGISTRY_SERVICES = 1;    // \Registry\Machine\System\CurrentControlSet\Services
constexpr ULONG RTL_REGISTRY_CONTROL = 2;     // \Registry\Machine\System\CurrentControlSet\Control
constexpr ULONG RTL_REGISTRY_WINDOWS_NT = 3;  // \Registry\Machine\Software\Microsoft\Windows NT\CurrentVersion
constexpr ULONG RTL_REGISTRY_DEVICEMAP = 4;   // \Registry\Machine\Hardware\DeviceMap
constexpr ULONG RTL_REGISTRY_USER = 5;        // \Registry\User\CurrentUser
constexpr ULONG RTL_REGISTRY_OPTIONAL = 0x80000000;

// Value types; a user-mode header that declares them too tests the same guard.
#ifndef ZELVA_REG_VALUE_TYPES
#define ZELVA_REG_VALUE_TYPES
constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;
#endif

NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength);
NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PCWSTR path);

// ---- Driver and device objects ---------------------------------------------
struct _DEVICE_OBJECT;
struct _DRIVER_OBJECT;
typedef VOID (*PDRIVER_UNLOAD)(struct _DRIVER_OBJECT* driverObject);

constexpr ULONG DO_EXCLUSIVE = 0x00000008;  // one open handle at a time

typedef struct _DEVICE_OBJECT {
  CSHORT Type;
  USHORT Size;
  LONG ReferenceCount;
  struct _DRIVER_OBJECT* DriverObject;
  struct _DEVICE_OBJECT* NextDevice;
  ULONG Flags;
  PVOID DeviceExtension;
} DEVICE_OBJECT, *PDEVICE_OBJECT;

typedef struct _DRIVER_OBJECT {
  CSHORT Type;
  CSHORT Size;
  PDEVICE_OBJECT DeviceObject;
  ULONG Flags;
  PUNICODE_STRING RegistryPath;
  PDRIVER_UNLOAD DriverUnload;
} DRIVER_OBJECT, *PDRIVER_OBJECT;

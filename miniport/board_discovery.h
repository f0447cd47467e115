// Finding the boards on the PCI bus and bringing each head up: the scan, the
// straps and board variant, the head's hardware initialisation, texture
// memory, memory configuration and the VGA hand-over.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

constexpr ULONG MIN_CONFIG_INFO_LENGTH = 72;
constexpr ULONG NT4_MAJOR_VERSION = 4;

VP_STATUS ScanPciBoards(AdapterExtension* ext, ULONG bus);
ULONG BuildAccessRanges(AdapterExtension* ext);  // returns the range count, range 0 included
void ReadBoardStraps(AdapterExtension* ext, ULONG head);
void DetectBoardVariant(AdapterExtension* ext, ULONG head);
void InitHeadHardware(AdapterExtension* ext, ULONG head);
void DetectTextureMemory(AdapterExtension* ext, ULONG head);
void ConfigureMemory(AdapterExtension* ext, ULONG head);

// VGA hand-over: mode 1 native operation, mode 0 VGA operation.
constexpr ULONG DECODE_VGA = 0;
constexpr ULONG DECODE_NATIVE = 1;
BOOLEAN SetVgaDecode(AdapterExtension* ext, ULONG head, ULONG mode);
BOOLEAN SetDisplayEnable(AdapterExtension* ext, ULONG head, ULONG enable);
void TurnVgaScreenOff(HeadExtension& h);
void SetVgaWindowBase(HeadExtension& h, ULONG base);

// VGA ports through the head's port base.
UCHAR VgaRead(const HeadExtension& h, ULONG port);
void VgaWrite(const HeadExtension& h, ULONG port, UCHAR value);

// The mode list (settings re-read, attribute bits, the head's mode table).
void BuildModeList(AdapterExtension* ext, ULONG head);

}  // namespace zelvac

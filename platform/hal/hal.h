// The HAL's bus-data access as a kernel driver sees it. For PCI configuration
// space: 0 bytes for a bus that does not exist, 2 bytes (vendor id 0xFFFF) for
// an empty slot, otherwise the bytes transferred. The same space is reached
// by configuration mechanism 1 through I/O ports 0xCF8 (address) and 0xCFC (data).
#pragma once
#include "videoport/videoport.h"

constexpr USHORT CONFIG_ADDRESS_PORT = 0xCF8;
constexpr USHORT CONFIG_DATA_PORT = 0xCFC;
constexpr ULONG CONFIG_ADDRESS_ENABLE = 0x80000000;  // bit 31: a configuration cycle
constexpr USHORT PCI_INVALID_VENDORID = 0xFFFF;

ULONG HalGetBusData(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length);
ULONG HalSetBusData(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length);
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length);
ULONG HalSetBusDataByOffset(BUS_DATA_TYPE busDataType, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length);

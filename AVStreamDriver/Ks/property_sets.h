// Property handlers of the capture filters: the card configuration set (ProcessProperty), the user
// configuration set (render_ProcessProperty), the picture controls (ProcAmpProperty) and the
// video decoder (getDecoderProp, setDecoderProp). The automation tables are in capture_filters.cpp.
#pragma once

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Platform/Ks/ks_filter.h"

NTSTATUS ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS render_ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS ProcAmpProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS getDecoderProp(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS setDecoderProp(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);

// Chip-register requests a client may send with word 1206: the board supports' read and write
// selectors, chip registers below 256, card and FPGA registers 4-byte aligned in 0x1000-0x7FFF but
// never one that holds a host bus address, and never the settings EEPROM's bus devices. `write` tells a selector that changes the card.
bool chip_register_request_allowed(const ChipRegisterWords& request, bool* write);
// Settings EEPROM bytes a client may write with the raw byte property: below 2048, outside the
// board version (124-127) and the identity record (240-252).
bool ee_byte_writable(uint32_t address);

// Property handlers of the filters: the card configuration set (ProcessProperty), the user
// configuration set and the playback filters' sets (render_ProcessProperty), the picture controls
// (ProcAmpProperty) and the video decoder (getDecoderProp, setDecoderProp). The automation tables
// are in capture_filters.cpp.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Platform/Ks/ks_filter.h"
#include "Runtime/pool_object.h"

// A filter's Context (capture and playback filters): the KS filter and the last chip-register request (word 1206) its
// client sent, with its result, which GET 1206 answers to that client only.
struct SideDeviceExtension;

class CFilterObject : public PoolObject {
 public:
  explicit CFilterObject(PKSFILTER filter) : m_filter(filter) {}
  PKSFILTER m_filter;
  uint32_t m_chip_register[5]{};
};

// Creates the filter's CFilterObject under `tag`, bags it and sets it as the filter's Context.
NTSTATUS create_filter_object(PKSFILTER filter, ULONG tag);
// The playback filters' sets: KSPROP_RENDER_CONFIG, KSPROPSETID_EXT_CONFIG and KSPROP_USER_CONFIG.
extern const KSAUTOMATION_TABLE kRenderFilterAutomation;

NTSTATUS ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS render_ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS ProcAmpProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS getDecoderProp(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);
NTSTATUS setDecoderProp(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);

// Chip-register requests a client may send with word 1206: the board supports' read and write
// selectors, chip registers below 256, card and FPGA registers 4-byte aligned in 0x1000-0x7FFF
// that the side device `side` lets a tool read or write (client_may_write), and never the settings
// EEPROM's bus devices (by the low byte of the device word, as the board supports address it).
// `write` tells a selector that changes the card.
bool chip_register_request_allowed(const ChipRegisterWords& request, SideDeviceExtension* side, bool* write);
// Settings EEPROM bytes a client may write with the raw byte property: below 2048, outside the
// board version (124-127) and the identity record (240-252).
bool ee_byte_writable(uint32_t address);

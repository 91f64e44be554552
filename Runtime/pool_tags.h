// Pool tags of the driver's blocks, each defined once.
#pragma once

#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/ntddk.h"

// Every card-SDK block (plain `new`).
constexpr ULONG kSdkPoolTag = PV_FOURCC("106t");

// Tagged blocks of the KS front end and the card access layer.
constexpr ULONG kTagMixDevice = PV_FOURCC("dxim");
constexpr ULONG kTagTolvaneApi = PV_FOURCC("ipam");
constexpr ULONG kTagCaptureDevice = PV_FOURCC("cdcc");
constexpr ULONG kTagAudioCaptureDevice = PV_FOURCC("dcua");
constexpr ULONG kTagVideoCaptureDevice = PV_FOURCC("dcdv");
constexpr ULONG kTagAudioFilter = PV_FOURCC("fcua");
constexpr ULONG kTagVideoFilter = PV_FOURCC("fcdv");
constexpr ULONG kTagAudioPin = PV_FOURCC("pcua");
constexpr ULONG kTagVideoPin = PV_FOURCC("pcdv");
constexpr ULONG kTagSynthRgb = PV_FOURCC("IsyR");
constexpr ULONG kTagSynthYuv = PV_FOURCC("IsyY");
constexpr ULONG kTagVideoFormat = PV_FOURCC("XSVA");
constexpr ULONG kTagIoApi = PV_FOURCC("paoi");
constexpr ULONG kTagMappingList = PV_FOURCC("c00n");  // the pump's mapping entries
constexpr ULONG kTagFifoEntry = PV_FOURCC("100n");    // frame fifo entries from the lookaside list

// Tagged blocks of the playback side.
constexpr ULONG kTagRenderDevice = PV_FOURCC("cddr");
constexpr ULONG kTagAudioRenderDevice = PV_FOURCC("cdra");
constexpr ULONG kTagVideoRenderDevice = PV_FOURCC("drdv");
constexpr ULONG kTagAudioRenderFilter = PV_FOURCC("frua");
constexpr ULONG kTagVideoRenderFilter = PV_FOURCC("frdv");
constexpr ULONG kTagAudioRenderPin = PV_FOURCC("prua");
constexpr ULONG kTagVideoRenderPin = PV_FOURCC("prdv");

// Shared base of the engine families with a mode-sized CG overlay (A7, Xilinx): open and close
// defaults, the CG buffer and its mapped view, the geometry of the CG video mode and the mode-sized
// CG operations over `ModeCgLayers`. Each family sets the geometry, maps the buffer and writes a
// rectangle its own way (`SetModeCgRect`).
#pragma once

#include <cstdint>

#include "IOApi/Card/ChannelMainFunc.h"
#include "IOApi/Card/ModeCgLayers.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class ModeCgMainFunc : public ChannelMainFunc {
 public:
  using ChannelMainFunc::ChannelMainFunc;
  ~ModeCgMainFunc() override {}

  uint32_t Open(uint32_t /*firstOverall*/, uint32_t /*firstInProcess*/) override { return 1; }
  uint32_t Close(uint32_t /*lastOverall*/, uint32_t /*lastInProcess*/) override { return 1; }
  uint32_t EnableSimulation() override {
    m_uiNoHardware = 1;
    return 1;
  }
  uint32_t GetCgBuffer(uint32_t** buffer) override {
    *buffer = m_pCgBuffer;
    return 1;
  }
  uint32_t ClearCurrentScreen() override { return Layers().ClearThroughHelpers(); }

  // ---- Mode-sized CG layers (width x height of the CG video mode).
  virtual uint32_t GetModeCgPixel(int32_t x, uint32_t y, uint32_t* value) { return Layers().GetPixel(x, y, value); }
  virtual uint32_t SetModeCgPixel(uint32_t x, uint32_t y, uint32_t value) { return Layers().SetPixel(x, y, value); }
  virtual uint32_t GetModeCgRow(uint32_t y, uint32_t* row) { return Layers().GetRow(y, row); }
  virtual uint32_t SetModeCgRow(uint32_t y, const uint32_t* row) { return Layers().SetRow(y, row); }
  virtual uint32_t GetModeCgRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
    return Layers().GetRowSegment(x, y, count, pixels);
  }
  virtual uint32_t SetModeCgRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
    return Layers().SetRowSegment(x, y, count, pixels);
  }
  virtual uint32_t GetModeCgColumn(uint32_t x, uint32_t* column) { return Layers().GetColumn(x, column); }
  virtual uint32_t SetModeCgColumn(uint32_t x, const uint32_t* column) { return Layers().SetColumn(x, column); }
  virtual uint32_t GetModeCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
    return Layers().GetColumnSegment(x, y, count, pixels);
  }
  virtual uint32_t SetModeCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
    return Layers().SetColumnSegment(x, y, count, pixels);
  }
  virtual uint32_t GetModeCgLayer(uint32_t* pixels, uint32_t layer) { return Layers().GetLayer(pixels, layer); }
  virtual uint32_t SetModeCgLayer(const uint32_t* pixels, uint32_t layer) { return Layers().SetLayer(pixels, layer); }
  virtual uint32_t GetModeCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t* pixels) {
    return Layers().GetRect(x, y, w, h, pixels);
  }
  virtual uint32_t SetModeCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) = 0;
  // The extra argument is passed on and not used.
  virtual uint32_t UpdateModeCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels,
                                    uint32_t /*extra*/) {
    return SetModeCgRect(x, y, w, h, pixels);
  }

  CString m_strNamePrefix;
  uint32_t m_uiReserved0 = 0;
  uint32_t m_uiNoHardware = 0;
  uint32_t m_uiReserved1 = 0;
  uint32_t m_uiReserved2 = 0;
  // No mode set yet: the first SetCgVideoMode always applies.
  uint32_t m_uiCgVideoMode = 0xFFFFFFFFu;
  uint32_t m_uiCgHeight = 1080;
  uint32_t m_uiCgWidth = 1920;
  CCriticalSection m_csMode;
  uint32_t* m_pCgBuffer = nullptr;
  // Words of the CG buffer that are mapped; accesses past them are refused.
  uint64_t m_ullCgViewWords = 0;

 protected:
  // Word offset of the current CG layer; the board supports keep none yet.
  virtual uint64_t CurrentLayerOffset() const { return 0; }
  ModeCgLayers Layers() const {
    return ModeCgLayers{m_pCgBuffer, m_ullCgViewWords, m_uiCgWidth, m_uiCgHeight, CurrentLayerOffset()};
  }
};

}  // namespace iosdk

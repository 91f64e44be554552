// ICaptureFilterConfigure: the configuration interface the handler adds to the capture filter's
// proxy object; its IID is the GUID of the filter's configuration property set.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Platform/Com/com.h"

inline constexpr IID IID_ICaptureFilterConfigure = KSPROP_CARD_CONFIG;

struct ICaptureFilterConfigure : public IUnknown {
  // Id 0 of the configuration set: the value the driver keeps for the card.
  virtual HRESULT STDMETHODCALLTYPE GetValue(uint32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(uint32_t value) = 0;
  // GET of the property named by word 0; the results land in *cmd.
  virtual HRESULT STDMETHODCALLTYPE GetCmd(ConfigCommand* cmd) = 0;
  // SET of command word 0 with its values.
  virtual HRESULT STDMETHODCALLTYPE SetCmd(ConfigCommand* cmd) = 0;
  // GET of a block of the configuration set (the card description).
  virtual HRESULT STDMETHODCALLTYPE GetBlock(uint32_t id, uint32_t size, void* buffer) = 0;
  // GET / SET of a record of the user set (names, equaliser).
  virtual HRESULT STDMETHODCALLTYPE GetEx(uint32_t id, uint32_t size, void* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEx(uint32_t id, uint32_t size, void* buffer) = 0;

 protected:
  ~ICaptureFilterConfigure() = default;
};

// SET of `id` with two values; without an interface nothing is sent and the answer is NOERROR.
inline HRESULT send_config_set(ICaptureFilterConfigure* config, uint32_t id, uint32_t value1, uint32_t value2) {
  if (!config) return NOERROR;
  ConfigCommand cmd{};
  cmd.words[0] = id;
  cmd.words[1] = value1;
  cmd.words[2] = value2;
  return config->SetCmd(&cmd);
}

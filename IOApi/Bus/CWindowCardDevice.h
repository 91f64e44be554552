// Device I/O of the cards reached through the driver's register window (the A7-FPGA and Xilinx I/O
// families): the window 0x1000-0x7FFF through the register hooks or, outside the driver, the side
// device, bit operations, the hardware context, opening by index and enumeration. The model classes
// supply the device handle; the families add their transfers and what they do around open and close.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"

namespace iosdk {

class CWindowCardDevice : public CCardDeviceBase {
 public:
  uint32_t GetDriverVersion(uint32_t* version) override;
  uint32_t GetDeviceCount(uint32_t* count) override;
  uint32_t CloseCard() override;
  uint32_t GetMainBoardChipSetType(uint32_t* type) override;
  void SetHandle(HANDLE handle) override { m_hDevice = handle; }
  // The handle of the model's device; none here.
  virtual HANDLE CreateDeviceHandle(uint32_t index, uint32_t nameParameter);
  virtual uint32_t TryOpen(uint32_t index, uint32_t nameParameter);
  virtual uint32_t Open(uint32_t index, uint32_t nameParameter);

  // Register window: offsets 0x1000 <= offset < 0x8000. Without a hardware context or handle writes
  // are dropped and reads leave the value as it was, both succeeding.
  uint32_t SetGeneralRegister(uint32_t offset, uint32_t value);
  uint32_t GetGeneralRegister(uint32_t offset, uint32_t* value);
  bool ReadRegister(uint32_t offset, uint32_t* value) { return GetGeneralRegister(offset, value) != 0; }
  bool WriteRegister(uint32_t offset, uint32_t value) { return SetGeneralRegister(offset, value) != 0; }
  // `value` 1 sets, 0 clears the bit; anything else fails without writing.
  uint32_t SetRegisterBit(uint32_t offset, uint32_t bit, uint32_t value);
  uint32_t GetRegisterBit(uint32_t offset, uint32_t bit, uint32_t* value);
  // Keeps the driver's register-hook context and write-back area (the A7 and Xilinx names).
  uint32_t SetHardwareContext(void* context, void* writeBackArea);
  uint32_t SetHardwareObject(void* context, void* writeBackArea) { return SetHardwareContext(context, writeBackArea); }

  // Closes any open device, then opens the device of `index`; `error` is 1 on failure, else 0.
  bool OpenDevice(uint32_t index, uint32_t* error, uint32_t nameParameter);
  // Closes the handle when one is held and clears it; the families add their own steps.
  virtual bool CloseDevice();
  uint32_t QueryDevice();
  static uint32_t RoundUp512(uint32_t n) { return (n + 511u) & ~511u; }

  HANDLE m_hDevice = nullptr;
  uint32_t m_uiOpenIndex = 0;
  void* m_pHardwareContext = nullptr;
  void* m_pWriteBackArea = nullptr;

 protected:
  // What the families do differently around the shared steps.
  struct Behaviour {
    // A refused register offset is written to the SDK log.
    bool logRefusedOffsets = false;
    // TryOpen and Open succeed at once while a valid handle is held.
    bool keepOpenHandle = false;
  };
  explicit CWindowCardDevice(Behaviour behaviour) : m_behaviour(behaviour) {}

  // Runs after OpenDevice got a handle; false closes the device again and fails the open.
  virtual bool after_open() { return true; }
  // Sends side-device command `command`; the answer's value word goes to `answer_value`.
  bool send_command(uint32_t command, uint32_t* answer_value = nullptr);

 private:
  const Behaviour m_behaviour;
};

}  // namespace iosdk

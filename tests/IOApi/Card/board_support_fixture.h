// A root board support over the PCI-bridge generation's parts: the root FPGA map over a register
// array (reached through the device's BAR-3 path), a recording device double, recording chip
// doubles on the chip bases, the real settings store over a simulated 24C16 and a recording flash
// programmer. Every double writes its calls into one log, so the order across parts shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Firmware/CFlashProgrammer.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/CFpgaBase.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

namespace bstest {

using Log = std::vector<std::string>;

// The wide parameter takes the 8-bit chip values as well as 32-bit and size values, and a byte of
// 65 is logged as "65", not as a character.
inline std::string Num(uint64_t v) { return std::to_string(v); }

// The card's FPGA registers: 32-bit words by byte offset, 0 until written.
struct RegisterArray {
  // Kept sparse, so any byte offset can be used without giving the register space a size.
  std::map<uint32_t, uint32_t> words;
  // Returns a reference and creates the word as 0 if it is new, so reading an offset also adds it
  // to the map.
  uint32_t& operator[](uint32_t offset) { return words[offset]; }
  // The bit must be 0 to 31. With 0x6 in the word, bit 1 gives (6 >> 1) & 1 = 1 and bit 3 gives 0.
  uint32_t Bit(uint32_t offset, uint32_t bit) { return (words[offset] >> bit) & 1; }
};

// Device-I/O double: BAR space 3 reaches the register array; BAR 2 maps an 8 MB host window.
class DeviceDouble : public iosdk::CCardDeviceBase {
 public:
  // The size is divided by 4 because the window is held in 32-bit words; GetBarLength multiplies
  // by 4 again to answer bytes.
  DeviceDouble(Log& log, RegisterArray& regs) : log_(log), regs_(regs), memory(iosdk::CBoardSupport::kSdramTestBytes / 4) {}

  // Answers success for other spaces too but leaves *value as it was. Register traffic is not
  // logged, so it does not crowd the order of the named calls.
  uint32_t ReadBarRegister(uint32_t space, uint32_t offset, uint32_t* value) override {
    if (space == 3) *value = regs_[offset];
    return 1;
  }
  // A write to a space other than 3 is dropped and still answers success.
  uint32_t WriteBarRegister(uint32_t space, uint32_t offset, uint32_t value) override {
    if (space == 3) regs_[offset] = value;
    return 1;
  }
  uint32_t GetDeviceCount(uint32_t* count) override {
    log_.push_back("GetDeviceCount");
    *count = device_count;
    return 1;
  }
  uint32_t FindCard(uint32_t index) override { return Call("FindCard(" + Num(index) + ")"); }
  uint32_t OpenCard() override {
    // The card code is copied at the moment of opening, so a test must set found_device_id before
    // the board opens the card.
    m_uiDeviceCardCode = found_device_id;
    return Call("OpenCard");
  }
  uint32_t CloseCard() override { return Call("CloseCard"); }
  uint32_t ResetCard() override { return Call("ResetCard"); }
  uint32_t DisableLocalInterrupt(uint32_t line) override { return Call("DisableLocalInterrupt(" + Num(line) + ")"); }
  // BAR 2 answers the host address of the memory vector, so that vector must not be resized while
  // the window is in use. For any other refused or unknown BAR the answer is 0 and *address is
  // untouched.
  uint32_t MapBar(uint32_t bar, uint64_t* address) override {
    log_.push_back("MapBar(" + Num(bar) + ")");
    if (bar == 2 && window_mapped) {
      *address = reinterpret_cast<uintptr_t>(memory.data());
      return 1;
    }
    if (bar == 3 && fpga_window != 0) {
      *address = fpga_window;
      return 1;
    }
    return 0;
  }
  uint32_t UnmapBar(uint64_t* address) override {
    // The log line carries no address, so the address is kept here for tests that check which
    // window was given back.
    unmapped.push_back(*address);
    return Call("UnmapBar");
  }
  uint32_t MapRegisterBar() override { return Call("MapRegisterBar"); }
  uint32_t UnmapRegisterBar() override { return Call("UnmapRegisterBar"); }
  // Only a mapped BAR 2 has a length, in bytes; otherwise the length is 0 and the call fails. With
  // an 8 MB window, 2097152 words times 4 gives 8388608.
  uint32_t GetBarLength(uint32_t bar, uint64_t* length) override {
    *length = (bar == 2 && window_mapped) ? memory.size() * 4 : 0;
    return bar == 2 && window_mapped;
  }
  uint32_t GetMainBoardChipSetType(uint32_t* type) override {
    *type = 5000;
    return 1;
  }
  uint32_t GetDriverVersion(uint32_t* version) override {
    *version = 0x00010002;
    return 1;
  }

  uint32_t device_count = 1;
  uint32_t found_device_id = 0x9056;
  // When false, both MapBar(2) and GetBarLength(2) fail, as on a board whose memory window cannot
  // be reached.
  bool window_mapped = true;
  // Address MapBar(3) answers; 0: the mapping fails and the FPGA stays on the BAR path.
  uint64_t fpga_window = 0;
  std::vector<uint64_t> unmapped;
  std::vector<uint32_t> memory;  // the card-memory window

 private:
  // Common path for steps that always succeed: the text goes into the shared log and the answer is
  // 1.
  uint32_t Call(const std::string& name) {
    log_.push_back(name);
    return 1;
  }
  // The log and registers belong to the fixture and must outlive the double.
  Log& log_;
  RegisterArray& regs_;
};

// Decoder double: records each call as "D<n> <operation>".
class DecoderDouble : public iosdk::CVideoDecoderChip {
 public:
  // The cast picks one of the base constructors that take a pointer. The bus pointer is null, so
  // an operation that is not overridden here must not be relied on to reach a chip.
  DecoderDouble(Log& log, uint32_t n) : iosdk::CVideoDecoderChip(static_cast<iosdk::IIC_Oper*>(nullptr)), log_(log), n_(n) {}

  void Initial() override { R("Initial"); }
  void Uninitial() override { R("Uninitial"); }
  void SelectCvbsInput() override { R("SelectCvbsInput"); }
  void SelectYcInput() override { R("SelectYcInput"); }
  void SelectYuvInput() override { R("SelectYuvInput"); }
  void SelectSdiInput() override { R("SelectSdiInput"); }
  void SelectCvbs2Input() override { R("SelectCvbs2Input"); }
  void SelectYCvbsInput() override { R("SelectYCvbsInput"); }
  void SelectUCvbsInput() override { R("SelectUCvbsInput"); }
  void SelectVCvbsInput() override { R("SelectVCvbsInput"); }
  void SetModeNtsc() override { R("SetModeNtsc"); }
  void SetModePal() override { R("SetModePal"); }
  void SetVcrMode() override { R("SetVcrMode"); }
  void SetFastLockMode() override { R("SetFastLockMode"); }
  void SetContrast(uint8_t v) override { R("SetContrast(" + Num(v) + ")"); }
  void SetBrightness(uint8_t v) override { R("SetBrightness(" + Num(v) + ")"); }
  void SetHue(uint8_t v) override { R("SetHue(" + Num(v) + ")"); }
  void SetSaturation(uint8_t v) override { R("SetSaturation(" + Num(v) + ")"); }
  void SetSaturationEx(uint8_t v, uint32_t sub) override { R("SetSaturationEx(" + Num(v) + "," + Num(sub) + ")"); }
  void SetColorSpace(uint32_t mode, uint32_t value) override {
    R("SetColorSpace(" + Num(mode) + "," + Num(value) + ")");
  }
  void EnableGenlockOutput() override { R("EnableGenlockOutput"); }
  void ResetGenlock() override { R("ResetGenlock"); }
  // Not logged, so reading the lock state does not disturb a comparison of the operations.
  uint32_t GetLockStatus() override { return locked; }
  // One field, passes, decides this test, RegLogTest and Diagnose; setting it to 0 makes all three
  // fail for this chip. The text arguments are left unchanged.
  uint32_t RegTest() override {
    R("RegTest");
    return passes;
  }
  uint32_t RegLogTest(uint32_t mode, iosdk::CString& /*text*/) override {
    R("RegLogTest(" + Num(mode) + ")");
    return passes;
  }
  uint32_t Diagnose(iosdk::CString& /*text*/) override {
    R("Diagnose");
    return passes;
  }
  // Logs enable, kind and value but does not keep the settings, so GetEq goes on answering what
  // the test stored in eq.
  uint32_t SetEq(iosdk::EqSettings* eq) override {
    R("SetEq(" + Num(eq->enable) + "," + Num(eq->kind) + "," + Num(eq->value) + ")");
    return 1;
  }
  uint32_t GetEq(iosdk::EqSettings* out) override {
    *out = eq;
    return 1;
  }
  // A register that was never written reads as 0, and the read leaves no log line.
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override {
    *value = registers[reg];
    return 1;
  }
  // Stores the value for later reads and then logs it: on decoder 1, register 2 with value 5 gives
  // "D1 WriteRegister(2,5)".
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override {
    registers[reg] = value;
    R("WriteRegister(" + Num(reg) + "," + Num(value) + ")");
    return 1;
  }

  uint32_t locked = 1;
  uint32_t passes = 1;
  iosdk::EqSettings eq = {0, 0, 0, 0, 0};
  std::map<uint32_t, uint32_t> registers;

 private:
  // The chip number in the prefix is what lets Of pick out the lines of one decoder.
  void R(const std::string& what) { log_.push_back("D" + Num(n_) + " " + what); }
  Log& log_;
  uint32_t n_;
};

// Encoder double: records each call as "E<n> <operation>".
class EncoderDouble : public iosdk::CVideoEncoderChip {
 public:
  EncoderDouble(Log& log, uint32_t n) : iosdk::CVideoEncoderChip(static_cast<iosdk::IIC_Oper*>(nullptr)), log_(log), n_(n) {}

  // Encoder operations answer a result, and through R that is always 1. Only RegTest, RegLogTest
  // and Diagnose can be made to fail, by way of passes.
  uint32_t Initial() override { return R("Initial"); }
  uint32_t Uninitial() override { return R("Uninitial"); }
  uint32_t SetModePal() override { return R("SetModePal"); }
  uint32_t SetModeNtsc() override { return R("SetModeNtsc"); }
  uint32_t SetInternalSync() override { return R("SetInternalSync"); }
  uint32_t SetExternalSync(uint32_t v) override { return R("SetExternalSync(" + Num(v) + ")"); }
  uint32_t SelectCvbsOutput() override { return R("SelectCvbsOutput"); }
  uint32_t SelectYcOutput() override { return R("SelectYcOutput"); }
  uint32_t SelectYuvOutput() override { return R("SelectYuvOutput"); }
  uint32_t SelectSdiOutput() override { return R("SelectSdiOutput"); }
  uint32_t SetChromaPhase(uint8_t v) override { return R("SetChromaPhase(" + Num(v) + ")"); }
  uint32_t RegTest() override {
    R("RegTest");
    return passes;
  }
  uint32_t RegLogTest(uint32_t mode, iosdk::CString& /*text*/) override {
    R("RegLogTest(" + Num(mode) + ")");
    return passes;
  }
  uint32_t Diagnose(iosdk::CString& /*text*/) override {
    R("Diagnose");
    return passes;
  }
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override {
    *value = registers[reg];
    return 1;
  }
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override {
    registers[reg] = value;
    return R("WriteRegister(" + Num(reg) + "," + Num(value) + ")");
  }

  // Answer of the three self-tests; set it to 0 to play a faulty encoder.
  uint32_t passes = 1;
  std::map<uint32_t, uint32_t> registers;

 private:
  // Unlike the decoder's R this one returns 1, so that the overrides can log and answer in one
  // statement.
  uint32_t R(const std::string& what) {
    log_.push_back("E" + Num(n_) + " " + what);
    return 1;
  }
  Log& log_;
  uint32_t n_;
};

// Audio input and output doubles.
class AudioInDouble : public iosdk::CCardComponent {
 public:
  AudioInDouble(Log& log, uint32_t n) : log_(log), n_(n) {}
  // Logged with the prefix "A" and the input's number, as in "A2 SetSource(1)".
  uint32_t SetSource(uint32_t kind) override {
    log_.push_back("A" + Num(n_) + " SetSource(" + Num(kind) + ")");
    return 1;
  }
  uint32_t RegLogTest(uint32_t mode, iosdk::CString& /*text*/) override {
    log_.push_back("A" + Num(n_) + " RegLogTest(" + Num(mode) + ")");
    return passes;
  }
  uint32_t Diagnose(iosdk::CString& /*text*/) override {
    log_.push_back("A" + Num(n_) + " Diagnose");
    return passes;
  }
  // A codec's read-back test passes.
  uint32_t RegTest() override { return passes; }
  uint32_t passes = 1;

 private:
  Log& log_;
  uint32_t n_;
};

// Rests on a different base class from the input double, so the board takes the outputs in a
// separate group of pointers.
class AudioOutDouble : public iosdk::CChipTestInterface {
 public:
  AudioOutDouble(Log& log, uint32_t n) : log_(log), n_(n) {}
  // The call is logged as SelectOutput, so a test has to look for "O0 SelectOutput(1)" when
  // ReservedA(1) reaches output 0.
  uint32_t ReservedA(uint32_t kind) override {
    log_.push_back("O" + Num(n_) + " SelectOutput(" + Num(kind) + ")");
    return 1;
  }
  uint32_t RegLogTest(uint32_t mode, iosdk::CString& /*text*/) override {
    log_.push_back("O" + Num(n_) + " RegLogTest(" + Num(mode) + ")");
    return passes;
  }
  uint32_t Diagnose(iosdk::CString& /*text*/) override {
    log_.push_back("O" + Num(n_) + " Diagnose");
    return passes;
  }
  uint32_t passes = 1;

 private:
  Log& log_;
  uint32_t n_;
};

// Flash-programmer double: records the image source and the operation.
class FlashDouble : public iosdk::CFlashProgrammer {
 public:
  explicit FlashDouble(Log& log) : log_(log) {}
  // Both image loads answer 0 whatever result holds, unlike the operations below. The buffer is
  // not read; only its length is logged.
  uint32_t LoadImageFromBuffer(uint8_t* /*buffer*/, uint32_t length) override {
    return R("LoadImageFromBuffer(" + Num(length) + ")", 0);
  }
  uint32_t LoadImageFromFile(iosdk::CString /*name*/) override { return R("LoadImageFromFile", 0); }
  uint32_t ReadToImage() override { return R("ReadToImage", result); }
  uint32_t Program() override { return R("Program", result); }
  uint32_t Verify() override { return R("Verify", result); }
  uint32_t ProgramAndVerify() override { return R("ProgramAndVerify", result); }
  uint32_t Reconfigure() override { return R("Reconfigure", result); }
  uint32_t ReconfigureNoWait() override { return R("ReconfigureNoWait", result); }
  // The state 3 and the 42 percent are written even when result is 0, so a test can tell passed-on
  // values from a failed answer.
  uint32_t GetProgress(uint32_t* state, uint32_t* percent) override {
    *state = 3;
    *percent = 42;
    return R("GetProgress", result);
  }
  // Answer of the operations that work on the loaded image; set it to 0 to make them fail.
  uint32_t result = 1;

 private:
  // The caller supplies the answer, which is how the loads can return 0 while the rest follow
  // result.
  uint32_t R(const std::string& what, uint32_t answer) {
    log_.push_back("F " + what);
    return answer;
  }
  Log& log_;
};

// Which parts a board carries.
struct Parts {
  // Parts are filled from number 0 upwards: with 2 decoders, numbers 0 and 1 exist and the board
  // gets null for 2 and 3.
  uint32_t decoders = 4;
  uint32_t encoders = 4;
  uint32_t audio = 4;
};

// A board support with its parts; the store over a 24C16 on the kernel's clock.
class BoardSupportTest : public KernelTest {
 protected:
  // 10000 units of 100 ns make 1 ms, so the 5 * kMs given to the EEPROM is 50000 units, or 5 ms.
  static constexpr int64_t kMs = 10000;  // 100-ns units

  // The EEPROM asks for the time through the function it is given, so it follows the simulated
  // kernel clock and a test need not wait in real time.
  BoardSupportTest() : eeprom([] { return kernelsim::now(); }, 5 * kMs) { bus.Attach(&eeprom); }

  void SetUp() override {
    KernelTest::SetUp();
    // Every test starts with a fully fitted board; one that needs fewer parts calls Build again
    // with its own counts.
    Build(Parts{});
  }
  void TearDown() override {
    // Must come before the base TearDown, or the board's objects would still be allocated when the
    // kernel counts its blocks.
    Release();
    KernelTest::TearDown();
  }

  // Every pool object of the board, before the kernel counts what is left.
  void Release() {
    // The board goes first because it holds plain pointers to the parts. The FPGA goes before the
    // lock set and the device it was built on.
    board.reset();
    decoders.clear();
    encoders.clear();
    audio_in.clear();
    audio_out.clear();
    flash.reset();
    store.reset();
    fpga.reset();
    lock_set.reset();
    device.reset();
  }

  void Build(const Parts& parts) {
    // Frees the former board, so Build may be called repeatedly in one test. The registers and the
    // EEPROM are not reset and keep their contents for the next board.
    Release();
    device = std::make_unique<DeviceDouble>(log, regs);
    lock_set = std::make_unique<iosdk::CCardLockSet>(0);
    fpga = std::make_unique<iosdk::CFpgaBase>(device.get(), lock_set.get());
    store = std::make_unique<iosdk::CBoardEeprom>(&gpio);
    store->m_WriteDevice = 0xA0;
    store->m_ReadDevice = 0xA0;
    flash = std::make_unique<FlashDouble>(log);
    // The arrays start as null, and the entries of parts that are not fitted stay null when they
    // reach the board's constructor.
    iosdk::CVideoDecoderChip* d[4] = {};
    iosdk::CVideoEncoderChip* e[4] = {};
    iosdk::CCardComponent* ai[4] = {};
    iosdk::CChipTestInterface* ao[4] = {};
    for (uint32_t n = 0; n < 4; ++n) {
      // The vector owns the double and the array gets a plain pointer. That pointer stays valid
      // when the vector grows, because only the unique_ptr moves, not the chip.
      if (n < parts.decoders) d[n] = decoders.emplace_back(std::make_unique<DecoderDouble>(log, n)).get();
      if (n < parts.encoders) e[n] = encoders.emplace_back(std::make_unique<EncoderDouble>(log, n)).get();
      // One count covers both directions, so an audio input and the output of the same number are
      // fitted together.
      if (n < parts.audio) {
        ai[n] = audio_in.emplace_back(std::make_unique<AudioInDouble>(log, n)).get();
        ao[n] = audio_out.emplace_back(std::make_unique<AudioOutDouble>(log, n)).get();
      }
    }
    board = std::make_unique<iosdk::CBoardSupport>(0, device.get(), fpga.get(), lock_set.get(), store.get(), d[0], d[1],
                                                   d[2], d[3], e[0], e[1], e[2], e[3], ai[0], ai[1], ai[2], ai[3],
                                                   ao[0], ao[1], ao[2], ao[3], flash.get());
    // Drops whatever was logged while the board was built, so a test starts with an empty log.
    log.clear();
  }

  // The log since the last call, then cleared.
  Log Take() {
    // Copies before clearing, so that successive calls give separate phases.
    Log out = log;
    log.clear();
    return out;
  }
  // Calls of one part only ("D1", "E0", "F", ...).
  Log Of(const std::string& part) const {
    // Leaves the log as it is. The space after the part name belongs to the match and is cut off
    // with it: Of("D1") turns "D1 SetHue(5)" into "SetHue(5)". Device calls have no prefix and are
    // not found this way.
    Log out;
    for (const std::string& l : log)
      if (l.rfind(part + " ", 0) == 0) out.push_back(l.substr(part.size() + 1));
    return out;
  }
  // The count belongs to the EEPROM, which Build does not replace, so compare it before and after
  // a step.
  uint32_t Writes() const { return eeprom.WriteCycles(); }

  // The log and registers come before the doubles that refer to them, so they are destroyed later.
  Log log;
  RegisterArray regs;
  cardsim::Eeprom24c16 eeprom;
  cardsim::I2cBus bus;
  // Refers to the bus above, and the store made in Build drives the EEPROM through it.
  sdktest::TestGpioMaster gpio{bus};
  std::unique_ptr<DeviceDouble> device;
  std::unique_ptr<iosdk::CCardLockSet> lock_set;
  std::unique_ptr<iosdk::CFpgaBase> fpga;
  std::unique_ptr<iosdk::CBoardEeprom> store;
  std::unique_ptr<FlashDouble> flash;
  // These four vectors own the chip doubles; index n is the double that logs with number n.
  std::vector<std::unique_ptr<DecoderDouble>> decoders;
  std::vector<std::unique_ptr<EncoderDouble>> encoders;
  std::vector<std::unique_ptr<AudioInDouble>> audio_in;
  std::vector<std::unique_ptr<AudioOutDouble>> audio_out;
  // Declared last, so even without Release it would be destroyed before the parts it points to.
  std::unique_ptr<iosdk::CBoardSupport> board;
};

}  // namespace bstest

/*
 * Bit-bangs JTAG on a bridge card: the output lines are bits in the word index of a BAR 2 write,
 * and the input comes back through the bridge's user pin. OpenPort has to succeed first, since
 * without a window a line call changes the remembered word but reaches no card. ClosePort rests
 * the lines before it gives up the window.
 */
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"

namespace iosdk {

namespace {
// Bridge register 0x18 bit 6: ready-input enable of local address space 0.
constexpr uint32_t kSpaceRegister = 0x18;
constexpr uint32_t kReadyBit = 6;
}  // namespace

CPlxJbcProgrammer::CPlxJbcProgrammer(uint32_t cardNumber, CPlxCardDevice* device)
    : m_cardNumber(cardNumber), m_device(device) {}

void CPlxJbcProgrammer::WriteLineWord() {
  if (!m_window) return;
  // The levels travel in the address of the write, not in its data.
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(static_cast<uintptr_t>(m_window)) + m_lineWord, 0);
}

// The bit is a mask, not a bit number. A level above 1 is refused before the word changes.
uint32_t CPlxJbcProgrammer::SetLine(uint32_t bit, uint32_t level) {
  if (level > 1) return 0;
  m_lineWord = level ? (m_lineWord | bit) : (m_lineWord & ~bit);
  WriteLineWord();
  return 1;
}

uint32_t CPlxJbcProgrammer::SetJtagLine0(uint32_t level) { return SetLine(kTck, level); }
uint32_t CPlxJbcProgrammer::SetJtagLine1(uint32_t level) { return SetLine(kTms, level); }
uint32_t CPlxJbcProgrammer::SetJtagLine2(uint32_t level) { return SetLine(kTdi, level); }

// The write that raises the read bits goes out before the input is sampled; the bits then stay set
// in the word.
uint32_t CPlxJbcProgrammer::ReadJtagLine(uint32_t* level) {
  m_lineWord |= kReadBits;
  WriteLineWord();
  return m_device && m_device->ReadUserInput(0, level) ? 1 : 0;
}

uint32_t CPlxJbcProgrammer::OpenPort() {
  if (!m_device) return 0;
  if (!m_device->FindCard(m_cardNumber) || !m_device->OpenCard()) return 0;
  if (!m_device->SetBridgeRegisterBit(kSpaceRegister, kReadyBit, 0)) return 0;
  m_window = 0;
  // No line write may go through a window that was not mapped.
  if (!m_device->MapBar(2, &m_window) || !m_window) return 0;
  m_device->SetUserOutput(0, 0);
  // Each line goes 0,1 three times and ends high; the writes after the loops settle TCK and TDI
  // low and TMS high, which on a fresh object is the rest word 0x13AC.
  for (int i = 0; i < 6; i++) SetJtagLine0(i & 1);
  for (int i = 0; i < 6; i++) SetJtagLine1(i & 1);
  for (int i = 0; i < 6; i++) SetJtagLine2(i & 1);
  SetJtagLine0(0);
  SetJtagLine1(1);
  SetJtagLine2(0);
  return m_device->SetUserOutput(0, 0);
}

uint32_t CPlxJbcProgrammer::ClosePort() {
  if (!m_device) return 0;
  if (!m_device->SetUserOutput(0, 1)) return 0;
  SetJtagLine0(0);
  SetJtagLine1(1);
  SetJtagLine2(0);
  if (!m_device->SetBridgeRegisterBit(kSpaceRegister, kReadyBit, 1)) return 0;
  if (!m_device->UnmapBar(&m_window)) return 0;
  m_window = 0;
  return m_device->CloseCard() ? 1 : 0;
}

}  // namespace iosdk

// The log frame every Io_ operation of the facade shares.
//
// An operation builds the frame with its qualified name and card number, writes its Entry line and
// ends with `return frame.Exit(result, ...)`. A return without Exit (a failed argument check, or an
// early answer of the operation) writes no Exit line. In every format the first %s is the
// operation's name; the values follow in the format's order, and Exit appends the result as the
// format's last value.
#pragma once

#include <cstdint>

#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

class IoOperationFrame {
 public:
  IoOperationFrame(const char* name, uint32_t cardNum) : m_name(name), m_card_num(static_cast<int>(cardNum)) {}

  const char* Name() const { return m_name; }
  int CardNum() const { return m_card_num; }

  template <typename... Values>
  void Entry(const char* format, Values... values) const {
    g_SdkLogger.WriteFormat(format, m_name, values...);
  }

  template <typename... Values>
  uint32_t Exit(uint32_t result, const char* format, Values... values) const {
    g_SdkLogger.WriteFormat(format, m_name, values..., static_cast<int>(result));
    return result;
  }

  // The parameter-error line of a failed argument check at source line `line`; answers
  // IOAPI_ERROR_PARAM.
  uint32_t ParamError(int line) const {
    g_SdkLogger.WriteFormat(" Exit ****************  %s m_uiCardNum=%d Line =%d error param", m_name, m_card_num,
                            line);
    return IOAPI_ERROR_PARAM;
  }

 private:
  const char* m_name;
  int m_card_num;
};

}  // namespace iosdk

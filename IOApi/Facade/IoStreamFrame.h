// The log frame of the facade's per-channel stream operations (capture and playback): entry and
// exit lines naming the channel, the frame type and the channel, or none; and the answer of a card
// call (0 from the card: IOAPI_ERROR_FAILED).
#pragma once

#include <cstdint>

#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Facade/IoOperationFrame.h"

namespace iosdk {

class IoStreamFrame : public IoOperationFrame {
 public:
  enum Log { kNoLog, kChannelLog, kFrameTypeLog };

  // Writes the entry line of `log`.
  IoStreamFrame(const char* name, uint32_t cardNum, Log log, uint32_t type, uint32_t channel)
      : IoOperationFrame(name, cardNum), m_log(log), m_type(static_cast<int>(type)) {
    if (log == kChannelLog)
      Entry(" Entry %s m_uiCardNum=%d uiChannel =%d", CardNum(), static_cast<int>(channel));
    else if (log == kFrameTypeLog)
      Entry(" Entry %s m_uiCardNum=%d uiType=%d uiChannel =%d", CardNum(), m_type, static_cast<int>(channel));
  }

  // `result`, after the exit line of the frame's log.
  uint32_t Exit(uint32_t result) const {
    if (m_log == kChannelLog) return IoOperationFrame::Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", CardNum());
    if (m_log == kFrameTypeLog)
      return IoOperationFrame::Exit(result, " Exit %s m_uiCardNum=%d uiType=%d bResult =%d", CardNum(), m_type);
    return result;
  }

  static uint32_t Answer(uint32_t cardResult) { return cardResult == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK; }

 private:
  Log m_log;
  int m_type;
};

}  // namespace iosdk

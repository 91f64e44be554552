// Serialises the DMA transfers of several clients of one card over the card's device-I/O object.
//
// A client registers a slot with a direction, submits a buffer and later waits on its slot; one
// worker takes the requests in submission order, runs each transfer on its DMA channel and wakes the
// client. Inside the driver the worker never starts and waits return at once, so submitted requests
// stay queued.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Core/CFifo.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

struct DmaRequest {
  uint32_t uiSlotId;
  void* pBuffer;
  // Which of the card's frame or audio buffers the transfer addresses.
  uint32_t uiCardBufferIndex;
  uint32_t uiLength;
};

struct DmaRequestSlot : public PoolObject {
  uint32_t uiDirection;
  uint32_t uiPending;
  // Automatic reset; signalled when the slot's request is done.
  HANDLE hDone;
};

class CDmaRequestQueue : public PoolObject {
 public:
  // Wait time-out of the two FIFOs.
  static constexpr uint32_t kFifoTimeoutMs = 10000;

  explicit CDmaRequestQueue(CCardDeviceBase* device);
  virtual ~CDmaRequestQueue();
  CDmaRequestQueue(const CDmaRequestQueue&) = delete;
  CDmaRequestQueue& operator=(const CDmaRequestQueue&) = delete;

  // Sets up n slots and requests and starts the worker.
  virtual uint32_t Init(uint32_t n);
  // Stops the worker and frees the tables (and any slot still registered).
  virtual uint32_t Uninit();
  virtual uint32_t Register(uint32_t* id, uint32_t direction);
  virtual uint32_t Unregister(uint32_t id);
  // Stores the slot's pending flag.
  virtual uint32_t GetEvent(uint32_t id, uint32_t* pending);
  // Waits until the slot's request is done.
  virtual uint32_t Wait(uint32_t id);
  virtual uint32_t Submit(uint32_t id, void* buffer, uint32_t cardBufferIndex, uint32_t length);

  // The worker's loop: serves requests until the stop event is signalled; returns 1.
  uint32_t Worker();
  // Serves the oldest queued request, if any: 1 when one was taken from the work FIFO.
  uint32_t ServeOneRequest();
  static DWORD ThreadProc(LPVOID queue);

  CCardDeviceBase* m_pDevice;
  HANDLE m_hThread;
  HANDLE m_hStop;
  CCriticalSection m_Lock;
  uint32_t m_nSlots;
  uint32_t m_nRegistered;
  DmaRequestSlot** m_ppSlots;
  CFifo<DmaRequest> m_WorkFifo;
  CFifo<DmaRequest> m_FreeFifo;
  DmaRequest* m_pRequests;

 private:
  DmaRequestSlot* SlotLocked(uint32_t id) const;
  void FreeTablesLocked();
};

}  // namespace iosdk

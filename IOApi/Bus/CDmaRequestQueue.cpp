/*
 * Passes DMA requests from clients to one worker thread through two FIFOs. Submit takes a free
 * entry, fills it and puts it on the work FIFO; ServeOneRequest runs the transfer, signals the
 * client's slot and returns the entry to the free FIFO. m_Lock guards the slot table and is let go
 * during transfers and waits. Init comes first, and Uninit comes before destruction, because the
 * destructor does not stop the worker.
 */
#include "IOApi/Bus/CDmaRequestQueue.h"

#include "Runtime/runtime.h"

namespace iosdk {

namespace {

class QueueLock {
 public:
  explicit QueueLock(CCriticalSection& section) : m_section(section) { m_section.Lock(); }
  ~QueueLock() { release(); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  // Lets a method drop the lock before it blocks; m_held keeps the destructor from unlocking a
  // second time.
  void release() {
    if (m_held) m_section.Unlock();
    m_held = false;
  }

 private:
  CCriticalSection& m_section;
  bool m_held = true;
};

// Allocates n elements of T from the SDK pool; null when n is 0, too large or the pool is out.
template <typename T>
T* AllocateArray(uint32_t n) {
  if (n == 0 || n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(sdk_pool_alloc(static_cast<size_t>(n) * sizeof(T)));
}

}  // namespace

CDmaRequestQueue::CDmaRequestQueue(CCardDeviceBase* device)
    : m_pDevice(device),
      m_hThread(nullptr),
      m_hStop(nullptr),
      m_nSlots(0),
      m_nRegistered(0),
      m_ppSlots(nullptr),
      m_WorkFifo(kFifoTimeoutMs),
      m_FreeFifo(kFifoTimeoutMs),
      m_pRequests(nullptr) {}

CDmaRequestQueue::~CDmaRequestQueue() {
  QueueLock lock(m_Lock);
  FreeTablesLocked();
}

DmaRequestSlot* CDmaRequestQueue::SlotLocked(uint32_t id) const {
  if (m_ppSlots == nullptr || id >= m_nSlots) return nullptr;
  return m_ppSlots[id];
}

void CDmaRequestQueue::FreeTablesLocked() {
  if (m_ppSlots != nullptr) {
    // Slots still registered would otherwise be lost with the table.
    for (uint32_t i = 0; i < m_nSlots; ++i) {
      if (DmaRequestSlot* slot = m_ppSlots[i]) {
        if (slot->hDone) CloseHandle(slot->hDone);
        delete slot;
      }
    }
    pool_free(m_ppSlots);
    m_ppSlots = nullptr;
  }
  pool_free(m_pRequests);
  m_pRequests = nullptr;
  m_nSlots = 0;
  m_nRegistered = 0;
}

uint32_t CDmaRequestQueue::Init(uint32_t n) {
  QueueLock lock(m_Lock);
  if (m_ppSlots != nullptr) return 0;  // already set up

  DmaRequestSlot** slots = AllocateArray<DmaRequestSlot*>(n);
  DmaRequest* requests = AllocateArray<DmaRequest>(n);
  if (slots == nullptr || requests == nullptr) {
    pool_free(slots);
    pool_free(requests);
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    slots[i] = nullptr;
    requests[i] = DmaRequest{0, nullptr, 0, 0};
  }
  m_nSlots = n;
  m_nRegistered = 0;
  m_ppSlots = slots;
  m_pRequests = requests;

  // Requests left from an earlier run are dropped.
  while (m_WorkFifo.Pop()) {
  }
  while (m_FreeFifo.Pop()) {
  }
  m_WorkFifo.Resize(n);
  m_FreeFifo.Resize(n);
  // The free entries act as permits, and Submit overwrites their content: with n = 4, a fifth
  // request is refused until the worker has finished one.
  for (uint32_t i = 0; i < n; ++i) m_FreeFifo.Push(m_pRequests[i]);

  // Manual reset, so the stop stays visible to the worker's checks until Uninit closes the event.
  m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hStop == nullptr) return 0;
  m_hThread = CreateThread(nullptr, 0, &CDmaRequestQueue::ThreadProc, this, 0, nullptr);
  return 1;
}

uint32_t CDmaRequestQueue::Uninit() {
  // The worker takes the lock for every request: stop it before taking the lock here.
  if (m_hStop) SetEvent(m_hStop);
  // A transfer in progress is finished first, since the worker checks the stop event only between
  // requests.
  if (m_hThread) WaitForMultipleObjects(1, &m_hThread, TRUE, INFINITE);

  QueueLock lock(m_Lock);
  if (m_hStop) CloseHandle(m_hStop);
  m_hStop = nullptr;
  if (m_hThread) CloseHandle(m_hThread);
  m_hThread = nullptr;
  FreeTablesLocked();
  return 1;
}

uint32_t CDmaRequestQueue::Register(uint32_t* id, uint32_t direction) {
  QueueLock lock(m_Lock);
  if (id == nullptr || m_ppSlots == nullptr || m_nRegistered >= m_nSlots) return 0;
  // The lowest empty index becomes the id, so ids are reused: with 0 and 2 taken, the client gets
  // 1.
  uint32_t index = 0;
  while (index < m_nSlots && m_ppSlots[index] != nullptr) ++index;
  if (index == m_nSlots) return 0;

  DmaRequestSlot* slot = new DmaRequestSlot;
  if (slot == nullptr) return 0;
  slot->uiDirection = direction;
  slot->uiPending = 0;
  slot->hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_ppSlots[index] = slot;
  if (slot->hDone == nullptr) return 0;

  *id = index;
  ++m_nRegistered;
  return 1;
}

uint32_t CDmaRequestQueue::Unregister(uint32_t id) {
  QueueLock lock(m_Lock);
  DmaRequestSlot* slot = SlotLocked(id);
  if (slot == nullptr) return 0;
  if (slot->hDone) {
    SetEvent(slot->hDone);  // wakes a waiting client
    CloseHandle(slot->hDone);
  }
  delete slot;
  m_ppSlots[id] = nullptr;
  if (m_nRegistered > 0) --m_nRegistered;
  return 1;
}

uint32_t CDmaRequestQueue::GetEvent(uint32_t id, uint32_t* pending) {
  QueueLock lock(m_Lock);
  DmaRequestSlot* slot = SlotLocked(id);
  if (slot == nullptr || pending == nullptr) return 0;
  *pending = slot->uiPending;
  return 1;
}

uint32_t CDmaRequestQueue::Wait(uint32_t id) {
  if (id >= m_nSlots) return 0;
  QueueLock lock(m_Lock);
  DmaRequestSlot* slot = SlotLocked(id);
  if (slot == nullptr) return 0;
  HANDLE done = slot->hDone;
  if (slot->uiPending) {
    // The worker needs the lock to clear the flag and signal the event, so waiting with it held
    // would never end.
    lock.release();
    if (WaitForSingleObject(done, INFINITE) == WAIT_FAILED) return 0;
  } else {
    // A request that ended before this call left the event signalled; clearing it keeps that
    // signal from ending a later wait.
    ResetEvent(done);
  }
  return 1;
}

uint32_t CDmaRequestQueue::Submit(uint32_t id, void* buffer, uint32_t cardBufferIndex, uint32_t length) {
  QueueLock lock(m_Lock);
  DmaRequestSlot* slot = SlotLocked(id);
  if (slot == nullptr || buffer == nullptr) return 0;
  DmaRequest request;
  // Only looks at the free entry; it is removed after the push, so a failed push loses no permit.
  if (!m_FreeFifo.GetFront(&request, 0)) return 0;
  request = DmaRequest{id, buffer, cardBufferIndex, length};
  if (!m_WorkFifo.Push(request)) return 0;
  // The worker may already see the request, but it needs the lock before it can clear the flag, so
  // setting it after the push is in time.
  slot->uiPending = 1;
  m_FreeFifo.Pop();
  return 1;
}

uint32_t CDmaRequestQueue::ServeOneRequest() {
  DmaRequest request;
  // The request stays at the front until the Pop below, so only one thread may serve at a time.
  if (!m_WorkFifo.GetFront(&request, 0)) return 0;

  QueueLock lock(m_Lock);
  DmaRequestSlot* slot = SlotLocked(request.uiSlotId);
  if (slot != nullptr) {
    // Direction 0 runs on DMA channel 1, every other direction on channel 0.
    const uint32_t direction = slot->uiDirection;
    const uint32_t channel = (direction == 0) ? 1 : 0;
    lock.release();
    if (m_pDevice != nullptr) {
      m_pDevice->LockDmaChannel(channel);
      if (m_pDevice->DmaTransfer(channel, request.pBuffer, request.uiCardBufferIndex, request.uiLength, direction))
        m_pDevice->WaitDmaNotification(channel);
      m_pDevice->UnlockDmaChannel(channel);
    }
    QueueLock relock(m_Lock);
    // The slot may have been unregistered during the transfer.
    if (DmaRequestSlot* done = SlotLocked(request.uiSlotId)) {
      // Reached after a failed transfer too, so that the client does not wait forever; a Wait
      // result of 1 therefore does not prove success.
      done->uiPending = 0;
      SetEvent(done->hDone);
    }
  }
  // A request whose slot was unregistered is dropped without a transfer.
  m_WorkFifo.Pop();
  m_FreeFifo.Push(request);
  return 1;
}

uint32_t CDmaRequestQueue::Worker() {
  while (WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) {
    // Sleeps only when the queue is empty; queued requests are served back to back.
    if (!ServeOneRequest()) Sleep(1);
  }
  return 1;
}

DWORD CDmaRequestQueue::ThreadProc(LPVOID queue) {
  return static_cast<CDmaRequestQueue*>(queue)->Worker();
}

}  // namespace iosdk

// Helpers of the data-centre tests: a stand-in for the main window that
// records what the data centre posts to it, a thread queue that stands for a
// device's collection thread, and a device with a pending-write count.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/CString.h"
#include "os/Messages.h"
#include "rtdb/ChannelLink.h"

// One posted message as the tests compare it.
struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const PostedMessage& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};

// Installs itself as the main window's request target of the test thread for
// its lifetime; Take drains what was posted to it.
class MainWindowRecorder : public CMessageTarget {
public:
  MainWindowRecorder() : m_previous(GetMainWindowTarget()) { SetMainWindowTarget(Create()); }
  ~MainWindowRecorder() override {
    SetMainWindowTarget(m_previous);
    Destroy();
  }
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }

  std::vector<PostedMessage> Take() {
    std::vector<PostedMessage> out;
    MSG msg;
    while (PeekMessage(&msg, GetSafeHwnd(), 0, 0, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  }

  // Only the messages of one number.
  std::vector<PostedMessage> Take(UINT message) {
    std::vector<PostedMessage> out;
    for (const PostedMessage& m : Take()) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }

  // Hands every queued alarm-record request to the data centre as the main
  // window does: the number handled.
  template <class Centre>
  int WriteAlarmRecords(Centre& centre) {
    int n = 0;
    for (const PostedMessage& m : Take(WMU_ALARM_RECORD)) {
      centre.WriteAlarmRecord(static_cast<std::int32_t>(m.wParam), static_cast<std::int32_t>(m.lParam));
      ++n;
    }
    return n;
  }

private:
  HWND m_previous;
};

// The message queue of a device collection thread that does not run: writes
// posted to its id wait there until Drain takes them (on a helper thread
// that adopts the queue, as the collection thread would).
class DeviceThreadQueue {
public:
  explicit DeviceThreadQueue(DWORD threadId) : m_threadId(threadId), m_queue(msgcore::CreateQueue(threadId)) {}
  ~DeviceThreadQueue() { msgcore::CloseQueue(m_queue); }
  DeviceThreadQueue(const DeviceThreadQueue&) = delete;
  DeviceThreadQueue& operator=(const DeviceThreadQueue&) = delete;

  DWORD GetThreadId() const { return m_threadId; }

  struct Write {
    WPARAM device;
    std::string text;
  };

  // Takes every queued write command, deleting the texts as the device would.
  std::vector<Write> Drain() {
    std::vector<Write> out;
    std::thread reader([&] {
      msgcore::BindQueueToCurrentThread(m_queue);
      MSG msg;
      while (PeekMessage(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE)) {
        std::unique_ptr<CString> text(reinterpret_cast<CString*>(msg.lParam));
        if (msg.message == WMD_DEVICE_WRITE) out.push_back({msg.wParam, text ? text->str() : std::string()});
      }
      // The queue outlives this helper thread.
      msgcore::BindQueueToCurrentThread(nullptr);
    });
    reader.join();
    return out;
  }

private:
  DWORD m_threadId;
  std::shared_ptr<CThreadQueue> m_queue;
};

// A device whose collection thread counts the writes it has not handled yet.
class FakeChannelDevice : public IChannelDevice {
public:
  std::atomic<std::int32_t>* GetPendingWriteCount() override { return m_hasThread ? &m_pending : nullptr; }
  std::atomic<std::int32_t> m_pending{0};
  bool m_hasThread = true;
};

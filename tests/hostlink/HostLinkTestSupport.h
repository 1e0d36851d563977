// Helpers of the host-link tests: a fresh program directory, a container on
// memory disks (with injected write failures), a fake main frame, a channel
// whose transport is two byte queues, and hand-made frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ShellServices.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/Path.h"
#include "hostlink/LinkChannel.h"
#include "hostlink/LinkHost.h"
#include "hostlink/LinkManager.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"
#include "support/MemoryDisk.h"
#include "support/ScopedProgramDirectory.h"
#include "support/WaitUntil.h"

namespace hostlink_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Str(const std::string& s) { return Cat({Le32(static_cast<std::uint32_t>(s.size())), Text(s)}); }
inline Bytes Block(const Bytes& b) { return Cat({Le32(static_cast<std::uint32_t>(b.size())), b}); }

inline std::uint8_t Xor(const Bytes& b) {
  std::uint8_t x = 0;
  for (std::uint8_t v : b) x ^= v;
  return x;
}

// A frame written out by hand, with the check bytes and marks given.
inline Bytes RawFrame(std::uint32_t code, const Bytes& payload, std::uint8_t check, std::uint8_t checkCopy,
                      std::uint32_t reserved = 0, Bytes end = {0xFB, 0xFB}) {
  return Cat({{0xFA, 0xFA}, Le32(static_cast<std::uint32_t>(payload.size())), {check, checkCopy}, Le32(code),
              Le32(reserved), payload, end});
}

inline Bytes GoodFrame(std::uint32_t code, const Bytes& payload = {}, std::uint32_t reserved = 0) {
  const std::uint8_t x = Xor(payload);
  return RawFrame(code, payload, x, x, reserved);
}

inline CByteArray ToArray(const Bytes& b) {
  CByteArray a;
  a.vec() = b;
  return a;
}

// The acknowledgement the runtime sends for a command code.
inline Bytes AckFrame(std::uint32_t code) {
  return GoodFrame(0x10001, Cat({Le32(code), Str(GetAppDirectory().str())}));
}

using ::WaitUntil;

// Shell services that answer every box with OK (a failing disk reports
// its damage in a box).
class QuietShell : public IShellServices {
public:
  bool FreeCachedWindows() override { return false; }
  void RequestStopRun() override {}
  int MessageBoxRes(UINT, UINT, HWND) override { return 1; }
  int MessageBoxText(const CString&, UINT, HWND) override { return 1; }
};

// The two container disks on memory, built as the shell builds the real ones.
struct MemoryContainer {
  MemoryContainer() {
    auto d0 = std::make_unique<MemoryDisk>(0, 1024);
    auto d1 = std::make_unique<MemoryDisk>(1, 256);
    disk0 = d0.get();
    disk1 = d1.get();
    d0->Initialize();
    d1->Initialize();
    disks.AddDisk(std::move(d0), false);
    disks.AddDisk(std::move(d1), true);
  }
  Bytes Read(const char* name, int disk = 0, int* result = nullptr) {
    CByteArray out;
    const int r = disks.ReadEntry(name, out, disk);
    if (result) *result = r;
    return out.vec();
  }

  CStorageDiskSet disks;
  MemoryDisk* disk0 = nullptr;
  MemoryDisk* disk1 = nullptr;
};

// The main frame as the link sees it. A start request "starts" the run the
// way the frame does first: it reads the control document from the
// container (while a download is open it is refused, as the frame refuses
// it); a stop request returns to idle.
class FakeLinkHost : public ILinkHost {
public:
  explicit FakeLinkHost(CStorageDiskSet* disks) : m_disks(disks) {}

  void RequestStartRun() override {
    if (IsDownloadPending()) {
      ++refusedStarts;
      return;
    }
    ++startRequests;
    CByteArray doc;
    if (m_disks && m_disks->ReadEntry("VEXO_CTRLDOC", doc, 0) == 0) {
      startedWith = doc.vec();
      runState = 2;
    }
  }
  // The stop is at once, or with postsStops carried out later, as the
  // frame carries out its posted request: here by the next request.
  void RequestStopRun() override {
    ++stopRequests;
    if (stopStaysRunning) return;
    if (postsStops && !stopPosted) {
      stopPosted = true;
      return;
    }
    stopPosted = false;
    runState = kRunStateIdle;
  }
  int GetRunState() const override { return runState.load(); }
  // The frame's stop at once: refused while stopStaysRunning, else idle.
  RunStopBeforeChange StopRunBeforeChange() override {
    if (runState.load() == kRunStateIdle) return RunStopBeforeChange::wasIdle;
    ++changeStops;
    if (stopStaysRunning) return RunStopBeforeChange::refused;
    runState = kRunStateIdle;
    return RunStopBeforeChange::stopped;
  }
  void ClearWindowDcCache() override { ++cacheClears; }
  CStorageDiskSet* GetStorageDiskSet() override { return m_disks; }
  void CleanProjectFolders() override { ++projectFolderCleans; }

  std::atomic<int> startRequests{0};
  std::atomic<int> refusedStarts{0};
  std::atomic<int> stopRequests{0};
  std::atomic<int> changeStops{0};
  std::atomic<int> cacheClears{0};
  std::atomic<int> projectFolderCleans{0};
  std::atomic<int> runState{kRunStateIdle};
  bool stopStaysRunning = false;
  bool postsStops = false;
  bool stopPosted = false;
  Bytes startedWith;  // read after the polling thread has ended

private:
  CStorageDiskSet* m_disks;
};

// What the link tests stand on: a fresh program directory, quiet shell
// services, the container on memory and the fake main frame over it.
struct LinkTestBed {
  ScopedProgramDirectory dir;
  QuietShell shell;
  CShellServicesScope shellScope{&shell};
  MemoryContainer container;
  FakeLinkHost host{&container.disks};
};

// A channel whose transport is two byte queues: `incoming` is what the
// peer sent (taken in reads of at most `readLimit` bytes), `written` what
// the runtime wrote, each Write call kept apart.
class QueueChannel : public CLinkChannel {
public:
  explicit QueueChannel(CLinkManager* manager) : CLinkChannel(manager) {}
  int Write(const BYTE* data, int count) override {
    writes.emplace_back(data, data + count);
    return failWrites ? -1 : count;
  }
  int Read(BYTE* buffer, int maxCount) override {
    const size_t n = std::min({incoming.size() - taken, static_cast<size_t>(maxCount), readLimit});
    if (n > 0) std::memcpy(buffer, incoming.data() + taken, n);
    taken += n;
    return static_cast<int>(n);
  }
  void Feed(const Bytes& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  Bytes AllWritten() const {
    Bytes all;
    for (const Bytes& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }

  Bytes incoming;
  size_t taken = 0;
  size_t readLimit = static_cast<size_t>(-1);
  std::vector<Bytes> writes;
  bool failWrites = false;
};

// A runtime's link on a thread of its own: polls the active channel every
// few milliseconds (the main frame's tick) until it is stopped. Everything
// of the link runs on that thread.
class PollingThread {
public:
  explicit PollingThread(CLinkManager& manager) : m_manager(manager) {
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        m_manager.PollActive(m_manager.GetActiveChannel());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~PollingThread() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

private:
  CLinkManager& m_manager;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Polls the channel by hand (with a short pause) until the condition holds;
// false after `polls` polls without it (by default at least 30 s).
inline bool PollLinkUntil(CLinkManager& manager, CLinkChannel* channel, const std::function<bool()>& condition,
                          int polls = 30000) {
  for (int i = 0; i < polls; ++i) {
    manager.PollActive(channel);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Polls until the raw peer (Drain, got) has received as many bytes as
// expected; true when they are the expected ones.
template <class Peer>
bool PollUntilAnswered(CLinkManager& manager, CLinkChannel* channel, Peer& peer, const Bytes& expected) {
  return PollLinkUntil(manager, channel, [&] {
    peer.Drain();
    return peer.got.size() >= expected.size();
  }) && peer.got == expected;
}

// A download frame of an entry with `size` bytes of data.
inline Bytes EntryFrame(const std::string& name, size_t size) {
  return GoodFrame(0x10005, Cat({Str(name), Block(Bytes(size, 0x5A))}));
}

// The reply to 0x10006 for an entry that is not there: its name and an
// empty block.
inline Bytes MissingEntryReply(const std::string& name) { return GoodFrame(0x10005, Cat({Str(name), Block({})})); }

// An entry of random bytes, which does not pack.
inline Bytes UnpackableEntry(size_t size, std::uint32_t seed) {
  Bytes entry(size);
  for (auto& b : entry) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return entry;
}

}  // namespace hostlink_test

// An in-process line for link exchanges: every station on a shared bus sees
// what any other writes (the frames name their addressee), through a fault
// model that loses, duplicates, reorders and corrupts datagrams from a fixed
// seed. The tests run single-threaded on a fake clock: while one station
// waits, the others process what reached them (one level deep), so a send
// gets its answers without a second thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "os/Clock.h"
#include "ports/LinkExchange.h"

class CFakeLinkLine;

struct CFakeBus {
  std::vector<CFakeLinkLine*> stations;
  bool pumping = false;
  std::mt19937 rng{7};
  int lossPercent = 0;
  int duplicatePercent = 0;
  int reorderPercent = 0;
  int corruptPercent = 0;
  // Called for every datagram before the fault model; may change it or set
  // drop. The index counts datagrams written on the bus.
  std::function<void(int index, CByteArray& bytes, bool& drop)> hook;
  int datagrams = 0;
  int lost = 0, duplicated = 0, reordered = 0, corrupted = 0;

  bool Chance(int percent) { return percent > 0 && static_cast<int>(rng() % 100) < percent; }
  void Carry(const CFakeLinkLine& from, const CByteArray& bytes);
  void PumpOthers(const CFakeLinkLine& self);
};

class CFakeLinkLine : public ILinkLine {
public:
  CFakeLinkLine(CFakeBus& bus, const char* own, const char* remote) : m_bus(bus), own(own), remote(remote) {
    bus.stations.push_back(this);
  }

  CFakeBus& m_bus;
  CString own;
  CString remote;
  std::int32_t maxWindow = 64;
  std::int32_t pollSleep = 1;
  std::int32_t pollStep = 10;
  std::int32_t budgetScale = 1;
  bool ready = true;
  bool controlOn = true;
  bool stopRequested = false;
  bool ownStop = false;
  bool writeWaiting = false;
  bool lineOk = true;
  // Child devices by name; the function runs as the child's Collect(1).
  std::function<bool(const CString&)> child;
  // Replaces the exchange's processing while another station waits.
  std::function<void()> script;
  std::deque<CByteArray> inbox;
  std::vector<CByteArray> written;
  std::vector<std::uint32_t> waits;
  std::unique_ptr<CByteArray> held;  // a datagram held back to reorder
  int heldReads = 0;
  CLinkExchange exchange{*this};

  std::int32_t GetMaxWindow() override { return maxWindow; }
  void ScaleBudget(std::int32_t& budget) override { budget *= budgetScale; }
  std::int32_t GetFragmentSize() override { return 512; }
  std::int32_t GetPollSleep() override { return pollSleep; }
  std::int32_t GetPollStep() override { return pollStep; }
  void GetOwnAddress(CString& address) override { address = own; }
  void GetRemoteAddress(CString& address) override { address = remote; }
  bool ListenBeforeSend() override { return false; }
  void WriteBytes(const CByteArray& bytes, const CString&) override {
    written.push_back(bytes);
    m_bus.Carry(*this, bytes);
  }
  bool ReadBytes(CByteArray& bytes) override {
    bytes.RemoveAll();
    // A held datagram comes late, not never.
    if (held && ++heldReads > 5) {
      inbox.push_back(*held);
      held.reset();
    }
    while (!inbox.empty()) {
      bytes.Append(inbox.front().GetData(), inbox.front().GetSize());
      inbox.pop_front();
    }
    return true;
  }
  bool CheckLine() override { return lineOk; }
  void EncodeOutgoing(CByteArray&) override {}
  void DecodeIncoming(CByteArray&) override {}
  bool LinkReady() override { return ready; }
  bool IsControlOn() override { return controlOn; }
  bool StopRequested() override { return stopRequested; }
  bool WaitMs(std::uint32_t milliseconds) override {
    if (ownStop) return false;
    waits.push_back(milliseconds);
    ::Sleep(milliseconds);
    m_bus.PumpOthers(*this);
    return !ownStop;
  }
  bool WriteWaiting() override { return writeWaiting; }
  bool CollectChildNamed(const CString& name) override { return child ? child(name) : false; }
  std::uint32_t TickCount() override { return ::GetTickCount(); }
  std::int64_t Seconds() override { return GetClockSeconds(); }

  // Frames of every datagram written, in order, by kind.
  std::vector<std::vector<std::int32_t>> WrittenKinds() const {
    std::vector<std::vector<std::int32_t>> kinds;
    for (const CByteArray& d : written) {
      CByteArray copy = d;
      kinds.emplace_back();
      while (auto f = ParseCommFrames(copy)) kinds.back().push_back(f->GetKind());
    }
    return kinds;
  }
  int CountWaits(std::uint32_t milliseconds) const {
    int n = 0;
    for (std::uint32_t w : waits) n += w == milliseconds ? 1 : 0;
    return n;
  }
};

inline void CFakeBus::Carry(const CFakeLinkLine& from, const CByteArray& bytes) {
  const int index = datagrams++;
  for (CFakeLinkLine* to : stations) {
    if (to == &from) continue;
    CByteArray copy = bytes;
    bool drop = false;
    if (hook) hook(index, copy, drop);
    if (drop || Chance(lossPercent)) {
      ++lost;
      continue;
    }
    if (Chance(corruptPercent) && copy.GetSize() > 0) {
      copy[static_cast<int>(rng() % static_cast<unsigned>(copy.GetSize()))] ^= static_cast<BYTE>(1 + rng() % 255);
      ++corrupted;
    }
    const int copies = Chance(duplicatePercent) ? 2 : 1;
    duplicated += copies - 1;
    if (!to->held && Chance(reorderPercent)) {
      to->held = std::make_unique<CByteArray>(copy);
      to->heldReads = 0;
      ++reordered;
      continue;
    }
    for (int i = 0; i < copies; ++i) to->inbox.push_back(copy);
    if (to->held) {
      to->inbox.push_back(*to->held);
      to->held.reset();
    }
  }
}

inline void CFakeBus::PumpOthers(const CFakeLinkLine& self) {
  if (pumping) return;
  pumping = true;
  for (CFakeLinkLine* other : stations) {
    if (other == &self) continue;
    if (other->script) {
      other->script();
    } else {
      other->exchange.ProcessReceived();
    }
  }
  pumping = false;
}

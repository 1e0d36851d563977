// What the protocol device tests share: a link parent whose messaging
// object records what is written and hands out queued messages, the stream
// form of a protocol device with its network data table written by hand, and
// a recording clock setter.
#pragma once

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "devices/CommProtocol.h"
#include "devices/DevObj.h"
#include "devices/LinkFaces.h"
#include "script/TimeBuiltins.h"
#include "support/ByteBuilder.h"
#include "support/DeviceStreamBuilder.h"

constexpr std::int32_t kFakeLinkType = 93;

// A double as the eight little-endian bytes of a code-4 value.
inline CTestBytes& F64(CTestBytes& b, double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  b.I32(static_cast<std::int32_t>(u & 0xFFFFFFFFu)).I32(static_cast<std::int32_t>(u >> 32));
  return b;
}

class CFakeLinkDispatch final : public ILinkDispatch {
public:
  std::vector<CByteArray> written;
  std::deque<CByteArray> toRead;
  std::vector<std::int32_t> writeResults;  // taken in order; 0 once empty
  std::vector<std::int32_t> readBudgets;
  CDevObj* owner = nullptr;
  int owners = 0;

  void SetOwner(CDevObj& device) override {
    owner = &device;
    ++owners;
  }
  std::int32_t Write(const BYTE* data, std::int32_t length, std::int32_t, std::int32_t) override {
    CByteArray bytes;
    bytes.Append(data, length);
    written.push_back(bytes);
    if (writeResults.empty()) return 0;
    const std::int32_t r = writeResults.front();
    writeResults.erase(writeResults.begin());
    return r;
  }
  std::int32_t Read(CByteArray& data, std::int32_t budget, std::int32_t) override {
    readBudgets.push_back(budget);
    if (toRead.empty()) return 3;
    data = toRead.front();
    toRead.pop_front();
    return 0;
  }
  bool IsConnected() override { return true; }
  void SetReplyAddress(const CString&) override {}
};

class CFakeLinkParent final : public CDevObj, public ILinkDevice {
public:
  std::int32_t GetDevType() const override { return kFakeLinkType; }
  ILinkDispatch& GetLinkDispatch() override { return dispatch; }
  CFakeLinkDispatch dispatch;

protected:
  bool PostToThread(UINT, WPARAM, LPARAM) override { return true; }
};

class CRecordingClockSetter final : public ISystemClockSetter {
public:
  struct Call {
    int year, month, day, hour, minute, second;
  };
  std::vector<Call> calls;
  bool accept = true;
  void SetLocalTime(int year, int month, int day, int hour, int minute, int second) override {
    TrySetLocalTime(year, month, day, hour, minute, second);
  }
  bool TrySetLocalTime(int year, int month, int day, int hour, int minute, int second) override {
    calls.push_back({year, month, day, hour, minute, second});
    return accept;
  }
};

// One entry of a network data table.
struct TestNetEntry {
  std::string name;
  std::int32_t direction = 0;
  std::int32_t type = 1;
  std::int32_t peerIndex = 0;
  std::int32_t dataId = -1;
};

// The network data protocol's stream form; entries[0] is the status entry.
struct TestNetData {
  std::string localName = "NetA";
  std::string description = "d";
  std::int32_t period = 1000;
  std::int32_t divider = 1;
  std::string peerName = "NetB";
  std::int32_t takesTime = 0;
  std::int32_t providesTime = 0;
  std::vector<TestNetEntry> entries{TestNetEntry{"status", 0, 1, 0, -1}};

  CTestBytes Bytes() const {
    CTestBytes b;
    b.Str(localName).Str(description).I32(period).I32(static_cast<std::int32_t>(entries.size()) - 1).I32(divider);
    // The first copies of the time words are overwritten by the second.
    b.Str(peerName).I32(7).I32(7).I32(takesTime).I32(providesTime);
    for (const TestNetEntry& e : entries) b.Str(e.name).I32(e.direction).I32(e.type).I32(e.peerIndex).I32(e.dataId);
    return b;
  }
};

// The protocol device: the base (no channels, no children), the peer name,
// the protocol number and the protocol's own form.
inline CTestBytes ProtocolDeviceBytes(const std::string& name, std::int32_t number, const CTestBytes& protocol,
                                      const std::string& peer = "stored-peer") {
  TestDeviceBase base;
  base.name = name;
  base.childrenDetached = 1;
  base.period = 0;
  CTestBytes b = base.Bytes();
  b.Str(peer).I32(number).Raw(protocol);
  return b;
}

inline std::unique_ptr<CByteStream> ReadingStreamOf(const CTestBytes& bytes) {
  auto stream = std::make_unique<CByteStream>(1);
  for (BYTE b : bytes.vec()) stream->WriteByte(b);
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

inline CDevFactory ProtocolTestFactory() {
  CDevFactory factory;
  // The kit serves the benchmarks too: no test macros.
  if (factory.Register(kFakeLinkType, [] { return std::make_unique<CFakeLinkParent>(); }) != CDevFactory::RegisterResult::added) std::abort();
  if (factory.Register(CDevCommProtocol::kTypeId, [] { return std::make_unique<CDevCommProtocol>(); }) != CDevFactory::RegisterResult::added) std::abort();
  return factory;
}

// A fake link with the protocol devices given by their bytes as children.
inline std::unique_ptr<CFakeLinkParent> LoadFakeLink(const std::vector<CTestBytes>& children) {
  TestDeviceBase base;
  base.name = "link";
  base.period = 0;
  for (const CTestBytes& c : children) base.children.emplace_back(CDevCommProtocol::kTypeId, c);
  const CDevFactory factory = ProtocolTestFactory();
  CDevLoadContext context(factory);
  auto link = std::make_unique<CFakeLinkParent>();
  auto stream = ReadingStreamOf(base.Bytes());
  if (!link->LoadStream(*stream, context)) return nullptr;
  return link;
}

// The history synchronisation protocol's stream form.
struct TestHisSync {
  std::string localName = "HisA";
  std::string description = "d";
  std::int32_t period = 1000;
  std::int32_t enabled = 1;
  std::string peerName = "HisPeer";
  std::int32_t passive = 0;
  std::int32_t setting = 9;
  // Written as the count word: the number of tables, or the given word.
  std::vector<std::pair<std::string, std::int32_t>> tables;
  bool alarmMode = false;
  std::int32_t range[6] = {1, 2, 3, 100, 5, 6};
  std::string statusName = "hs";
  std::int32_t statusId = -1;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.Str(localName).Str(description).I32(period).I32(enabled).Str(peerName).I32(passive).I32(setting);
    const auto n = static_cast<std::int32_t>(tables.size());
    b.I32(alarmMode ? (n == 0 ? -5555 : -n) : n);
    for (const auto& t : tables) b.Str(t.first).I32(t.second);
    for (std::int32_t r : range) b.I32(r);
    b.Str(statusName).I32(statusId);
    return b;
  }
};

// Link devices for tests: a link on an in-memory bus (frames reach every
// other link on it; while one link waits the others take in what reached
// them), a protocol child that answers through its parent's messaging
// object, and the stream of a link device with its children.
#pragma once

#include <cstdlib>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "devices/DevObj.h"
#include "devices/LinkFaces.h"
#include "ports/DevCommBase.h"
#include "support/ByteBuilder.h"

constexpr std::int32_t kTestLinkType = 91;
constexpr std::int32_t kTestChildType = 92;

class CTestLink;

struct CTestLinkBus {
  std::vector<CTestLink*> links;
  bool pumping = false;
  void Carry(const CTestLink& from, const CByteArray& bytes);
  void PumpOthers(const CTestLink& self);
};

class CTestLink : public CDevCommBase {
public:
  std::int32_t GetDevType() const override { return kTestLinkType; }
  CTestLinkBus* bus = nullptr;
  CString own = "S1";
  CString remote = "S2";
  std::deque<CByteArray> inbox;
  int opens = 0, closes = 0, checks = 0, reads = 0, posts = 0;
  std::function<void()> onRead;

  void OpenLine() override { ++opens; }
  void CloseLine() override { ++closes; }
  bool CheckLine() override {
    ++checks;
    return true;
  }
  void GetOwnAddress(CString& address) override { address = own; }
  void GetRemoteAddress(CString& address) override { address = remote; }
  void WriteBytes(const CByteArray& bytes, const CString&) override {
    if (bus) bus->Carry(*this, bytes);
  }
  bool ReadBytes(CByteArray& bytes) override {
    ++reads;
    if (onRead) onRead();
    bytes.RemoveAll();
    while (!inbox.empty()) {
      bytes.Append(inbox.front().GetData(), inbox.front().GetSize());
      inbox.pop_front();
    }
    return CDevCommBase::ReadBytes(bytes);
  }
  bool WaitMs(std::uint32_t milliseconds) override {
    const bool go = CDevCommBase::WaitMs(milliseconds);
    if (bus) bus->PumpOthers(*this);
    return go;
  }
  using CDevCommBase::AddProperty;

protected:
  bool PostToThread(UINT, WPARAM, LPARAM) override {
    ++posts;
    return true;
  }
};

inline void CTestLinkBus::Carry(const CTestLink& from, const CByteArray& bytes) {
  for (CTestLink* to : links) {
    if (to != &from) to->inbox.push_back(bytes);
  }
}

inline void CTestLinkBus::PumpOthers(const CTestLink& self) {
  if (pumping) return;
  pumping = true;
  for (CTestLink* other : links) {
    if (other != &self) other->GetExchange().ProcessReceived();
  }
  pumping = false;
}

// A protocol child: on Collect(1) it reads the message waiting for it and,
// when told to, answers the sender with the text "re:" and what it got.
class CTestProtocolChild : public CDevObj, public ILinkProtocolDevice {
public:
  std::int32_t GetDevType() const override { return kTestChildType; }
  CString peer;
  bool answer = false;
  std::vector<std::string> received;
  std::vector<std::uint32_t> ticks;
  // Said at the next tick from the parent, with this budget; the result is kept.
  std::string toSay;
  std::int32_t sayBudget = 2000;
  std::atomic<std::int32_t> sayResult{-100};
  std::atomic<int> receivedCount{0};
  std::atomic<bool> saying{false};

  CString GetPeerDeviceName() const override { return peer; }
  void TickFromParent(std::uint32_t tick) override {
    ticks.push_back(tick);
    if (toSay.empty()) return;
    const std::string text = toSay;
    toSay.clear();
    saying.store(true);
    sayResult.store(Say(text, sayBudget));
  }
  ILinkDispatch* Link() {
    auto* link = dynamic_cast<ILinkDevice*>(GetParent());
    return link ? &link->GetLinkDispatch() : nullptr;
  }
  std::int32_t Say(const std::string& text, std::int32_t budget = 2000) {
    ILinkDispatch* link = Link();
    link->SetOwner(*this);
    return link->Write(reinterpret_cast<const BYTE*>(text.data()), static_cast<std::int32_t>(text.size()), budget, 0);
  }
  std::int32_t Collect(std::int32_t argument) override {
    if (argument != 1) return 0;
    ILinkDispatch* link = Link();
    link->SetOwner(*this);
    CByteArray data;
    if (link->Read(data, 10, 0) != 0) return 0;
    const std::string text(data.vec().begin(), data.vec().end());
    received.push_back(text);
    receivedCount.fetch_add(1);
    if (answer) {
      const std::string reply = "re:" + text;
      link->Write(reinterpret_cast<const BYTE*>(reply.data()), static_cast<std::int32_t>(reply.size()), 2000, 0);
    }
    return 0;
  }
};

// The 14 base items of a device: channel 0 with the data id and kind when
// dataId is not below -1, the children bytes (count first).
inline CTestBytes DeviceItems(const std::string& name, const CTestBytes& children, std::int32_t dataId = -2,
                              std::int32_t kind = 1) {
  CTestBytes b;
  if (dataId >= -1) {
    b.I32(1).Str("control").I32(1).I32(dataId).I32(1).I32(kind);
  } else {
    b.I32(0).I32(0).I32(0);
  }
  b.Raw(children);
  b.Str(name).Str("");
  b.I32(0).I32(0).I32(0).I32(15).I32(0).I32(0).I32(1).I32(0);
  return b;
}

inline CTestBytes Texts(const std::vector<std::string>& texts) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(texts.size()));
  for (const std::string& t : texts) b.Str(t);
  return b;
}

inline CTestBytes ChildItems(const std::string& name) { return DeviceItems(name, CTestBytes().I32(0)); }

inline CDevFactory TestLinkFactory() {
  CDevFactory factory;
  // The kit serves the benchmarks too: no test macros.
  if (factory.Register(kTestLinkType, [] { return std::make_unique<CTestLink>(); }) != CDevFactory::RegisterResult::added) std::abort();
  if (factory.Register(kTestChildType, [] { return std::make_unique<CTestProtocolChild>(); }) != CDevFactory::RegisterResult::added) std::abort();
  return factory;
}

inline std::unique_ptr<CByteStream> ReadingStream(const CTestBytes& bytes) {
  auto stream = std::make_unique<CByteStream>(1);
  for (BYTE b : bytes.vec()) stream->WriteByte(b);
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

// A link of the given class with the named protocol children and the
// property values (names "1", "2", ..., no options), loaded from its stream
// form; channel 0 as DeviceItems has it.
template <class Link>
std::unique_ptr<Link> LoadLinkDevice(const std::string& name, const std::vector<std::string>& children,
                                     const std::vector<std::string>& values, std::int32_t dataId = -2,
                                     std::int32_t kind = 1) {
  CTestBytes kids;
  kids.I32(static_cast<std::int32_t>(children.size()));
  for (const std::string& c : children) kids.I32(kTestChildType).Raw(ChildItems(c));
  CTestBytes bytes = DeviceItems(name, kids, dataId, kind);
  std::vector<std::string> names, options;
  for (size_t i = 0; i < values.size(); ++i) {
    names.push_back(std::to_string(i + 1));
    options.emplace_back();
  }
  bytes.Raw(Texts(names)).Raw(Texts(values)).Raw(Texts(options));
  auto link = std::make_unique<Link>();
  const CDevFactory factory = TestLinkFactory();
  CDevLoadContext context(factory);
  auto stream = ReadingStream(bytes);
  if (!link->LoadStream(*stream, context)) return nullptr;
  return link;
}

inline std::unique_ptr<CTestLink> LoadLink(const std::string& name, const std::vector<std::string>& children,
                                           std::int32_t dataId = -2, std::int32_t kind = 1) {
  return LoadLinkDevice<CTestLink>(name, children, {"v"}, dataId, kind);
}

// The links of one test that run in one thread: while one waits, the others
// take in what reached them (one level deep).
struct CLinkPeers {
  std::vector<CDevCommBase*> links;
  bool pumping = false;
  void PumpOthers(const CDevCommBase& self) {
    if (pumping) return;
    pumping = true;
    for (CDevCommBase* other : links) {
      if (other != &self) other->GetExchange().ProcessReceived();
    }
    pumping = false;
  }
};

// A link of class Base whose waits pump its peers.
template <class Base>
class CPumpingLink : public Base {
public:
  CLinkPeers* peers = nullptr;
  bool WaitMs(std::uint32_t milliseconds) override {
    const bool go = Base::WaitMs(milliseconds);
    if (peers) peers->PumpOthers(*this);
    return go;
  }
  using Base::SetPropertyValue;
};

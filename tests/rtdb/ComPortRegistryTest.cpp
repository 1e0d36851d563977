// The serial-port registry: equal settings share one transport, unequal ones
// get their own, transports go when their last client leaves, and every
// transport can be told to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "os/Sync.h"
#include "rtdb/CenterData.h"
#include "rtdb/ComPortRegistry.h"

namespace {

// Raised by the transport's constructor and lowered by its destructor, so a transport left behind
// or never created shows up in the count.
int g_liveTransports = 0;

class FakeTransport;

// Keeps a plain pointer to its transport and does not own it. Two of its methods are defined
// further down because they need the complete FakeTransport.
class FakeSettings : public IPortSettings {
public:
  FakeSettings(int port, int baud) : m_port(port), m_baud(baud) {}
  // The copy takes port and baud rate but not the transport pointer, which starts as null until
  // SetTransport is called on the copy.
  std::unique_ptr<IPortSettings> Copy() const override { return std::make_unique<FakeSettings>(m_port, m_baud); }
  bool EqualsTransport(const IPortTransport& transport) const override;
  IPortTransport* CreateTransport() const override;
  void SetTransport(IPortTransport* transport) override { m_transport = transport; }
  IPortTransport* GetTransport() const override { return m_transport; }
  int m_port;
  int m_baud;
  IPortTransport* m_transport = nullptr;
};

// Deletes itself when its last client detaches.
class FakeTransport : public IPortTransport {
public:
  FakeTransport(int port, int baud) : m_port(port), m_baud(baud) { ++g_liveTransports; }
  ~FakeTransport() override { --g_liveTransports; }
  void AttachClient(IPortSettings* settings) override { m_clients.push_back(settings); }
  // Returns true only when the last client has left and the transport has deleted itself; the
  // caller must not touch it after that. An unknown client changes nothing and gives false, and so
  // does leaving while others remain.
  bool DetachClient(IPortSettings* settings) override {
    auto it = std::find(m_clients.begin(), m_clients.end(), settings);
    if (it == m_clients.end()) return false;
    m_clients.erase(it);
    if (!m_clients.empty()) return false;
    // No member may be used after this line. The return below needs none.
    delete this;
    return true;
  }
  void SetStopFlag(BYTE flag) override { m_stop = flag; }
  CEvent& GetWakeUpEvent() override { return m_wake; }
  int m_port;
  int m_baud;
  std::vector<IPortSettings*> m_clients;
  BYTE m_stop = 0;
  CEvent m_wake{FALSE, TRUE};
};

// The cast relies on each transport being a FakeTransport, which holds here because
// CreateTransport makes no other kind. Port and baud rate must both match, so port 1 at 9600 does
// not fit a transport for port 1 at 19200.
bool FakeSettings::EqualsTransport(const IPortTransport& transport) const {
  const auto& t = static_cast<const FakeTransport&>(transport);
  return t.m_port == m_port && t.m_baud == m_baud;
}

IPortTransport* FakeSettings::CreateTransport() const { return new FakeTransport(m_port, m_baud); }

class ComPortRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { g_liveTransports = 0; }
  // The registries are locals of the tests and already destroyed at this point, so any count other
  // than 0 is a transport that was leaked or deleted twice.
  void TearDown() override { EXPECT_EQ(g_liveTransports, 0); }
};

TEST_F(ComPortRegistryTest, EqualSettingsShareOneTransport) {
  CComPortRegistry registry;
  const FakeSettings settings(1, 9600);
  IPortSettings* first = registry.Register(settings);
  IPortSettings* second = registry.Register(settings);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, &settings);  // the registry keeps copies
  EXPECT_NE(first, second);
  // Two separate copies with one transport between them: the second registration found the
  // transport of the first by its equal settings.
  EXPECT_EQ(first->GetTransport(), second->GetTransport());
  EXPECT_EQ(registry.GetTransportCount(), 1);
  EXPECT_EQ(g_liveTransports, 1);
  registry.Unregister(first);
  // One of two clients has left, so the transport stays for the other one. Only the second
  // Unregister brings the count to 0.
  EXPECT_EQ(registry.GetTransportCount(), 1);
  EXPECT_EQ(registry.GetRegistrationCount(), 1);
  registry.Unregister(second);
  EXPECT_EQ(registry.GetTransportCount(), 0);
  EXPECT_EQ(registry.GetRegistrationCount(), 0);
  EXPECT_EQ(g_liveTransports, 0);
}

TEST_F(ComPortRegistryTest, DifferentSettingsOnOnePortGetTwoTransports) {
  CComPortRegistry registry;
  // The settings passed in are temporaries that die at the end of the statement; the returned
  // pointer stays usable because it is the registry's own copy.
  IPortSettings* a = registry.Register(FakeSettings(1, 9600));
  IPortSettings* b = registry.Register(FakeSettings(1, 19200));
  EXPECT_NE(a->GetTransport(), b->GetTransport());
  EXPECT_EQ(registry.GetTransportCount(), 2);
  registry.Unregister(b);
  EXPECT_EQ(registry.GetTransportCount(), 1);
  registry.Unregister(a);
}

TEST_F(ComPortRegistryTest, AnUnknownRegistrationIsIgnored) {
  CComPortRegistry registry;
  IPortSettings* a = registry.Register(FakeSettings(2, 9600));
  // Equal in port and baud rate but never registered. Unregister must go by the address and not by
  // the values, or it would remove the registration of "a".
  FakeSettings stranger(2, 9600);
  registry.Unregister(&stranger);
  registry.Unregister(nullptr);
  EXPECT_EQ(registry.GetRegistrationCount(), 1);
  registry.Unregister(a);
  registry.Unregister(a);  // already gone
  EXPECT_EQ(registry.GetRegistrationCount(), 0);
}

TEST_F(ComPortRegistryTest, StopAllFlagsAndWakesEveryTransport) {
  CComPortRegistry registry;
  registry.StopAll();  // none: nothing happens
  IPortSettings* a = registry.Register(FakeSettings(1, 9600));
  IPortSettings* b = registry.Register(FakeSettings(2, 9600));
  registry.StopAll();
  for (IPortSettings* r : {a, b}) {
    auto* t = static_cast<FakeTransport*>(r->GetTransport());
    EXPECT_EQ(t->m_stop, 1);
    // Setting the flag is not enough for a thread that waits on the event, so the test asks for
    // both.
    EXPECT_TRUE(t->m_wake.IsSet());
  }
  registry.Unregister(a);
  registry.Unregister(b);
}

TEST_F(ComPortRegistryTest, DestroyingTheRegistryDeletesWhatItStillHolds) {
  {
    CComPortRegistry registry;
    // The returned pointers are dropped on purpose: nothing is unregistered, and the registry's
    // destructor has to release both transports.
    registry.Register(FakeSettings(1, 9600));
    registry.Register(FakeSettings(3, 4800));
    EXPECT_EQ(g_liveTransports, 2);
  }
  EXPECT_EQ(g_liveTransports, 0);
}

TEST_F(ComPortRegistryTest, TheDataCentreHoldsOneRegistry) {
  CCenterData centre;
  IPortSettings* a = centre.GetComPortRegistry().Register(FakeSettings(4, 9600));
  // The registration made through the first call is seen through the second, so the accessor hands
  // out the same registry and not a copy.
  EXPECT_EQ(centre.GetComPortRegistry().GetTransportCount(), 1);
  centre.GetComPortRegistry().Unregister(a);
}

}  // namespace

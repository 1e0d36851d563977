// Values per second that the network data exchange mirrors from one station
// to another: a table of 1,000 float outputs, every value changed before each
// send pass, carried by two link devices over the tests' in-memory line and
// written into the receiving station's data objects.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include "devices/CommProtocol.h"
#include "devices/NetDataProtocol.h"
#include "support/ProtocolTestKit.h"
#include "ports/LinkDeviceTestKit.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

// Sizes both tables and the item count alike: 10 passes are reported as 10,000 values.
constexpr int kEntries = 1000;

// Writes a device stream by hand and loads a link from it, with the protocol device as its child.
// Returns null when the load fails. The factory and the load context live only for this call,
// while the link goes to the caller.
std::unique_ptr<CTestLink> LoadStation(const std::string& name, const CTestBytes& protocol) {
  CTestBytes kids;
  // The type id written here must be one registered with the factory below, or the child could not
  // be created.
  kids.I32(1).I32(CDevCommProtocol::kTypeId).Raw(protocol);
  CTestBytes bytes = DeviceItems(name, kids);
  bytes.Raw(Texts({"1"})).Raw(Texts({"v"})).Raw(Texts({""}));
  CDevFactory factory;
  if (factory.Register(CDevCommProtocol::kTypeId, [] { return std::make_unique<CDevCommProtocol>(); }) != CDevFactory::RegisterResult::added) std::abort();
  CDevLoadContext context(factory);
  auto link = std::make_unique<CTestLink>();
  auto stream = ReadingStream(bytes);
  if (!link->LoadStream(*stream, context)) return nullptr;
  return link;
}

void BM_NetDataMirror(benchmark::State& state) {
  CCenterData centre;
  DataCentreBuilder builder;
  std::vector<std::int32_t> outs, ins;
  for (int i = 0; i < kEntries; ++i) outs.push_back(builder.AddFloat("o" + std::to_string(i), 0.0f));
  for (int i = 0; i < kEntries; ++i) ins.push_back(builder.AddFloat("i" + std::to_string(i), 0.0f));
  builder.Build(centre);
  // The centre is a local object behind a global pointer, so both ways out of this function set
  // the pointer back to null.
  SetCenterData(&centre);
  TestNetData na, nb;
  na.period = nb.period = 0;
  // Local and peer names cross over: each station's peer is the other's local name.
  na.localName = nb.peerName = "NetA";
  na.peerName = nb.localName = "NetB";
  for (int i = 0; i < kEntries; ++i) {
    // The two tables pair up by their equal third and fourth fields: for i = 0 both hold 2 and 1,
    // which ties outs[0] to ins[0]. The second field differs, 1 on the sending side and 0 on the
    // receiving side.
    na.entries.push_back({"e", 1, 2, i + 1, outs[static_cast<size_t>(i)]});
    nb.entries.push_back({"e", 0, 2, i + 1, ins[static_cast<size_t>(i)]});
  }
  CTestLinkBus bus;
  auto a = LoadStation("A", ProtocolDeviceBytes("x", CDevCommProtocol::kNetData, na.Bytes()));
  auto b = LoadStation("B", ProtocolDeviceBytes("y", CDevCommProtocol::kNetData, nb.Bytes()));
  if (!a || !b) {
    state.SkipWithError("stations did not load");
    SetCenterData(nullptr);
    return;
  }
  a->own = b->remote = "S1";
  a->remote = b->own = "S2";
  bus.links = {a.get(), b.get()};
  // The bus and the links point at each other. The bus is declared before both links, so it
  // outlives them.
  a->bus = b->bus = &bus;
  auto* sender = dynamic_cast<CDevCommProtocol*>(a->GetChild(0));
  a->AttachThread(nullptr);
  b->AttachThread(nullptr);
  float value = 0.0f;
  for (auto _ : state) {
    value += 1.0f;
    for (std::int32_t id : outs) centre.SetFloatValue(id, value);
    // The order matters: the sender puts the table on the line first, then the receiving station
    // runs, and the first station runs last.
    sender->Collect(CDevCommProtocol::kSendMode);
    b->Collect(0);
    a->Collect(0);
  }
  float last = 0.0f;
  // Samples the last entry only. After at least one pass value is 1 or more, so a failed read that
  // leaves last at 0 is reported too.
  centre.GetFloatValue(ins.back(), last);
  if (last != value) state.SkipWithError("the table was not mirrored");
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["values/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kEntries),
                                                  benchmark::Counter::kIsRate);
  // Both links stop while the data centre is still set.
  a->StopRun();
  b->StopRun();
  SetCenterData(nullptr);
}
BENCHMARK(BM_NetDataMirror)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Link frames built and parsed per second, and messages per second through
// two link exchanges over an in-memory line (on a fake clock, so the
// exchange's poll sleeps cost nothing and the figure is the protocol's own).
#include <benchmark/benchmark.h>

#include <vector>

#include "devices/CommFrame.h"
#include "os/Clock.h"
#include "ports/LinkExchange.h"
#include "ports/LinkTestLine.h"

namespace {

// Byte i holds i * 7 modulo 256, so byte 37 is 259 - 256 = 3, and the pattern runs through 256
// different values before it repeats. The size must not be negative, because the cast to size_t
// would turn it into a huge length.
std::vector<BYTE> Payload(int size) {
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<BYTE>(i * 7);
  return bytes;
}

void BM_FrameBuild(benchmark::State& state) {
  const std::vector<BYTE> payload = Payload(512);
  CByteArray out;
  for (auto _ : state) {
    // AppendTo adds to what the array already holds, so without this the output would grow by one
    // frame per pass.
    out.RemoveAll();
    CCommFrame1 frame(payload.data(), 512, 12345, 10, 3, "192.168.1.10", "192.168.1.20");
    frame.AppendTo(out);
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_FrameBuild);

void BM_FrameParse(benchmark::State& state) {
  const std::vector<BYTE> payload = Payload(512);
  CByteArray stream;
  constexpr int kFrames = 64;
  for (int i = 0; i < kFrames; ++i) {
    // The frames lie back to back in one stream and differ only in the fifth argument, 0 to 63.
    CCommFrame1(payload.data(), 512, 12345, kFrames, static_cast<std::uint32_t>(i), "192.168.1.10", "192.168.1.20")
        .AppendTo(stream);
  }
  for (auto _ : state) {
    // Parsing uses up the buffer, so each pass needs a fresh copy; the copy is made inside the
    // timed loop and is part of the figure.
    CByteArray buffer = stream;
    int n = 0;
    while (auto frame = ParseCommFrames(buffer)) ++n;
    if (n != kFrames) state.SkipWithError("frames lost");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FrameParse);

void BM_MessagesThroughTwoLinks(benchmark::State& state) {
  FakeClock clock(1000000, 0, 1000);
  // Declared after the clock, so it is destroyed first, while the clock it refers to still exists.
  ScopedClockForTests scoped(clock);
  CFakeBus bus;
  // The two names are swapped between the lines, which makes each the other's partner on the bus.
  CFakeLinkLine a(bus, "A", "B");
  CFakeLinkLine b(bus, "B", "A");
  const std::vector<BYTE> data = Payload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (a.exchange.WriteMessage(data.data(), static_cast<std::int32_t>(data.size()), 100000, 1, "src", "dst", "") != 0) {
      state.SkipWithError("message not delivered");
      break;
    }
    b.exchange.DispatchReceived();
    // Emptied each pass so that the records of earlier messages do not pile up over a long run.
    a.written.clear();
    b.written.clear();
    a.waits.clear();
    b.waits.clear();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MessagesThroughTwoLinks)->Arg(100)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();

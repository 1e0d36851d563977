// Ratio lines that decide on a busy machine. The two sides of a comparison
// run in turns, ours and theirs one right after the other (each kept turn
// following a turn of the other side), over many pairs; each pair gives one
// ratio, their time over ours (above 1: ours is faster), and the line prints
// the median of these ratios with their quartiles and extremes. What a shared machine does to a turn (another
// program's burst, a change of clock speed, caches flushed) lasts longer than
// one pair and falls on both of its turns alike, so it moves the per-pair
// ratios far less than it moves either side's own times: one run decides to
// within a few per cent, where the best or the median time of each side,
// measured seconds apart, did not.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace benchratio {

inline double Seconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return -1.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
// The processor time of the calling thread, of the whole process, and the
// wall clock (steady).
inline double ThreadSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double WallSeconds() { return Seconds(CLOCK_MONOTONIC); }

// The median of the per-pair ratios, their quartiles and their extremes;
// and the ratio of the two sides' fastest turns.
struct Spread {
  int pairs = 0;
  double median = 0.0, lowQuartile = 0.0, highQuartile = 0.0, least = 0.0, most = 0.0;
  double fastest = 0.0;
};

// The per-pair ratios of one comparison.
class CRatioSamples {
public:
  // One pair: the seconds of our turn and of theirs (false, and nothing
  // kept, when either is not a time).
  bool Add(double ours, double theirs) {
    if (!(ours > 0.0) || !(theirs > 0.0)) return false;
    m_ratios.push_back(theirs / ours);
    m_fastestOurs = m_ratios.size() == 1 ? ours : std::min(m_fastestOurs, ours);
    m_fastestTheirs = m_ratios.size() == 1 ? theirs : std::min(m_fastestTheirs, theirs);
    return true;
  }
  bool Empty() const { return m_ratios.empty(); }

  Spread Result() const {
    Spread s;
    if (m_ratios.empty()) return s;
    std::vector<double> sorted = m_ratios;
    std::sort(sorted.begin(), sorted.end());
    s.pairs = static_cast<int>(sorted.size());
    s.median = Quantile(sorted, 0.5);
    s.lowQuartile = Quantile(sorted, 0.25);
    s.highQuartile = Quantile(sorted, 0.75);
    s.least = sorted.front();
    s.most = sorted.back();
    s.fastest = m_fastestTheirs / m_fastestOurs;
    return s;
  }

private:
  // Linear between the two neighbours of the rank.
  static double Quantile(const std::vector<double>& sorted, double q) {
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(rank));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double part = rank - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * part;
  }

  std::vector<double> m_ratios;
  double m_fastestOurs = 0.0, m_fastestTheirs = 0.0;
};

// Runs one turn of theirs that is not kept, then `pairs` pairs of turns,
// ours then theirs; after each pair `pairDone` keeps what the two turns
// measured. So every kept turn follows a turn of the other side and starts
// from what that side left behind (the processor caches, the allocator's
// free memory), both sides alike. With the order swapped from pair to pair,
// half of each side's turns would follow its own turn and start warm: the
// ratios fall into two groups and the median jumps from one to the other
// between runs. A turn answers false when it failed, which ends the
// measurement (false).
template <class Ours, class Theirs, class PairDone>
bool Interleave(int pairs, Ours&& ours, Theirs&& theirs, PairDone&& pairDone) {
  if (!theirs()) return false;
  for (int i = 0; i < pairs; ++i) {
    if (!ours() || !theirs()) return false;
    pairDone();
  }
  return true;
}

// A turn of `calls` calls of `work`, timed by this thread's processor time:
// the seconds per call.
template <class Work>
double CpuTurn(int calls, Work& work) {
  const double start = ThreadSeconds();
  for (int i = 0; i < calls; ++i) work();
  return (ThreadSeconds() - start) / static_cast<double>(calls);
}

// The number of calls of `work` that take about `seconds` of this thread's
// processor time (at least one); the calls made to find it warm the work.
template <class Work>
int CallsPerTurn(double seconds, Work& work) {
  int calls = 1;
  for (;;) {
    const double perCall = CpuTurn(calls, work);
    const double turn = perCall * calls;
    if (turn >= seconds * 0.9 || calls >= (1 << 28)) return calls;
    const double wanted = perCall > 0.0 ? seconds / perCall : static_cast<double>(calls) * 16.0;
    calls = static_cast<int>(std::min(std::max(wanted * 1.05, static_cast<double>(calls) * 2.0),
                                      static_cast<double>(1 << 28)));
  }
}

// Two single-threaded pieces of work measured against each other in turns
// of about `turnSeconds` of processor time each, over `pairs` pairs.
template <class Ours, class Theirs>
Spread MeasureCpuPairs(int pairs, double turnSeconds, Ours&& ours, Theirs&& theirs) {
  const int oursCalls = CallsPerTurn(turnSeconds, ours);
  const int theirsCalls = CallsPerTurn(turnSeconds, theirs);
  CRatioSamples samples;
  double o = 0.0, t = 0.0;
  Interleave(
      pairs, [&] { return (o = CpuTurn(oursCalls, ours)) > 0.0; },
      [&] { return (t = CpuTurn(theirsCalls, theirs)) > 0.0; }, [&] { samples.Add(o, t); });
  return samples.Result();
}

// One ratio line: what was compared, the median ratio, its quartiles and
// extremes over the pairs, and the target (none when 0 or less).
inline void PrintLine(const char* what, const Spread& s, double target = 0.0) {
  if (s.pairs == 0) {
    std::printf("  %-44s not measured\n", what);
    return;
  }
  std::printf("  %-44s %6.2fx  (quartiles %.2f to %.2f, extremes %.2f to %.2f over %d pairs", what, s.median,
              s.lowQuartile, s.highQuartile, s.least, s.most, s.pairs);
  if (target > 0.0) std::printf("; target >= %.1fx", target);
  std::printf(")\n");
}

// The ratio of the two sides' fastest turns, for turns that each run in a
// process of their own. Such a process runs at one of two speeds, as its
// memory happens to lie, on either side and apart from the other side of
// its pair, and the share of slow processes of each side drifts over
// minutes: the median of the pairs follows the shares, while the fastest
// of many turns of each side is the same from run to run.
inline void PrintFastestLine(const char* what, const Spread& s) {
  if (s.pairs == 0) return;
  std::printf("  %-44s %6.2fx  (the fastest of %d turns of each side)\n", what, s.fastest, s.pairs);
}

inline void PrintNotMeasured(const char* what, const char* why) { std::printf("  %-44s not measured (%s)\n", what, why); }

// The main function of a benchmark program with ratio lines: the benchmarks
// the command line chooses (none with --benchmark_filter=NONE), then the
// ratio lines, which `ratios` measures and prints.
template <class Ratios>
int RunBenchmarksThenRatios(int argc, char** argv, Ratios ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ratios();
  return 0;
}

}  // namespace benchratio

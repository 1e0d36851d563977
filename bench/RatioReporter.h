// A console reporter that also keeps each one-thread run's processor time per
// iteration and, at the end, prints ratio lines: the time of a comparison
// over the time of the subject (above 1: the subject is faster). With
// repetitions the median is compared when the aggregates are reported, else
// the fastest repetition. Processor time, because the programs compared run
// on one thread, and on a shared machine the wall clock also counts the time
// other programs took.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CBenchRatioReporter final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0 || r.threads != 1) continue;
      const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") m_median[name] = seconds;
      } else if (m_fastest.count(name) == 0 || seconds < m_fastest[name]) {
        m_fastest[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line: the comparison's time over the subject's, and the target.
  void PrintRatio(const char* what, const std::string& subject, const std::string& comparison,
                  double target) const {
    double s = 0.0;
    double c = 0.0;
    if (!Seconds(subject, s) || !Seconds(comparison, c)) {
      std::printf("  %-32s not measured (missing or filtered out)\n", what);
      return;
    }
    std::printf("  %-32s %6.2fx  (target >= %.1fx)\n", what, c / s, target);
  }

private:
  bool Seconds(const std::string& name, double& seconds) const {
    for (const auto* times : {&m_median, &m_fastest}) {
      const auto it = times->find(name);
      if (it != times->end()) {
        seconds = it->second;
        return true;
      }
    }
    return false;
  }

  std::map<std::string, double> m_median;
  std::map<std::string, double> m_fastest;
};

// Runs the benchmarks with the reporter and calls `ratios` at the end.
template <typename PrintRatios>
int RunBenchmarksWithRatios(int argc, char** argv, PrintRatios ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CBenchRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

/*
 * Turns a failed run start into words for two readers: an English line with the thread error, and
 * a GBK message box text. Both look up the part's name pattern, put the shown number into it and
 * build their sentence around the result. Nothing here keeps state.
 */
#include "script/RunStartFailure.h"

#include "os/Encoding.h"
#include "os/SystemThread.h"

namespace {

// Both pointers refer to string literals, so copies stay valid for the whole program.
struct PartNames {
  const char* text;      // English, "%d" for the number
  const char* textUtf8;  // for the box
};

PartNames NamesOf(RunPart part) {
  switch (part) {
    case RunPart::kPeriodicCall:
      return {"a periodic-call thread", "周期调用线程"};
    case RunPart::kDelayedAssignments:
      return {"the periodic-call thread of the delayed assignments", "延时赋值线程"};
    case RunPart::kCollectThread:
      return {"the collection thread of device %d", "设备%d的采集线程"};
    case RunPart::kDeviceTimer:
      return {"the device timer thread", "设备定时线程"};
    case RunPart::kStartStrategy:
      return {"the thread of start strategy %d", "启动策略%d的线程"};
    case RunPart::kCyclicStrategy:
      return {"the thread of cyclic strategy %d", "循环策略%d的线程"};
    case RunPart::kInterruptStrategy:
      return {"the thread of interrupt strategy %d", "中断策略%d的线程"};
    case RunPart::kTimedStrategies:
      return {"the once-a-second thread of the timed strategies", "定时策略线程"};
    case RunPart::kTimedSaving:
      return {"the once-a-second thread of the timed saving", "定时存盘线程"};
    case RunPart::kKeepAlive:
      return {"the keep-alive periodic-call thread", "保活线程"};
    case RunPart::kMemory:
      break;
  }
  // Reached by kMemory and by a value outside the enum, so the pointers are never null.
  return {"memory for the run", "运行所需的内存"};
}

// The number a part's name shows: devices count from 1 in the list,
// strategies by their own number.
int ShownNumber(const CRunStartFailure& failure) {
  return failure.part == RunPart::kCollectThread ? failure.index + 1 : failure.index;
}

// Replaces the first "%d" only: "device %d" with 2 gives "device 2". A pattern without it comes
// back unchanged, so the default index -1 doesn't show for parts that have no number.
std::string Fill(const char* pattern, int number) {
  std::string out(pattern);
  const std::size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

}  // namespace

std::string DescribeRunStartFailure(const CRunStartFailure& failure) {
  std::string text = Fill(NamesOf(failure.part).text, ShownNumber(failure));
  // Error 0 means no cause was given, so the parentheses are left out.
  if (failure.error != 0) text += std::string(" (") + DescribeThreadStartError(failure.error) + ")";
  return text;
}

CString RunStartFailureBoxText(const CRunStartFailure& failure) {
  // Memory isn't something "created" like a thread, so it gets a sentence of its own.
  if (failure.part == RunPart::kMemory) return GbkFromUtf8("内存不足，运行未能启动");
  // The sentence is joined in UTF-8 first and converted to GBK as a whole.
  return GbkFromUtf8(("内存或线程资源不足，运行未能启动：无法创建" +
                      Fill(NamesOf(failure.part).textUtf8, ShownNumber(failure)))
                         .c_str());
}

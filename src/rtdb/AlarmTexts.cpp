/*
 * Looks up fixed Chinese names by kind bit or state number and passes them through GbkFromUtf8 on
 * each call; an unknown value gives an empty string.
 */
#include "rtdb/AlarmTexts.h"

#include "os/CString.h"
#include "os/Encoding.h"
#include "rtdb/RtdbTypes.h"

namespace rtdb {
namespace {

struct KindName {
  std::uint32_t kind;
  const char* name;
};

constexpr KindName kKindNames[] = {
    {kAlarmLowLow, "下下限报警"},       {kAlarmLow, "下限报警"},           {kAlarmHigh, "上限报警"},
    {kAlarmHighHigh, "上上限报警"},     {kAlarmLowDeviation, "下偏差报警"}, {kAlarmHighDeviation, "上偏差报警"},
    {kAlarmSwitchOff, "开关量报警"},    {kAlarmSwitchOn, "开关量报警"},     {kAlarmFallingChange, "负跳变报警"},
    {kAlarmRisingChange, "正跳变报警"}, {kAlarmChange, "跳变报警"},         {kAlarmEvent, "事件报警"},
};

// Indexed by the state value itself, so the order must follow the state constants.
constexpr const char* kStateNames[] = {"报警产生", "报警结束", "报警应答"};

}  // namespace

CString AlarmKindName(std::uint32_t kind) {
  for (const KindName& entry : kKindNames) {
    // The whole value is compared, so a combination of kind bits finds no name.
    if (entry.kind == kind) return GbkFromUtf8(entry.name);
  }
  return CString();
}

CString AlarmStateName(std::int32_t state) {
  if (state < kAlarmRaised || state > kAlarmAcknowledged) return CString();
  return GbkFromUtf8(kStateNames[state]);
}

}  // namespace rtdb

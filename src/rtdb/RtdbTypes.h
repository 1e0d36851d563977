// Codes shared by the data centre and its callers: the type codes of data
// objects, the result codes of typed access, the system-variable ids, the
// property numbers of a data object, its change-mask bits, and the alarm kind
// bits and states.
#pragma once

#include <cstdint>

namespace rtdb {

// Type codes of a data object.
constexpr std::int32_t kTypeInteger = 1;
constexpr std::int32_t kTypeFloat = 2;
constexpr std::int32_t kTypeString = 3;
constexpr std::int32_t kTypeEvent = 4;
constexpr std::int32_t kTypeGroup = -1;

// Results of the typed operations.
constexpr std::uint32_t kResultOk = 0;
constexpr std::uint32_t kResultWrongType = 1;
constexpr std::uint32_t kResultBadId = 2;
constexpr std::uint32_t kResultNoAlarmInfo = 5;

// What a name lookup answers for an empty or unknown name.
constexpr std::int32_t kNameNotFound = -260;

// System variables: ids -1 to -13. Numeric ones are -1 to -10, text ones -11 to -13.
constexpr std::int32_t kSysYear = -1;
constexpr std::int32_t kSysMonth = -2;
constexpr std::int32_t kSysDay = -3;
constexpr std::int32_t kSysHour = -4;
constexpr std::int32_t kSysMinute = -5;
constexpr std::int32_t kSysSecond = -6;
constexpr std::int32_t kSysWeek = -7;
constexpr std::int32_t kSysTimer = -8;
constexpr std::int32_t kSysRunTime = -9;
constexpr std::int32_t kSysPageNum = -10;
constexpr std::int32_t kSysDate = -11;
constexpr std::int32_t kSysTime = -12;
constexpr std::int32_t kSysUserName = -13;
constexpr int kSystemVariableCount = 13;

inline bool IsNumericSystemVariable(std::int32_t id) { return id <= -1 && id >= -10; }
inline bool IsTextSystemVariable(std::int32_t id) { return id <= -11 && id >= -13; }

// Argument types of the property calls.
constexpr std::int32_t kArgInteger = 1;
constexpr std::int32_t kArgFloat = 2;
constexpr std::int32_t kArgText = 3;
constexpr std::int32_t kArgEventText = 4;

// Property numbers of a data object; 9 to 29 belong to its alarm information.
constexpr int kPropValue = 0;
constexpr int kPropName = 1;
constexpr int kPropMinimum = 2;
constexpr int kPropMaximum = 3;
constexpr int kPropFirstText = 4;
constexpr int kPropSecondText = 5;
constexpr int kPropRetainedText = 6;
constexpr int kPropType = 7;
constexpr int kPropUserWord = 8;
constexpr int kPropAlarmEnabled = 9;
constexpr int kPropAlarmRecordFlag = 10;
constexpr int kPropAlarmPrintFlag = 11;
constexpr int kPropHighHighLimit = 12;
constexpr int kPropHighLimit = 13;
constexpr int kPropLowLimit = 14;
constexpr int kPropLowLowLimit = 15;
constexpr int kPropBaseValue = 16;
constexpr int kPropHighDeviation = 17;
constexpr int kPropLowDeviation = 18;
constexpr int kPropWatchHighHigh = 19;
constexpr int kPropWatchHigh = 20;
constexpr int kPropWatchLow = 21;
constexpr int kPropWatchLowLow = 22;
constexpr int kPropWatchHighDeviation = 23;
constexpr int kPropWatchLowDeviation = 24;
constexpr int kPropAlarmText = 25;
constexpr int kPropThreshold = 26;
constexpr int kPropAlarmWord = 27;
constexpr int kPropActiveBits = 28;
constexpr int kPropKindBits = 29;
constexpr int kFirstAlarmProperty = 9;
constexpr int kLastProperty = 29;

// Change-mask bits of a data object.
constexpr std::uint32_t kChangeRetained = 0x1;
constexpr std::uint32_t kChangeMinimum = 0x2;
constexpr std::uint32_t kChangeMaximum = 0x4;
constexpr std::uint32_t kChangeFirstText = 0x8;
constexpr std::uint32_t kChangeSecondText = 0x10;
constexpr std::uint32_t kChangeAlarmKinds = 0x20000;
constexpr std::uint32_t kChangeUserWord = 0x40000;

// Alarm kind bits; the same bits name the active alarms.
constexpr std::uint32_t kAlarmLowLow = 0x1;
constexpr std::uint32_t kAlarmLow = 0x2;
constexpr std::uint32_t kAlarmHigh = 0x4;
constexpr std::uint32_t kAlarmHighHigh = 0x8;
constexpr std::uint32_t kAlarmLowDeviation = 0x10;
constexpr std::uint32_t kAlarmHighDeviation = 0x20;
constexpr std::uint32_t kAlarmBase = 0x40;  // only as a limit selector of events and records
constexpr std::uint32_t kAlarmSwitchOff = 0x80;
constexpr std::uint32_t kAlarmSwitchOn = 0x100;
constexpr std::uint32_t kAlarmFallingChange = 0x200;
constexpr std::uint32_t kAlarmRisingChange = 0x400;
constexpr std::uint32_t kAlarmChange = 0x800;
constexpr std::uint32_t kAlarmEvent = 0x1000;

// Bit groups: the limit group and the deviation group.
constexpr std::uint32_t kLimitGroupBits = 0x1F8F;
constexpr std::uint32_t kDeviationGroupBits = 0x30;
constexpr std::uint32_t kFloatLimitBits = 0xF;
constexpr std::uint32_t kIntegerAlarmBits = 0xF80;

// Groups may hold groups; the walks into member groups (CGroupWalk) stop at
// this depth and visit each object once, so neither a deep nesting nor a
// group that holds itself can run away.
constexpr int kMaxGroupDepth = 16;

// Alarm states.
constexpr std::int32_t kAlarmRaised = 0;
constexpr std::int32_t kAlarmEnded = 1;
constexpr std::int32_t kAlarmAcknowledged = 2;

}  // namespace rtdb

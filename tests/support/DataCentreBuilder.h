// Fills a data centre with data objects for tests, the way the project load
// leaves them: records in id order, ranges, initial values (also as the
// retained text), group members with their types, and alarm information
// attached to its owner. Header only, so that it links with the data centre
// of whichever test program uses it.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/Sync.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/ValueText.h"

// Alarm settings of one data object.
struct DataCentreAlarmSpec {
  std::uint32_t kinds = 0;
  float lowLow = 0.0f;
  float low = 0.0f;
  float high = 0.0f;
  float highHigh = 0.0f;
  float base = 0.0f;
  float lowDeviation = 0.0f;
  float highDeviation = 0.0f;
  std::int32_t threshold = 0;
  std::int32_t recordFlag = 0;
  CString alarmText;
  std::vector<CString> kindTexts;
};

class DataCentreBuilder {
public:
  std::int32_t AddInteger(const CString& name, std::int32_t value,
                          std::int32_t minimum = std::numeric_limits<std::int32_t>::min(),
                          std::int32_t maximum = std::numeric_limits<std::int32_t>::max()) {
    Spec s = Make(name, rtdb::kTypeInteger);
    s.intValue = value;
    s.intMin = minimum;
    s.intMax = maximum;
    rtdb::FormatIntText(s.retained, value);
    return Add(std::move(s));
  }

  std::int32_t AddFloat(const CString& name, float value, float minimum = -1.0e30f, float maximum = 1.0e30f) {
    Spec s = Make(name, rtdb::kTypeFloat);
    s.floatValue = value;
    s.floatMin = minimum;
    s.floatMax = maximum;
    rtdb::FormatFloatText(s.retained, value);
    return Add(std::move(s));
  }

  std::int32_t AddString(const CString& name, const CString& text) {
    Spec s = Make(name, rtdb::kTypeString);
    s.text = text;
    s.retained = text;
    return Add(std::move(s));
  }

  std::int32_t AddEvent(const CString& name, const CString& text) {
    Spec s = Make(name, rtdb::kTypeEvent);
    s.text = text;
    s.retained = text;
    return Add(std::move(s));
  }

  std::int32_t AddGroup(const CString& name, std::vector<std::int32_t> members) {
    Spec s = Make(name, rtdb::kTypeGroup);
    s.members = std::move(members);
    return Add(std::move(s));
  }

  // An object with the type code but no value storage, as a project record
  // of a type without storage leaves it (0, -2, 5, ...); with a type of
  // 1 to 4 it is an object whose storage is missing.
  std::int32_t AddOther(const CString& name, std::int32_t type) {
    Spec s = Make(name, type);
    s.bare = true;
    return Add(std::move(s));
  }

  // A hole: an id that no project record fills (type 0, no name).
  std::int32_t AddHole() { return Add(Spec{}); }

  void WithAlarm(std::int32_t id, DataCentreAlarmSpec alarm) {
    Spec& s = m_specs.at(static_cast<size_t>(id));
    s.hasAlarm = true;
    s.alarm = std::move(alarm);
  }

  void WithDatabaseId(std::int32_t id, std::int32_t databaseId) {
    m_specs.at(static_cast<size_t>(id)).databaseId = databaseId;
  }

  // Replaces the centre's objects by the ones added, ids in the order added.
  void Build(CCenterData& centre) const {
    CSingleLock guard(&centre.GetDataLock(), TRUE);
    const auto count = static_cast<std::int32_t>(m_specs.size());
    centre.CreateObjects(count);
    for (std::int32_t id = 0; id < count; ++id) Fill(*centre.GetDataObj(id), m_specs[static_cast<size_t>(id)]);
    // Member types as the load gives them: a member outside the array is type 0.
    for (std::int32_t id = 0; id < count; ++id) {
      CDataObj& object = *centre.GetDataObj(id);
      if (object.GetType() != rtdb::kTypeGroup) continue;
      std::vector<std::int32_t> types;
      for (std::int32_t member : object.GetMemberIds()) {
        const CDataObj* m = centre.GetDataObj(member);
        types.push_back(m != nullptr ? m->GetType() : 0);
      }
      object.SetMemberTypes(std::move(types));
    }
  }

private:
  struct Spec {
    std::int32_t type = 0;
    CString name;
    std::int32_t databaseId = -1;
    CString retained{"0"};
    std::int32_t intValue = 0;
    std::int32_t intMin = 0;
    std::int32_t intMax = 0;
    float floatValue = 0.0f;
    float floatMin = 0.0f;
    float floatMax = 0.0f;
    CString text;
    std::vector<std::int32_t> members;
    bool bare = false;
    bool hasAlarm = false;
    DataCentreAlarmSpec alarm;
  };

  static Spec Make(const CString& name, std::int32_t type) {
    Spec s;
    s.type = type;
    s.name = name;
    return s;
  }

  std::int32_t Add(Spec s) {
    s.databaseId = s.databaseId < 0 ? static_cast<std::int32_t>(1000 + m_specs.size()) : s.databaseId;
    m_specs.push_back(std::move(s));
    return static_cast<std::int32_t>(m_specs.size()) - 1;
  }

  static void Fill(CDataObj& object, const Spec& s) {
    object.SetType(s.type);
    object.SetName(s.name);
    object.SetDatabaseId(s.databaseId);
    object.SetRetainedText(s.retained);
    switch (s.bare ? 0 : s.type) {
      case rtdb::kTypeInteger:
        object.SetIntRange(s.intMin, s.intMax);
        object.LoadIntValue(s.intValue);
        break;
      case rtdb::kTypeFloat:
        object.SetFloatRange(s.floatMin, s.floatMax);
        object.LoadFloatValue(s.floatValue);
        break;
      case rtdb::kTypeString:
      case rtdb::kTypeEvent: object.LoadText(s.text); break;
      case rtdb::kTypeGroup: object.SetMembers(s.members); break;
      default: break;
    }
    if (!s.hasAlarm) return;
    CAlmInfo& info = object.CreateAlarmInfo(object.GetId());
    info.Attach(&object, s.name, object.GetId());
    info.SetKindBits(s.alarm.kinds);
    info.SetLimits(s.alarm.lowLow, s.alarm.low, s.alarm.high, s.alarm.highHigh);
    info.SetBase(s.alarm.base);
    info.SetDeviations(s.alarm.lowDeviation, s.alarm.highDeviation);
    info.SetThreshold(s.alarm.threshold);
    info.SetRecordFlag(s.alarm.recordFlag);
    info.SetAlarmText(s.alarm.alarmText);
    for (const CString& text : s.alarm.kindTexts) info.KindTexts().Add(text);
  }

  std::vector<Spec> m_specs;
};

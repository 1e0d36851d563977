// A driver library as a project brings one along: the runtime hands it the
// data centre's dispatch interface, or a way to create it by ProgID, and it
// reads and writes data objects through it.
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Dispatch.h"

namespace {

CDispVariant Call(IDispatchObject& centre, const char* name, std::vector<CDispVariant> args,
                  std::uint16_t flags = DISPATCH_METHOD) {
  CDispVariant result;
  if (InvokeByName(centre, name, flags, args, &result) != S_OK) return CDispVariant::Long(-1000);
  return result;
}

}  // namespace

using HostCreate = HRESULT (*)(const char* progId, std::shared_ptr<IDispatchObject>* out);

extern "C" {

// Doubles "Level" through its name and stores 3.99 into "Count" by id;
// 0 when every answer was the expected one, else the number of the step
// that went wrong.
__attribute__((visibility("default"))) int DriverExchange(IDispatchObject* centre) {
  if (!centre) return 100;
  const std::int32_t level = Call(*centre, "GetDataID", {CDispVariant::Text("Level"), CDispVariant::Long(0)}).l;
  if (level < 0) return 1;
  CDispVariant value;
  if (Call(*centre, "GetValueFromID", {CDispVariant::Long(level), CDispVariant::RefVariant(&value)}).l != 0) return 2;
  if (value.GetType() != VT_R4) return 3;
  if (Call(*centre, "SetValueFromName", {CDispVariant::Text("level"), CDispVariant::Float(value.f * 2)}).l != 2) return 4;
  const std::int32_t count = Call(*centre, "GetDataID", {CDispVariant::Text("Count"), CDispVariant::Long(1)}).l;
  if (count < 0) return 5;
  if (Call(*centre, "SetValueFromID", {CDispVariant::Long(count), CDispVariant::Double(3.99)}).l != 1) return 6;
  if (Call(*centre, "GetDataID", {CDispVariant::Text("Level"), CDispVariant::Long(1)}).l != -2) return 7;
  if (Call(*centre, "SetValueFromID", {CDispVariant::Long(count), CDispVariant::Text("x")}).l != -1) return 8;
  return 0;
}

// Reads and writes data objects by name and id through the record members:
// "Count" (an integer) and "Level" (a float) are found by name with their
// type codes, their names come back by id, the group "Grp" lists exactly
// those two, each member is read and written back one higher by id, the
// float is read again by property name, and the group is saved at a time.
// 0 when every answer was the expected one, else the number of the step
// that went wrong.
__attribute__((visibility("default"))) int DriverDataRecords(IDispatchObject* centre) {
  if (!centre) return 100;
  std::int32_t id = -1, type = 0, extra = 0;
  float initial = 0.0f, maximum = 0.0f, minimum = 0.0f;
  CString text, name;
  auto byName = [&](const char* object) {
    return Call(*centre, "GetDataFromName",
                {CDispVariant::Text(object), CDispVariant::RefLong(&id), CDispVariant::RefLong(&type),
                 CDispVariant::RefFloat(&initial), CDispVariant::RefText(&text), CDispVariant::RefFloat(&maximum),
                 CDispVariant::RefFloat(&minimum), CDispVariant::RefLong(&extra)})
        .l;
  };
  auto byId = [&](std::int32_t dataId) {
    return Call(*centre, "GetDataFromID",
                {CDispVariant::Long(dataId), CDispVariant::RefText(&name), CDispVariant::RefLong(&type),
                 CDispVariant::RefFloat(&initial), CDispVariant::RefText(&text), CDispVariant::RefFloat(&maximum),
                 CDispVariant::RefFloat(&minimum), CDispVariant::RefLong(&extra)})
        .l;
  };
  if (byName("count") != 0 || type != 1) return 1;
  const std::int32_t countId = id;
  if (byName("LEVEL") != 0 || type != 2) return 2;
  const std::int32_t levelId = id;
  if (byId(countId) != 0 || name != CString("Count") || type != 1) return 3;
  if (byId(levelId) != 0 || name != CString("Level")) return 4;
  if (byName("no such object") != 1 || id >= 0) return 5;
  if (byId(-5) != 1) return 6;

  std::int32_t count = 0;
  auto tooSmall = std::make_shared<CSafeArray>(VT_I4, 1);
  if (Call(*centre, "GetGroupObj", {CDispVariant::Text("grp"), CDispVariant::RefLong(&count),
                                    CDispVariant::RefArray(&tooSmall)}).l != 1 ||
      count != 2)
    return 7;
  auto members = std::make_shared<CSafeArray>(VT_I4, 2);
  if (Call(*centre, "GetGroupObj", {CDispVariant::Text("grp"), CDispVariant::RefLong(&count),
                                    CDispVariant::RefArray(&members)}).l != 0)
    return 8;
  if (members->Longs()[0] != levelId || members->Longs()[1] != countId) return 9;

  for (int i = 0; i < 2; ++i) {
    const std::int32_t member = members->Longs()[i];
    CDispVariant value;
    if (Call(*centre, "GetValueFromID", {CDispVariant::Long(member), CDispVariant::RefVariant(&value)}).l != 0)
      return 10;
    const bool isFloat = value.GetType() == VT_R4;
    const CDispVariant higher = isFloat ? CDispVariant::Float(value.f + 1.0f) : CDispVariant::Long(value.l + 1);
    if (Call(*centre, "SetValueFromID", {CDispVariant::Long(member), higher}).l != (isFloat ? 2 : 1)) return 11;
  }

  CDispVariant level;
  if (Call(*centre, "GetDataProperty", {CDispVariant::Text("level"), CDispVariant::Text("VALUE"),
                                        CDispVariant::RefVariant(&level)}).l != 0 ||
      level.GetType() != VT_R4)
    return 12;
  CDispVariant check;
  Call(*centre, "GetValueFromID", {CDispVariant::Long(levelId), CDispVariant::RefVariant(&check)});
  if (check.f != level.f) return 13;

  std::int32_t group = -1;
  if (Call(*centre, "GetDataFromName", {CDispVariant::Text("Grp"), CDispVariant::RefLong(&group),
                                        CDispVariant::RefLong(&type), CDispVariant::RefFloat(&initial),
                                        CDispVariant::RefText(&text), CDispVariant::RefFloat(&maximum),
                                        CDispVariant::RefFloat(&minimum), CDispVariant::RefLong(&extra)}).l != 0 ||
      type != -1)
    return 14;
  // 2024-07-01 12:00:00.
  const CDispVariant noon = CDispVariant::Date(45474.5);
  if (Call(*centre, "SaveDataOnTime", {noon, CDispVariant::Long(0), CDispVariant::Long(group)}).l != 0) return 15;
  if (Call(*centre, "SaveDataOnTime", {noon, CDispVariant::Long(0), CDispVariant::Long(9999)}).l != 2) return 16;
  return 0;
}

// Creates the data centre's automation object by its ProgID through the
// host's registry: its version times 1000 plus its object count, or -1.
__attribute__((visibility("default"))) int DriverCreate(HostCreate create) {
  std::shared_ptr<IDispatchObject> centre;
  if (!create || create("QuorinRun.DataCentre", &centre) != S_OK || !centre) return -1;
  const std::int32_t version = Call(*centre, "VexoVer", {}, DISPATCH_PROPERTYGET).l;
  const std::int32_t objects = Call(*centre, "VexoDataNum", {}, DISPATCH_PROPERTYGET).l;
  return version * 1000 + objects;
}
}

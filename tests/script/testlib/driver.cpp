// A driver library as a project brings one along: the runtime hands it the
// data centre's dispatch interface, or a way to create it by ProgID, and it
// reads and writes data objects through it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Dispatch.h"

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

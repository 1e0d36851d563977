/*
 * Carries float values between controls and bound data objects or property records, and holds the
 * colour reading and clamping that go with them. The data centre's calls count as successful only
 * when they return 0. Integers are widened on reading and truncated on writing, so 3.9 reaches an
 * integer object as 3.
 */
#include "controls/ValueControl.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "graphics/GraphReader.h"
#include "graphics/ObjRecords.h"
#include "rtdb/CenterData.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/ValueText.h"

namespace valuectl {

// value is left untouched unless the result is kValue. Types that are neither shown nor numeric
// are settled before the data centre is needed, so they never fail.
Read ReadBound(const CRunContext* run, std::int32_t dataId, std::int32_t dataType, float& value) {
  if (dataType == rtdb::kTypeString || dataType == rtdb::kTypeEvent) return Read::kNotShown;
  if (dataType != rtdb::kTypeInteger && dataType != rtdb::kTypeFloat) {
    value = 0.0f;
    return Read::kValue;
  }
  CCenterData* centre = ctrl::Centre(run);
  if (!centre) return Read::kFailed;
  if (dataType == rtdb::kTypeInteger) {
    std::int32_t v = 0;
    if (centre->GetIntValue(dataId, v) != 0) return Read::kFailed;
    value = static_cast<float>(v);
    return Read::kValue;
  }
  float v = 0.0f;
  if (centre->GetFloatValue(dataId, v) != 0) return Read::kFailed;
  value = v;
  return Read::kValue;
}

bool WriteBound(const CRunContext* run, std::int32_t dataId, std::int32_t dataType, float value) {
  // Having nothing to write counts as success.
  if (dataType != rtdb::kTypeInteger && dataType != rtdb::kTypeFloat) return true;
  CCenterData* centre = ctrl::Centre(run);
  if (!centre) return false;
  if (dataType == rtdb::kTypeInteger) return centre->SetIntValue(dataId, rtdb::TruncateToInt(value)) == 0;
  return centre->SetFloatValue(dataId, value) == 0;
}

void TakeProperty(CObjPropRecord* pRecord, float& value) {
  pRecord->bHandled = 1;
  if (pRecord->nType == OBJPROP_INT) value = static_cast<float>(pRecord->nValue);
  if (pRecord->nType == OBJPROP_FLOAT) value = pRecord->fValue;
}

void AnswerProperty(CObjPropRecord* pRecord, float value) {
  pRecord->bHandled = 1;
  pRecord->nType = OBJPROP_FLOAT;
  pRecord->fValue = value;
  pRecord->nValue = rtdb::TruncateToInt(value);
}

bool ReadColours(ctrl::IItems& in, COLORREF& major, COLORREF& minor, COLORREF& label) {
  // Locals make this all or nothing: a short read changes none of the three colours.
  std::uint32_t a = 0, b = 0, c = 0;
  if (!in.UInt32(a) || !in.UInt32(b) || !in.UInt32(c)) return false;
  major = a;
  minor = b;
  label = c;
  return true;
}

float Clamp(float value, float minimum, float maximum) {
  // The ends are sorted first: 15 in a range of 10 to 0 gives low 0 and high 10, hence 10.
  const float low = maximum <= minimum ? maximum : minimum;
  const float high = maximum <= minimum ? minimum : maximum;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace valuectl

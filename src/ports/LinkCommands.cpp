/*
 * Splits command texts, finds float data objects by name and publishes byte counters to the data
 * center, coping with a center that does not exist.
 */
#include "ports/LinkCommands.h"

#include "rtdb/CenterData.h"
#include "rtdb/RtdbTypes.h"

namespace linkcmd {

bool SplitCommand(const CString& text, CString& keyword, CString& argument) {
  const int blank = text.Find(' ');
  if (blank < 0) return false;
  keyword = text.Left(blank);
  argument = text.Mid(blank + 1);
  argument.Trim();
  return true;
}

std::int32_t FindFloatDataId(const CString& name) {
  CCenterData* center = GetCenterData();
  if (!center) return -1;
  std::int32_t type = 0;
  const std::int32_t id = center->FindDataIdAndType(name, type);
  if (id < 0) return -1;
  return type == rtdb::kTypeFloat ? id : -2;
}

void CountAndPublish(std::int32_t& counter, std::int32_t bytes, std::int32_t dataId) {
  // Added in 64 bits so the sum cannot overflow. The limit itself is still kept; one byte more
  // restarts at 0 and the excess is dropped.
  std::int64_t next = static_cast<std::int64_t>(counter) + bytes;
  if (next > kCountWrap) next = 0;
  counter = static_cast<std::int32_t>(next);
  CCenterData* center = GetCenterData();
  if (dataId >= 0 && center) center->SetFloatValue(dataId, static_cast<float>(counter));
}

}  // namespace linkcmd

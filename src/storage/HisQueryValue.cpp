/*
 * Turns stored variants into one of three plain forms, and record-number and alarm captions into
 * string-table texts; the functions share no state and can be called in any order.
 */
#include "storage/HisQueryValue.h"

#include "os/OleDateTime.h"
#include "os/StringTable.h"
#include "os/Variant.h"

CString HisSequenceCaption() { return LoadResString(IDS_RECORD_NUMBER_COLUMN); }

bool VariantToValue(const COleVariant& value, double& number, CString& text, COleDateTime& date, int& kind) {
  // Only number and text are cleared here: date keeps the caller's old value unless the variant
  // holds a date, so read it only when kind is kHisValueDate.
  kind = kHisValueNone;
  number = 0.0;
  text.Empty();
  // A reference (to a value or to another variant) converts as what it
  // refers to; a reference to an unlisted kind stays unlisted.
  const COleVariant plain = value.Dereference();
  switch (plain.GetType()) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_UI1:
    case VT_BOOL:
      plain.ToDouble(number);
      kind = kHisValueNumber;
      return true;
    case VT_BSTR:
      text = plain.GetString();
      kind = kHisValueText;
      return true;
    case VT_DATE:
      date = COleDateTime(plain.GetDate());
      kind = kHisValueDate;
      return true;
    default:
      return false;
  }
}

// The kind is matched as a whole value, not bit by bit: 2 gives the low text, but 3 (1 + 2) falls
// to the default and gives an empty one.
CString HisAlarmKindText(std::int32_t kind) {
  unsigned int id = 0;
  switch (kind) {
    case 0: id = IDS_ALARM_KIND_END; break;
    case 1: id = IDS_ALARM_KIND_LOW_LOW; break;
    case 2: id = IDS_ALARM_KIND_LOW; break;
    case 4: id = IDS_ALARM_KIND_HIGH; break;
    case 8: id = IDS_ALARM_KIND_HIGH_HIGH; break;
    case 16: id = IDS_ALARM_KIND_LOW_DEVIATION; break;
    case 32: id = IDS_ALARM_KIND_HIGH_DEVIATION; break;
    // Both values share one text, so the kind cannot be recovered from it.
    case 128:
    case 256: id = IDS_ALARM_KIND_SWITCH; break;
    case 512: id = IDS_ALARM_KIND_FALLING_JUMP; break;
    case 1024: id = IDS_ALARM_KIND_RISING_JUMP; break;
    case 2048: id = IDS_ALARM_KIND_JUMP; break;
    case 4096: id = IDS_ALARM_KIND_EVENT; break;
    // Returns before the load below, so id 0 is never looked up.
    default: return CString();
  }
  return LoadResString(id);
}

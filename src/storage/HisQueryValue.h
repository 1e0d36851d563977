// Shared pieces of the history clients: the names they recognise, the
// conversion of a stored value to a number, text or date, and the texts of
// the alarm kinds shown for the alarm table.
#pragma once

#include <cstdint>

#include "os/CString.h"

class COleDateTime;
class COleVariant;

// The alarm table's name, and the record time fields of stored tables.
constexpr const char kHisAlarmTableName[] = "VEXO_ALARM";
constexpr const char kHisTimeField[] = "VEXO_Time";
constexpr const char kHisTimeMsField[] = "VEXO_TimeMS";
constexpr const char kHisAlarmTimeField[] = "TIMES";

// The caption of the sequence column ("VEXO序号", in GBK): a column that gets
// no field in a query and shows record numbers instead.
CString HisSequenceCaption();

// Kinds of VariantToValue.
enum : int { kHisValueNone = 0, kHisValueNumber = 2, kHisValueText = 3, kHisValueDate = 10 };

// Sets kind 0, number 0 and text empty first, then by the value's type: a
// number (16- or 32-bit integer, byte, float, double) as a double and a
// boolean as 1 or 0, kind 2; a text, kind 3; a date, kind 10; a reference to
// any of these (or to a variant holding one) as the value referred to. True
// for those, false (kind 0) for any other kind (empty, currency, ...).
bool VariantToValue(const COleVariant& value, double& number, CString& text, COleDateTime& date, int& kind);

// The text of an alarm kind as the alarm table's "Type" column shows it
// (GBK); the empty text for a value that is no alarm kind.
CString HisAlarmKindText(std::int32_t kind);

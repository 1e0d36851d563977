/*
 * Runs a group-history query for a driver and lends it the result as three C views: names, types
 * and columns. DriverSystemCallback hands out the query's address; the query fills three heap
 * holders and, on success, passes each to the owner field of its view. From then on the view
 * functions find their data through owner, and a holder lives until the driver calls that view's
 * release. The views don't depend on each other, so each needs its own release.
 */
#include "devices/DriverHistory.h"

#include <memory>
#include <vector>

#include "devices/DevDllModule.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "rtdb/CenterData.h"
#include "script/EngineServices.h"
#include "storage/QueryResult.h"
#include "storage/RunDatabase.h"

namespace {

bool IndexIn(intptr_t index, int size) { return index >= 0 && index < size; }

struct CHistoryNames {
  CStringArray texts;
};

const char* GetName(const VexoTextArray* self, intptr_t index, intptr_t* length) {
  if (self == nullptr || self->owner == nullptr) return nullptr;
  const CStringArray& texts = static_cast<const CHistoryNames*>(self->owner)->texts;
  if (!IndexIn(index, texts.GetSize())) return nullptr;
  const CString& text = texts[static_cast<int>(index)];
  if (length != nullptr) *length = text.GetLength();
  return text.c_str();
}

void ReleaseNames(VexoTextArray* self) {
  if (self == nullptr) return;
  // The unique_ptr takes the holder back and deletes it on return. Zeroing the view clears owner,
  // so a repeated call finds null and deletes nothing.
  std::unique_ptr<CHistoryNames> owned(static_cast<CHistoryNames*>(self->owner));
  *self = VexoTextArray{};
}

struct CHistoryTypes {
  std::vector<std::int32_t> items;
};

void ReleaseTypes(VexoIntArray* self) {
  if (self == nullptr) return;
  std::unique_ptr<CHistoryTypes> owned(static_cast<CHistoryTypes*>(self->owner));
  *self = VexoIntArray{};
}

struct CHistoryColumns {
  CQueryResult values;
};

const CQueryResult* ColumnsOf(const VexoValueColumns* self) {
  if (self == nullptr || self->owner == nullptr) return nullptr;
  return &static_cast<const CHistoryColumns*>(self->owner)->values;
}

intptr_t Rows(const VexoValueColumns* self, intptr_t column) {
  const CQueryResult* values = ColumnsOf(self);
  if (values == nullptr || !IndexIn(column, values->GetSize())) return 0;
  return (*values)[static_cast<int>(column)].GetCount();
}

int32_t GetValue(const VexoValueColumns* self, intptr_t column, intptr_t row, VexoValue* out) {
  const CQueryResult* values = ColumnsOf(self);
  if (values == nullptr || out == nullptr || !IndexIn(column, values->GetSize())) return 0;
  const CQueryValueList& list = (*values)[static_cast<int>(column)];
  if (!IndexIn(row, list.GetCount())) return 0;
  const COleVariant& v = list.GetAt(static_cast<int>(row));
  *out = VexoValue{};
  switch (v.GetType()) {
    case VT_I4:
      out->type = VEXO_VALUE_INTEGER;
      out->integer = v.GetLong();
      // An integer cell fills number as well: a stored 7 gives integer 7 and number 7.0, so a
      // driver can read number for integers, floats and dates alike.
      out->number = v.GetLong();
      break;
    case VT_R4:
      out->type = VEXO_VALUE_FLOAT;
      out->number = v.GetFloat();
      break;
    case VT_R8:
      out->type = VEXO_VALUE_FLOAT;
      out->number = v.GetDouble();
      break;
    case VT_DATE:
      out->type = VEXO_VALUE_DATE;
      out->number = v.GetDate();
      break;
    case VT_BSTR:
      out->type = VEXO_VALUE_TEXT;
      // The driver may keep this pointer until it releases the columns, so it has to point into
      // the held result and not into a temporary.
      out->text = v.GetString().c_str();
      out->textLength = v.GetString().GetLength();
      break;
    // A cell of another type still counts as present: the answer is 1, with the type set to empty.
    default:
      out->type = VEXO_VALUE_EMPTY;
      break;
  }
  return 1;
}

void ReleaseColumns(VexoValueColumns* self) {
  if (self == nullptr) return;
  std::unique_ptr<CHistoryColumns> owned(static_cast<CHistoryColumns*>(self->owner));
  *self = VexoValueColumns{};
}

}  // namespace

int32_t DriverGroupHistoryQuery(const char* group, double start, double end, VexoTextArray* names,
                                VexoIntArray* types, VexoValueColumns* columns) {
  CCenterData* centre = GetCenterData();
  CRunDatabase* database = GetRunDatabase();
  IRunDatabaseStorage* storage = database != nullptr ? database->GetStorage() : nullptr;
  if (group == nullptr || names == nullptr || types == nullptr || columns == nullptr || centre == nullptr ||
      storage == nullptr) {
    return 0;
  }
  // Until the hand-over below these holders own the data, so a failed query frees what it gathered
  // and leaves the driver's views untouched.
  auto nameHolder = std::make_unique<CHistoryNames>();
  auto typeHolder = std::make_unique<CHistoryTypes>();
  auto columnHolder = std::make_unique<CHistoryColumns>();
  if (CEngineServices::QueryGroupHistory(*centre, *storage, CString(group), COleDateTime(start), COleDateTime(end),
                                         nameHolder->texts, typeHolder->items, columnHolder->values) != 1) {
    return 0;
  }
  *names = VexoTextArray{};
  names->count = nameHolder->texts.GetSize();
  names->get = &GetName;
  names->release = &ReleaseNames;
  names->owner = nameHolder.release();

  *types = VexoIntArray{};
  // The address points into the vector inside the heap holder, which release() passes on without
  // moving. It has to be taken first, because release() leaves typeHolder null.
  types->items = typeHolder->items.data();
  types->count = static_cast<intptr_t>(typeHolder->items.size());
  types->release = &ReleaseTypes;
  types->owner = typeHolder.release();

  *columns = VexoValueColumns{};
  columns->count = columnHolder->values.GetSize();
  columns->rows = &Rows;
  columns->get = &GetValue;
  columns->release = &ReleaseColumns;
  columns->owner = columnHolder.release();
  return 1;
}

int32_t DriverSystemCallback(intptr_t code, void** slot) {
  if (code == VEXO_CALLBACK_GROUP_HISTORY && slot != nullptr) {
    // The typed variable makes the compiler check the function against the published signature,
    // which reinterpret_cast alone would not do.
    VexoGroupHistoryQuery query = &DriverGroupHistoryQuery;
    *slot = reinterpret_cast<void*>(query);
  }
  return -1;
}

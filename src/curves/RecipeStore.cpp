/*
 * Joins the script built-ins to recipe groups, and recipe groups to the live data. A call on
 * IRecipe goes through CStoredRecipe to its CRecipeGroup, which reaches objects, expressions and
 * project entries through IRecipeData. CRecipeDataOnCenterData answers that interface from
 * m_centre, m_engine and m_readEntry, turning their differing result codes into what the group
 * tests for: false, type 0 or a negative id on failure.
 */
#include "curves/RecipeStore.h"

#include "curves/RecipeGroup.h"
#include "os/Collections.h"
#include "rtdb/CenterData.h"
#include "script/ScriptEngine.h"
#include "script/ScriptResults.h"

namespace {

// One recipe group behind the built-ins' interface. Where the built-ins
// split an operation (a row made, then filled from a group, then saved),
// the parts are the group's own steps, so the results are the group's.
class CStoredRecipe final : public IRecipe {
public:
  // The group keeps a pointer to data, which must therefore outlive the recipe.
  explicit CStoredRecipe(IRecipeData& data) : m_group(data) {}

  int Load(const CString& name) override { return m_group.Load(name); }
  CString GetLoadFailure() const override { return m_group.GetFileFailure(); }
  int Save() override { return m_group.Save(); }
  int SetColumns(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>&) override {
    return m_group.SetColumns(ids);
  }
  int RowCount() override { return m_group.GetRowCount(); }
  int CurrentRow() override { return m_group.GetCurRow(); }
  void SetCurrentRow(int row) override { m_group.SetCurRow(row); }
  // Not the group's own AppendRow, which would also fill the row and save: here the new row is
  // current but stays unsaved until a later step saves the group.
  void AppendRow(const CString& name) override { m_group.AddEmptyRow(name, false); }
  void InsertRow(const CString& name) override { m_group.AddEmptyRow(name, true); }
  void DeleteRow() override { m_group.DeleteRow(); }
  // Returns the index and leaves the cursor alone, unlike the group's FindRow. The size test
  // passes over rows that were read with fewer than two texts.
  int FindRow(const CString& name) override {
    for (int i = 0; i < m_group.GetRowCount(); ++i) {
      const CStringArray& row = m_group.Rows[static_cast<size_t>(i)];
      if (row.GetSize() > 1 && row[1].CompareNoCase(name) == 0) return i;
    }
    return -1;
  }
  int Sort(std::int32_t dataId, std::int32_t order) override { return m_group.SortByColumn(dataId, order != 0); }
  // Writes only if the cursor is on a row and leaves it in place, while ApplyCurrentRow also
  // brings a stray cursor back into range.
  void ApplyRow() override { m_group.WriteRowToObjects(true); }
  int ApplyCurrentRow() override { return m_group.ApplyCurRow(); }
  int RowToGroup(std::int32_t group) override { return m_group.RowToGivenObjects(group); }
  int GroupToRow(std::int32_t group) override { return m_group.ObjectsToRow(group); }
  CString RowName() override {
    CString name;
    m_group.GetRowName(name);
    return name;
  }
  void SetRowName(const CString& name) override { m_group.SetRowName(name); }
  CRecipeGroup& Group() { return m_group; }

private:
  CRecipeGroup m_group;
};

}  // namespace

std::unique_ptr<IRecipe> CRecipeStore::Create() { return std::make_unique<CStoredRecipe>(m_data); }

// Gives null for any other implementation of IRecipe. The group is part of the recipe, so the
// pointer is valid only as long as the recipe lives.
CRecipeGroup* GetRecipeGroup(IRecipe& recipe) {
  auto* stored = dynamic_cast<CStoredRecipe*>(&recipe);
  return stored != nullptr ? &stored->Group() : nullptr;
}

std::int32_t CRecipeDataOnCenterData::GetDataType(const CString& name) {
  std::int32_t type = 0;
  // Type 0 stands for an unknown name, which the group tests for before it writes.
  return m_centre.FindDataIdAndType(name, type) < 0 ? 0 : type;
}

std::int32_t CRecipeDataOnCenterData::GetDataID(const CString& name, std::int32_t type) {
  std::int32_t found = 0;
  const std::int32_t id = m_centre.FindDataIdAndType(name, found);
  if (id < 0) return -1;
  // Type 0 accepts whatever type was found; otherwise an object of type 2 asked for as type 1
  // gives -2.
  return type != 0 && type != found ? -2 : id;
}

// GetNameById reports success as 1, where the type, member and value reads below use 0.
bool CRecipeDataOnCenterData::GetNameOfId(std::int32_t id, CString& name) { return m_centre.GetNameById(id, name) == 1; }

bool CRecipeDataOnCenterData::GetTypeOfId(std::int32_t id, std::int32_t& type) {
  return m_centre.GetTypeById(id, type) == 0;
}

bool CRecipeDataOnCenterData::GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) {
  return m_centre.GetGroupMembers(id, members) == 0;
}

bool CRecipeDataOnCenterData::GetIntValue(std::int32_t id, std::int32_t& value) {
  return m_centre.GetIntValue(id, value) == 0;
}

bool CRecipeDataOnCenterData::GetFloatValue(std::int32_t id, float& value) {
  return m_centre.GetFloatValue(id, value) == 0;
}

bool CRecipeDataOnCenterData::GetStringValue(std::int32_t id, CString& value) {
  return m_centre.GetStringValue(id, value) == 0;
}

void CRecipeDataOnCenterData::SetIntValue(std::int32_t id, std::int32_t value) { m_centre.SetIntValue(id, value); }

void CRecipeDataOnCenterData::SetFloatValue(std::int32_t id, float value) { m_centre.SetFloatValue(id, value); }

void CRecipeDataOnCenterData::SetStringValue(std::int32_t id, const CString& value) {
  m_centre.SetStringValue(id, value);
}

bool CRecipeDataOnCenterData::EvalExpression(const CByteArray& code, float& value) {
  // On false, CRecipeGroup::Factor uses 1.0.
  return m_engine.EvalExpression(code, value, false) == SCRIPT_OK;
}

void CRecipeDataOnCenterData::AddDelayedAssignment(std::int32_t seconds, std::int32_t id, const CString& text) {
  m_centre.AddPendingAssignment(seconds, id, text);
}

bool CRecipeDataOnCenterData::ReadProjectEntry(const CString& name, CByteArray& bytes) {
  // With no reader set, no entry is found, and Load then fails for a recipe that has no file.
  return m_readEntry && m_readEntry(name, bytes);
}

// The recipe store of the script built-ins: recipe groups behind the
// built-ins' recipe interface, and the binding of a group to the data
// centre, the script engine (factor expressions) and the project entries.
#pragma once

#include <functional>
#include <memory>

#include "curves/RecipeData.h"
#include "script/RecipeBuiltins.h"

class CCenterData;
class CRecipeGroup;
class CScriptEngine;

class CRecipeStore final : public IRecipeFactory {
public:
  // The data access must outlive the store and every recipe it made.
  explicit CRecipeStore(IRecipeData& data) : m_data(data) {}
  std::unique_ptr<IRecipe> Create() override;

private:
  IRecipeData& m_data;
};

// The group behind a recipe that the store made, else null.
CRecipeGroup* GetRecipeGroup(IRecipe& recipe);

// A recipe group's view of the data centre. Factor expressions run on the
// engine, outside the user-interface thread's rules (the recipe built-ins
// run on the script's thread); project entries come from `readEntry`
// (true when read).
class CRecipeDataOnCenterData final : public IRecipeData {
public:
  using EntryReader = std::function<bool(const CString& name, CByteArray& bytes)>;
  CRecipeDataOnCenterData(CCenterData& centre, const CScriptEngine& engine, EntryReader readEntry)
      : m_centre(centre), m_engine(engine), m_readEntry(std::move(readEntry)) {}

  std::int32_t GetDataType(const CString& name) override;
  std::int32_t GetDataID(const CString& name, std::int32_t type) override;
  bool GetNameOfId(std::int32_t id, CString& name) override;
  bool GetTypeOfId(std::int32_t id, std::int32_t& type) override;
  bool GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) override;
  bool GetIntValue(std::int32_t id, std::int32_t& value) override;
  bool GetFloatValue(std::int32_t id, float& value) override;
  bool GetStringValue(std::int32_t id, CString& value) override;
  void SetIntValue(std::int32_t id, std::int32_t value) override;
  void SetFloatValue(std::int32_t id, float value) override;
  void SetStringValue(std::int32_t id, const CString& value) override;
  bool EvalExpression(const CByteArray& code, float& value) override;
  void AddDelayedAssignment(std::int32_t seconds, std::int32_t id, const CString& text) override;
  bool ReadProjectEntry(const CString& name, CByteArray& bytes) override;

private:
  CCenterData& m_centre;
  const CScriptEngine& m_engine;
  EntryReader m_readEntry;
};

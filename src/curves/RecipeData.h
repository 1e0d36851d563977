// What a recipe group needs of the data centre and the project: data
// objects by name and id, group members, typed values, the factor
// expression, the delayed-assignment list and the project's entries. The
// shell binds it to the data centre; tests use a fake.
#pragma once

#include <cstdint>
#include <vector>

class CByteArray;
class CString;

class IRecipeData {
public:
  virtual ~IRecipeData() = default;
  // 1 integer, 2 float, 3 text, 4 event, -1 group; 0 when no object has the name.
  virtual std::int32_t GetDataType(const CString& name) = 0;
  // The id of the object of that name; negative when there is none.
  virtual std::int32_t GetDataID(const CString& name, std::int32_t type) = 0;
  virtual bool GetNameOfId(std::int32_t id, CString& name) = 0;
  virtual bool GetTypeOfId(std::int32_t id, std::int32_t& type) = 0;
  virtual bool GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) = 0;
  virtual bool GetIntValue(std::int32_t id, std::int32_t& value) = 0;
  virtual bool GetFloatValue(std::int32_t id, float& value) = 0;
  virtual bool GetStringValue(std::int32_t id, CString& value) = 0;
  virtual void SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual void SetFloatValue(std::int32_t id, float value) = 0;
  virtual void SetStringValue(std::int32_t id, const CString& value) = 0;
  // Evaluates a compiled float expression; false when it fails.
  virtual bool EvalExpression(const CByteArray& code, float& value) = 0;
  virtual void AddDelayedAssignment(std::int32_t seconds, std::int32_t id, const CString& text) = 0;
  // The bytes of the project entry of that name; false when it cannot be read.
  virtual bool ReadProjectEntry(const CString& name, CByteArray& bytes) = 0;
};

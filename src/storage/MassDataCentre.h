// What the mass-storage queries need of the data centre and of the script
// engine: the members of the data group that a table stores (for the columns
// of its rows) and the evaluation of a compiled record condition. The data
// centre implements this interface and the shell installs it at start-up;
// tests install fakes.
#pragma once

#include <cstdint>
#include <vector>

class CString;
class CByteArray;
class COleVariant;

class IMassDataCentre {
public:
  virtual ~IMassDataCentre() = default;

  // The id of the data object of that name, and its type code (1 integer,
  // 2 float, 3 string, 4 event, -1 group); -1 (type untouched) for an unknown
  // or empty name.
  virtual std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) = 0;
  // 0 with the member ids of a group in member order; -1 when the id is bad
  // or no group.
  virtual std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& memberIds) = 0;
  // 1 with the name for a valid id, 0 otherwise.
  virtual std::int32_t GetNameById(std::int32_t id, CString& name) = 0;
  // 0 with the type code for a valid id, 2 for a bad id.
  virtual std::int32_t GetTypeById(std::int32_t id, std::int32_t& type) = 0;
  // Runs a compiled condition with the values of a record as its arguments.
  // The result code is the script engine's (0 success); value is written only
  // on success. The implementation knows from the calling thread whether it
  // runs on the user-interface thread.
  virtual std::int32_t EvalExpressionWithArgs(const CByteArray& code, float& value,
                                              const COleVariant* args, int argCount) = 0;
};

// The data centre as the storage sees it; nullptr when none is installed.
// Set by the shell (and by tests) while no query runs.
IMassDataCentre* GetMassDataCentre();
void SetMassDataCentre(IMassDataCentre* centre);

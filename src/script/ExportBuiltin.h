// Built-in 812 ExportData: copies everything the data groups have stored to
// another directory. It writes the index file "VEXO_DATA.ini" (binary,
// little-endian: the group count, then per group its name, member count,
// members as type and name, and the group's index entry as stored, unpacked)
// and then copies each group's data folder tree. A data object of the
// project is the stop switch: the export refuses to start while it is not 0
// and ends as soon as it becomes non-zero.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CBuiltinTable;
class IScriptDataAccess;

// Results of the export and of the tree copy.
constexpr std::int32_t EXPORT_DONE = 0;
constexpr std::int32_t EXPORT_STOPPED = 1;
constexpr std::int32_t EXPORT_NOTHING = -1;
constexpr std::int32_t EXPORT_COPY_FAILED = -2;
constexpr std::int32_t EXPORT_INDEX_FAILED = -3;
constexpr std::int32_t EXPORT_BAD_MODE = -4;
constexpr std::int32_t EXPORT_DISK_FULL = -5;
constexpr std::int32_t EXPORT_BAD_STOP_ID = -6;
constexpr std::int32_t EXPORT_STOP_NOT_INTEGER = -7;
constexpr std::int32_t EXPORT_STOP_SET = -8;

struct CExportMember {
  std::int32_t type = 0;
  CString name;
};

struct CExportGroup {
  CString name;
  std::vector<CExportMember> members;
};

// What the export reads besides the stop object: the data groups of the data
// centre and the storage container.
class IDataExportSource {
public:
  virtual ~IDataExportSource() = default;
  // Every data object of the group type, in the data centre's order.
  virtual void GetGroups(std::vector<CExportGroup>& out) = 0;
  // Lets disk 0 of the container write back what it holds.
  virtual void FlushDataDisk() = 0;
  // The entry of that name on disk 1 (the mass-storage index entries),
  // unpacked as the container stores it: 0, or the container's result.
  virtual int ReadIndexEntry(const CString& name, CByteArray& out) = 0;
  // The program's directory, without a trailing "\".
  virtual CString GetProgramDirectory() = 0;
};

// `source` must outlive the table; without one there is nothing to export.
void RegisterExportBuiltins(CBuiltinTable& table, IDataExportSource* source);

// The export itself, with the result it pushes.
std::int32_t ExportData(const CString& target, std::int32_t mode, std::int32_t stopId, IScriptDataAccess& data,
                        IDataExportSource* source);

// Copies the tree below `source` (given with its trailing "\") into
// `target`, checking the stop object before every entry: 0 all copied, 1
// stopped, -2 failed (also for a path longer than 255 characters), -5 the
// target disk is full.
std::int32_t CopyDirectoryTree(const CString& source, const CString& target, std::int32_t stopId,
                               IScriptDataAccess& data);

// The index bytes of a group as the index file carries them: the second
// packing (a 32-bit 0, the unpacked length, zlib data) undone, and cut to
// what its own layout (latest time, earliest time, file count, the file
// references) spans. False for an entry that is empty or damaged.
bool PrepareExportIndex(const CByteArray& stored, CByteArray& out);

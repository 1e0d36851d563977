/*
 * Exports the stored history of data groups: it writes one index file to the target folder and
 * then copies each exported group's data folder below it. The built-in pops its arguments and
 * calls ExportData, which checks them, gathers one record for each group with a usable index,
 * writes the index file and starts CopyDirectoryTree for each of these groups. An integer data
 * object serves as stop switch and is read again before each copied entry. The index is written
 * before the copying, so an export that is stopped midway leaves it behind with the files copied
 * so far.
 */
#include "script/ExportBuiltin.h"

#include <zlib.h>

#include <cerrno>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "common/PathUtil.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "script/BuiltinTable.h"
#include "script/FileBuiltinSupport.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "storage/MassPathRules.h"
#include "storage/MassResult.h"

namespace {

constexpr std::int32_t kIntObject = 1;
constexpr int kMaxPath = 255;
const char kIndexFileName[] = "VEXO_DATA.ini";

// In GBK the second byte of a character can equal the backslash, so looking at the last byte is
// not enough. The walk goes character by character and accepts only a single-byte backslash at the
// end: a path ending in the bytes 0x81 0x5C has no separator. An empty path has none either.
bool EndsWithSeparator(const CString& path) {
  const std::string& s = path.str();
  size_t i = 0;
  size_t last = std::string::npos;
  while (i < s.size()) {
    last = i;
    i += IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return last != std::string::npos && i - last == 1 && s[last] == '\\';
}

CString WithSeparator(const CString& path) { return EndsWithSeparator(path) ? path : path + "\\"; }

// A stop object that cannot be read counts as not set here, so a running copy goes on; ExportData
// refuses to start in that case.
bool StopRequested(IScriptDataAccess& data, std::int32_t stopId) {
  std::int32_t v = 0;
  return data.GetIntValue(stopId, v) == 0 && v != 0;
}

// The length of the index layout at the start of the bytes; false when the
// bytes do not hold it whole.
bool WalkIndexLayout(const CByteArray& bytes, std::int32_t& length) {
  // The stream is first filled in writing mode, then finished and switched to reading from the
  // start.
  CByteStream stream(1);
  stream.WriteBytes(bytes);
  stream.Finish();
  stream.SetMode(0);
  std::int32_t latest = 0, earliest = 0, count = 0;
  if (!stream.ReadInt32(latest) || !stream.ReadInt32(earliest) || !stream.ReadInt32(count)) return false;
  // A reference takes at least 12 bytes: a name's count and two times.
  if (count < 0 || count > (bytes.GetSize() - stream.GetPosition()) / 12) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t n = 0;
    // The name length is checked against the bytes left before an array of that size is created.
    if (!stream.ReadInt32(n) || n < 0 || n > bytes.GetSize() - stream.GetPosition()) return false;
    CByteArray name(n);
    std::int32_t first = 0, last = 0;
    if ((n > 0 && !stream.ReadBytes(name)) || !stream.ReadInt32(first) || !stream.ReadInt32(last)) return false;
  }
  // One reference with a 3-byte name gives 12 + 4 + 3 + 8 = 27.
  length = stream.GetPosition();
  return true;
}

void AppendGroupRecord(CByteStream& stream, const CExportGroup& group, const CByteArray& index) {
  stream.WriteString(group.name);
  stream.WriteInt32(static_cast<std::int32_t>(group.members.size()));
  for (const CExportMember& m : group.members) {
    stream.WriteInt32(m.type);
    stream.WriteString(m.name);
  }
  // The index goes in without a length of its own. A reader finds its end from the counts inside,
  // which is why PrepareExportIndex must have cut it to its layout.
  stream.WriteBytes(index);
}

// Creates or truncates the index file and writes the count and the records.
bool WriteIndexFile(const CString& path, std::int32_t count, CByteStream& records) {
  try {
    CFile out;
    if (!out.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
    // Low byte first, whatever the machine's byte order: a count of 258 is written as 2, 1, 0, 0.
    const unsigned char head[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                   static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    out.Write(head, 4);
    records.Finish();
    if (const CByteArray* bytes = records.GetDataOrNull()) {
      out.Write(bytes->GetData(), static_cast<unsigned>(bytes->GetSize()));
    }
    out.Close();
    return true;
  } catch (const CException& e) {
    // File exceptions end here as a plain failure, which ExportData reports as
    // EXPORT_INDEX_FAILED.
    LogException(e);
    return false;
  }
}

BuiltinResult ExportDataBuiltin(CBuiltinCall& call) {
  const std::int32_t stopId = call.PopInt();
  const std::int32_t mode = call.PopInt();
  const CString& target = TextOrEmpty(call.PopString());
  // The context is the source given at registration and may be null, which ExportData handles.
  call.PushInt(ExportData(target, mode, stopId, call.engine.Data(), static_cast<IDataExportSource*>(call.context)));
  return BUILTIN_DONE;
}

}  // namespace

// Turns a stored index entry into plain index bytes, or returns false and leaves `out` untouched.
// A packed entry starts with a 32-bit 0 and the plain size, with zlib data from byte 8; anything
// else is taken as plain already.
bool PrepareExportIndex(const CByteArray& stored, CByteArray& out) {
  if (stored.IsEmpty()) return false;
  CByteArray bytes;
  if (stored.GetSize() > 8 && MassLoadInt32(stored.GetData()) == 0) {
    const std::int32_t size = MassLoadInt32(stored.GetData() + 4);
    // A stated length of 0, or one no index can have, is damage.
    if (size <= 0 || size > kMassMaxIndexSize) return false;
    bytes.SetSize(size);
    // zlib takes the room available in this variable and returns the bytes produced. Data that
    // unpacks to more than the stated size fails; data that unpacks to less shrinks the array
    // below.
    uLongf plain = static_cast<uLongf>(size);
    if (uncompress(bytes.GetData(), &plain, stored.GetData() + 8, static_cast<uLong>(stored.GetSize() - 8)) != Z_OK) {
      return false;
    }
    bytes.SetSize(static_cast<int>(plain));
  } else {
    bytes.Copy(stored);
  }
  std::int32_t length = 0;
  if (!WalkIndexLayout(bytes, length)) return false;
  // Bytes beyond the layout would lead a reader of the index file astray.
  bytes.SetSize(length);
  out = std::move(bytes);
  return true;
}

// Copies a folder and its subfolders by calling itself. The source must end with a separator,
// since the search pattern and entry names are appended directly; the target gets one if needed.
// The first result other than EXPORT_DONE goes straight up, and entries already copied stay.
std::int32_t CopyDirectoryTree(const CString& source, const CString& target, std::int32_t stopId,
                               IScriptDataAccess& data) {
  const CString to = WithSeparator(target);
  if (source.GetLength() > kMaxPath || to.GetLength() > kMaxPath) return EXPORT_COPY_FAILED;
  CFileFind find;
  if (!find.FindFile(source + "*")) return EXPORT_COPY_FAILED;
  bool more = true;
  while (more) {
    // The result tells whether another entry follows the one just loaded, so the last entry is
    // still handled when it is false.
    more = find.FindNextFile();
    if (StopRequested(data, stopId)) return EXPORT_STOPPED;
    // Following the entries for the folder itself and its parent would make the recursion run in
    // circles.
    if (find.IsDots()) continue;
    const CString name = find.GetFileName();
    if (find.IsDirectory()) {
      if (!MakeFullPath(to + name)) return EXPORT_COPY_FAILED;
      const std::int32_t r = CopyDirectoryTree(source + name + "\\", to + name + "\\", stopId, data);
      if (r != EXPORT_DONE) return r;
    } else {
      // The result is not needed: if the folder is missing, the copy below fails and reports it.
      MakeFullPath(GetDirectoryPart(to + name));
      // The false lets the copy replace a file that already exists in the target.
      if (!CopyFile(source + name, to + name, false)) {
        // errno must be read directly after the failed copy, before another call can change it.
        return errno == ENOSPC ? EXPORT_DISK_FULL : EXPORT_COPY_FAILED;
      }
    }
  }
  return EXPORT_DONE;
}

std::int32_t ExportData(const CString& target, std::int32_t mode, std::int32_t stopId, IScriptDataAccess& data,
                        IDataExportSource* source) {
  if (mode != 0 && mode != 1) return EXPORT_BAD_MODE;
  std::int32_t type = 0;
  if (data.GetTypeById(stopId, type) != 0) return EXPORT_BAD_STOP_ID;
  if (type != kIntObject) return EXPORT_STOP_NOT_INTEGER;
  std::int32_t stop = 0;
  // The script has to set the stop object back to 0 before each export; one that is still set, or
  // cannot be read, refuses the start.
  if (data.GetIntValue(stopId, stop) != 0 || stop != 0) return EXPORT_STOP_SET;
  if (!MakeFullPath(target)) return EXPORT_COPY_FAILED;
  // Mode 1 only checks.
  if (mode == 1 || !source) return mode == 1 ? EXPORT_DONE : EXPORT_NOTHING;

  std::vector<CExportGroup> groups;
  source->GetGroups(groups);
  CByteStream records(1);
  std::vector<CString> exported;
  for (const CExportGroup& group : groups) {
    // A name that is no plain folder name could lead the copy out of the
    // data folders; the mass storage never stores such a group.
    if (!IsSafeMassName(group.name)) continue;
    source->FlushDataDisk();
    CByteArray stored;
    if (source->ReadIndexEntry(group.name + ".inf", stored) != 0) continue;
    CByteArray index;
    // A group without a readable, whole index is left out and does not fail the export.
    if (!PrepareExportIndex(stored, index)) continue;
    AppendGroupRecord(records, group, index);
    // Added only together with a record, so the count in the index file matches its records and
    // only listed groups are copied.
    exported.push_back(group.name);
  }
  if (exported.empty()) return EXPORT_NOTHING;

  const CString folder = EndsWithSeparator(target) ? target : target + "\\";
  if (!WriteIndexFile(folder + kIndexFileName, static_cast<std::int32_t>(exported.size()), records)) {
    return EXPORT_INDEX_FAILED;
  }

  const CString dataFolder = source->GetProgramDirectory() + "\\data\\";
  std::int32_t result = EXPORT_DONE;
  for (const CString& name : exported) {
    // For the target E:\bak and a group G1, the files go from data\G1 in the program directory to
    // E:\bak\data\G1.
    result = CopyDirectoryTree(dataFolder + name + "\\", folder + "data\\" + name + "\\", stopId, data);
    if (result == EXPORT_STOPPED || result == EXPORT_COPY_FAILED || result == EXPORT_DISK_FULL) break;
  }
  return result;
}

void RegisterExportBuiltins(CBuiltinTable& table, IDataExportSource* source) {
  // The table keeps the source as a bare context pointer, so it must live as long as the built-in
  // can be called. With a null source, mode 1 still checks and mode 0 gives EXPORT_NOTHING once
  // the checks pass.
  table.Register(812, ExportDataBuiltin, source);
}

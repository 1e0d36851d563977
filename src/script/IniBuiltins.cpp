/*
 * Exchanges values between project data objects or script variables and files, as ini keys, raw
 * text or comma-separated lines. The ini handlers work on an object cached per file name for the
 * whole run: reads are answered from it, and a write changes it and then saves it. The text and
 * field handlers open the file anew on each call and keep no position, so a reading script passes
 * an offset and gets back the one to continue from. Data objects are addressed by id, and their
 * type decides how a value is converted.
 */
#include "script/IniBuiltins.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/ExceptionPolicy.h"
#include "common/IniFile.h"
#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "script/BuiltinTable.h"
#include "script/EngineServices.h"
#include "script/FileBuiltinSupport.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptRun.h"

namespace {

// The object types that GetTypeById reports and this code converts. TypeOf turns a failed lookup
// into 0, which matches none of them, so a bad id falls through to the default branches.
constexpr std::int32_t kIntObject = 1;
constexpr std::int32_t kFloatObject = 2;
constexpr std::int32_t kTextObject = 3;

// An ini file cached for the rest of a run.
class CIniRunObject final : public CScriptRunObject {
public:
  CIniFile ini;
};

// The run's ini object of the file (exact comparison of the name), loaded
// the first time the run names it; a missing file gives an empty object.
CIniFile& CachedIni(CScriptRunResources& resources, const CString& file) {
  // Names and objects are two parallel lists: the file name at an index belongs to the object at
  // the same index. The names may be the shorter or the longer list, so the search covers only the
  // indexes both have.
  CStringArray& names = resources.Names();
  auto& objects = resources.RunObjects();
  const int known = std::min<int>(names.GetSize(), static_cast<int>(objects.size()));
  for (int i = 0; i < known; ++i) {
    if (names[i] != file) continue;
    // The object list holds the base type, so an entry whose name matches but whose object is of
    // another kind is passed over.
    if (auto* cached = dynamic_cast<CIniRunObject*>(objects[static_cast<size_t>(i)].get())) return cached->ini;
  }
  auto made = std::make_unique<CIniRunObject>();
  made->ini.Load(file);
  // The name goes to the same index as its object.
  while (names.GetSize() < static_cast<int>(objects.size())) names.Add(CString());
  // Together with the padding above, this makes both lists equally long before the new pair is
  // added. With three objects and one name, two empty names are added and the new pair lands at
  // index 3.
  names.SetSize(static_cast<int>(objects.size()));
  // The reference is taken before the pointer is moved into the list. It stays valid when the list
  // grows, because only the owning pointers move, not the object.
  CIniFile& ini = made->ini;
  objects.push_back(std::move(made));
  names.Add(file);
  return ini;
}

std::int32_t TypeOf(IScriptDataAccess& data, std::int32_t id) {
  std::int32_t type = 0;
  return data.GetTypeById(id, type) == 0 ? type : 0;
}

// --- 117 and 118 ------------------------------------------------------------

struct IniArgs {
  const CString* file;
  const CString* section;
  const CString* key;
  std::int32_t id;
};

IniArgs PopIniArgs(CBuiltinCall& call) {
  IniArgs a{};
  a.id = call.PopInt();
  a.key = &TextOrEmpty(call.PopString());
  a.section = &TextOrEmpty(call.PopString());
  a.file = &TextOrEmpty(call.PopString());
  return a;
}

BuiltinResult IniWrite(CBuiltinCall& call) {
  const IniArgs a = PopIniArgs(call);
  IScriptDataAccess& data = call.engine.Data();
  CIniFile& ini = CachedIni(call.frame.resources, *a.file);
  switch (TypeOf(data, a.id)) {
    case kIntObject: {
      std::int32_t v = 0;
      // The integer is handed over as its unsigned bit pattern, so -1 is passed as 4294967295.
      if (data.GetIntValue(a.id, v) == 0) ini.SetDWord(*a.section, *a.key, static_cast<std::uint32_t>(v));
      break;
    }
    case kFloatObject: {
      float v = 0.0f;
      if (data.GetFloatValue(a.id, v) == 0) ini.SetFloat(*a.section, *a.key, v);
      break;
    }
    case kTextObject: {
      CString v;
      if (data.GetStringValue(a.id, v) == 0) ini.SetString(*a.section, *a.key, v);
      break;
    }
    default: break;
  }
  // The save also runs when the object had no usable type or could not be read, and the answer is
  // 1 in those cases too.
  ini.Save(*a.file);
  call.PushInt(1);
  return BUILTIN_DONE;
}

BuiltinResult IniRead(CBuiltinCall& call) {
  const IniArgs a = PopIniArgs(call);
  IScriptDataAccess& data = call.engine.Data();
  const CIniFile& ini = CachedIni(call.frame.resources, *a.file);
  switch (TypeOf(data, a.id)) {
    case kIntObject: {
      // The object is written whether or not the lookup succeeds; if GetInt leaves v alone, the
      // object becomes 0 instead of keeping its old value. The float and text branches work the
      // same way with 0 and the empty text.
      int v = 0;
      ini.GetInt(*a.section, *a.key, v);
      data.SetIntValue(a.id, v);
      break;
    }
    case kFloatObject: {
      float v = 0.0f;
      ini.GetFloat(*a.section, *a.key, v);
      data.SetFloatValue(a.id, v);
      break;
    }
    case kTextObject: {
      CString v;
      ini.GetString(*a.section, *a.key, v);
      data.SetStringValue(a.id, v);
      break;
    }
    default: break;
  }
  call.PushInt(1);
  return BUILTIN_DONE;
}

// --- 119 and 120 ------------------------------------------------------------

// Reads count bytes (or one line for count <= 0) from offset into text:
// true with the offset after what was read; false (the result 1) when the
// file does not exist, is not longer than offset + count, or cannot be read
// there.
bool ReadTextAt(const CString& file, std::int32_t offset, std::int32_t count, CString& text,
                std::int32_t& next) {
  std::uint64_t size = 0;
  if (!CEngineServices::GetFileSizeByPath(file, size)) return false;
  // The sum is formed in 64 bits so that a large offset and count cannot overflow. In a file of 10
  // bytes, offset 4 with count 5 is accepted, while count 6 reaches the end exactly and is
  // refused.
  if (static_cast<std::int64_t>(size) <= std::int64_t{offset} + count || offset < 0) return false;
  try {
    CFile in;
    if (!in.Open(file, CFile::modeRead | CFile::typeBinary)) return false;
    in.Seek(offset, CFile::begin);
    std::int64_t consumed = 0;
    if (count > 0) {
      // The ten extra zero bytes guarantee a terminator when the text is built from the buffer,
      // even if all the requested bytes are read.
      std::vector<char> buffer(static_cast<size_t>(count) + 10, '\0');
      consumed = in.Read(buffer.data(), static_cast<unsigned>(count));
      text = CString(buffer.data());  // up to the first zero byte
    } else {
      std::int32_t n = 0;
      CEngineServices::ReadFileLine(in, n, text);
      consumed = n;
    }
    in.Close();
    // The offset advances by the bytes read, not by the length of the text: if 8 bytes are read at
    // offset 20 and the third is zero, the text has 2 characters and the next offset is 28.
    next = static_cast<std::int32_t>(std::int64_t{offset} + consumed);
    return true;
  } catch (const CException& e) {
    LogException(e);
    return false;
  }
}

BuiltinResult FileReadStr(CBuiltinCall& call) {
  CByteArray variable;
  PopOutputArgument(call, variable);
  const std::int32_t count = call.PopInt();
  const std::int32_t offset = call.PopInt();
  const CString& file = TextOrEmpty(call.PopString());
  CString text;
  // This 1 is the failure answer; it stays when ReadTextAt returns false, and the script's
  // variable is then left as it was.
  std::int32_t next = 1;
  if (ReadTextAt(file, offset, count, text, next)) WriteOutputText(call, variable, text);
  call.PushInt(next);
  return BUILTIN_DONE;
}

// Creates the file empty when it does not exist; whether it exists then.
bool EnsureFile(const CString& file) {
  if (FileExists(file)) return true;
  CFile made;
  if (made.Open(file, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) made.Abort();
  // The file is looked up again instead of relying on the open, so a file that appeared in the
  // meantime also counts.
  return FileExists(file);
}

// Writes the bytes at the start (append 0) or at the end of the file,
// without shortening it; false when the file cannot be opened or written.
bool WriteAtStartOrEnd(const CString& file, std::int32_t append, const std::string& bytes) {
  try {
    CFile out;
    // The mode does not create the file, so callers run EnsureFile first. Nothing is truncated:
    // writing "ab" at the start of "12345" leaves "ab345".
    if (!out.Open(file, CFile::modeWrite | CFile::modeNoTruncate | CFile::typeBinary)) return false;
    if (append != 0) out.SeekToEnd();
    out.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    out.Close();
    return true;
  } catch (const CException& e) {
    LogException(e);
    return false;
  }
}

BuiltinResult FileWriteStr(CBuiltinCall& call) {
  const std::int32_t newLine = call.PopInt();
  CString* text = call.PopString();
  const std::int32_t append = call.PopInt();
  const CString& file = TextOrEmpty(call.PopString());
  if (!EnsureFile(file)) {
    call.PushInt(1);
    return BUILTIN_DONE;
  }
  // The line end is added to the script's text itself.
  if (newLine == 1 && text) *text += "\r\n";
  // A missing text still gives a line end when one is asked for; otherwise no bytes are written
  // and the call only opens and closes the file.
  const std::string bytes = text ? text->str() : (newLine == 1 ? std::string("\r\n") : std::string());
  call.PushInt(WriteAtStartOrEnd(file, append, bytes) ? 0 : 1);
  return BUILTIN_DONE;
}

// --- 121 and 122 ------------------------------------------------------------

// A decimal integer as atol reads it, clamped to 32 bits.
std::int32_t ParseFieldInt(const CString& field) {
  // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  // The wider type lets "3000000000" be seen as too large and clamped to 2147483647.
  const long long v = std::strtoll(field.c_str(), nullptr, 10);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

float ParseFieldFloat(const CString& field) {
  return static_cast<float>(std::strtod(field.c_str(), nullptr));
}

void SetObjectFromField(IScriptDataAccess& data, const CScriptValue& cell, const CString& field) {
  // Only an integer cell can carry an object id. For another cell the field is skipped, and the
  // caller still moves on to the next one.
  if (!cell.IsType(SCRIPT_VT_INT)) return;
  const std::int32_t id = cell.AsInt();
  switch (TypeOf(data, id)) {
    case kIntObject: data.SetIntValue(id, ParseFieldInt(field)); break;
    case kFloatObject: data.SetFloatValue(id, ParseFieldFloat(field)); break;
    case kTextObject: data.SetStringValue(id, field); break;
    default: break;
  }
}

BuiltinResult FileReadFields(CBuiltinCall& call) {
  std::vector<CScriptValue> ids;
  PopVariadic(call, ids);
  std::int32_t offset = call.PopInt();
  const CString& file = TextOrEmpty(call.PopString());
  if (offset < 0) offset = 0;
  std::int32_t result = 0;
  CString line;
  std::uint64_t size = 0;
  // An offset at or beyond the end of the file, or a file whose size cannot be read, leaves the
  // result 0 and the line empty, so no object is set.
  if (CEngineServices::GetFileSizeByPath(file, size) && static_cast<std::uint64_t>(offset) < size) {
    result = offset;
    try {
      CFile in;
      if (in.Open(file, CFile::modeRead | CFile::typeBinary)) {
        in.Seek(offset, CFile::begin);
        std::int32_t consumed = 0;
        CEngineServices::ReadFileLine(in, consumed, line);
        result = static_cast<std::int32_t>(std::int64_t{offset} + consumed);
        in.Close();
      }
    } catch (const CException& e) {
      LogException(e);
      // After a failed read the script gets its own offset back, and the emptied line keeps a
      // partly read one from reaching the objects.
      result = offset;
      line.Empty();
    }
  }
  IScriptDataAccess& data = call.engine.Data();
  for (const CScriptValue& cell : ids) {
    // Fields and ids advance together. For the line "5,,7" and three ids, the first and third
    // objects are set and the second keeps its value, because an empty field is skipped. Ids
    // beyond the last field stay untouched, and surplus fields are ignored.
    if (line.IsEmpty()) break;
    const int comma = line.Find(',');
    const CString field = comma < 0 ? line : line.Left(comma);
    line = comma < 0 ? CString() : line.Mid(comma + 1);
    if (!field.IsEmpty()) SetObjectFromField(data, cell, field);
  }
  call.PushInt(result);
  return BUILTIN_DONE;
}

CString FormatG(float f) {
  CString s;
  // This format keeps six significant digits, so 1234567 is written as 1.23457e+06.
  s.Format("%g", static_cast<double>(f));
  return s;
}

// The text of one value of a written line.
CString FieldOf(IScriptDataAccess& data, const CScriptValue& cell) {
  if (cell.IsType(SCRIPT_VT_FLOAT)) return FormatG(cell.AsFloat());
  if (cell.IsType(SCRIPT_VT_STRING)) return TextOrEmpty(cell.AsString());
  if (!cell.IsType(SCRIPT_VT_INT)) return CString();
  const std::int32_t id = cell.AsInt();
  switch (TypeOf(data, id)) {
    case kIntObject: {
      std::int32_t v = 0;
      if (data.GetIntValue(id, v) != 0) return CString();
      CString s;
      s.Format("%d", v);
      return s;
    }
    case kFloatObject: {
      float v = 0.0f;
      return data.GetFloatValue(id, v) == 0 ? FormatG(v) : CString();
    }
    case kTextObject: {
      CString v;
      return data.GetStringValue(id, v) == 0 ? v : CString();
    }
    default: return CString();
  }
}

BuiltinResult FileWriteFields(CBuiltinCall& call) {
  std::vector<CScriptValue> values;
  PopVariadic(call, values);
  const std::int32_t append = call.PopInt();
  const CString& file = TextOrEmpty(call.PopString());
  if (!EnsureFile(file)) {
    call.PushInt(0);
    return BUILTIN_DONE;
  }
  IScriptDataAccess& data = call.engine.Data();
  std::string line;
  for (const CScriptValue& cell : values) {
    if (!line.empty()) line += ',';
    line += FieldOf(data, cell).str();
  }
  // The line end is added even when there are no values, so such a call writes an empty line.
  line += "\r\n";
  // A line that did not reach the file answers 0, like a file that could
  // not be made.
  call.PushInt(WriteAtStartOrEnd(file, append, line) ? append : 0);
  return BUILTIN_DONE;
}

}  // namespace

void RegisterIniBuiltins(CBuiltinTable& table) {
  table.Register(117, IniWrite);
  table.Register(118, IniRead);
  table.Register(119, FileReadStr);
  table.Register(120, FileWriteStr);
  table.Register(121, FileReadFields);
  table.Register(122, FileWriteFields);
}

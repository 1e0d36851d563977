/*
 * Runs file operations for scripts: a handler pops its arguments in reverse script order, does the
 * work and pushes one integer. Splitting and merging are done by two functions that need no script
 * call and that log file exceptions instead of passing them on. The two search handlers share the
 * run's search list: the first appends an open search and answers its handle, the second finds the
 * search by that handle and advances it.
 */
#include "script/FileBuiltins.h"

#include <memory>
#include <string>
#include <vector>

#include "common/ExceptionPolicy.h"
#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "script/BuiltinTable.h"
#include "script/EngineServices.h"
#include "script/FileBuiltinSupport.h"
#include "script/ScriptRun.h"

namespace {

// Whether the text ends with a single-byte "\" (a trail byte 0x5C of a
// double-byte character does not count).
bool EndsWithBackslash(const std::string& s) {
  size_t i = 0;
  size_t lastStart = std::string::npos;
  // The walk starts at the front because a trail byte cannot be told from a single byte when read
  // backwards. For the two bytes 0x81 0x5C, lastStart is 0 and i ends at 2, so the last character
  // is two bytes wide and the answer is false.
  while (i < s.size()) {
    lastStart = i;
    i += IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return lastStart != std::string::npos && i - lastStart == 1 && s[lastStart] == '\\';
}

bool HasWildcard(const CString& s) { return s.FindOneOf("*?") >= 0; }

// --- 110 to 112 -----------------------------------------------------------

BuiltinResult FileCopy(CBuiltinCall& call) {
  const CString& target = TextOrEmpty(call.PopString());
  const CString& source = TextOrEmpty(call.PopString());
  call.PushInt(CopyFile(source, target, false) ? 1 : 0);
  return BUILTIN_DONE;
}

BuiltinResult FileDelete(CBuiltinCall& call) {
  const CString& file = TextOrEmpty(call.PopString());
  call.PushInt(DeleteFile(file) ? 1 : 0);
  return BUILTIN_DONE;
}

BuiltinResult FileMove(CBuiltinCall& call) {
  const CString& target = TextOrEmpty(call.PopString());
  const CString& source = TextOrEmpty(call.PopString());
  call.PushInt(MoveFile(source, target) ? 1 : 0);
  return BUILTIN_DONE;
}

// --- 113 and 114 ----------------------------------------------------------

BuiltinResult FileSplit(CBuiltinCall& call) {
  const float size = call.PopFloat();
  CString* prefix = call.PopString();
  CString* file = call.PopString();
  // Both arguments are changed in place, as the script's texts.
  if (file) file->Trim();
  // Without its backslash the prefix names the pieces beside the folder: "out\" becomes "out", and
  // the first piece is "out000.spl".
  if (prefix && EndsWithBackslash(prefix->str())) prefix->Delete(prefix->GetLength() - 1);
  SplitFileIntoPieces(TextOrEmpty(file), TextOrEmpty(prefix), size);
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult FileMerge(CBuiltinCall& call) {
  CString* pattern = call.PopString();
  CString* target = call.PopString();
  if (pattern) pattern->Trim();
  if (target) target->Trim();
  MergeFiles(TextOrEmpty(target), TextOrEmpty(pattern));
  call.PushInt(0);
  return BUILTIN_DONE;
}

// --- 115 and 116 ----------------------------------------------------------

struct SearchOutputs {
  CByteArray name;
  CByteArray size;
  CByteArray isDirectory;
};

// Takes the three output arguments from the top down, so the script passes name, size and
// directory flag in that order. They must be popped before the pattern or the handle below them.
void PopSearchOutputs(CBuiltinCall& call, SearchOutputs& out) {
  PopOutputArgument(call, out.isDirectory);
  PopOutputArgument(call, out.size);
  PopOutputArgument(call, out.name);
}

void WriteSearchOutputs(CBuiltinCall& call, const SearchOutputs& out, const CFileFind& find) {
  const std::int32_t directory = find.IsDirectory() ? 1 : 0;
  WriteOutputInt(call, out.isDirectory, directory);
  // The script gets the low 32 bits of the length as a signed number: 3,000,000,000 bytes arrive
  // as -1,294,967,296.
  WriteOutputInt(call, out.size, static_cast<std::int32_t>(static_cast<std::uint32_t>(find.GetLength())));
  WriteOutputText(call, out.name, find.GetFileName());
}

// A handle is the search's position in the run's list plus one, so that it
// is never 0 or -1 and a handle of another run finds nothing there.
std::int32_t HandleOf(size_t index) { return static_cast<std::int32_t>(index) + 1; }

CFileFind* SearchOfHandle(CScriptRunResources& resources, std::int32_t handle) {
  auto& searches = resources.SearchHandles();
  // Valid handles run from 1 to the list's size. The test comes before the subtraction, so 0 and
  // negative values never become an index.
  if (handle < 1 || static_cast<size_t>(handle) > searches.size()) return nullptr;
  return searches[static_cast<size_t>(handle) - 1].get();
}

BuiltinResult FileFindFirst(CBuiltinCall& call) {
  SearchOutputs out;
  PopSearchOutputs(call, out);
  const CString& pattern = TextOrEmpty(call.PopString());
  auto find = std::make_unique<CFileFind>();
  if (!find->FindFile(pattern)) {
    // Without a match the output variables keep their values and no search is stored.
    call.PushInt(-1);
    return BUILTIN_DONE;
  }
  find->FindNextFile();  // the first entry becomes the current one
  WriteSearchOutputs(call, out, *find);
  auto& searches = call.frame.resources.SearchHandles();
  // The run's list takes ownership here. Searches are only appended, so handles given out earlier
  // keep their positions; the first search of a run gets handle 1.
  searches.push_back(std::move(find));
  call.PushInt(HandleOf(searches.size() - 1));
  return BUILTIN_DONE;
}

BuiltinResult FileFindNext(CBuiltinCall& call) {
  SearchOutputs out;
  PopSearchOutputs(call, out);
  const std::int32_t handle = call.PopInt();
  CFileFind* find = SearchOfHandle(call.frame.resources, handle);
  if (!find) {
    call.PushInt(0);
    return BUILTIN_DONE;
  }
  // The search moves to the next entry unless its current one is the last;
  // the names of one listing differ, so a change of the current entry's
  // path tells that there was a next entry.
  const CString before = find->GetFilePath();
  find->FindNextFile();
  const bool moved = find->GetFilePath() != before;
  if (moved) WriteSearchOutputs(call, out, *find);
  call.PushInt(moved ? 1 : 0);
  return BUILTIN_DONE;
}

}  // namespace

void SplitFileIntoPieces(const CString& file, const CString& prefix, float sizeInMegabytes) {
  // Three decimals of millions of bytes.
  const std::int64_t thousands = TruncToInt32(sizeInMegabytes * 1000.0f);
  // A size of 1.5 gives 1500 thousands and a piece of 1,500,000 bytes. A size such as 0.0005
  // truncates to 0 and is refused below, which also keeps the later division from dividing by
  // zero.
  const std::int64_t piece = thousands * 1000;
  // A dot anywhere in the prefix refuses the split, even one in a folder name or in "..\".
  if (prefix.IsEmpty() || prefix.FindOneOf(".*?") >= 0) return;
  if (file.IsEmpty() || HasWildcard(file)) return;
  if (!(sizeInMegabytes > 0.0f) || piece <= 0) return;
  std::uint64_t length = 0;
  if (!CEngineServices::GetFileSizeByPath(file, length) || length == 0) return;

  CString base = prefix;
  base.Trim();
  try {
    CFile source;
    if (!source.Open(file, CFile::modeRead | CFile::typeBinary)) return;
    // A file of 3,200,000 bytes cut at 1,500,000 gives 2 + 1 = 3 pieces, the last with 200,000
    // bytes. An exact multiple ends with an empty piece.
    const std::uint64_t count = length / static_cast<std::uint64_t>(piece) + 1;
    for (std::uint64_t i = 0; i < count; ++i) {
      CString number;
      number.Format("000%llu.spl", static_cast<unsigned long long>(i));
      // The last seven characters are three digits and the extension: index 12 gives "00012.spl",
      // cut to "012.spl".
      const CString name = base + number.Right(7);
      if (FileExists(name)) DeleteFile(name);
      CFile out;
      if (!out.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return;
      // The source stays open and keeps its position, so each piece continues where the one before
      // it ended.
      CopyFileBytes(source, out, static_cast<std::uint64_t>(piece));
      out.Close();
    }
    source.Close();
  } catch (const CException& e) {
    LogException(e);
  }
}

void MergeFiles(const CString& target, const CString& pattern) {
  CFileFind find;
  if (!find.FindFile(pattern)) return;
  bool more = find.FindNextFile();
  // Only the first entry is tested here: when it is a folder or an empty file, nothing is merged
  // and the target is not opened.
  if (find.IsDirectory() || find.GetLength() == 0) return;
  try {
    CFile out;
    if (!out.Open(target, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeBinary)) {
      return;
    }
    // Existing content of the target is kept, and the merged files follow it.
    out.SeekToEnd();
    const std::string targetNative = out.GetNativePath();
    for (;;) {
      if (!find.IsDirectory()) {
        // The pattern's folder part as written, then the entry's name.
        const CString name = find.GetFilePath();
        // The target itself, when it matches the pattern, is not appended
        // to itself.
        CFile in;
        if (ToNativePath(name) != targetNative && in.Open(name, CFile::modeRead | CFile::typeBinary)) {
          CopyFileBytes(in, out, find.GetLength());
          in.Close();
        }
      }
      // Tested after the entry has been handled, so the last match is still copied although no
      // entry follows it.
      if (!more) break;
      more = find.FindNextFile();
    }
    out.Close();
  } catch (const CException& e) {
    LogException(e);
  }
}

void RegisterFileBuiltins(CBuiltinTable& table) {
  table.Register(110, FileCopy);
  table.Register(111, FileDelete);
  table.Register(112, FileMove);
  table.Register(113, FileSplit);
  table.Register(114, FileMerge);
  table.Register(115, FileFindFirst);
  table.Register(116, FileFindNext);
}

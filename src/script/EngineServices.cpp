/*
 * Offers stateless helpers to built-ins: messages to the main window, program starts, file size
 * and line reading, and the history query of a data group. What a helper needs comes in as
 * arguments or from the process-wide main window target and system services. Failure is reported
 * by the return value, but the codes differ: 0 means done for window requests and program starts,
 * while 1 means done for the group history query.
 */
#include "script/EngineServices.h"

#include <memory>

#include "common/MainWindowMessages.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Messages.h"
#include "os/OleDateTime.h"
#include "os/SystemServices.h"
#include "rtdb/CenterData.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseStorage.h"

namespace {

constexpr std::int32_t kGroupType = -1;
constexpr std::int32_t kTimeColumnType = 10;

}  // namespace

std::int32_t CEngineServices::WindowRequest(std::int32_t window, std::int32_t request) {
  // The arguments are checked before the target is looked up, so a bad request gives 1 even when
  // there is no main window.
  if (window < 0 || request < 1 || request > 5) return 1;
  const HWND main = GetMainWindowTarget();
  // Without a main window there is nobody to ask; a message without a
  // target would land in the calling thread's own queue.
  if (!main) return 0;
  const WPARAM w = static_cast<WPARAM>(window);
  switch (request) {
    case 1: PostMessage(main, WMU_OPEN_WINDOW, w, 0); break;
    case 2: SendMessage(main, WMU_HIDE_WINDOW, w, 0); break;
    case 3: PostMessage(main, WMU_CLOSE_WINDOW, w, 0); break;
    case 4: SendMessage(main, WMU_PRINT_WINDOW, w, 0); break;
    // The range check above leaves only request 5 for this branch.
    default: SendMessage(main, WMU_REFRESH_WINDOW, w, 0); break;
  }
  return 0;
}

float CEngineServices::ExecProgram(const CString& commandLine, std::int32_t show) {
  return ExecProgram(commandLine, show, GetSystemServices());
}

float CEngineServices::ExecProgram(const CString& commandLine, std::int32_t show, ISystemServices& services) {
  // The window core's show commands: SW_HIDE, SW_RESTORE, SW_SHOWMINIMIZED,
  // SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_SHOWNORMAL, SW_MINIMIZE.
  static constexpr int kShowCommands[] = {0, 9, 2, 3, 4, 1, 6};
  // The mode is an index into the table, so the range check must come first. Mode 1 picks 9 and
  // mode 5 picks 1.
  if (show < 0 || show > 6) return 1.0f;
  return services.StartProgram(commandLine, kShowCommands[show]) ? 0.0f : 1.0f;
}

float CEngineServices::ExecProgramReserved(const CString&) { return 0.0f; }

void CEngineServices::PostSetActiveX(const CString& first, std::int32_t number, const CString& second) {
  const HWND main = GetMainWindowTarget();
  if (!main) return;
  auto text = std::make_unique<CString>(first + '\x01' + second);
  // The text stays owned here until the post succeeds, so a failed post frees it. After a
  // successful post it must not be touched, as the receiver may already have deleted it.
  if (PostMessage(main, WMU_SET_ACTIVEX, reinterpret_cast<WPARAM>(text.get()), static_cast<LPARAM>(number))) {
    text.release();  // the main window owns it now
  }
}

bool CEngineServices::GetFileSizeByPath(const CString& name, std::uint64_t& size) {
  CFileFind find;
  if (!find.FindFile(name)) return false;
  // FindFile only starts the search; this call loads the entry that IsDirectory and GetLength then
  // describe.
  find.FindNextFile();
  const bool file = !find.IsDirectory();
  if (file) size = find.GetLength();
  find.Close();
  return file;
}

bool CEngineServices::GetFileSizeByPath(const CString& name, std::uint32_t& size) {
  std::uint64_t full = 0;
  if (!GetFileSizeByPath(name, full)) return false;
  // A file of 4294967301 bytes gives 5 here.
  size = static_cast<std::uint32_t>(full);
  return true;
}

// Bytes other than CR and LF are collected (byte 0 is skipped), each counted;
// a CR or LF ends the text, and it and every CR or LF after it are counted
// and consumed; the first byte after them is given back.
bool CEngineServices::ReadFileLine(CFile& file, std::int32_t& count, CString& text) {
  // From count 0, the bytes AB CR LF CR LF C give the text AB, a count of 6 and a file position at
  // C, so blank lines are swallowed with the line end.
  std::string bytes;
  bool ended = false;
  unsigned char b = 0;
  while (file.Read(&b, 1) == 1) {
    if (b == '\r' || b == '\n') {
      ended = true;
      break;
    }
    ++count;
    if (b != 0) bytes += static_cast<char>(b);
  }
  if (ended) {
    ++count;
    for (;;) {
      if (file.Read(&b, 1) != 1) break;
      if (b != '\r' && b != '\n') {
        // The byte read too far belongs to the next line; it is given back and not counted.
        file.Seek(-1, CFile::current);
        break;
      }
      ++count;
    }
  }
  text = CString(std::move(bytes));
  // A file that stops right after a line end still returns true; the next call then returns false
  // with an empty text.
  return ended;
}

std::int32_t CEngineServices::QueryGroupHistory(CCenterData& centre, IRunDatabaseStorage& storage,
                                                const CString& groupName, const COleDateTime& start,
                                                const COleDateTime& end, CStringArray& names,
                                                std::vector<std::int32_t>& types, CQueryResult& values) {
  std::int32_t type = 0;
  const std::int32_t id = centre.FindDataIdAndType(groupName, type);
  if (id < 0 || type != kGroupType) return 0;
  std::vector<std::int32_t> members;
  centre.GetGroupMembers(id, members);

  // Names, types and value lists run in parallel: index 0 is the time and members follow in group
  // order, so 3 members make 4 columns.
  names.RemoveAll();
  types.clear();
  values.RemoveAll();
  names.Add(CString("VEXO_Time"));
  types.push_back(kTimeColumnType);
  for (const std::int32_t member : members) {
    CString name;
    centre.GetNameById(member, name);
    // A type that cannot be read stays 0, and the member keeps its column so that the indexes
    // still match.
    std::int32_t memberType = 0;
    centre.GetTypeById(member, memberType);
    names.Add(name);
    types.push_back(memberType);
  }
  // Sized after the loop, when the number of columns is known, so that the query finds one value
  // list for each.
  values.SetSize(names.GetSize());
  QuerySettings settings;
  CString table;
  centre.GetNameById(id, table);
  storage.QueryByTime(table, names, start, end, values, settings, -1);
  // 1 says that the name is a group and the query was made, not that it found rows.
  return 1;
}

// The small services of the data centre that single built-ins (and the
// network-database device) use: window requests to the main window, program
// start, the text notice 0x8042, the size of a file found by the file
// search, line reading from an open file and the group history query.
#pragma once

#include <cstdint>
#include <vector>

class CCenterData;
class CFile;
class COleDateTime;
class CQueryResult;
class CString;
class CStringArray;
class IRunDatabaseStorage;
class ISystemServices;

class CEngineServices {
public:
  // Requests 1 open (posted), 2 first window request (sent), 3 close
  // (posted), 4 print (sent), 5 second window request (sent) of the main
  // window, each with the window number and 0: 0 done; 1 for a window below
  // 0 or a request outside 1 to 5 (nothing is sent).
  static std::int32_t WindowRequest(std::int32_t window, std::int32_t request);

  // Starts the command line with show mode 0 to 6 (hidden, restored,
  // minimised, maximised, not activated, normal, minimised without
  // activation): 0.0 started, 1.0 for another mode or a program that could
  // not be started. Does not wait for the program.
  static float ExecProgram(const CString& commandLine, std::int32_t show);
  static float ExecProgram(const CString& commandLine, std::int32_t show, ISystemServices& services);
  // The companion of built-in 53: does nothing, 0.0.
  static float ExecProgramReserved(const CString& commandLine);

  // Posts 0x8042 to the main window with a new text "first\x01second" as
  // wParam (the receiver owns and deletes it) and the number as lParam. The
  // text is freed here when the post fails.
  static void PostSetActiveX(const CString& first, std::int32_t number, const CString& second);

  // An entry of that name found by the file search that is no folder: true
  // with its size (the low 32 bits in the 32-bit form).
  static bool GetFileSizeByPath(const CString& name, std::uint32_t& size);
  static bool GetFileSizeByPath(const CString& name, std::uint64_t& size);

  // Reads one line from the file's position (see the source): count grows by
  // every byte consumed; true when a line end ended the line, false at the
  // end of the file (the text read so far is delivered). Errors of the file
  // are thrown as its exceptions.
  static bool ReadFileLine(CFile& file, std::int32_t& count, CString& text);

  // The stored history of a data group: the columns "VEXO_Time" (type 10)
  // and the group's members with their types, one value list each, filled
  // by the storage's time-range query of the table named like the group.
  // 1 done; 0 when the name is no group (the out values are then untouched).
  static std::int32_t QueryGroupHistory(CCenterData& centre, IRunDatabaseStorage& storage,
                                        const CString& groupName, const COleDateTime& start,
                                        const COleDateTime& end, CStringArray& names,
                                        std::vector<std::int32_t>& types, CQueryResult& values);
};

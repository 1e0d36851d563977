// The record-file built-ins: fixed-width fields of any file read and written
// at 1-based byte positions, with insert and overwrite (215 FileReadText,
// 216 FileWriteText). When the file argument is empty, the file is the
// project's file name without its last 4 characters followed by "File.Dat".
#pragma once

#include <cstdint>

class CBuiltinTable;
class CString;

// The project's file name as the data centre holds it (its VexoSetName).
class IProjectFileName {
public:
  virtual ~IProjectFileName() = default;
  virtual CString GetProjectFileName() = 0;
};

// `project` must outlive the table; without one the project name is empty.
void RegisterRecordFileBuiltins(CBuiltinTable& table, IProjectFileName* project = nullptr);

// The record file a script names: the name itself, or for the empty text
// the project's default record file.
CString RecordFileName(const CString& file, const CString& projectFileName);

// The operations behind the built-ins, with their results: ReadRecordText 0
// read, 1 empty file, -1 file cannot be opened, -3 length below 1 (`text`
// is set only on 0); WriteRecordText 0 written, -1 file cannot be opened or
// written, -3 invalid argument.
std::int32_t ReadRecordText(const CString& file, std::int32_t position, std::int32_t length, CString& text);
std::int32_t WriteRecordText(const CString& file, std::int32_t position, std::int32_t width, std::int32_t cut,
                             const CString& text, std::int32_t overwrite, std::int32_t noLineEnd);

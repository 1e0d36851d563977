// The script methods of the history table: one cell read or written, and a
// rectangle of cell texts moved to and from the clipboard and text files in
// one transfer form (each cell's text and a tab, CR LF after every row).
#include <cmath>
#include <limits>
#include <vector>

#include "common/ExceptionPolicy.h"
#include "graphics/ObjRecords.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "tables/DrawHisGrid.h"
#include "ui/Window.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kFieldEnd[] = "\t";

// Turns a script float into a whole number without an undefined cast: NaN gives 0, fractions are
// cut toward zero (2.9 gives 2, -2.9 gives -2), and values beyond 32 bits stop at the nearest
// limit.
std::int32_t PopNumber(CScriptStack& stack) {
  const float value = stack.PopFloat();
  if (std::isnan(value)) return 0;
  const double t = std::trunc(static_cast<double>(value));
  // Compared as double, where the 32-bit limit is exact; a float cannot hold 2147483647 and would
  // round it to 2147483648.
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

CString PopText(CScriptStack& stack) {
  const CString* text = stack.PopString();
  // A null pointer from the stack counts as empty text.
  return text ? *text : CString();
}

// A rectangle of the table, 0-based and inclusive: the 1-based bounds less
// 1, a first bound below 0 the first row or column, a last bound below 0
// the last.
struct Area {
  std::int32_t firstRow, firstColumn, lastRow, lastColumn;
};

// One less, held within 32 bits.
std::int32_t LessOne(std::int32_t value) {
  return value == std::numeric_limits<std::int32_t>::min() ? value : value - 1;
}

// Example with 5 columns: the script bounds 2, 0, 3, 0 become rows 1 to 2 and columns 0 to 4.
// Bounds past the table are not cut here, so loops over an Area must also test the row and column
// counts.
Area MakeArea(const CHisGrid& grid, std::int32_t r1, std::int32_t c1, std::int32_t r2, std::int32_t c2) {
  Area a{LessOne(r1), LessOne(c1), LessOne(r2), LessOne(c2)};
  if (a.firstRow < 0) a.firstRow = 0;
  if (a.firstColumn < 0) a.firstColumn = 0;
  if (a.lastRow < 0) a.lastRow = grid.GetRowCount() - 1;
  if (a.lastColumn < 0) a.lastColumn = grid.GetColumnCount() - 1;
  return a;
}

bool StartsWithNoCase(const CString& text, const CString& prefix) {
  return text.GetLength() >= prefix.GetLength() && text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

bool HasFolderPart(const CString& name) { return name.Find('\\') >= 0 || name.Find('/') >= 0; }

// The owner-write bit is the read-only attribute of our files: a file
// without it is neither deleted nor replaced.
bool IsReadOnlyFile(const CString& path) { return FileExists(path) && !IsFileWritable(path); }

struct ArgsOfArea {
  std::int32_t r1, c1, r2, c2;
};

// The stack gives the last argument first, so the bounds come off as c2, r2, c1, r1. Changing this
// order would swap corners.
ArgsOfArea PopArea(CScriptStack& stack) {
  ArgsOfArea a{};
  a.c2 = PopNumber(stack);
  a.r2 = PopNumber(stack);
  a.c1 = PopNumber(stack);
  a.r1 = PopNumber(stack);
  return a;
}

}  // namespace

// Takes the text before the next separator out of rest and drops that separator. With a tab,
// "a\t\tb" gives "a", then an empty piece, then "b". The answer is true for an empty piece closed
// by a separator and false when rest is empty; in that last case piece keeps its old value, so
// callers pass a fresh string.
bool CutTransferPiece(CString& rest, const CString& separator, CString& piece) {
  if (!separator.IsEmpty() && StartsWithNoCase(rest, separator)) {
    rest = rest.Mid(separator.GetLength());
    piece.Empty();
    return true;
  }
  if (rest.IsEmpty()) return false;
  int end = 0;
  while (end < rest.GetLength() && separator.Find(rest[end]) < 0) ++end;
  piece = rest.Left(end);
  rest = rest.Mid(end);
  if (!separator.IsEmpty() && StartsWithNoCase(rest, separator)) rest = rest.Mid(separator.GetLength());
  return !piece.IsEmpty();
}

// A name that exists, has a folder part or is empty is taken as given. A bare name is then looked
// for in the program directory. If it is not there either, it comes back unchanged, so a save
// creates it relative to the current directory.
CString ResolveTableFile(const CString& name) {
  if (FileExists(name) || HasFolderPart(name) || name.IsEmpty()) return name;
  const CString inProject = GetProgramDirectory() + "\\" + name;
  return FileExists(inProject) ? inProject : name;
}

CString CDrawHisGrid::BuildTransferText(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                                        std::int32_t lastColumn) const {
  const Area a = MakeArea(m_model, firstRow, firstColumn, lastRow, lastColumn);
  CString text;
  for (std::int32_t r = a.firstRow; r < m_model.GetRowCount() && r <= a.lastRow; ++r) {
    for (std::int32_t c = a.firstColumn; c < m_model.GetColumnCount() && c <= a.lastColumn; ++c) {
      CString cell;
      m_model.GetCellText(r, c, cell);
      text += cell;
      // The tab follows the last column too, so a row of "a" and "b" becomes "a\tb\t" and then CR
      // LF. FillFromText reads this back without an extra field.
      text += kFieldEnd;
    }
    text += kLineEnd;
  }
  return text;
}

// Writes every cell of the area that lies inside the table, even when the text runs out. "7\t8"
// pasted over 2 rows and 3 columns gives 7, 8 and empty in the first row and three empty texts in
// the second. Text beyond the area is ignored.
void CDrawHisGrid::FillFromText(const CString& text, std::int32_t firstRow, std::int32_t firstColumn,
                                std::int32_t lastRow, std::int32_t lastColumn) {
  const Area a = MakeArea(m_model, firstRow, firstColumn, lastRow, lastColumn);
  CString rest = text;
  for (std::int32_t r = a.firstRow; r < m_model.GetRowCount() && r <= a.lastRow; ++r) {
    CString line;
    CutTransferPiece(rest, kLineEnd, line);
    for (std::int32_t c = a.firstColumn; c < m_model.GetColumnCount() && c <= a.lastColumn; ++c) {
      // Declared inside the loop so that a missing field is an empty string and not the
      // neighbour's text.
      CString field;
      CutTransferPiece(line, kFieldEnd, field);
      m_model.SetCellText(r, c, field);
    }
  }
}

std::int32_t CDrawHisGrid::CopyToClipboard(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                                           std::int32_t lastColumn) const {
  return SetClipboardText(BuildTransferText(firstRow, firstColumn, lastRow, lastColumn)) ? 0 : 1;
}

std::int32_t CDrawHisGrid::PasteFromClipboard(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                                              std::int32_t lastColumn) {
  CString text;
  if (!GetClipboardText(&text)) return 1;
  FillFromText(text, firstRow, firstColumn, lastRow, lastColumn);
  return 0;
}

std::int32_t CDrawHisGrid::SaveToFile(const CString& file, std::int32_t firstRow, std::int32_t firstColumn,
                                      std::int32_t lastRow, std::int32_t lastColumn) const {
  // Built before the file is touched, so the old file is still there while the cells are read.
  const CString text = BuildTransferText(firstRow, firstColumn, lastRow, lastColumn);
  const CString path = ResolveTableFile(file);
  try {
    // An existing file is deleted before it is written anew; when it is read-only or cannot be
    // deleted, the script gets 1 and nothing is written.
    if (FileExists(path) && (IsReadOnlyFile(path) || !DeleteFile(path))) return 1;
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    out.Write(text.c_str(), static_cast<unsigned>(text.GetLength()));
    out.Close();
  } catch (const CException& e) {
    LogException(e);
    return 1;
  }
  return 0;
}

std::int32_t CDrawHisGrid::LoadFromFile(const CString& file, std::int32_t firstRow, std::int32_t firstColumn,
                                        std::int32_t lastRow, std::int32_t lastColumn) {
  const CString path = ResolveTableFile(file);
  // The script can tell the failures apart: 2 for a missing file, 1 for one that could not be
  // read.
  if (!FileExists(path)) return 2;
  // Opened without blocking and checked first: a FIFO or device node named
  // by project data would hang the script, a huge file exhaust memory.
  std::vector<BYTE> bytes;
  const ReadWholeFileStatus status = ReadRegularFile(path, kMaxTableFileBytes, bytes);
  // The file may vanish between the check above and the read, so this case answers 2 as well.
  if (status == ReadWholeFileStatus::missing) return 2;
  if (status != ReadWholeFileStatus::ok) {
    const int cause = status == ReadWholeFileStatus::failed ? CFileException::genericException
                                                            : CFileException::invalidFile;
    // The exception is built just for the log entry and is not thrown.
    LogException(CFileException(cause, -1, path.str()));
    return 1;
  }
  bytes.push_back(0);  // the text ends at its first zero byte
  const CString text(reinterpret_cast<const char*>(bytes.data()));
  FillFromText(text, firstRow, firstColumn, lastRow, lastColumn);
  return 0;
}

// Pops the arguments in reverse order, runs the method and pushes one result. Row and column
// numbers from the script start at 1, and the return value is a status code for all methods here
// but the text getter.
bool CDrawHisGrid::CallMethod(CObjMethodRecord* pRecord) {
  if (!pRecord || !pRecord->pStack) return CDrawCtrl::CallMethod(pRecord);
  CScriptStack& stack = *pRecord->pStack;
  std::int32_t result = 0;
  switch (pRecord->nMethod) {
    case HISGRID_METHOD_GET_TEXT: {
      const std::int32_t column = PopNumber(stack);
      const std::int32_t row = PopNumber(stack);
      CString text;
      m_model.GetCellText(LessOne(row), LessOne(column), text);
      pRecord->bHandled = 1;
      if (pRecord->pTemps) {
        // One value is pushed on either path, so the script's stack stays balanced; without a
        // store for temporary strings it is the number 0.
        stack.PushString(pRecord->pTemps->New(text));
      } else {
        stack.PushFloat(0.0f);
      }
      return true;
    }
    case HISGRID_METHOD_SET_TEXT: {
      const CString text = PopText(stack);
      const std::int32_t column = PopNumber(stack);
      const std::int32_t row = PopNumber(stack);
      // A refused write answers -1, unlike the area methods, which report failure with positive
      // codes.
      result = m_model.SetCellText(LessOne(row), LessOne(column), text) ? 0 : -1;
      break;
    }
    case HISGRID_METHOD_COPY: {
      const ArgsOfArea a = PopArea(stack);
      result = CopyToClipboard(a.r1, a.c1, a.r2, a.c2);
      break;
    }
    case HISGRID_METHOD_PASTE: {
      const ArgsOfArea a = PopArea(stack);
      result = PasteFromClipboard(a.r1, a.c1, a.r2, a.c2);
      break;
    }
    case HISGRID_METHOD_SAVE:
    case HISGRID_METHOD_LOAD: {
      const ArgsOfArea a = PopArea(stack);
      // The file name was pushed before the four bounds, so it comes off after them.
      const CString file = PopText(stack);
      result = pRecord->nMethod == HISGRID_METHOD_SAVE ? SaveToFile(file, a.r1, a.c1, a.r2, a.c2)
                                                       : LoadFromFile(file, a.r1, a.c1, a.r2, a.c2);
      break;
    }
    default:
      // Nothing has been popped yet, so the base class finds its arguments intact.
      return CDrawCtrl::CallMethod(pRecord);
  }
  pRecord->bHandled = 1;
  stack.PushFloat(static_cast<float>(result));
  return true;
}

// The stored form of a recipe group, in its file under the recipe folder
// and in its project entry (the same layout; little-endian):
//   Name text, Reserved int32, Text text, CurRow int32,
//   column count int32, each column: ObjectName text, Caption text, Delay int32,
//   row count int32, each row: a text array (count, then the texts),
//   byte count int32, then the factor expression's bytes.
// The writer follows the layout with as many zero bytes as it occupies;
// readers stop after the factor bytes.
#include <cstdint>
#include <vector>

#include "common/PathUtil.h"
#include "curves/CurveFiles.h"
#include "curves/RecipeData.h"
#include "curves/RecipeGroup.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"

namespace {

// The least bytes a stored column, row and row text take.
constexpr size_t kMinColumnBytes = 1 + 1 + 4;
constexpr size_t kMinRowBytes = 2;
constexpr size_t kMinTextBytes = 1;

void ThrowBadCount() { throw CArchiveException(CArchiveException::endOfFile); }

std::uint32_t ReadBoundedCount(CArchive& ar, std::int32_t count, size_t leastBytes) {
  if (count < 0 || static_cast<std::uint64_t>(count) * leastBytes > ar.GetBytesLeft()) ThrowBadCount();
  return static_cast<std::uint32_t>(count);
}

void ReadRow(CArchive& ar, CStringArray& row) {
  const std::uint32_t count = ar.ReadCount();
  if (static_cast<std::uint64_t>(count) * kMinTextBytes > ar.GetBytesLeft()) ThrowBadCount();
  row.SetSize(static_cast<int>(count));
  for (std::uint32_t i = 0; i < count; ++i) row[static_cast<int>(i)] = ar.ReadString();
}

bool ReadGroup(CRecipeGroup& group, const std::vector<std::uint8_t>& bytes) {
  try {
    CArchive ar(bytes.data(), bytes.size());
    group.Serialize(ar);
    return true;
  } catch (const CException&) {
    return false;
  }
}

}  // namespace

void CRecipeGroup::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteString(Name);
    ar.WriteInt32(Reserved);
    ar.WriteString(Text);
    ar.WriteInt32(CurRow);
    ar.WriteInt32(static_cast<std::int32_t>(Columns.size()));
    for (const CRecipeColumn& c : Columns) {
      ar.WriteString(c.ObjectName);
      ar.WriteString(c.Caption);
      ar.WriteInt32(c.Delay);
    }
    ar.WriteInt32(static_cast<std::int32_t>(Rows.size()));
    for (const CStringArray& row : Rows) ar.WriteStringArray(row);
    ar.WriteInt32(FactorCode.GetSize());
    for (int i = 0; i < FactorCode.GetSize(); ++i) ar.WriteByte(FactorCode[i]);
    return;
  }
  Name = ar.ReadString();
  Reserved = ar.ReadInt32();
  Text = ar.ReadString();
  CurRow = ar.ReadInt32();
  const std::uint32_t columns = ReadBoundedCount(ar, ar.ReadInt32(), kMinColumnBytes);
  Columns.assign(columns, CRecipeColumn());
  for (CRecipeColumn& c : Columns) {
    c.ObjectName = ar.ReadString();
    c.Caption = ar.ReadString();
    c.Delay = ar.ReadInt32();
  }
  const std::uint32_t rows = ReadBoundedCount(ar, ar.ReadInt32(), kMinRowBytes);
  Rows.assign(rows, CStringArray());
  // Each row is as long as its own stored count says (ReadRow sizes it):
  // no row is first made as wide as the columns, which would cost rows x
  // columns texts that no byte of the file backs.
  for (CStringArray& row : Rows) ReadRow(ar, row);
  const std::uint32_t code = ReadBoundedCount(ar, ar.ReadInt32(), 1);
  FactorCode.SetSize(static_cast<int>(code));
  for (std::uint32_t i = 0; i < code; ++i) FactorCode[static_cast<int>(i)] = ar.ReadByte();
}

CString CRecipeGroup::FilePath() const { return GetRecipeFolder() + "\\" + Name + ".rep"; }

int CRecipeGroup::Load(const CString& name) {
  MakeFullPath(GetRecipeFolder());
  CRecipeGroup loaded(*m_data);
  loaded.Name = name;
  m_fileFailure = CString();
  if (IsPlainFileName(name)) {
    const CString path = loaded.FilePath();
    std::vector<std::uint8_t> bytes;
    int error = 0;
    const FileReadResult read = ReadWholeFile(path, bytes, &error);
    if (read == FileReadResult::kUnreadable) {
      m_fileFailure = FileFailureText("配方文件读取失败!", path, error);
      return -1;
    }
    if (read == FileReadResult::kRead) {
      if (bytes.empty()) {
        DeleteFile(path);
      } else if (!ReadGroup(loaded, bytes)) {
        return -1;
      }
      loaded.Source = 1;
      *this = loaded;
      return 0;
    }
  }
  CByteArray entry;
  if (!m_data->ReadProjectEntry("VEXO_RECIPE_" + name, entry)) return -1;
  if (!ReadGroup(loaded, entry.vec())) return -1;
  loaded.Source = -1;
  *this = loaded;
  return 0;
}

int CRecipeGroup::Save() {
  m_fileFailure = CString();
  int error = 0;
  if (IsPlainFileName(Name)) {
    CArchive ar;
    Serialize(ar);
    std::vector<std::uint8_t> bytes = ar.GetBytes();
    bytes.resize(bytes.size() * 2, 0);
    if (ReplaceFileWithBytes(FilePath(), bytes, &error)) return 0;
  }
  m_fileFailure = FileFailureText("配方文件保存失败!", FilePath(), error);
  return -1;
}

void DeleteRecipeFiles() {
  const CString folder = GetRecipeFolder();
  CFileFind find;
  bool more = find.FindFile(folder + "\\*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDirectory() || find.IsDots()) continue;
    DeleteFile(folder + "\\" + find.GetFileName());
  }
}

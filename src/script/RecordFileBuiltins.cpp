/*
 * Reads and writes text fields at byte positions of a file. The handlers pop their arguments last
 * one first, settle the file name through RecordFileName and leave the work to ReadRecordText and
 * WriteRecordText. A write builds a Field, which is the text cut or zero-padded to its width plus
 * an optional line end, and moves the rest of the file up with ShiftTail when the field is
 * inserted. A read stops at the length, a line end or the first zero byte, which takes the padding
 * off again. File exceptions are logged and become the result -1.
 */
#include "script/RecordFileBuiltins.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/ExceptionPolicy.h"
#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "script/BuiltinTable.h"
#include "script/FileBuiltinSupport.h"

namespace {

constexpr std::int32_t kRead = 0;
constexpr std::int32_t kEmptyFile = 1;
constexpr std::int32_t kCannotOpen = -1;
constexpr std::int32_t kBadArgument = -3;

// Zeros are written and tails are moved in pieces of at most this size, so memory use does not
// grow with the file or the width.
constexpr unsigned kPiece = 64 * 1024;

CString ProjectName(const CBuiltinCall& call) {
  auto* project = static_cast<IProjectFileName*>(call.context);
  return project ? project->GetProjectFileName() : CString();
}

bool IsFlag(std::int32_t v) { return v == 0 || v == 1; }

// Writes `count` zero bytes at the file's position.
void WriteZeros(CFile& file, std::uint64_t count) {
  // Large enough for the whole run or one piece, whichever is less; a count of 0 gives an empty
  // buffer and the loop does not run.
  const std::vector<char> zeros(static_cast<size_t>(std::min<std::uint64_t>(count, kPiece)), '\0');
  while (count > 0) {
    const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(count, zeros.size()));
    file.Write(zeros.data(), n);
    count -= n;
  }
}

// The field: the kept part of the text, zero bytes up to the width, and CR
// LF unless the line end is left off.
struct Field {
  std::string kept;
  std::uint64_t zeros = 0;
  bool lineEnd = false;

  // Must equal the number of bytes WriteTo puts out, because insertion opens a gap of this size.
  // "abc" with width 10 and a line end is 3 + 7 + 2 = 12.
  std::uint64_t Length() const { return kept.size() + zeros + (lineEnd ? 2 : 0); }
  void WriteTo(CFile& file) const {
    if (!kept.empty()) file.Write(kept.data(), static_cast<unsigned>(kept.size()));
    WriteZeros(file, zeros);
    if (lineEnd) file.Write("\r\n", 2);
  }
};

Field MakeField(const CString& text, std::int32_t width, std::int32_t cut, std::int32_t noLineEnd) {
  Field f;
  const std::string& t = text.str();
  // Relies on the caller having refused widths below 1, since a negative one would turn into a
  // huge size here.
  const size_t w = static_cast<size_t>(width);
  if (t.size() <= w) {
    f.kept = t;
    f.zeros = w - t.size();
  } else {
    // With `cut` 0 the end of a long text is kept, with 1 its beginning: "abcdef" at width 4 gives
    // "cdef" or "abcd".
    f.kept = cut == 0 ? t.substr(t.size() - w) : t.substr(0, w);
  }
  f.lineEnd = noLineEnd == 0;
  return f;
}

// Moves the bytes from `from` to the end of the file `shift` bytes further
// on, last piece first, so that nothing is overwritten before it was moved.
void ShiftTail(CFile& file, std::uint64_t from, std::uint64_t length, std::uint64_t shift) {
  // `length` is the size of the whole file, not of the tail. With `from` 0 and 100,000 bytes, the
  // bytes from 34,464 on move first and then the first 34,464. Each piece is read completely
  // before it is written, so its old and new places may overlap.
  std::vector<char> buffer(kPiece);
  std::uint64_t end = length;
  while (end > from) {
    const std::uint64_t start = end - std::min<std::uint64_t>(end - from, kPiece);
    const unsigned n = static_cast<unsigned>(end - start);
    file.Seek(static_cast<std::int64_t>(start), CFile::begin);
    // A short read would put stale buffer bytes into the file, so it is raised as an exception,
    // which WriteRecordText turns into -1.
    if (file.Read(buffer.data(), n) != n) ThrowFileException(EIO, file.GetFilePath());
    file.Seek(static_cast<std::int64_t>(start + shift), CFile::begin);
    file.Write(buffer.data(), n);
    end = start;
  }
}

BuiltinResult FileReadText(CBuiltinCall& call) {
  CByteArray variable;
  // An output argument lies on top here and is taken off first; it is kept to address the script's
  // variable once the text is known.
  PopOutputArgument(call, variable);
  call.PopInt();  // ignored
  const std::int32_t length = call.PopInt();
  const std::int32_t position = call.PopInt();
  const CString file = RecordFileName(TextOrEmpty(call.PopString()), ProjectName(call));
  CString text;
  const std::int32_t result = ReadRecordText(file, position, length, text);
  // On any other result the script's variable is not written.
  if (result == kRead) WriteOutputText(call, variable, text);
  call.PushInt(result);
  return BUILTIN_DONE;
}

BuiltinResult FileWriteText(CBuiltinCall& call) {
  const std::int32_t noLineEnd = call.PopInt();
  const std::int32_t overwrite = call.PopInt();
  const CString& text = TextOrEmpty(call.PopString());
  const std::int32_t cut = call.PopInt();
  const std::int32_t width = call.PopInt();
  const std::int32_t position = call.PopInt();
  const CString file = RecordFileName(TextOrEmpty(call.PopString()), ProjectName(call));
  // The arguments go on in the script's own order, the reverse of the pops above.
  call.PushInt(WriteRecordText(file, position, width, cut, text, overwrite, noLineEnd));
  return BUILTIN_DONE;
}

}  // namespace

CString RecordFileName(const CString& file, const CString& projectFileName) {
  if (!file.IsEmpty()) return file;
  // Takes off a dot and a three-letter extension: "Plant.abc" gives "PlantFile.Dat". A name of 4
  // characters or fewer leaves just "File.Dat".
  const int keep = projectFileName.GetLength() - 4;
  CString name = (keep > 0 ? projectFileName.Left(keep) : CString()) + "File.Dat";
  if (name.Find('.') < 0) name += ".dat";
  return name;
}

std::int32_t ReadRecordText(const CString& file, std::int32_t position, std::int32_t length, CString& text) {
  std::int32_t result = kRead;
  if (position < 1) position = 1;
  // Only noted here, because the file is opened first: a file that cannot be opened gives -1 even
  // when the length is bad too.
  if (length < 1) result = kBadArgument;
  try {
    CFile in;
    if (!in.Open(file, CFile::modeRead | CFile::typeBinary)) return kCannotOpen;
    if (result != kRead) return result;
    const std::uint64_t size = in.GetLength();
    if (size == 0) return kEmptyFile;
    const std::uint64_t p = static_cast<std::uint64_t>(position);
    // Stays empty when the position is not below the file size; the result is then still 0, with
    // an empty text.
    std::string found;
    if (p < size) {
      // Bytes from index p - 1 on, two more than the text can hold: the
      // line-end test looks at the two bytes after each byte of the text.
      const std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(length) + 2, size - (p - 1));
      std::string bytes(static_cast<size_t>(want), '\0');
      in.Seek(static_cast<std::int64_t>(p - 1), CFile::begin);
      // Shrunk to what was really read, so the tests below see no bytes that did not come from the
      // file.
      bytes.resize(in.Read(&bytes[0], static_cast<unsigned>(want)));
      // bytes[k + 1] is the byte at 0-based index p + k.
      size_t take = std::min<size_t>(static_cast<size_t>(length), bytes.size());
      for (size_t k = 0; k < static_cast<size_t>(length) && p + k < size; ++k) {
        // For the bytes "ab", CR, LF, "cd" with position 1 and length 6, k = 1 finds CR LF at
        // indexes 2 and 3, so `take` is 2 and the text is "ab".
        if (k + 2 < bytes.size() && bytes[k + 1] == '\r' && bytes[k + 2] == '\n') {
          take = k + 1;
          break;
        }
      }
      found = bytes.substr(0, take);
    }
    in.Close();
    // Fields are padded with zero bytes, so "abc" written at width 10 reads back as "abc".
    const size_t zero = found.find('\0');
    if (zero != std::string::npos) found.resize(zero);
    text = CString(std::move(found));
    return kRead;
  } catch (const CException& e) {
    LogException(e);
    return kCannotOpen;
  }
}

std::int32_t WriteRecordText(const CString& file, std::int32_t position, std::int32_t width, std::int32_t cut,
                             const CString& text, std::int32_t overwrite, std::int32_t noLineEnd) {
  std::int32_t result = kRead;
  // Position -1 means the end, 0 the beginning, and from 1 on a byte counted from 1. A bad
  // argument is held back until the file is open, so -1 takes precedence over -3.
  if (position < -1 || width < 1 || !IsFlag(cut) || !IsFlag(overwrite) || !IsFlag(noLineEnd)) {
    result = kBadArgument;
  }
  try {
    CFile out;
    // Opened for reading and writing, made when it does not exist (also when
    // the arguments are bad).
    if (!out.Open(file, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::typeBinary)) {
      return kCannotOpen;
    }
    if (result != kRead) {
      out.Close();
      return result;
    }
    const Field field = MakeField(text, width, cut, noLineEnd);
    const std::uint64_t size = out.GetLength();
    const std::uint64_t p = static_cast<std::uint64_t>(position < 0 ? 0 : position);
    // An empty file has nothing to shift or skip: the field is written at its start whatever the
    // position.
    if (size == 0) {
      field.WriteTo(out);
    } else if (position == -1) {
      out.SeekToEnd();
      field.WriteTo(out);
    } else if (position == 0) {
      // An insertion at the beginning, whatever overwrite says.
      ShiftTail(out, 0, size, field.Length());
      out.SeekToBegin();
      field.WriteTo(out);
    } else if (p < size) {
      // With 24 bytes, position 13 and a 12-byte field, inserting moves bytes 12 to 23 up to 24 to
      // 35 and the file grows to 36 bytes; overwriting replaces them and it stays at 24. The shift
      // must come first, or the field would destroy the bytes to be moved.
      if (overwrite == 0) ShiftTail(out, p - 1, size, field.Length());
      out.Seek(static_cast<std::int64_t>(p - 1), CFile::begin);
      field.WriteTo(out);
    } else {
      // A position at or beyond the file size appends, so no gap is left before the field.
      out.SeekToEnd();
      field.WriteTo(out);
    }
    // Closed inside the try, so that an exception raised while closing also ends as -1.
    out.Close();
    return kRead;
  } catch (const CException& e) {
    // A write that did not reach the file is no success.
    LogException(e);
    return kCannotOpen;
  }
}

void RegisterRecordFileBuiltins(CBuiltinTable& table, IProjectFileName* project) {
  // The project is the context that ProjectName casts back, so it has to be passed as an
  // IProjectFileName pointer.
  table.Register(215, FileReadText, project);
  table.Register(216, FileWriteText, project);
}

/*
 * Moves arguments between the script stack and the built-ins, and bytes between two open files. An
 * output argument leaves the stack as an object path and is written later through the engine, so a
 * built-in can finish its work before it touches the script's variable. Lists and copies stop at
 * what is there: the stack's depth, or the end of the source.
 */
#include "script/FileBuiltinSupport.h"

#include <algorithm>

#include "os/CString.h"
#include "os/File.h"
#include "script/BuiltinTable.h"
#include "script/ScriptEngine.h"
#include "script/ScriptObjectModel.h"

namespace {

constexpr unsigned kCopyPiece = 64 * 1024;

}  // namespace

void PopOutputArgument(CBuiltinCall& call, CByteArray& path) {
  call.PopObjectPath(path);
  call.Stack().Drop();
}

void WriteOutputInt(CBuiltinCall& call, const CByteArray& path, std::int32_t value) {
  call.engine.SetObjectProperty(path, static_cast<float>(value), value, CString(), SCRIPT_PROP_INT);
}

void WriteOutputText(CBuiltinCall& call, const CByteArray& path, const CString& text) {
  call.engine.SetObjectProperty(path, 0.0f, 0, text, SCRIPT_PROP_TEXT);
}

void PopVariadic(CBuiltinCall& call, std::vector<CScriptValue>& cells) {
  const std::int32_t count = call.PopInt();
  cells.clear();
  if (count <= 0) return;
  const int depth = call.Stack().GetDepth();
  const int n = std::min<std::int64_t>(count, depth);
  if (count > depth) call.Stack().SetFault();
  cells.resize(static_cast<size_t>(n));
  // The last argument lies on top, so filling from the back restores script order: of three cells,
  // the first one popped goes to index 2.
  for (int i = n - 1; i >= 0; --i) {
    CScriptValue& cell = cells[static_cast<size_t>(i)];
    call.Stack().Pop(cell);
    call.Stack().ReleasePath(cell);  // a path cell's bytes are of no use here
  }
}

const CString& TextOrEmpty(const CString* text) {
  static const CString kEmpty;
  return text ? *text : kEmpty;
}

std::uint64_t CopyFileBytes(CFile& source, CFile& target, std::uint64_t count) {
  std::vector<char> buffer(static_cast<size_t>(std::min<std::uint64_t>(count, kCopyPiece)));
  std::uint64_t moved = 0;
  while (moved < count) {
    const unsigned want = static_cast<unsigned>(std::min<std::uint64_t>(count - moved, buffer.size()));
    const unsigned got = source.Read(buffer.data(), want);
    if (got == 0) break;
    target.Write(buffer.data(), got);
    moved += got;
    // A short read is taken as the end of the source.
    if (got < want) break;
  }
  return moved;
}

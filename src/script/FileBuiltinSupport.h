// What the file, ini, record-file and program built-ins share: output
// arguments, variadic argument lists, texts that may be missing, and file
// copying in bounded pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "script/ScriptValue.h"

class CFile;
class CString;
struct CBuiltinCall;

// Pops an output argument: the variable's object path, then its value cell,
// which is dropped.
void PopOutputArgument(CBuiltinCall& call, CByteArray& path);
// Writes an integer (kind 1, with its float equal) or a text (kind 3) into
// the variable an output argument named.
void WriteOutputInt(CBuiltinCall& call, const CByteArray& path, std::int32_t value);
void WriteOutputText(CBuiltinCall& call, const CByteArray& path, const CString& text);

// Pops a variadic list: the count, then that many cells; `cells` receives
// them in script order. A negative count counts 0; a count beyond the
// stack's depth takes what there is and marks the stack as faulted (such
// code is broken), without popping from the empty stack again and again.
void PopVariadic(CBuiltinCall& call, std::vector<CScriptValue>& cells);

// The text, or the empty text for a missing one.
const CString& TextOrEmpty(const CString* text);

// Appends up to `count` bytes from the source's position to the target's,
// in pieces of bounded size; the number of bytes moved. File errors are
// thrown as the files' exceptions.
std::uint64_t CopyFileBytes(CFile& source, CFile& target, std::uint64_t count);

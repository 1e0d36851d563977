// The device globals of a script device: cells shared by all procedures of
// the device for the whole run, addressed by their index in the table, and
// the device's side of a nested procedure call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devscript/DevScriptValue.h"

class CDevScriptEngine;
class CScriptStack;

struct CDevScriptGlobal {
  CString m_strName;
  CDevScriptValue m_value;
};

class CDevScriptGlobals {
public:
  CDevScriptGlobals() = default;
  CDevScriptGlobals(const CDevScriptGlobals&) = delete;
  CDevScriptGlobals& operator=(const CDevScriptGlobals&) = delete;

  // Appends a global with a new cell of the type and bound; its index.
  int Add(const CString& name, std::int32_t type, std::int32_t bound = 0);
  int GetCount() const { return static_cast<int>(m_globals.size()); }
  void Clear() { m_globals.clear(); }
  // The global's cell, none for a bad index.
  CDevScriptValue* Cell(std::int32_t index);
  const CDevScriptValue* Cell(std::int32_t index) const;

  // Kinds: 1 integer, 2 float, 3 text, 17 byte. With `element` the kind's
  // array element `at` (0 <= at < bound, within the array), else the scalar.
  // 1 done, 0 refused (nothing changed); other kinds store nothing and give 1.
  int SetGlobal(std::int32_t kind, std::int32_t index, std::int32_t i, float f, const CString* text,
                std::uint8_t b, bool element, std::int32_t at);
  // The same addressing; the value goes to the kind's pointer (a missing
  // pointer refuses). 1 read, 0 refused.
  int GetGlobal(std::int32_t kind, std::int32_t index, std::int32_t* i, float* f, CString* text,
                std::uint8_t* b, bool element, std::int32_t at) const;
  // n in 0..65535 becomes the bound; an array cell is sized to it (1), any
  // other type gives 0 with the bound already changed.
  int SetGlobalBound(std::int32_t index, std::int32_t n);
  // The bound, -1 for a bad index.
  std::int32_t GetGlobalBound(std::int32_t index) const;
  // Fields of a byte-array global at a byte offset (little-endian): kinds 1
  // and 2 four bytes, 17 one byte, 3 the bytes up to the first zero or the end.
  int GetGlobalBytes(std::int32_t kind, std::int32_t index, std::int32_t* i, float* f, CString* text,
                     std::uint8_t* b, std::int32_t offset) const;
  int PutGlobalBytes(std::int32_t kind, std::int32_t index, std::int32_t i, float f, const CString* text,
                     std::uint8_t b, std::int32_t offset);
  // A byte-array global takes a copy of the bytes (bound = length) or gives
  // them; other globals are left alone.
  void SetGlobalByteArray(std::int32_t index, const CByteArray& bytes);
  void GetGlobalByteArray(std::int32_t index, CByteArray& bytes) const;
  // Sizes every global's array to its bound; values survive. 1.
  int InitGlobals();

  // Pushes the frame of procedure `index` of `procs` onto the engine and
  // binds its parameters from the stack: 0 bound, 1 refused. After a refusal
  // past the depth test the new frame is current; the run ends on it.
  int CallProcedure(CDevScriptEngine& engine, const std::vector<CDevScriptProc>& procs, std::int32_t index,
                    CScriptStack& stack);

private:
  std::vector<std::unique_ptr<CDevScriptGlobal>> m_globals;
};

// CScriptStack: the operand stack of one run, on an array of cells that the
// run's owner supplies (CScriptStackStorage below). The stack grows downward:
// it is empty when top equals base, a push moves top down one cell and writes
// there, a pop reads the cell at top and moves top up.
//
// Compiled code comes from downloads, so every push and pop is checked: a
// push beyond the lowest cell of the array writes nothing and a pop from the
// empty stack yields an empty cell (type 0); both raise the stack's fault
// flag, on which the engine ends the run.
//
// Object paths: PushObjectPath keeps a copy of the bytes in the stack's path
// pool and pushes a cell naming it; PopObjectPath hands the bytes to the
// caller and frees the slot. A cell that names a freed or reused slot yields
// an empty path. Whatever is left in the pool is freed with the stack.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "os/Collections.h"
#include "script/ScriptValue.h"

class CScriptStack {
public:
  CScriptStack() = default;
  ~CScriptStack() = default;
  CScriptStack(const CScriptStack&) = delete;
  CScriptStack& operator=(const CScriptStack&) = delete;

  // Uses the cells [cells, cells + count); the stack starts `headroom` cells
  // below the upper end.
  void Init(CScriptValue* cells, int count, int headroom) {
    if (!cells || count <= 0) {
      m_base = m_top = m_limit = nullptr;
      return;
    }
    if (headroom < 0) headroom = 0;
    if (headroom > count) headroom = count;
    m_limit = cells;
    m_base = cells + (count - headroom);
    m_top = m_base;
    m_fault = false;
  }

  void Push(const CScriptValue& cell) {
    if (m_top == m_limit) {
      m_fault = true;
      return;
    }
    --m_top;
    new (m_top) CScriptValue(cell);
  }
  bool Pop(CScriptValue& out) {
    if (m_top == m_base) {
      m_fault = true;
      out = CScriptValue();
      return false;
    }
    out = *m_top;
    ++m_top;
    return true;
  }
  bool Top(CScriptValue& out) const {
    if (m_top == m_base) {
      out = CScriptValue();
      return false;
    }
    out = *m_top;
    return true;
  }
  bool IsEmpty() const { return m_top == m_base; }
  int GetDepth() const { return static_cast<int>(m_base - m_top); }
  int GetCapacity() const { return static_cast<int>(m_base - m_limit); }
  // The cell `depth` cells below the top (0 is the top); an empty cell when
  // the stack is not that deep.
  CScriptValue Peek(int depth) const;
  // A cell at top that can be rewritten in place (string appends); none when
  // the stack is empty.
  CScriptValue* TopCell() { return m_top == m_base ? nullptr : m_top; }

  void PushInt(std::int32_t v) { Push(CScriptValue::Int(v)); }
  void PushFloat(float f) { Push(CScriptValue::Float(f)); }
  void PushString(CString* text) { Push(CScriptValue::String(text)); }
  void PushByte(std::uint8_t b) { Push(CScriptValue::Byte(b)); }
  void PushObjectPath(const CByteArray& path);

  // The raw 32-bit value of whatever cell is on top. (The typed pops read
  // only the fields they need: a whole-cell copy right after a push would
  // stall on the store just made.)
  std::int32_t PopInt() {
    if (m_top == m_base) {
      m_fault = true;
      return 0;
    }
    return (m_top++)->AsInt();
  }
  // The float of a float cell, else 0.0.
  float PopFloat() {
    if (m_top == m_base) {
      m_fault = true;
      return 0.0f;
    }
    return (m_top++)->AsFloat();
  }
  // The text of a string cell, else none.
  CString* PopString() {
    if (m_top == m_base) {
      m_fault = true;
      return nullptr;
    }
    return (m_top++)->AsString();
  }
  // The byte of a byte cell, else 0.
  std::uint8_t PopByte() {
    if (m_top == m_base) {
      m_fault = true;
      return 0;
    }
    return (m_top++)->AsByte();
  }
  // The path bytes of an object-path cell (its slot is freed); any other
  // cell yields an empty array.
  void PopObjectPath(CByteArray& out);
  // Pops one cell and frees the path it names, if any.
  void Drop();
  // Frees the pool slot an object-path cell names (a no-op for other cells).
  void ReleasePath(const CScriptValue& cell);

  // The run loop keeps the top in a register while it runs its own words and
  // hands it back before anything else uses the stack. A top it sets lies in
  // [Limit(), Base()].
  CScriptValue* TopPointer() const { return m_top; }
  void SetTopPointer(CScriptValue* top) { m_top = top; }
  CScriptValue* Base() const { return m_base; }
  CScriptValue* Limit() const { return m_limit; }

  bool HasFault() const { return m_fault; }
  void ClearFault() { m_fault = false; }
  // Marks the run's code as broken (used for faults found outside the stack
  // by code that only holds the stack, such as built-ins).
  void SetFault() { m_fault = true; }

private:
  struct PathSlot {
    CByteArray bytes;
    std::uint32_t generation = 1;
    bool used = false;
  };
  PathSlot* FindSlot(const CScriptValue& cell);

  CScriptValue* m_base = nullptr;
  CScriptValue* m_top = nullptr;
  CScriptValue* m_limit = nullptr;
  bool m_fault = false;
  std::vector<PathSlot> m_paths;
  std::vector<std::uint32_t> m_freePaths;
};

// A cell array of N cells for one run with its stack, started `Headroom`
// cells below the upper end. The cells are left unconstructed: a cell is only
// read after a push has written it.
template <int N, int Headroom>
class CScriptStackStorage {
public:
  CScriptStackStorage() { m_stack.Init(reinterpret_cast<CScriptValue*>(m_cells), N, Headroom); }
  CScriptStackStorage(const CScriptStackStorage&) = delete;
  CScriptStackStorage& operator=(const CScriptStackStorage&) = delete;

  CScriptStack& Stack() { return m_stack; }

private:
  alignas(CScriptValue) unsigned char m_cells[N * sizeof(CScriptValue)];
  CScriptStack m_stack;
};

// The expression entries: 512 cells, 510 usable.
using CExpressionStack = CScriptStackStorage<512, 2>;
// Statement blocks: 2048 cells, 2040 usable.
using CStatementStack = CScriptStackStorage<2048, 8>;

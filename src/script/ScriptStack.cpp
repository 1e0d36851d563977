/*
 * Holds the checked peek and the object-path pool behind the stack's path cells. A path cell
 * carries a slot number and a generation, and both must match a used slot before its bytes are
 * touched.
 */
#include "script/ScriptStack.h"

#include <utility>

CScriptValue CScriptStack::Peek(int depth) const {
  if (depth < 0 || depth >= GetDepth()) return CScriptValue();
  return m_top[depth];
}

void CScriptStack::PushObjectPath(const CByteArray& path) {
  // Tested before a slot is taken, because Push would refuse the cell and leave a used slot that
  // no cell names.
  if (m_top == m_limit) {
    m_fault = true;
    return;
  }
  std::uint32_t slot;
  if (!m_freePaths.empty()) {
    slot = m_freePaths.back();
    m_freePaths.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(m_paths.size());
    m_paths.emplace_back();
  }
  PathSlot& s = m_paths[slot];
  s.bytes.Copy(path);
  s.used = true;
  Push(CScriptValue::Path(slot, s.generation));
}

CScriptStack::PathSlot* CScriptStack::FindSlot(const CScriptValue& cell) {
  if (!cell.IsType(SCRIPT_VT_PATH)) return nullptr;
  const std::uint32_t slot = cell.Raw();
  if (slot >= m_paths.size()) return nullptr;
  PathSlot& s = m_paths[slot];
  if (!s.used || s.generation != cell.PathGeneration()) return nullptr;
  return &s;
}

void CScriptStack::ReleasePath(const CScriptValue& cell) {
  PathSlot* s = FindSlot(cell);
  if (!s) return;
  s->bytes.RemoveAll();
  s->bytes.vec().shrink_to_fit();
  s->used = false;
  // Outdates copies of the cell: a slot freed at generation 1 is next handed out at 2, so an old
  // copy finds nothing.
  ++s->generation;
  m_freePaths.push_back(cell.Raw());
}

void CScriptStack::PopObjectPath(CByteArray& out) {
  CScriptValue c;
  Pop(c);
  out.RemoveAll();
  PathSlot* s = FindSlot(c);
  if (!s) return;
  out.vec().swap(s->bytes.vec());
  ReleasePath(c);
}

void CScriptStack::Drop() {
  CScriptValue c;
  if (Pop(c)) ReleasePath(c);
}

/*
 * Looks up a method's id by index in the root node; word stays untouched when the answer is false.
 */
#include "devscript/ObjModelMethodList.h"

#include "rtdb/ObjModelNode.h"

bool CObjModelMethodList::GetMethodWord(std::int32_t index, std::uint32_t& word) const {
  if (!m_root || index < 0 || static_cast<std::size_t>(index) >= m_root->m_arrMethods.size()) return false;
  word = static_cast<std::uint32_t>(m_root->m_arrMethods[static_cast<std::size_t>(index)].m_nId);
  return true;
}

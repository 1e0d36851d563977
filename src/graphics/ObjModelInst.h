// CObjModelInst: a node of the project's instance tree of the script object
// model: the system object, the data objects, the user windows and their
// graphic objects, the containers of script devices. A compiled object
// reference names a path through this tree. The data centre holds the root.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"

class CByteStream;

// Instance kinds with a fixed meaning.
constexpr std::int32_t OBJKIND_SYSTEM = 0x10;
constexpr std::int32_t OBJKIND_DEVICES = 0x11;
constexpr std::int32_t OBJKIND_WINDOW = 0x12;
constexpr std::int32_t OBJKIND_DATA_FIRST = 0x16;
constexpr std::int32_t OBJKIND_DATA_LAST = 0x1A;
constexpr std::int32_t OBJKIND_DEVICES2 = 0x1B;
constexpr std::int32_t OBJKIND_GRAPHIC_FIRST = 0x100;
constexpr std::int32_t OBJKIND_GRAPHIC_LAST = 0x137;
constexpr std::int32_t OBJKIND_GRAPHIC_EXTRA = 0x13A;
// Kinds from here on take their meaning from the parent's kind.
constexpr std::int32_t OBJKIND_CHILD_BASE = 0x10000;

class CObjModelInst {
public:
  CObjModelInst() = default;
  // Frees the subtree without recursion: a tree from a project may be deep.
  virtual ~CObjModelInst();
  CObjModelInst(const CObjModelInst&) = delete;
  CObjModelInst& operator=(const CObjModelInst&) = delete;

  // The stream form: name, alias, flag, kind, id, int32 n and n children in
  // the same form, depth first. A stream in writing mode is left alone.
  // False when the stream ends inside the tree or a count cannot be right;
  // the node then holds what was read before.
  bool LoadFromStream(CByteStream& stream);

  // A data object (kinds 0x16 to 0x1A).
  bool IsDataObject() const { return m_nKind >= OBJKIND_DATA_FIRST && m_nKind <= OBJKIND_DATA_LAST; }
  // A user window or a graphic object in one: what the main window serves.
  bool IsWindowOrGraphic() const;
  // A procedure object of a script device (a child of a device container).
  bool IsScriptDevice() const;
  // The user window the instance is or lies in; null for none.
  const CObjModelInst* GetOwningWindow() const;

  CObjModelInst* AddChild(std::unique_ptr<CObjModelInst> child);
  std::size_t GetChildCount() const { return m_arrChildren.size(); }
  CObjModelInst* GetChild(std::size_t index) const {
    return index < m_arrChildren.size() ? m_arrChildren[index].get() : nullptr;
  }
  CObjModelInst* GetParent() const { return m_pParent; }

  CString m_strName;
  CString m_strAlias;
  std::int32_t m_nFlag = 0;
  std::int32_t m_nKind = 0;
  std::int32_t m_nId = 0;

private:
  bool ReadHead(CByteStream& stream, std::int32_t& children);

  std::vector<std::unique_ptr<CObjModelInst>> m_arrChildren;
  CObjModelInst* m_pParent = nullptr;
};

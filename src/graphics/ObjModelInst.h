// CObjModelInst: a node of the project's instance tree of the script object
// model: the system object, the data objects, the user windows and their
// graphic objects, the containers of script devices. A compiled object
// reference names a path through this tree. The data centre holds the root.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "rtdb/ObjModelInstance.h"

class CArchive;
class CByteArray;
class CByteStream;
class CCenterData;
class CObjModelNode;
class CScriptEngine;
struct CObjMethodRecord;
struct CScriptFrame;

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

// Step kinds of a compiled object reference.
constexpr std::int32_t OBJSTEP_PROPERTY = 0;
constexpr std::int32_t OBJSTEP_METHOD = 1;
constexpr std::int32_t OBJSTEP_CHILD = 2;
constexpr std::int32_t kObjStepBytes = 12;
// The system object's type id in the first type root.
constexpr std::int32_t OBJTYPE_SYSTEM = 0x10;

// The procedures of script devices, called on the calling thread. The shell
// implements it over the device document; false without one.
class IObjModelDeviceCalls {
public:
  virtual ~IObjModelDeviceCalls() = default;
  virtual bool CallScriptDeviceMethod(CObjMethodRecord& record) = 0;
};

// What a walk needs besides the tree: the data centre, the engine whose
// built-ins the system object's methods run, the first type root and the
// script devices. Any of them may be missing: what needs it then fails.
struct CObjModelContext {
  CCenterData* pCentre = nullptr;
  const CScriptEngine* pEngine = nullptr;
  const CObjModelNode* pTypeRoot = nullptr;
  IObjModelDeviceCalls* pDevices = nullptr;
};

class CObjModelInst : public IObjModelInstance {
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
  // The archive form, both ways: the same head (texts as archive strings,
  // the child count a 32-bit word), the children in the same form, then an
  // empty code block (skipped on loading). Loading sets each child's
  // parent; a count that cannot be right or a cut archive is thrown
  // (CArchiveException) with the nodes read before kept.
  void Serialize(CArchive& ar);

  // A data object (kinds 0x16 to 0x1A).
  bool IsDataObject() const { return m_nKind >= OBJKIND_DATA_FIRST && m_nKind <= OBJKIND_DATA_LAST; }
  // A user window or a graphic object in one: what the main window serves.
  bool IsWindowOrGraphic() const;
  // A procedure object of a script device (a child of a device container).
  bool IsScriptDevice() const;
  // The user window the instance is or lies in; null for none.
  const CObjModelInst* GetOwningWindow() const;

  // --- the walks, on the root: 0 success, 1 failure (a step kind other
  // than 0, 1 and 2 answers 0). The reference is consumed from its end.
  // Window and graphic-object requests are sent to the main window and run
  // on the UI thread; a script device's procedure runs on this thread.
  std::int32_t SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                                std::int32_t valueType) override;
  std::int32_t GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text, std::int32_t& valueType);
  std::int32_t CallMethodByRef(CByteArray& path, CScriptFrame& frame);

  // --- one instance, by its kind
  std::int32_t SetProperty(const CObjModelContext& ctx, std::int32_t refId, std::int32_t propId, float f,
                           std::int32_t i, const CString& text, std::int32_t valueType);
  std::int32_t GetProperty(const CObjModelContext& ctx, std::int32_t refId, std::int32_t propId, float& f,
                           std::int32_t& i, CString& text, std::int32_t& valueType);
  std::int32_t CallMethod(const CObjModelContext& ctx, std::int32_t refId, std::int32_t method, CScriptFrame& frame);

  // The walks' context (held by the root; not owned).
  void SetContext(const CObjModelContext* ctx) { m_pContext = ctx; }
  const CObjModelContext* GetContext() const { return m_pContext; }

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
  // The head of a node, read alike from both forms.
  template <class R>
  bool ReadHead(R& in, std::int32_t& children);
  void StoreHead(CArchive& ar) const;
  // Takes steps of kind 2 from the end of the path down from this instance;
  // the instance at the first other step with that step, or null (path too
  // short, a bad child index or id) when the walk fails.
  CObjModelInst* WalkDown(CByteArray& path, std::int32_t& kind, std::int32_t& id, std::int32_t& index);

  std::vector<std::unique_ptr<CObjModelInst>> m_arrChildren;
  CObjModelInst* m_pParent = nullptr;
  const CObjModelContext* m_pContext = nullptr;
};

// The script object model as the run installs it: the loader that fills
// the data centre's instance tree and the two type roots from the project,
// the engine's view of the tree (IScriptObjectModel, walks from the data
// centre's root) and the data-object property names of the automation
// interface, looked up in the first type root.
#pragma once

#include "graphics/ObjModelInst.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "rtdb/ObjModelLoader.h"
#include "script/ScriptObjectModel.h"

class CObjModelLoader final : public IObjModelLoader {
public:
  // The type roots belong to the application; the context, given to every
  // root the loader builds, to the caller. None of them is owned.
  CObjModelLoader(CObjModelNode* typeRoot, CObjModelNode* dsTypeRoot, const CObjModelContext* context)
      : m_pTypeRoot(typeRoot), m_pDsTypeRoot(dsTypeRoot), m_pContext(context) {}

  bool LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) override;
  bool LoadTypeNode(CByteStream& stream) override;
  bool CheckTypeRootIds() override;
  bool LoadDeviceScriptTypes(CByteStream& stream) override;

private:
  CObjModelNode* m_pTypeRoot;
  CObjModelNode* m_pDsTypeRoot;
  const CObjModelContext* m_pContext;
};

// The engine's object opcodes on the data centre's current root; every
// walk fails (1) while the data centre has no tree of this model.
class CScriptObjectModel final : public IScriptObjectModel {
public:
  explicit CScriptObjectModel(CCenterData& centre) : m_centre(centre) {}
  int SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text, int type) override;
  int GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text, int& type) override;
  int CallMethodByRef(CByteArray& path, CScriptFrame& frame) override;

private:
  CObjModelInst* Root() const;
  CCenterData& m_centre;
};

class CDataPropertyNames final : public IDataPropertyNames {
public:
  explicit CDataPropertyNames(const CObjModelNode* typeRoot) : m_pTypeRoot(typeRoot) {}
  bool FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) override;

private:
  const CObjModelNode* m_pTypeRoot;
};

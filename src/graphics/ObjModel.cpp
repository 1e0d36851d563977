/*
 * Fills the object model's trees from a project stream and hands the script engine's property and
 * method requests to the instance tree. Loads parse into a temporary first, so a failed read
 * leaves the tree or type root already in place as it was. Requests fetch the data centre's root
 * anew each time and start their walk there.
 */
#include "graphics/ObjModel.h"

#include <vector>

#include "common/ByteStream.h"
#include "rtdb/CenterData.h"
#include "rtdb/ObjModelNode.h"

bool CObjModelLoader::LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) {
  // In storing mode root keeps what it held, though the answer is true.
  if (stream.IsStoring()) return true;
  auto tree = std::make_unique<CObjModelInst>();
  if (!tree->LoadFromStream(stream)) return false;
  // The root alone gets the context: walks start there and pass it to the node they reach.
  tree->SetContext(m_pContext);
  root = std::move(tree);
  return true;
}

bool CObjModelLoader::LoadTypeNode(CByteStream& stream) {
  CObjModelNode node;
  if (!node.LoadFromStream(stream)) return false;
  // Without a type root the node is still read, so a malformed one fails the load all the same.
  if (m_pTypeRoot != nullptr) m_pTypeRoot->Assign(node);
  return true;
}

bool CObjModelLoader::CheckTypeRootIds() {
  if (m_pTypeRoot == nullptr) return true;
  // Every node must be the first of its id in depth-first order.
  std::vector<const CObjModelNode*> pending{m_pTypeRoot};
  while (!pending.empty()) {
    const CObjModelNode* node = pending.back();
    pending.pop_back();
    // With ids 5, 7 and 7, looking up the second 7 finds the first one, and the check fails.
    const CObjModelNode* found = static_cast<const CObjModelNode*>(m_pTypeRoot)->FindById(node->m_nId);
    if (found != node) return false;
    for (const CObjModelNode& child : node->m_arrChildren) pending.push_back(&child);
  }
  return true;
}

bool CObjModelLoader::LoadDeviceScriptTypes(CByteStream& stream) {
  CObjModelNode node;
  if (!node.LoadFromStream(stream)) return false;
  if (m_pDsTypeRoot != nullptr) m_pDsTypeRoot->Assign(node);
  return true;
}

CObjModelInst* CScriptObjectModel::Root() const { return dynamic_cast<CObjModelInst*>(m_centre.GetObjModelRoot()); }

int CScriptObjectModel::SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text, int type) {
  CObjModelInst* root = Root();
  return root != nullptr ? root->SetPropertyByRef(path, f, i, text, type) : 1;
}

int CScriptObjectModel::GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text, int& type) {
  CObjModelInst* root = Root();
  return root != nullptr ? root->GetPropertyByRef(path, f, i, text, type) : 1;
}

int CScriptObjectModel::CallMethodByRef(CByteArray& path, CScriptFrame& frame) {
  CObjModelInst* root = Root();
  return root != nullptr ? root->CallMethodByRef(path, frame) : 1;
}

bool CDataPropertyNames::FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) {
  const CObjModelNode* node = m_pTypeRoot != nullptr ? m_pTypeRoot->FindById(typeNode) : nullptr;
  if (node == nullptr || property.IsEmpty()) return false;
  for (std::size_t k = 0; k < node->m_arrProps.size(); ++k) {
    if (node->m_arrProps[k].m_strName.CompareNoCase(property) == 0) {
      // The number is the zero-based position in the list; of names differing only in case the
      // first wins.
      number = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

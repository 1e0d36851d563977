// The method list of the script object model's second root node as the
// device-script engine's method list: entry i's id is the built-in word of
// a reference block of kind 1 with index i.
#pragma once

#include "devscript/DevScriptOwner.h"

class CObjModelNode;

class CObjModelMethodList final : public IDevScriptMethodList {
public:
  // The node is not owned and must outlive the list; none gives an empty list.
  explicit CObjModelMethodList(const CObjModelNode* root) : m_root(root) {}

  bool GetMethodWord(std::int32_t index, std::uint32_t& word) const override;

private:
  const CObjModelNode* m_root;
};

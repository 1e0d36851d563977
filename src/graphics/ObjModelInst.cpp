#include "graphics/ObjModelInst.h"

#include <utility>

#include "common/ByteStream.h"

namespace {
// A node takes at least 24 bytes: two empty texts, three words and a count.
constexpr std::int64_t kMinNodeBytes = 24;
}  // namespace

CObjModelInst::~CObjModelInst() {
  std::vector<std::unique_ptr<CObjModelInst>> pending = std::move(m_arrChildren);
  while (!pending.empty()) {
    std::unique_ptr<CObjModelInst> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->m_arrChildren) pending.push_back(std::move(child));
    node->m_arrChildren.clear();
  }
}

bool CObjModelInst::IsWindowOrGraphic() const {
  if (m_nKind == OBJKIND_WINDOW || m_nKind == OBJKIND_GRAPHIC_EXTRA) return true;
  if (m_nKind >= OBJKIND_GRAPHIC_FIRST && m_nKind <= OBJKIND_GRAPHIC_LAST) return true;
  return m_nKind >= OBJKIND_CHILD_BASE && m_pParent != nullptr && m_pParent->m_nKind == OBJKIND_WINDOW;
}

bool CObjModelInst::IsScriptDevice() const {
  return m_nKind >= OBJKIND_CHILD_BASE && m_pParent != nullptr &&
         (m_pParent->m_nKind == OBJKIND_DEVICES || m_pParent->m_nKind == OBJKIND_DEVICES2);
}

const CObjModelInst* CObjModelInst::GetOwningWindow() const {
  for (const CObjModelInst* node = this; node != nullptr; node = node->m_pParent) {
    if (node->m_nKind == OBJKIND_WINDOW) return node;
  }
  return nullptr;
}

CObjModelInst* CObjModelInst::AddChild(std::unique_ptr<CObjModelInst> child) {
  child->m_pParent = this;
  m_arrChildren.push_back(std::move(child));
  return m_arrChildren.back().get();
}

bool CObjModelInst::ReadHead(CByteStream& stream, std::int32_t& children) {
  if (!stream.ReadStringChecked(m_strName) || !stream.ReadStringChecked(m_strAlias)) return false;
  if (!stream.ReadInt32(m_nFlag) || !stream.ReadInt32(m_nKind) || !stream.ReadInt32(m_nId)) return false;
  if (!stream.ReadInt32(children)) return false;
  const CByteArray* data = stream.GetDataOrNull();
  const std::int64_t remaining = (data != nullptr ? data->GetSize() : 0) - stream.GetPosition();
  return children >= 0 && static_cast<std::int64_t>(children) * kMinNodeBytes <= remaining;
}

bool CObjModelInst::LoadFromStream(CByteStream& stream) {
  if (stream.IsStoring()) return true;
  m_arrChildren.clear();
  // Depth first without recursion: a project's tree may be deep. Each open
  // node keeps the number of its children still to read.
  std::vector<std::pair<CObjModelInst*, std::int32_t>> open;
  std::int32_t children = 0;
  if (!ReadHead(stream, children)) return false;
  open.emplace_back(this, children);
  while (!open.empty()) {
    if (open.back().second == 0) {
      open.pop_back();
      continue;
    }
    --open.back().second;
    CObjModelInst* child = open.back().first->AddChild(std::make_unique<CObjModelInst>());
    if (!child->ReadHead(stream, children)) return false;
    open.emplace_back(child, children);
  }
  return true;
}

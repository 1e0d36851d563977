#include "graphics/ObjModelInst.h"

#include <utility>

#include "common/ByteStream.h"
#include "os/Archive.h"

namespace {
// A node takes at least 24 bytes in the stream (two empty texts, three
// words and a count) and 20 in the archive (two one-byte empty texts, the
// words, the count and its empty code block's count).
constexpr std::int64_t kMinNodeBytes = 24;
constexpr std::int64_t kMinArchiveNodeBytes = 20;

// The head of a node (name, alias, flag, kind, id, child count) read alike
// from either form: the stream's texts and the archive's.
struct CStreamHeadReader {
  CByteStream& stream;
  bool Text(CString& text) { return stream.ReadStringChecked(text); }
  bool Int32(std::int32_t& v) { return stream.ReadInt32(v); }
  std::int64_t Remaining() const {
    const CByteArray* data = stream.GetDataOrNull();
    return (data != nullptr ? data->GetSize() : 0) - stream.GetPosition();
  }
  static constexpr std::int64_t kMinNode = kMinNodeBytes;
};

struct CArchiveHeadReader {
  CArchive& ar;
  bool Text(CString& text) {
    text = ar.ReadString();
    return true;
  }
  bool Int32(std::int32_t& v) {
    v = ar.ReadInt32();
    return true;
  }
  std::int64_t Remaining() const { return static_cast<std::int64_t>(ar.GetBytesLeft()); }
  static constexpr std::int64_t kMinNode = kMinArchiveNodeBytes;
};

// The empty code block that ends every node of the archive form.
void SkipCodeBlock(CArchive& ar) {
  CByteArray unused;
  ar.ReadByteArray(unused);
}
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

template <class R>
bool CObjModelInst::ReadHead(R& in, std::int32_t& children) {
  if (!in.Text(m_strName) || !in.Text(m_strAlias)) return false;
  if (!in.Int32(m_nFlag) || !in.Int32(m_nKind) || !in.Int32(m_nId)) return false;
  if (!in.Int32(children)) return false;
  return children >= 0 && static_cast<std::int64_t>(children) * R::kMinNode <= in.Remaining();
}

void CObjModelInst::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Depth first without recursion; a node's code block follows its
    // children.
    std::vector<std::pair<const CObjModelInst*, std::size_t>> open{{this, 0}};
    StoreHead(ar);
    while (!open.empty()) {
      auto& [node, next] = open.back();
      if (next == node->m_arrChildren.size()) {
        ar.WriteCount(0);  // the empty code block
        open.pop_back();
        continue;
      }
      const CObjModelInst* child = node->m_arrChildren[next++].get();
      child->StoreHead(ar);
      open.emplace_back(child, 0);
    }
    return;
  }
  m_arrChildren.clear();
  CArchiveHeadReader in{ar};
  std::vector<std::pair<CObjModelInst*, std::int32_t>> open;
  std::int32_t children = 0;
  if (!ReadHead(in, children)) ThrowArchiveEndOfFile();
  open.emplace_back(this, children);
  while (!open.empty()) {
    if (open.back().second == 0) {
      SkipCodeBlock(ar);
      open.pop_back();
      continue;
    }
    --open.back().second;
    CObjModelInst* child = open.back().first->AddChild(std::make_unique<CObjModelInst>());
    if (!child->ReadHead(in, children)) ThrowArchiveEndOfFile();
    open.emplace_back(child, children);
  }
}

void CObjModelInst::StoreHead(CArchive& ar) const {
  ar.WriteString(m_strName);
  ar.WriteString(m_strAlias);
  ar.WriteInt32(m_nFlag);
  ar.WriteInt32(m_nKind);
  ar.WriteInt32(m_nId);
  ar.WriteUInt32(static_cast<std::uint32_t>(m_arrChildren.size()));
}

bool CObjModelInst::LoadFromStream(CByteStream& stream) {
  if (stream.IsStoring()) return true;
  m_arrChildren.clear();
  // Depth first without recursion: a project's tree may be deep. Each open
  // node keeps the number of its children still to read.
  std::vector<std::pair<CObjModelInst*, std::int32_t>> open;
  CStreamHeadReader in{stream};
  std::int32_t children = 0;
  if (!ReadHead(in, children)) return false;
  open.emplace_back(this, children);
  while (!open.empty()) {
    if (open.back().second == 0) {
      open.pop_back();
      continue;
    }
    --open.back().second;
    CObjModelInst* child = open.back().first->AddChild(std::make_unique<CObjModelInst>());
    if (!child->ReadHead(in, children)) return false;
    open.emplace_back(child, children);
  }
  return true;
}

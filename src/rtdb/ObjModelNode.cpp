/*
 * Loads a tree of nodes, with their property, method and auxiliary descriptions, from two binary
 * forms and stores it in one of them. LoadFromStream reports bad input by returning false, while
 * Serialize throws. Both fill a temporary node by recursive descent and move it over the target
 * only at the end. Element counts are checked against the bytes left before a list is sized, and
 * the depth is passed down so that too deep input is refused. FindById searches the resulting
 * tree.
 */
#include "rtdb/ObjModelNode.h"

#include <cstring>
#include <utility>

#include "common/ByteStream.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace {

// --- stream form ------------------------------------------------------------------

// The least bytes one element takes in the stream form, used to bound counts.
constexpr std::int64_t kStreamPropBytes = 20;    // five int32
constexpr std::int64_t kStreamMethodBytes = 16;  // code count and three int32
constexpr std::int64_t kStreamAuxBytes = 16;
constexpr std::int64_t kStreamNodeBytes = 44;  // five int32 and six counts
constexpr std::int64_t kStreamIntBytes = 4;
constexpr std::int64_t kStreamTextBytes = 4;  // the length of an empty text

// Bytes not read yet (reading mode).
std::int64_t Remaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data != nullptr ? data->GetSize() : 0) - stream.GetPosition();
}

// A count of elements of at least minimumBytes each plus trailingBytes after
// them; false when the count is negative or they cannot fit the bytes left.
bool ReadCount(CByteStream& stream, std::int64_t minimumBytes, std::int32_t& count,
               std::int64_t trailingBytes = 0) {
  // minimumBytes is 64 bits wide, so the product cannot overflow for a 32-bit count. With 20 bytes
  // per element, none trailing and 100 left, a count of 5 passes and 6 fails.
  return stream.ReadInt32(count) && count >= 0 && count * minimumBytes + trailingBytes <= Remaining(stream);
}

bool ReadCode(CByteStream& stream, std::uint16_t& code) {
  std::int32_t word = 0;
  if (!stream.ReadInt32(word)) return false;
  // Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
  code = static_cast<std::uint16_t>(word);  // a 16-bit code kept in a 32-bit word
  return true;
}

// int32 length and the bytes; the text ends at the first zero byte. A length
// that is negative or runs past the end is an error, not an empty text.
bool ReadText(CByteStream& stream, CString& text) {
  std::int32_t length = 0;
  if (!stream.ReadInt32(length) || length < 0 || length > Remaining(stream)) return false;
  std::vector<char> bytes(static_cast<size_t>(length));
  if (length > 0 && !stream.Read(bytes.data(), length)) return false;
  const void* zero = length > 0 ? std::memchr(bytes.data(), 0, bytes.size()) : nullptr;
  // The stored bytes have all been consumed by now and only the text is cut, so the next field
  // still starts at the right place. Bytes 'A', 0, 'B' with length 3 give "A".
  const int used = zero != nullptr ? static_cast<int>(static_cast<const char*>(zero) - bytes.data()) : length;
  text = CString(bytes.data(), used);
  return true;
}

// An int32 count and that many parameter codes, followed by trailingBytes.
bool ReadCodes(CByteStream& stream, std::vector<std::uint16_t>& codes, std::int64_t trailingBytes) {
  std::int32_t count = 0;
  // trailingBytes covers the fixed words the caller reads after the codes, so a count that would
  // eat into them is refused: with 20 bytes left and 12 trailing, at most 2 codes fit.
  if (!ReadCount(stream, 4, count, trailingBytes)) return false;
  std::vector<std::uint16_t> read(static_cast<size_t>(count));
  for (std::uint16_t& code : read) {
    if (!ReadCode(stream, code)) return false;
  }
  codes.swap(read);
  return true;
}

// --- archive form -----------------------------------------------------------------

// The least bytes one element takes in the archive form.
constexpr std::uint64_t kArchivePropBytes = 24;    // two texts, five words, code block
// An empty text takes 1 byte and an empty array or code block a 2-byte count: 2 + 2 * 1 + 3 * 4 +
// 2 = 18.
constexpr std::uint64_t kArchiveMethodBytes = 18;  // code array, two texts, three words, code block
constexpr std::uint64_t kArchiveAuxBytes = 18;
// Three texts, five words, four 4-byte counts and three empty blocks (category ids, category
// names, code): 3 * 1 + 5 * 4 + 4 * 4 + 3 * 2 = 45.
constexpr std::uint64_t kArchiveNodeBytes = 45;

[[noreturn]] void FailArchive(int cause) { throw CArchiveException(cause); }

// A 4-byte count of elements of at least minimumBytes each.
std::uint32_t ReadArchiveCount(CArchive& archive, std::uint64_t minimumBytes) {
  const std::uint32_t count = archive.ReadUInt32();
  // The product is taken in 64 bits, so a huge count cannot wrap round and pass. A refusal throws
  // before the caller resizes its list.
  if (count * minimumBytes > archive.GetBytesLeft()) FailArchive(CArchiveException::endOfFile);
  return count;
}

// The compiled-code block: written empty, skipped on reading.
void SerializeCodeBlock(CArchive& archive) {
  // On reading, the content is dropped with this local at return, but the read is still needed: it
  // moves the archive on to the next field.
  CByteArray block;
  if (archive.IsStoring()) {
    archive.WriteByteArray(block);
  } else {
    archive.ReadByteArray(block);
  }
}

}  // namespace

// --- descriptions -----------------------------------------------------------------------

bool CObjPropDesc::LoadFromStream(CByteStream& stream) {
  std::int32_t id = 0;
  std::int32_t attr1 = 0;
  std::uint16_t type = 0;
  std::int32_t attr2 = 0;
  std::int32_t attr3 = 0;
  // The order of the terms is the field order in the stream, and || stops at the first failed
  // read. Locals take the values, so the members change together or not at all.
  if (!stream.ReadInt32(id) || !stream.ReadInt32(attr1) || !ReadCode(stream, type) || !stream.ReadInt32(attr2) ||
      !stream.ReadInt32(attr3)) {
    return false;
  }
  m_nId = id;
  m_nAttr1 = attr1;
  m_nType = type;
  m_nAttr2 = attr2;
  m_nAttr3 = attr3;
  return true;
}

void CObjPropDesc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive.WriteString(m_strName);
    archive.WriteString(m_strName2);
    archive.WriteInt32(m_nId);
    archive.WriteInt32(m_nAttr1);
    archive.WriteUInt32(m_nType);
    archive.WriteInt32(m_nAttr2);
    archive.WriteInt32(m_nAttr3);
    SerializeCodeBlock(archive);
    return;
  }
  // Read into a temporary, so that an exception halfway leaves this description as it was.
  CObjPropDesc read;
  read.m_strName = archive.ReadString();
  read.m_strName2 = archive.ReadString();
  read.m_nId = archive.ReadInt32();
  read.m_nAttr1 = archive.ReadInt32();
  read.m_nType = static_cast<std::uint16_t>(archive.ReadUInt32());
  read.m_nAttr2 = archive.ReadInt32();
  read.m_nAttr3 = archive.ReadInt32();
  SerializeCodeBlock(archive);
  *this = std::move(read);
}

bool CObjMethodDesc::LoadFromStream(CByteStream& stream) {
  std::vector<std::uint16_t> codes;
  std::int32_t id = 0;
  std::uint16_t result = 0;
  std::int32_t attr1 = 0;
  // 12 is the id, the result code and the attribute after the codes, three words of 4 bytes.
  if (!ReadCodes(stream, codes, 12) || !stream.ReadInt32(id) || !ReadCode(stream, result) ||
      !stream.ReadInt32(attr1)) {
    return false;
  }
  m_arrParamTypes.swap(codes);
  m_nId = id;
  m_nResultType = result;
  m_nAttr1 = attr1;
  return true;
}

void CObjMethodDesc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    // The codes go ahead of the names, and the loading branch below must take them in the same
    // order.
    archive.WriteWordArray(m_arrParamTypes);
    archive.WriteString(m_strName);
    archive.WriteString(m_strName2);
    archive.WriteInt32(m_nId);
    archive.WriteUInt32(m_nResultType);
    archive.WriteInt32(m_nAttr1);
    SerializeCodeBlock(archive);
    return;
  }
  CObjMethodDesc read;
  archive.ReadWordArray(read.m_arrParamTypes);
  read.m_strName = archive.ReadString();
  read.m_strName2 = archive.ReadString();
  read.m_nId = archive.ReadInt32();
  read.m_nResultType = static_cast<std::uint16_t>(archive.ReadUInt32());
  read.m_nAttr1 = archive.ReadInt32();
  SerializeCodeBlock(archive);
  *this = std::move(read);
}

bool CObjAuxDesc::LoadFromStream(CByteStream& stream) {
  std::vector<std::uint16_t> codes;
  std::int32_t id = 0;
  std::int32_t attr1 = 0;
  std::uint16_t type = 0;
  // The attribute comes before the code here, the reverse of CObjMethodDesc. Both take 12 bytes,
  // so a mixed-up order would still read without an error but swap the values.
  if (!ReadCodes(stream, codes, 12) || !stream.ReadInt32(id) || !stream.ReadInt32(attr1) ||
      !ReadCode(stream, type)) {
    return false;
  }
  m_arrParamTypes.swap(codes);
  m_nId = id;
  m_nAttr1 = attr1;
  m_nType = type;
  return true;
}

void CObjAuxDesc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive.WriteWordArray(m_arrParamTypes);
    archive.WriteString(m_strName);
    archive.WriteString(m_strName2);
    archive.WriteInt32(m_nId);
    archive.WriteInt32(m_nAttr1);
    archive.WriteUInt32(m_nType);
    SerializeCodeBlock(archive);
    return;
  }
  CObjAuxDesc read;
  archive.ReadWordArray(read.m_arrParamTypes);
  read.m_strName = archive.ReadString();
  read.m_strName2 = archive.ReadString();
  read.m_nId = archive.ReadInt32();
  read.m_nAttr1 = archive.ReadInt32();
  read.m_nType = static_cast<std::uint16_t>(archive.ReadUInt32());
  SerializeCodeBlock(archive);
  *this = std::move(read);
}

// --- the node ---------------------------------------------------------------------------

CObjModelNode::CObjModelNode(const CObjModelNode& other)
    : m_strName(other.m_strName),
      m_strName2(other.m_strName2),
      m_nId(other.m_nId),
      m_nAttr1(other.m_nAttr1),
      m_nAttr2(other.m_nAttr2),
      m_strRemark(other.m_strRemark),
      m_nAttr3(other.m_nAttr3),
      m_nAttr4(other.m_nAttr4),
      m_arrProps(other.m_arrProps),
      m_arrMethods(other.m_arrMethods),
      m_arrAux(other.m_arrAux),
      m_arrChildren(other.m_arrChildren),
      m_arrCategoryIds(other.m_arrCategoryIds),
      m_arrCategoryNames(other.m_arrCategoryNames) {}

CObjModelNode& CObjModelNode::operator=(const CObjModelNode& other) {
  Assign(other);
  return *this;
}

void CObjModelNode::Assign(const CObjModelNode& other) {
  if (this == &other) return;
  // Copy first: the other node may lie inside this one's children.
  CObjModelNode copy(other);
  *this = std::move(copy);
}

bool CObjModelNode::LoadFromStream(CByteStream& stream) {
  if (stream.IsStoring()) return true;
  // The names and the remark are not in this form and stay as they are.
  CObjModelNode loaded;
  // The stream body never sets these three, so they are carried over to survive the move below.
  // Children get no such carry and load with empty names.
  loaded.m_strName = m_strName;
  loaded.m_strName2 = m_strName2;
  loaded.m_strRemark = m_strRemark;
  if (!loaded.LoadStreamBody(stream, 0)) return false;
  *this = std::move(loaded);
  return true;
}

// Fills this node in place and may leave it half read on failure, which is why LoadFromStream
// calls it on a temporary. Children lie between the auxiliary descriptions and the category lists,
// so a node's categories follow its whole subtree.
bool CObjModelNode::LoadStreamBody(CByteStream& stream, int depth) {
  if (!stream.ReadInt32(m_nId) || !stream.ReadInt32(m_nAttr1) || !stream.ReadInt32(m_nAttr2) ||
      !stream.ReadInt32(m_nAttr3) || !stream.ReadInt32(m_nAttr4)) {
    return false;
  }
  std::int32_t count = 0;
  if (!ReadCount(stream, kStreamPropBytes, count)) return false;
  m_arrProps.resize(static_cast<size_t>(count));
  for (CObjPropDesc& prop : m_arrProps) {
    if (!prop.LoadFromStream(stream)) return false;
  }
  if (!ReadCount(stream, kStreamMethodBytes, count)) return false;
  m_arrMethods.resize(static_cast<size_t>(count));
  for (CObjMethodDesc& method : m_arrMethods) {
    if (!method.LoadFromStream(stream)) return false;
  }
  if (!ReadCount(stream, kStreamAuxBytes, count)) return false;
  m_arrAux.resize(static_cast<size_t>(count));
  for (CObjAuxDesc& aux : m_arrAux) {
    if (!aux.LoadFromStream(stream)) return false;
  }
  if (!ReadCount(stream, kStreamNodeBytes, count)) return false;
  // A node at depth 256 is accepted only without children, which limits the recursion to 257
  // nested calls.
  if (count > 0 && depth >= kMaxDepth) return false;
  m_arrChildren.resize(static_cast<size_t>(count));
  for (CObjModelNode& child : m_arrChildren) {
    if (!child.LoadStreamBody(stream, depth + 1)) return false;
  }
  if (!ReadCount(stream, kStreamIntBytes, count)) return false;
  m_arrCategoryIds.resize(static_cast<size_t>(count));
  for (std::int32_t& id : m_arrCategoryIds) {
    if (!stream.ReadInt32(id)) return false;
  }
  // Even an empty name takes its 4-byte length, so the count stays bounded by the input size.
  if (!ReadCount(stream, kStreamTextBytes, count)) return false;
  m_arrCategoryNames.SetSize(count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ReadText(stream, m_arrCategoryNames[i])) return false;
  }
  return true;
}

void CObjModelNode::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    StoreArchiveBody(archive);
    return;
  }
  // The names and the remark are part of this form, so unlike in LoadFromStream nothing is carried
  // over. An exception from LoadArchiveBody skips the move.
  CObjModelNode loaded;
  loaded.LoadArchiveBody(archive, 0);
  *this = std::move(loaded);
}

// The field order must match LoadArchiveBody exactly, since nothing written here labels the
// fields. Each child writes its whole subtree before the category lists of its parent.
void CObjModelNode::StoreArchiveBody(CArchive& archive) {
  archive.WriteString(m_strName);
  archive.WriteString(m_strName2);
  archive.WriteInt32(m_nId);
  archive.WriteInt32(m_nAttr1);
  archive.WriteInt32(m_nAttr2);
  archive.WriteString(m_strRemark);
  archive.WriteInt32(m_nAttr3);
  archive.WriteInt32(m_nAttr4);
  archive.WriteUInt32(static_cast<std::uint32_t>(m_arrProps.size()));
  for (CObjPropDesc& prop : m_arrProps) prop.Serialize(archive);
  archive.WriteUInt32(static_cast<std::uint32_t>(m_arrMethods.size()));
  for (CObjMethodDesc& method : m_arrMethods) method.Serialize(archive);
  archive.WriteUInt32(static_cast<std::uint32_t>(m_arrAux.size()));
  for (CObjAuxDesc& aux : m_arrAux) aux.Serialize(archive);
  archive.WriteUInt32(static_cast<std::uint32_t>(m_arrChildren.size()));
  for (CObjModelNode& child : m_arrChildren) child.StoreArchiveBody(archive);
  // The signed ids travel as unsigned words: -1 goes out as 4294967295 and LoadArchiveBody turns
  // it back into -1.
  archive.WriteDWordArray(std::vector<std::uint32_t>(m_arrCategoryIds.begin(), m_arrCategoryIds.end()));
  archive.WriteStringArray(m_arrCategoryNames);
  SerializeCodeBlock(archive);
}

// Has no result to check: bad input leaves by exception and may leave this node half filled, so
// Serialize runs it on a temporary.
void CObjModelNode::LoadArchiveBody(CArchive& archive, int depth) {
  m_strName = archive.ReadString();
  m_strName2 = archive.ReadString();
  m_nId = archive.ReadInt32();
  m_nAttr1 = archive.ReadInt32();
  m_nAttr2 = archive.ReadInt32();
  m_strRemark = archive.ReadString();
  m_nAttr3 = archive.ReadInt32();
  m_nAttr4 = archive.ReadInt32();
  m_arrProps.resize(ReadArchiveCount(archive, kArchivePropBytes));
  for (CObjPropDesc& prop : m_arrProps) prop.Serialize(archive);
  m_arrMethods.resize(ReadArchiveCount(archive, kArchiveMethodBytes));
  for (CObjMethodDesc& method : m_arrMethods) method.Serialize(archive);
  m_arrAux.resize(ReadArchiveCount(archive, kArchiveAuxBytes));
  for (CObjAuxDesc& aux : m_arrAux) aux.Serialize(archive);
  const std::uint32_t children = ReadArchiveCount(archive, kArchiveNodeBytes);
  // Tested before the resize. badSchema tells too deep nesting apart from the endOfFile that an
  // impossible count gives.
  if (children > 0 && depth >= kMaxDepth) FailArchive(CArchiveException::badSchema);
  m_arrChildren.resize(children);
  for (CObjModelNode& child : m_arrChildren) child.LoadArchiveBody(archive, depth + 1);
  std::vector<std::uint32_t> ids;
  archive.ReadDWordArray(ids);
  m_arrCategoryIds.assign(ids.begin(), ids.end());
  archive.ReadStringArray(m_arrCategoryNames);
  SerializeCodeBlock(archive);
}

CObjModelNode* CObjModelNode::FindById(std::int32_t id) {
  // The const overload does the search; casting the result back is allowed because this object is
  // not const here.
  return const_cast<CObjModelNode*>(static_cast<const CObjModelNode&>(*this).FindById(id));
}

const CObjModelNode* CObjModelNode::FindById(std::int32_t id) const {
  // The node is tested before its children, so among duplicate ids an outer node wins over those
  // inside it. The default id is not special: a search for -1 finds a node that still holds it.
  if (m_nId == id) return this;
  for (const CObjModelNode& child : m_arrChildren) {
    if (const CObjModelNode* hit = child.FindById(id)) return hit;
  }
  return nullptr;
}

// The type tree of the script object model: which kinds of objects exist,
// with the descriptions of their properties and methods. A node's position
// in its property list is the property id, its position in the method list
// the method index that compiled object references name.
//
// Two forms are read: the stream form of the project's entries
// (LoadFromStream; int32 little-endian, texts as int32 length and bytes,
// 16-bit codes stored as int32 and truncated; names are not in this form)
// and the archive form (Serialize, both directions; archive strings, 4-byte
// words, 16-bit codes as 4-byte words, an empty code block after each
// description and at the end of each node).
//
// Bad input never leaves a half-read node behind: a load that fails keeps
// what the node held before. Every count is bounded by the bytes left before
// anything is allocated, and nesting is bounded by kMaxDepth.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

class CArchive;
class CByteStream;

// A property description. Only the name is used at run time (the data
// centre's automation interface finds a data object's property by it).
class CObjPropDesc {
public:
  CObjPropDesc() = default;
  CObjPropDesc(const CObjPropDesc&) = default;
  CObjPropDesc& operator=(const CObjPropDesc&) = default;
  virtual ~CObjPropDesc() = default;

  // Stream form: m_nId, m_nAttr1, m_nType, m_nAttr2, m_nAttr3. False when
  // the stream ends inside it (nothing is changed then).
  virtual bool LoadFromStream(CByteStream& stream);
  // Archive form, both directions: names, the five numbers, the code block.
  void Serialize(CArchive& archive);

  CString m_strName;
  CString m_strName2;
  std::int32_t m_nId = 0;
  std::int32_t m_nAttr1 = 0;
  std::uint16_t m_nType = 0;
  std::int32_t m_nAttr2 = 0;
  std::int32_t m_nAttr3 = -1;
};

// A method description; for the system type m_nId is the number of the
// built-in function that the method runs.
class CObjMethodDesc {
public:
  CObjMethodDesc() = default;
  CObjMethodDesc(const CObjMethodDesc&) = default;
  CObjMethodDesc& operator=(const CObjMethodDesc&) = default;
  virtual ~CObjMethodDesc() = default;

  // Stream form: int32 count and the parameter codes, then m_nId,
  // m_nResultType, m_nAttr1.
  virtual bool LoadFromStream(CByteStream& stream);
  void Serialize(CArchive& archive);

  CString m_strName;
  CString m_strName2;
  std::int32_t m_nId = -1;
  std::uint16_t m_nResultType = 0;
  std::int32_t m_nAttr1 = 2;
  std::vector<std::uint16_t> m_arrParamTypes;
};

// A third kind of description; kept, not used at run time.
class CObjAuxDesc {
public:
  CObjAuxDesc() = default;
  CObjAuxDesc(const CObjAuxDesc&) = default;
  CObjAuxDesc& operator=(const CObjAuxDesc&) = default;
  virtual ~CObjAuxDesc() = default;

  // Stream form: int32 count and the parameter codes, then m_nId, m_nAttr1,
  // m_nType.
  virtual bool LoadFromStream(CByteStream& stream);
  void Serialize(CArchive& archive);

  CString m_strName;
  CString m_strName2;
  std::int32_t m_nId = -1;
  std::int32_t m_nAttr1 = 0;
  std::uint16_t m_nType = 0;
  std::vector<std::uint16_t> m_arrParamTypes;
};

// A node of the type tree.
class CObjModelNode {
public:
  // Deepest nesting of children a load accepts (real trees are a few levels
  // deep); deeper input is refused rather than risking the stack.
  static constexpr int kMaxDepth = 256;

  CObjModelNode() = default;
  // Both copy every field and every list; children by their own copy.
  CObjModelNode(const CObjModelNode& other);
  CObjModelNode& operator=(const CObjModelNode& other);
  CObjModelNode(CObjModelNode&&) = default;
  CObjModelNode& operator=(CObjModelNode&&) = default;
  void Assign(const CObjModelNode& other);

  // Reads the node (and its children) in the stream form at the stream's
  // position. A stream in writing mode is left alone (true). False when the
  // stream ends inside the node, a count cannot fit the bytes left or the
  // children nest too deep; the node then keeps what it held and the
  // stream's position is unspecified.
  virtual bool LoadFromStream(CByteStream& stream);
  virtual ~CObjModelNode() = default;

  // The archive form, both directions. Loading throws CArchiveException on
  // short or malformed input (a count the bytes left cannot hold, nesting
  // deeper than kMaxDepth) and leaves the node as it was.
  void Serialize(CArchive& archive);

  // This node when its id matches, else the first match among the children,
  // depth first in order; null when none.
  CObjModelNode* FindById(std::int32_t id);
  const CObjModelNode* FindById(std::int32_t id) const;

  CString m_strName;
  CString m_strName2;
  std::int32_t m_nId = -1;
  std::int32_t m_nAttr1 = 1;
  std::int32_t m_nAttr2 = 0;
  CString m_strRemark;
  std::int32_t m_nAttr3 = 0;
  std::int32_t m_nAttr4 = -1;
  std::vector<CObjPropDesc> m_arrProps;
  std::vector<CObjMethodDesc> m_arrMethods;
  std::vector<CObjAuxDesc> m_arrAux;
  std::vector<CObjModelNode> m_arrChildren;
  std::vector<std::int32_t> m_arrCategoryIds;
  CStringArray m_arrCategoryNames;

private:
  bool LoadStreamBody(CByteStream& stream, int depth);
  void LoadArchiveBody(CArchive& archive, int depth);
  void StoreArchiveBody(CArchive& archive);
};

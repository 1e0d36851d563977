// Hand-written archive bytes of the graphic object model and the documents:
// the base part that every graphic object's archive form begins with, an
// event handler, the base part of a connection, variants and the document
// head, each spelt out field by field in the archive's encodings
// (ArchiveBytes.h), so that a test builds the bytes a stored archive holds
// without our own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveBytes.h"

namespace archive_bytes {

// A byte array (a compiled-code block): its count, then the bytes.
inline Bytes ByteArray(const Bytes& bytes) { return Cat({Count(static_cast<std::uint32_t>(bytes.size())), bytes}); }
// An array of 32-bit words: its count, then the words.
inline Bytes LongArray(const std::vector<std::uint32_t>& values) {
  Bytes out = Count(static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) out = Cat({out, Long(v)});
  return out;
}
// A text array: its count, then each text in its short form.
inline Bytes TextArray(const std::vector<std::string>& texts) {
  Bytes out = Count(static_cast<std::uint32_t>(texts.size()));
  for (const std::string& t : texts) out = Cat({out, ShortText(t)});
  return out;
}
// The tag of a further object of a class stored before: 0x8000 | its index.
inline Bytes ClassRef(std::uint16_t classIndex) { return Word(static_cast<std::uint16_t>(0x8000 | classIndex)); }

// An event handler's fields (after its tag), in the archive's order.
struct EventFields {
  Bytes script;
  std::vector<std::string> paramNames;
  std::vector<std::uint32_t> paramIds;
  std::vector<std::uint32_t> paramTypes;
  std::uint32_t header = 0xFFFFFFFFu;
  std::string name;
  std::uint32_t event = 0xFFFFFFFFu;
  std::string title;
  std::uint32_t reserved = 0xFFFFFFFFu;
  std::string comment;
  Bytes extraCode;

  Bytes Build() const {
    return Cat({ByteArray(script), TextArray(paramNames), LongArray(paramIds), LongArray(paramTypes), Long(header),
                ShortText(name), Long(event), ShortText(title), Long(reserved), ShortText(comment),
                ByteArray(extraCode)});
  }
};

// The base part of a connection (after its tag): the compiled code, then the
// source text (dropped on loading).
inline Bytes ConnectionBase(const Bytes& code, const std::string& source = "") {
  return Cat({ByteArray(code), ShortText(source)});
}

// The base part of a graphic object's archive form (after its tag).
struct DrawBaseFields {
  std::uint32_t rightsA = 0;  // its high half is the low half of the rights
  std::uint32_t rightsB = 0;  // its high half is the high half of the rights
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint16_t usePen = 0;
  std::uint32_t penStyle = 0, penWidthX = 0, penWidthY = 0, penColor = 0;
  std::uint16_t useBrush = 0;
  std::uint32_t brushStyle = 0, brushColor = 0, brushHatch = 0;
  // The connections as an object array: count, then each tagged object.
  Bytes connections = Count(0);
  std::uint16_t listFlags = 0;
  // 0xCDCD: no name block; bit 15: the name and the code block follow.
  std::uint16_t flags = 0xCDCD;
  std::string name;
  // The code block's bytes: empty, or a nested archive (NestedHandlers).
  Bytes code;

  Bytes Build() const {
    Bytes out = Cat({Long(rightsA), Long(rightsB), Long(static_cast<std::uint32_t>(left)),
                     Long(static_cast<std::uint32_t>(top)), Long(static_cast<std::uint32_t>(right)),
                     Long(static_cast<std::uint32_t>(bottom)), Word(usePen), Long(penStyle), Long(penWidthX),
                     Long(penWidthY), Long(penColor), Word(useBrush), Long(brushStyle), Long(brushColor),
                     Long(brushHatch), connections, Word(listFlags), Word(flags)});
    // 0xCDCD has bit 15 set, but counts as 1.
    if (flags != 0xCDCD && (flags & 0x8000)) out = Cat({out, ShortText(name), ByteArray(code)});
    return out;
  }
};

// The nested archive of a code block: the handlers as an object array
// (already tagged), the two reserved words and an unused code block.
inline Bytes NestedHandlers(const Bytes& handlers, std::uint32_t reserved1, std::uint32_t reserved2,
                            const Bytes& unusedCode = {}) {
  return Cat({handlers, Long(reserved1), Long(reserved2), ByteArray(unusedCode)});
}

// Variants: a 32-bit integer, and a text of ASCII characters (a byte count,
// then the UTF-16LE characters).
inline Bytes VariantLong(std::uint32_t v) { return Cat({Word(3), Long(v)}); }
inline Bytes VariantText(const std::string& ascii) {
  Bytes out = Cat({Word(8), Long(static_cast<std::uint32_t>(ascii.size() * 2))});
  for (char c : ascii) out = Cat({out, Word(static_cast<std::uint16_t>(static_cast<unsigned char>(c)))});
  return out;
}
// A variant array: the collection's element count (Count), then each
// element.
inline Bytes VariantArray(const std::vector<Bytes>& elements) {
  Bytes out = Count(static_cast<std::uint32_t>(elements.size()));
  for (const Bytes& e : elements) out = Cat({out, e});
  return out;
}
// The document base: the format version double and the header text.
inline Bytes DocumentHead(double version = 5.5, const std::string& header = "VEXO-ESET DOCUMENT;VERSION 5.5 00.0001") {
  Bytes v(8);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&version);
  for (int i = 0; i < 8; ++i) v[static_cast<size_t>(i)] = p[i];
  return Cat({v, ShortText(header)});
}

}  // namespace archive_bytes

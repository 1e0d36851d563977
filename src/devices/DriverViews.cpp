/*
 * Wraps the runtime's vectors, texts and settings bytes in the plain C records a driver works
 * with. Each record that has calls stores its C++ object's address in owner, and the static
 * functions cast it back to reach the data. Such an object must therefore stay alive and at the
 * same address while a driver holds its record. The property stream works on one byte buffer and
 * one position, shared by reading and writing.
 */
#include "devices/DriverViews.h"

#include <cstring>
#include <limits>

namespace {

bool IndexIn(intptr_t index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// A count a driver asks for: not negative and small enough for an int32.
bool CountAllowed(intptr_t count) {
  return count >= 0 && count <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

CDriverTextView::CDriverTextView(std::vector<CString>& texts, bool resizable) : m_texts(texts) {
  m_view.owner = this;
  m_view.count = static_cast<intptr_t>(texts.size());
  m_view.get = &GetText;
  m_view.set = &SetText;
  m_view.resize = resizable ? &Resize : nullptr;
  m_view.release = nullptr;
}

const char* CDriverTextView::GetText(const VexoTextArray* self, intptr_t index, intptr_t* length) {
  if (self == nullptr) return nullptr;
  const auto& texts = static_cast<const CDriverTextView*>(self->owner)->m_texts;
  if (!IndexIn(index, texts.size())) return nullptr;
  const CString& text = texts[static_cast<std::size_t>(index)];
  if (length != nullptr) *length = text.GetLength();
  return text.c_str();
}

int32_t CDriverTextView::SetText(VexoTextArray* self, intptr_t index, const char* text, intptr_t length) {
  if (self == nullptr) return 0;
  auto& texts = static_cast<CDriverTextView*>(self->owner)->m_texts;
  if (!IndexIn(index, texts.size())) return 0;
  // A null text is accepted only with length 0, which clears the entry. This also keeps null away
  // from strlen below, where a length of -1 with "abc" becomes 3.
  if (text == nullptr && length != 0) return 0;
  if (length < 0) length = static_cast<intptr_t>(std::strlen(text));
  if (!CountAllowed(length)) return 0;
  texts[static_cast<std::size_t>(index)] =
      length == 0 ? CString() : CString(text, static_cast<int>(length));
  return 1;
}

int32_t CDriverTextView::Resize(VexoTextArray* self, intptr_t count) {
  if (self == nullptr || !CountAllowed(count)) return 0;
  auto& view = *static_cast<CDriverTextView*>(self->owner);
  view.m_texts.resize(static_cast<std::size_t>(count));
  // The record carries its own copy of the count, so it must follow the vector; the index checks
  // use the vector's size.
  self->count = count;
  return 1;
}

// The view works on m_one, a one-entry copy of the text, so m_one has to be declared before m_view
// in the class to be built first.
CDriverSingleTextView::CDriverSingleTextView(CString& text)
    : m_text(text), m_one{text}, m_view(m_one) {}

// The driver's edits reach the caller's text here, so the caller sees them only once this object
// is gone, and its text must outlive it.
CDriverSingleTextView::~CDriverSingleTextView() { m_text = m_one.front(); }

CDriverIntView::CDriverIntView(std::vector<std::int32_t>& items, bool resizable) : m_items(items) {
  m_view.items = items.data();
  m_view.count = static_cast<intptr_t>(items.size());
  m_view.owner = this;
  m_view.resize = resizable ? &Resize : nullptr;
  m_view.release = nullptr;
}

int32_t CDriverIntView::Resize(VexoIntArray* self, intptr_t count) {
  if (self == nullptr || !CountAllowed(count)) return 0;
  auto& view = *static_cast<CDriverIntView*>(self->owner);
  view.m_items.resize(static_cast<std::size_t>(count));
  // Resizing can move the storage, so the address is published again; a pointer the driver saved
  // before the call may be stale.
  self->items = view.m_items.data();
  self->count = count;
  return 1;
}

// This record has no resize call, so its address and count stay right only while the vector keeps
// its size and storage.
CDriverDoubleView::CDriverDoubleView(std::vector<double>& items) {
  m_view.items = items.data();
  m_view.count = static_cast<intptr_t>(items.size());
}

CDriverPropertyStream::CDriverPropertyStream(const CByteArray& blob) : m_bytes(blob.vec()) {
  m_view.owner = this;
  m_view.read = &Read;
  m_view.write = &Write;
  m_view.read_int32 = &ReadInt32;
  m_view.write_int32 = &WriteInt32;
  m_view.position = &Position;
  m_view.length = &Length;
  m_view.begin_write = &BeginWrite;
}

CByteArray CDriverPropertyStream::BytesToPosition() const {
  CByteArray out;
  // The position marks the end of the new settings: if 8 bytes are written over an old blob of 20,
  // the result is 8 bytes and the old tail is dropped.
  const std::size_t end = std::min(m_bytes.size(), static_cast<std::size_t>(m_position));
  out.vec().assign(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

CDriverPropertyStream& CDriverPropertyStream::Of(const VexoPropertyStream* self) {
  return *static_cast<CDriverPropertyStream*>(self->owner);
}

int32_t CDriverPropertyStream::Read(VexoPropertyStream* self, void* buffer, int32_t length) {
  if (self == nullptr || length < 0 || (buffer == nullptr && length > 0)) return 0;
  CDriverPropertyStream& s = Of(self);
  // Reads stop at the end and writes grow the buffer, so the position stays within the size and
  // this subtraction can't wrap.
  const std::size_t left = s.m_bytes.size() - static_cast<std::size_t>(s.m_position);
  // A read is all or nothing: asking for 4 bytes with 3 left answers 0 and does not move the
  // position.
  if (static_cast<std::size_t>(length) > left) return 0;
  if (length > 0) std::memcpy(buffer, s.m_bytes.data() + s.m_position, static_cast<std::size_t>(length));
  s.m_position += length;
  return 1;
}

int32_t CDriverPropertyStream::Write(VexoPropertyStream* self, const void* data, int32_t length) {
  if (self == nullptr || length < 0 || (data == nullptr && length > 0)) return 0;
  CDriverPropertyStream& s = Of(self);
  if (!s.m_storing) return 0;
  // Comparing against the room left avoids adding first, which could overflow the int32 position.
  if (length > std::numeric_limits<std::int32_t>::max() - s.m_position) return 0;
  const std::size_t end = static_cast<std::size_t>(s.m_position) + static_cast<std::size_t>(length);
  if (end > s.m_bytes.size()) s.m_bytes.resize(end);
  if (length > 0) std::memcpy(s.m_bytes.data() + s.m_position, data, static_cast<std::size_t>(length));
  s.m_position += length;
  return 1;
}

int32_t CDriverPropertyStream::ReadInt32(VexoPropertyStream* self, int32_t* value) {
  std::uint8_t b[4];
  if (value == nullptr || Read(self, b, 4) == 0) return 0;
  // The bytes are joined lowest first whatever the machine's own order: 78 56 34 12 in hex gives
  // 0x12345678. Widening before the shift keeps the top byte out of a signed int's sign bit.
  const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  *value = static_cast<std::int32_t>(v);
  return 1;
}

int32_t CDriverPropertyStream::WriteInt32(VexoPropertyStream* self, int32_t value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  return Write(self, b, 4);
}

int32_t CDriverPropertyStream::Position(const VexoPropertyStream* self) {
  return self == nullptr ? 0 : Of(self).m_position;
}

int32_t CDriverPropertyStream::Length(const VexoPropertyStream* self) {
  return self == nullptr ? 0 : static_cast<int32_t>(Of(self).m_bytes.size());
}

void CDriverPropertyStream::BeginWrite(VexoPropertyStream* self) {
  if (self == nullptr) return;
  CDriverPropertyStream& s = Of(self);
  // Writing is refused until this flag is set. The old bytes stay in the buffer and are
  // overwritten from the start, so Length still counts them until the writes go beyond the old
  // end.
  s.m_storing = true;
  s.m_position = 0;
}

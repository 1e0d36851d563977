// One reader and writer of device fields for both persistent forms. A
// device class (and a processing method, a protocol object) lists its
// fields once, in their stored order, as calls on a CDevFieldIo; the four
// implementations below read or write them in the project stream form or in
// the archive form.
//
//   item         stream form                      archive form
//   Int, Float   4 bytes                          4 bytes
//   Text         int32 length, bytes              archive text
//   Ints, Floats int32 count, 4 bytes each        collection: count, 4 bytes each
//   Texts        int32 count, texts               text array (count, texts)
//   Bytes        int32 count, bytes               byte array (count, bytes)
//   Count        int32                            int32
//
// Loading is bounded: every count is checked against the bytes left (at the
// least size an item takes) before anything is sized. A stream item that
// cannot be read answers false; an archive item throws CArchiveException,
// which the archive's caller reports.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CArchive;
class CByteStream;

class CDevFieldIo {
public:
  virtual ~CDevFieldIo() = default;
  virtual bool IsLoading() const = 0;
  virtual bool IsArchive() const = 0;
  virtual bool Int(std::int32_t& value) = 0;
  virtual bool Float(float& value) = 0;
  virtual bool Text(CString& text) = 0;
  virtual bool Ints(std::vector<std::int32_t>& values) = 0;
  virtual bool Floats(std::vector<float>& values) = 0;
  virtual bool Texts(std::vector<CString>& texts) = 0;
  virtual bool Bytes(CByteArray& bytes) = 0;
  // The 32-bit count of a list whose items take at least minItemBytes:
  // loading refuses a negative count and one the bytes left cannot hold.
  virtual bool Count(std::int32_t& count, std::int32_t minItemBytes) = 0;
  // Loading: whether count items of at least minItemBytes each can still be
  // read (the archive throws when not). Storing: true.
  virtual bool Fits(std::int64_t count, std::int32_t minItemBytes) = 0;
  // The form underneath: exactly one of them is set.
  virtual CByteStream* Stream() { return nullptr; }
  virtual CArchive* Archive() { return nullptr; }

  // The archive form only (nothing in the stream form): count byte arrays
  // written empty, and whatever they hold read and dropped.
  bool ArchiveEmptyBlocks(int count);

  // A list of items by its count, then each item by exchangeItem (which
  // answers false when the item cannot be read). Loading sizes the list
  // from the bounded count first.
  template <class T, class Item>
  bool List(std::vector<T>& items, std::int32_t minItemBytes, Item exchangeItem) {
    std::int32_t count = static_cast<std::int32_t>(items.size());
    if (!Count(count, minItemBytes)) return false;
    if (IsLoading()) items.assign(static_cast<size_t>(count), T());
    for (T& item : items) {
      if (!exchangeItem(item)) return false;
    }
    return true;
  }
};

class CDevStreamIo final : public CDevFieldIo {
public:
  explicit CDevStreamIo(CByteStream& stream);
  bool IsLoading() const override { return m_loading; }
  bool IsArchive() const override { return false; }
  bool Int(std::int32_t& value) override;
  bool Float(float& value) override;
  bool Text(CString& text) override;
  bool Ints(std::vector<std::int32_t>& values) override;
  bool Floats(std::vector<float>& values) override;
  bool Texts(std::vector<CString>& texts) override;
  bool Bytes(CByteArray& bytes) override;
  bool Count(std::int32_t& count, std::int32_t minItemBytes) override;
  bool Fits(std::int64_t count, std::int32_t minItemBytes) override;
  CByteStream* Stream() override { return &m_stream; }

private:
  CByteStream& m_stream;
  bool m_loading;
};

class CDevArchiveIo final : public CDevFieldIo {
public:
  explicit CDevArchiveIo(CArchive& archive);
  bool IsLoading() const override { return m_loading; }
  bool IsArchive() const override { return true; }
  bool Int(std::int32_t& value) override;
  bool Float(float& value) override;
  bool Text(CString& text) override;
  bool Ints(std::vector<std::int32_t>& values) override;
  bool Floats(std::vector<float>& values) override;
  bool Texts(std::vector<CString>& texts) override;
  bool Bytes(CByteArray& bytes) override;
  bool Count(std::int32_t& count, std::int32_t minItemBytes) override;
  bool Fits(std::int64_t count, std::int32_t minItemBytes) override;
  CArchive* Archive() override { return &m_archive; }

private:
  CArchive& m_archive;
  bool m_loading;
};

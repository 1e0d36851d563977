// The result of a time-range query of stored history: an array of value
// lists made by the caller, one list per requested field in request order.
// The query appends (or, in the modes that deliver newest rows first into an
// ascending result, prepends) one value per delivered record to each list
// whose field it found; a list whose field the table has not stays empty.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "os/Variant.h"

// The values of one requested field, in query order. They lie in blocks of
// 1024 values with room kept in front of the head, so that a list of a
// day's records takes a few allocations of a size the heap reuses, no value
// is ever moved once it is in, and adding at either end stays cheap.
class CQueryValueList {
public:
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = COleVariant;
    using difference_type = std::ptrdiff_t;
    using pointer = const COleVariant*;
    using reference = const COleVariant&;

    const_iterator() = default;
    const_iterator(const CQueryValueList* list, difference_type index) : m_list(list), m_index(index) {}

    reference operator*() const { return m_list->At(static_cast<size_t>(m_index)); }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { ++m_index; return *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++m_index; return old; }
    const_iterator& operator--() { --m_index; return *this; }
    const_iterator operator--(int) { const_iterator old = *this; --m_index; return old; }
    const_iterator& operator+=(difference_type n) { m_index += n; return *this; }
    const_iterator& operator-=(difference_type n) { m_index -= n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_index - b.m_index; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.m_index != b.m_index; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.m_index < b.m_index; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.m_index > b.m_index; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.m_index <= b.m_index; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.m_index >= b.m_index; }

  private:
    const CQueryValueList* m_list = nullptr;
    difference_type m_index = 0;
  };

  CQueryValueList() = default;
  CQueryValueList(const CQueryValueList& other) { *this = other; }
  CQueryValueList& operator=(const CQueryValueList& other) {
    if (this == &other) return *this;
    RemoveAll();
    for (const COleVariant& v : other) AddTail(v);
    return *this;
  }
  CQueryValueList(CQueryValueList&&) noexcept = default;
  CQueryValueList& operator=(CQueryValueList&&) noexcept = default;

  int GetCount() const { return static_cast<int>(m_count); }
  bool IsEmpty() const { return m_count == 0; }

  void AddTail(const COleVariant& value) { BackSlot() = value; }
  void AddHead(const COleVariant& value) { FrontSlot() = value; }
  void AddTail(COleVariant&& value) { BackSlot() = std::move(value); }
  void AddHead(COleVariant&& value) { FrontSlot() = std::move(value); }

  // Position 0 is the head. Out-of-range positions throw std::out_of_range.
  const COleVariant& GetAt(int index) const { return At(Checked(index)); }
  COleVariant& GetAt(int index) { return At(Checked(index)); }
  const COleVariant& GetHead() const { return At(0); }
  const COleVariant& GetTail() const { return At(m_count - 1); }

  void RemoveHead() {
    if (IsEmpty()) return;
    At(0) = COleVariant();
    ++m_head;
    --m_count;
    if (IsEmpty()) RemoveAll();
  }
  void RemoveTail() {
    if (IsEmpty()) return;
    At(m_count - 1) = COleVariant();
    --m_count;
    if (IsEmpty()) RemoveAll();
  }
  void RemoveAll() {
    m_blocks.clear();
    m_head = 0;
    m_count = 0;
  }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, static_cast<std::ptrdiff_t>(m_count)); }

private:
  static constexpr size_t kBlock = 1024;

  COleVariant& At(size_t index) const {
    const size_t at = m_head + index;
    return m_blocks[at / kBlock][at % kBlock];
  }
  size_t Checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_count) throw std::out_of_range("CQueryValueList::GetAt");
    return static_cast<size_t>(index);
  }
  COleVariant& BackSlot() {
    if (m_head + m_count == m_blocks.size() * kBlock) m_blocks.push_back(std::make_unique<COleVariant[]>(kBlock));
    ++m_count;
    return At(m_count - 1);
  }
  COleVariant& FrontSlot() {
    if (m_head == 0) {
      m_blocks.insert(m_blocks.begin(), std::make_unique<COleVariant[]>(kBlock));
      m_head = kBlock;
    }
    --m_head;
    ++m_count;
    return At(0);
  }

  std::vector<std::unique_ptr<COleVariant[]>> m_blocks;
  size_t m_head = 0;   // position of the head in the first block
  size_t m_count = 0;
};

// One list per requested field.
class CQueryResult {
public:
  CQueryResult() = default;
  explicit CQueryResult(int lists) { SetSize(lists); }

  int GetSize() const { return static_cast<int>(m_lists.size()); }
  bool IsEmpty() const { return m_lists.empty(); }
  // Sizes the array to n lists; new lists are empty.
  void SetSize(int lists) { m_lists.resize(lists > 0 ? static_cast<size_t>(lists) : 0); }
  void RemoveAll() { m_lists.clear(); }

  CQueryValueList& operator[](int index) { return m_lists[static_cast<size_t>(index)]; }
  const CQueryValueList& operator[](int index) const { return m_lists[static_cast<size_t>(index)]; }
  CQueryValueList& GetAt(int index) { return m_lists.at(static_cast<size_t>(index)); }
  const CQueryValueList& GetAt(int index) const { return m_lists.at(static_cast<size_t>(index)); }

private:
  std::vector<CQueryValueList> m_lists;
};

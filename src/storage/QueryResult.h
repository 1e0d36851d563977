// The result of a time-range query of stored history: an array of value
// lists made by the caller, one list per requested field in request order.
// The query appends (or, in the modes that deliver newest rows first into an
// ascending result, prepends) one value per delivered record to each list
// whose field it found; a list whose field the table has not stays empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "os/Variant.h"

// Values in blocks of 1024 with room kept in front of the head, so that a
// list of a day's records takes a few allocations of a size the heap
// reuses, no value is ever moved once it is in, and adding at either end
// stays cheap.
template <class T>
class CQueryValueBlocks {
public:
  size_t Size() const { return m_count; }
  T& At(size_t index) const {
    const size_t at = m_head + index;
    return m_blocks[at / kBlock][at % kBlock];
  }
  T& PushBack() {
    if (m_head + m_count == m_blocks.size() * kBlock) m_blocks.push_back(std::make_unique<T[]>(kBlock));
    ++m_count;
    return At(m_count - 1);
  }
  T& PushFront() {
    if (m_head == 0) {
      m_blocks.insert(m_blocks.begin(), std::make_unique<T[]>(kBlock));
      m_head = kBlock;
    }
    --m_head;
    ++m_count;
    return At(0);
  }
  // Appends n values, each made from one source value by make.
  template <class Source, class Make>
  void Append(const Source* values, size_t n, Make make) {
    while (n > 0) {
      if (m_head + m_count == m_blocks.size() * kBlock) m_blocks.push_back(std::make_unique<T[]>(kBlock));
      const size_t at = m_head + m_count;
      T* block = m_blocks[at / kBlock].get() + at % kBlock;
      const size_t room = kBlock - at % kBlock;
      const size_t take = n < room ? n : room;
      for (size_t i = 0; i < take; ++i) block[i] = make(values[i]);
      m_count += take;
      values += take;
      n -= take;
    }
  }
  void PopFront() {
    ++m_head;
    --m_count;
    if (m_count == 0) Clear();
  }
  void PopBack() {
    --m_count;
    if (m_count == 0) Clear();
  }
  void Clear() {
    m_blocks.clear();
    m_head = 0;
    m_count = 0;
  }

private:
  static constexpr size_t kBlock = 1024;

  std::vector<std::unique_ptr<T[]>> m_blocks;
  size_t m_head = 0;  // position of the head in the first block
  size_t m_count = 0;
};

// The values of one requested field, in query order. A list whose values
// are all dates, all integers or all floats keeps them as plain numbers of
// that kind (the query delivers its columns so); the first value of another
// kind turns the list into a list of variants. Either way every value reads
// back as the variant it was added as; the readers hand out copies.
class CQueryValueList {
public:
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = COleVariant;
    using difference_type = std::ptrdiff_t;
    using reference = COleVariant;
    struct pointer {
      COleVariant value;
      const COleVariant* operator->() const { return &value; }
    };

    const_iterator() = default;
    const_iterator(const CQueryValueList* list, difference_type index) : m_list(list), m_index(index) {}

    reference operator*() const { return m_list->ValueAt(static_cast<size_t>(m_index)); }
    pointer operator->() const { return pointer{**this}; }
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
    for (size_t i = 0; i < other.Count(); ++i) AddTail(other.ValueAt(i));
    return *this;
  }
  CQueryValueList(CQueryValueList&&) noexcept = default;
  CQueryValueList& operator=(CQueryValueList&&) noexcept = default;

  int GetCount() const { return static_cast<int>(Count()); }
  bool IsEmpty() const { return Count() == 0; }

  void AddTail(const COleVariant& value) {
    if (!AddTyped(value, false)) m_variants.PushBack() = value;
  }
  void AddHead(const COleVariant& value) {
    if (!AddTyped(value, true)) m_variants.PushFront() = value;
  }
  void AddTail(COleVariant&& value) {
    if (!AddTyped(value, false)) m_variants.PushBack() = std::move(value);
  }
  void AddHead(COleVariant&& value) {
    if (!AddTyped(value, true)) m_variants.PushFront() = std::move(value);
  }

  // The query's own deliveries: values of one kind without a variant each.
  void AddTailDate(double date) { AddDate(date, false); }
  void AddHeadDate(double date) { AddDate(date, true); }
  void AddTailLong(std::int32_t value) { AddWord(Kind::Longs, LongWord(value), false); }
  void AddHeadLong(std::int32_t value) { AddWord(Kind::Longs, LongWord(value), true); }
  void AddTailFloat(float value) { AddWord(Kind::Floats, FloatWord(value), false); }
  void AddHeadFloat(float value) { AddWord(Kind::Floats, FloatWord(value), true); }
  void AddTailDates(const double* values, size_t n);
  void AddTailLongs(const std::int32_t* values, size_t n) { AddTailWords(Kind::Longs, values, n, LongWord); }
  void AddTailFloats(const float* values, size_t n) { AddTailWords(Kind::Floats, values, n, FloatWord); }

  // Position 0 is the head. Out-of-range positions throw std::out_of_range.
  COleVariant GetAt(int index) const { return ValueAt(Checked(index)); }
  COleVariant GetHead() const { return ValueAt(0); }
  COleVariant GetTail() const { return ValueAt(Count() - 1); }

  // The first n values (at most all) handed to fn as the plain numbers the
  // list keeps, in order, when it keeps floats (longs): true; false, and no
  // call, when it keeps another kind. A reader that folds a whole list needs
  // no variant per value so.
  template <class Fn>
  bool ForEachFloat(size_t n, Fn fn) const {
    if (m_kind != Kind::Floats) return false;
    for (size_t i = 0; i < n && i < m_words.Size(); ++i) fn(m_words.At(i).f);
    return true;
  }
  template <class Fn>
  bool ForEachLong(size_t n, Fn fn) const {
    if (m_kind != Kind::Longs) return false;
    for (size_t i = 0; i < n && i < m_words.Size(); ++i) fn(m_words.At(i).l);
    return true;
  }
  // True when the list keeps dates.
  bool HoldsDates() const { return m_kind == Kind::Dates && !IsEmpty(); }
  bool HoldsFloats() const { return m_kind == Kind::Floats && !IsEmpty(); }
  bool HoldsLongs() const { return m_kind == Kind::Longs && !IsEmpty(); }
  // The plain number at a position (0 is the head) of a list that keeps
  // numbers of that kind, as HoldsDates / HoldsFloats / HoldsLongs tell; the
  // caller checks both the kind and the position.
  double DateAt(size_t index) const { return m_dates.At(index); }
  float FloatAt(size_t index) const { return m_words.At(index).f; }
  std::int32_t LongAt(size_t index) const { return m_words.At(index).l; }

  void RemoveHead() {
    if (IsEmpty()) return;
    if (m_kind == Kind::Variants) {
      m_variants.At(0) = COleVariant();
      m_variants.PopFront();
    } else if (m_kind == Kind::Dates) {
      m_dates.PopFront();
    } else {
      m_words.PopFront();
    }
  }
  void RemoveTail() {
    if (IsEmpty()) return;
    if (m_kind == Kind::Variants) {
      m_variants.At(m_variants.Size() - 1) = COleVariant();
      m_variants.PopBack();
    } else if (m_kind == Kind::Dates) {
      m_dates.PopBack();
    } else {
      m_words.PopBack();
    }
  }
  void RemoveAll() {
    m_variants.Clear();
    m_dates.Clear();
    m_words.Clear();
    m_kind = Kind::Variants;
  }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, static_cast<std::ptrdiff_t>(Count())); }

private:
  enum class Kind : std::uint8_t { Variants, Dates, Longs, Floats };
  // Integers and floats take four bytes each, dates eight, so that a list
  // of a day's records touches no more memory than its numbers need.
  union Word {
    std::int32_t l;
    float f;
  };

  size_t Count() const {
    switch (m_kind) {
      case Kind::Variants: return m_variants.Size();
      case Kind::Dates: return m_dates.Size();
      default: return m_words.Size();
    }
  }
  size_t Checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= Count()) throw std::out_of_range("CQueryValueList::GetAt");
    return static_cast<size_t>(index);
  }
  COleVariant ValueAt(size_t index) const {
    switch (m_kind) {
      case Kind::Dates: return COleVariant::FromDate(m_dates.At(index));
      case Kind::Longs: return COleVariant(m_words.At(index).l);
      case Kind::Floats: return COleVariant(m_words.At(index).f);
      case Kind::Variants: break;
    }
    return m_variants.At(index);
  }
  static Kind KindOf(const COleVariant& value) {
    switch (value.GetType()) {
      case VT_DATE: return Kind::Dates;
      case VT_I4: return Kind::Longs;
      case VT_R4: return Kind::Floats;
      default: return Kind::Variants;
    }
  }
  // An empty list takes the kind of its first value.
  bool TakesKind(Kind kind) {
    if (m_kind == kind) return true;
    if (!IsEmpty()) return false;
    m_kind = kind;
    return true;
  }
  // Adds a variant of the list's kind as a plain number: false when the
  // list keeps (from now on) variants.
  bool AddTyped(const COleVariant& value, bool atHead) {
    const Kind kind = KindOf(value);
    if (kind != Kind::Variants && TakesKind(kind)) {
      if (kind == Kind::Dates) {
        (atHead ? m_dates.PushFront() : m_dates.PushBack()) = value.GetDate();
      } else {
        Word& word = atHead ? m_words.PushFront() : m_words.PushBack();
        word = kind == Kind::Longs ? LongWord(value.GetLong()) : FloatWord(value.GetFloat());
      }
      return true;
    }
    ToVariants();
    return false;
  }
  static Word LongWord(std::int32_t v) {
    Word w;
    w.l = v;
    return w;
  }
  static Word FloatWord(float v) {
    Word w;
    w.f = v;
    return w;
  }
  static COleVariant VariantOf(Kind kind, const Word& word) {
    return kind == Kind::Longs ? COleVariant(word.l) : COleVariant(word.f);
  }
  void AddDate(double date, bool atHead) {
    if (TakesKind(Kind::Dates)) {
      (atHead ? m_dates.PushFront() : m_dates.PushBack()) = date;
      return;
    }
    ToVariants();
    (atHead ? m_variants.PushFront() : m_variants.PushBack()) = COleVariant::FromDate(date);
  }
  void AddWord(Kind kind, const Word& word, bool atHead) {
    if (TakesKind(kind)) {
      (atHead ? m_words.PushFront() : m_words.PushBack()) = word;
      return;
    }
    ToVariants();
    (atHead ? m_variants.PushFront() : m_variants.PushBack()) = VariantOf(kind, word);
  }
  template <class Source, class Make>
  void AddTailWords(Kind kind, const Source* values, size_t n, Make make) {
    if (n == 0) return;
    if (TakesKind(kind)) {
      m_words.Append(values, n, make);
      return;
    }
    ToVariants();
    for (size_t i = 0; i < n; ++i) m_variants.PushBack() = VariantOf(kind, make(values[i]));
  }
  // Turns plain numbers into variants, in place of them.
  void ToVariants() {
    if (m_kind == Kind::Variants) return;
    CQueryValueBlocks<COleVariant> variants;
    for (size_t i = 0; i < Count(); ++i) variants.PushBack() = ValueAt(i);
    m_dates.Clear();
    m_words.Clear();
    m_variants = std::move(variants);
    m_kind = Kind::Variants;
  }
  Kind m_kind = Kind::Variants;
  CQueryValueBlocks<COleVariant> m_variants;
  CQueryValueBlocks<double> m_dates;
  CQueryValueBlocks<Word> m_words;
};

inline void CQueryValueList::AddTailDates(const double* values, size_t n) {
  if (n == 0) return;
  if (TakesKind(Kind::Dates)) {
    m_dates.Append(values, n, [](double v) { return v; });
    return;
  }
  ToVariants();
  for (size_t i = 0; i < n; ++i) m_variants.PushBack() = COleVariant::FromDate(values[i]);
}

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

// The result of a time-range query of stored history: an array of value
// lists made by the caller, one list per requested field in request order.
// The query appends (or, in the modes that deliver newest rows first into an
// ascending result, prepends) one value per delivered record to each list
// whose field it found; a list whose field the table has not stays empty.
#pragma once

#include <deque>
#include <vector>

#include "os/Variant.h"

// The values of one requested field, in query order.
class CQueryValueList {
public:
  using const_iterator = std::deque<COleVariant>::const_iterator;

  int GetCount() const { return static_cast<int>(m_values.size()); }
  bool IsEmpty() const { return m_values.empty(); }

  void AddTail(const COleVariant& value) { m_values.push_back(value); }
  void AddHead(const COleVariant& value) { m_values.push_front(value); }
  void AddTail(COleVariant&& value) { m_values.push_back(std::move(value)); }
  void AddHead(COleVariant&& value) { m_values.push_front(std::move(value)); }

  // Position 0 is the head. Out-of-range positions throw std::out_of_range.
  const COleVariant& GetAt(int index) const { return m_values.at(static_cast<size_t>(index)); }
  COleVariant& GetAt(int index) { return m_values.at(static_cast<size_t>(index)); }
  const COleVariant& GetHead() const { return m_values.front(); }
  const COleVariant& GetTail() const { return m_values.back(); }

  void RemoveHead() { if (!m_values.empty()) m_values.pop_front(); }
  void RemoveTail() { if (!m_values.empty()) m_values.pop_back(); }
  void RemoveAll() { m_values.clear(); }

  const_iterator begin() const { return m_values.begin(); }
  const_iterator end() const { return m_values.end(); }

private:
  std::deque<COleVariant> m_values;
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

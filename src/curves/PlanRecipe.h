// One set-point profile: named segment points (time in seconds after a run's
// start, set-point value), linear between points. Set-point curves own
// lists of them, the run manager keeps a private copy of each running one.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

class CArchive;
class CByteStream;

class CPlanRecipe {
public:
  static constexpr int kMaxPoints = 10000;

  CPlanRecipe();
  CPlanRecipe(const CPlanRecipe& other);
  CPlanRecipe& operator=(const CPlanRecipe& other);
  bool operator==(const CPlanRecipe& other) const;
  bool operator!=(const CPlanRecipe& other) const { return !(*this == other); }

  // Resizes the entered points after the checks with the operator (a box
  // for a count outside 0..10000, a question before points are dropped).
  void SetPointCount(int n);
  int GetPointCount() const { return static_cast<int>(Times.size()); }
  int GetPoint(int i, float& t, float& v) const;
  int GetPointOrPrevious(int i, float& t, float& v) const;
  int GetValidCount() const { return static_cast<int>(ValidTimes.size()); }
  int GetValidPoint(int i, float& t, float& v) const;
  void InsertPoint(int i);
  void DeletePoint(int i);
  int SetPoint(int i, float t, float v);
  void SortPoints();
  void RebuildValidPoints();
  // 1 with the set point at t; 0 before the first valid point; -1 after the
  // last one or without a valid point.
  int ValueAt(float t, float& v) const;

  // The archive form: Name, TimeUnit, EntryMode, point count, then the
  // points as pairs of floats. A load that throws leaves the recipe as it was.
  void Serialize(CArchive& ar);
  void Store(CArchive& ar) const;
  // The byte-stream form: Name as int32 length and bytes, TimeUnit,
  // EntryMode, count, points. false (recipe unchanged) on a short stream.
  bool SerializeStream(CByteStream& stream);

  CString Name;
  std::int32_t EntryMode = 1;
  std::int32_t TimeUnit = 0;
  std::vector<float> Times;
  std::vector<float> Values;
  std::vector<float> ValidTimes;
  std::vector<float> ValidValues;
};

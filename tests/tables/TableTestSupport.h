// Helpers of the table tests: a fake data centre face with numeric objects
// by name, scripted expression results and a record of every write, and
// compiled-expression bytes whose first word names their kind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "support/ByteBuilder.h"
#include "tables/TableData.h"

constexpr std::uint32_t kFloatExprWord = 0xFF000010;
constexpr std::uint32_t kTextExprWord = 0xFF000011;

// Code of the kind with a tag word after it: the fake answers by the tag.
inline CByteArray ExprCode(std::uint32_t kind, std::int32_t tag) {
  return CTestBytes().I32(static_cast<std::int32_t>(kind)).I32(tag).Array();
}

class FakeTableData : public ITableData {
public:
  struct Write {
    char kind;  // 'i', 'f', 's'
    std::int32_t id;
    double number;
    std::string text;
    bool operator==(const Write& o) const {
      return kind == o.kind && id == o.id && number == o.number && text == o.text;
    }
  };

  std::uint32_t EvalExpression(const CByteArray& code, float& out) override {
    ++evaluations;
    const std::int32_t tag = Tag(code);
    auto it = numbers.find(tag);
    if (it == numbers.end()) return 7;
    out = it->second;
    return 0;
  }
  std::uint32_t EvalStringExpression(const CByteArray& code, CString& out) override {
    ++evaluations;
    auto it = texts.find(Tag(code));
    if (it == texts.end()) return 7;
    out = it->second.c_str();
    return 0;
  }
  int GetNumberByName(const CString& name, double& value) override {
    CString key(name);
    key.Trim();
    key.MakeLower();
    auto it = objects.find(key.str());
    if (it == objects.end()) return 0;
    value = it->second;
    return 1;
  }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override {
    writes.push_back(Write{'i', id, static_cast<double>(value), ""});
    return 0;
  }
  std::uint32_t SetFloatValue(std::int32_t id, float value) override {
    writes.push_back(Write{'f', id, static_cast<double>(value), ""});
    return 0;
  }
  std::uint32_t SetStringValue(std::int32_t id, const CString& text) override {
    writes.push_back(Write{'s', id, 0.0, text.str()});
    return 0;
  }

  std::int32_t GetPageNumber() override { return page; }

  static std::int32_t Tag(const CByteArray& code) {
    if (code.GetSize() < 8) return -1;
    std::int32_t tag = 0;
    for (int i = 0; i < 4; ++i) tag |= static_cast<std::int32_t>(code[4 + i]) << (8 * i);
    return tag;
  }

  // Expression tag -> result; a tag not here fails with 7.
  std::map<std::int32_t, float> numbers;
  std::map<std::int32_t, std::string> texts;
  // Lower-case names of numeric data objects.
  std::map<std::string, double> objects;
  std::vector<Write> writes;
  int evaluations = 0;
  // The page the fake prints (system variable -10).
  std::int32_t page = 0;
};

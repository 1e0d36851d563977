// Device entries written by hand for the device tests: the 14 items of the
// device base, the driver-library device's own fields after them, and the
// processing groups, each field in its stored order (little-endian int32,
// texts as an int32 length and the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"

struct TestDeviceBase {
  std::vector<std::string> channelNames;
  std::vector<std::int32_t> channelDataIds;
  std::vector<std::int32_t> channelKinds;
  // Each child as its type id followed by its bytes.
  std::vector<std::pair<std::int32_t, CTestBytes>> children;
  std::string name = "dev";
  std::string description = "desc";
  std::int32_t setting1 = 0;
  std::int32_t setting2 = 0;
  std::int32_t childrenDetached = 0;
  std::int32_t setting3 = 0;
  std::int32_t period = 1000;
  std::int32_t childrenTicked = 0;
  std::int32_t enabled = 1;
  std::int32_t setting4 = 0;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(channelNames.size()));
    for (const std::string& n : channelNames) b.Str(n);
    Ints(b, channelDataIds);
    Ints(b, channelKinds);
    b.I32(static_cast<std::int32_t>(children.size()));
    for (const auto& child : children) b.I32(child.first).Raw(child.second);
    b.Str(name).Str(description);
    b.I32(setting1).I32(setting2).I32(childrenDetached).I32(setting3);
    b.I32(period).I32(childrenTicked).I32(enabled).I32(setting4);
    return b;
  }

  static void Ints(CTestBytes& b, const std::vector<std::int32_t>& values) {
    b.I32(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values) b.I32(v);
  }
  static void Texts(CTestBytes& b, const std::vector<std::string>& values) {
    b.I32(static_cast<std::int32_t>(values.size()));
    for (const std::string& v : values) b.Str(v);
  }
};

// A processing group: method count, per method its type code and its bytes,
// first channel, last channel, name.
struct TestDealGroup {
  std::vector<std::pair<std::int32_t, CTestBytes>> methods;
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::string name = "group";

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(methods.size()));
    for (const auto& m : methods) b.I32(m.first).Raw(m.second);
    b.I32(first).I32(last).Str(name);
    return b;
  }
};

// The driver-library device (type 30): the base, then its own fields.
struct TestDriverDevice {
  static constexpr std::int32_t kType = 30;
  TestDeviceBase base;
  std::string driverName = "TESTDRIVER.DRV";
  std::vector<std::uint8_t> propertyBlob;
  std::vector<std::string> propertyTexts1;
  std::vector<std::string> propertyTexts2;
  // Per property: absent (no choices) or its texts.
  std::vector<std::pair<bool, std::vector<std::string>>> propertyChoices;
  std::vector<std::string> editorTexts1;
  std::vector<std::int32_t> editorNumbers;
  std::vector<std::int32_t> channelEndMarks;
  std::vector<std::string> editorTexts2;
  std::vector<std::int32_t> channelMultiples;
  std::vector<TestDealGroup> groups;

  CTestBytes Bytes() const {
    CTestBytes b = base.Bytes();
    b.Str(driverName);
    b.I32(static_cast<std::int32_t>(propertyBlob.size())).Raw(propertyBlob);
    TestDeviceBase::Texts(b, propertyTexts1);
    TestDeviceBase::Texts(b, propertyTexts2);
    b.I32(static_cast<std::int32_t>(propertyChoices.size()));
    for (const auto& choice : propertyChoices) {
      b.I32(choice.first ? 1 : 0);
      if (choice.first) TestDeviceBase::Texts(b, choice.second);
    }
    TestDeviceBase::Texts(b, editorTexts1);
    TestDeviceBase::Ints(b, editorNumbers);
    TestDeviceBase::Ints(b, channelEndMarks);
    TestDeviceBase::Texts(b, editorTexts2);
    TestDeviceBase::Ints(b, channelMultiples);
    b.I32(static_cast<std::int32_t>(groups.size()));
    for (const TestDealGroup& g : groups) b.Raw(g.Bytes());
    return b;
  }
};

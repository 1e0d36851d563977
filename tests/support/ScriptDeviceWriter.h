// The script device's project entry (type 40) written by hand for the
// tests: the device base, then the 20 items of the script part in their
// stored order (little-endian int32 and words, texts as an int32 length and
// the bytes, lists as an int32 count and the items).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/DeviceStreamBuilder.h"

// Written by TestScriptProc::Write as two texts, a 16-bit type and a 32-bit flag with no padding:
// a name of one letter and an empty text take 5 + 4 + 2 + 4 = 15 bytes.
struct TestScriptParam {
  std::string name;
  std::string text;
  std::uint16_t varType = 3;
  std::int32_t byRef = 0;
};

// A procedure record: name, text, return VARTYPE, code, parameters.
struct TestScriptProc {
  // Declared because the constructor below would otherwise suppress it, and a test may want to
  // fill the members one by one.
  TestScriptProc() = default;
  // There is no argument for the source text, which stays "src" unless the caller assigns it
  // afterwards. The default return type, 24, is VT_VOID.
  TestScriptProc(std::string n, std::vector<BYTE> c, std::uint16_t ret = 24, std::vector<TestScriptParam> p = {})
      : name(std::move(n)), code(std::move(c)), returnType(ret), params(std::move(p)) {}

  std::string name;
  std::vector<BYTE> code;
  std::uint16_t returnType = 24;
  std::vector<TestScriptParam> params;
  std::string text = "src";

  // The text goes out second although it is declared last. Code and parameters each follow their
  // own count, so a procedure "f" with neither takes 5 + 7 + 2 + 4 + 4 = 22 bytes.
  void Write(CTestBytes& b) const {
    b.Str(name).Str(text).W16(returnType).I32(static_cast<std::int32_t>(code.size())).Raw(code);
    b.I32(static_cast<std::int32_t>(params.size()));
    for (const TestScriptParam& p : params) b.Str(p.name).Str(p.text).W16(p.varType).I32(p.byRef);
  }
};

struct TestScriptGlobal {
  std::string name;
  std::int32_t type = 1;
  std::int32_t bound = 0;
};

// The two lists are written one after the other, each with its own count, so their lengths may
// differ.
struct TestScriptNamedList {
  std::string name;
  std::vector<std::string> texts;
  std::vector<std::int32_t> numbers;
};

struct TestScriptBlock {
  std::int32_t id = -1;
  std::vector<BYTE> data;
};

// The numbers beside the members are the item positions that Part follows. Item 10 is two texts,
// and item 19 is spread over headerTexts, time1 and time2.
struct TestScriptDevice {
  static constexpr std::int32_t kType = 40;
  TestDeviceBase base;
  std::vector<BYTE> rawBlock;                                   // 1
  std::vector<std::int32_t> classes;                            // 2
  std::vector<std::string> channelNames;                        // 3
  std::vector<std::int32_t> multiples;                          // 4
  std::vector<std::string> names2;                              // 5
  std::vector<std::int32_t> numbers2;                           // 6
  std::uint16_t word = 0;                                       // 7
  std::int32_t value1 = 0;                                      // 8
  // Each group must already be complete in its stream form, as Part writes only the number of
  // groups and no length for each.
  std::vector<CTestBytes> groups;                               // 9 (each in its stream form)
  std::string text1, text2;                                     // 10
  std::int32_t value2 = 0;                                      // 11
  std::vector<TestScriptNamedList> namedLists;                  // 12
  std::vector<TestScriptProc> events;                           // 13
  std::vector<std::string> strings;                             // 14
  std::vector<TestScriptProc> callables;                        // 15
  std::vector<TestScriptGlobal> globals;                        // 16
  std::vector<TestScriptProc> methods;                          // 17
  // Goes out with no count, so its 28 bytes are a fixed part of the layout; another length would
  // displace the header texts and all that follows.
  std::vector<BYTE> dropped = std::vector<BYTE>(28, 0);         // 18
  // Part reads indexes 0 to 4 without a check, so a test that replaces the list must give at least
  // five texts; further ones are not written.
  std::vector<std::string> headerTexts = {"a", "b", "c", "d", "e"};  // 19: three texts, times, two texts
  std::int32_t time1[6] = {2024, 5, 6, 7, 8, 9};
  std::int32_t time2[6] = {0, 0, 0, 0, 0, 0};
  std::vector<TestScriptBlock> blocks;                          // 20

  // Gives the script part without the device base, for tests that need the two separately. With
  // the default members it is 175 bytes: the empty lists and texts are bare zero counts, and the
  // rest is mostly the 28 dropped bytes and the 48 bytes of the two times.
  CTestBytes Part() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(rawBlock.size())).Raw(rawBlock);
    TestDeviceBase::Ints(b, classes);
    TestDeviceBase::Texts(b, channelNames);
    TestDeviceBase::Ints(b, multiples);
    TestDeviceBase::Texts(b, names2);
    TestDeviceBase::Ints(b, numbers2);
    // The word takes two bytes and nothing pads it, so value1 and the items after it need not lie
    // on a four-byte boundary.
    b.W16(word).I32(value1);
    b.I32(static_cast<std::int32_t>(groups.size()));
    for (const CTestBytes& g : groups) b.Raw(g);
    b.Str(text1).Str(text2).I32(value2);
    b.I32(static_cast<std::int32_t>(namedLists.size()));
    for (const TestScriptNamedList& l : namedLists) {
      b.Str(l.name);
      TestDeviceBase::Texts(b, l.texts);
      TestDeviceBase::Ints(b, l.numbers);
    }
    Procs(b, events);
    TestDeviceBase::Texts(b, strings);
    Procs(b, callables);
    b.I32(static_cast<std::int32_t>(globals.size()));
    for (const TestScriptGlobal& g : globals) b.Str(g.name).I32(g.type).I32(g.bound);
    Procs(b, methods);
    b.Raw(dropped);
    // Item 19 wraps its twelve time words in texts: three before them and two after.
    b.Str(headerTexts[0]).Str(headerTexts[1]).Str(headerTexts[2]);
    for (std::int32_t v : time1) b.I32(v);
    for (std::int32_t v : time2) b.I32(v);
    b.Str(headerTexts[3]).Str(headerTexts[4]);
    b.I32(static_cast<std::int32_t>(blocks.size()));
    for (const TestScriptBlock& k : blocks) b.I32(k.id).I32(static_cast<std::int32_t>(k.data.size())).Raw(k.data);
    return b;
  }

  // The base has to come first, since the script part continues where it ends. No length or marker
  // is added between them.
  CTestBytes Bytes() const {
    CTestBytes b = base.Bytes();
    b.Raw(Part());
    return b;
  }

  // Events, callables and methods share this form, a count and then the records, so a change to
  // TestScriptProc::Write alters items 13, 15 and 17 together.
  static void Procs(CTestBytes& b, const std::vector<TestScriptProc>& procs) {
    b.I32(static_cast<std::int32_t>(procs.size()));
    for (const TestScriptProc& p : procs) p.Write(b);
  }
};

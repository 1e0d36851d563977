// A script device for the device built-ins: the test owner with channel
// tables of independent lengths, data objects by name, and the later stages
// installed behind the stage hook with a peek number in front of them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DsTestOwner.h"
#include "devscript/DevScriptDeviceStages.h"

// Channel tables whose lengths are set one by one; every access outside a
// table is counted (and answered harmlessly) so that tests can insist on none.
class DsChannels : public IDevScriptChannels {
public:
  std::int32_t GetNameCount() const override { return static_cast<std::int32_t>(names.size()); }
  const CString& GetName(std::int32_t c) const override {
    static const CString kNone;
    return Inside(c, names.size()) ? names[static_cast<std::size_t>(c)] : kNone;
  }
  std::int32_t GetKindCount() const override { return static_cast<std::int32_t>(kinds.size()); }
  std::int32_t GetKind(std::int32_t c) const override {
    return Inside(c, kinds.size()) ? kinds[static_cast<std::size_t>(c)] : 0;
  }
  std::int32_t GetRunCount() const override { return static_cast<std::int32_t>(values.size()); }
  int SetChannelValue(std::int32_t c, float v) override {
    ++sets;
    if (!Inside(c, values.size())) return 0;
    values[static_cast<std::size_t>(c)] = v;
    flags[static_cast<std::size_t>(c)] = 1;
    return refuseSets ? 0 : 1;
  }
  float GetChannelValue(std::int32_t c) const override {
    return Inside(c, values.size()) ? values[static_cast<std::size_t>(c)] : 0.0f;
  }
  bool IsLinkedData(std::int32_t id) const override {
    for (std::int32_t d : dataIds) {
      if (d == id) return true;
    }
    return false;
  }

  // Channels of a name and kind; the run tables grow with them.
  void Add(const char* name, std::int32_t kind, float value = 0.0f, std::int32_t dataId = -1) {
    names.emplace_back(name);
    kinds.push_back(kind);
    values.push_back(value);
    flags.push_back(0);
    dataIds.push_back(dataId);
  }

  std::vector<CString> names;
  std::vector<std::int32_t> kinds;
  std::vector<float> values;
  std::vector<int> flags;
  std::vector<std::int32_t> dataIds;
  bool refuseSets = false;
  int sets = 0;
  mutable int outside = 0;

private:
  bool Inside(std::int32_t c, std::size_t size) const {
    const bool in = c >= 0 && static_cast<std::size_t>(c) < size;
    if (!in) ++outside;
    return in;
  }
};

// Data objects by name with the data centre's results: 0 done, 1 wrong
// type, 2 bad id. Ids -1 to -13 are the system variables.
class DsDataObjects : public IDevScriptDataObjects {
public:
  struct Object {
    int type;  // 1 integer, 2 float, 3 text
    std::int32_t i = 0;
    float f = 0.0f;
    CString s;
  };
  std::int32_t Add(const char* name, Object o) {
    objects.push_back(o);
    ids[name] = static_cast<std::int32_t>(objects.size()) - 1;
    return ids[name];
  }
  std::int32_t FindDataId(const CString& name) override {
    if (name.CompareNoCase("$Second") == 0) return -3;
    const auto it = ids.find(name.str());
    return it == ids.end() ? -260 : it->second;
  }
  int GetIntValue(std::int32_t id, std::int32_t& v) override { return Get(id, 1, [&](Object& o) { v = o.i; }); }
  int GetFloatValue(std::int32_t id, float& v) override { return Get(id, 2, [&](Object& o) { v = o.f; }); }
  int GetStringValue(std::int32_t id, CString& v) override { return Get(id, 3, [&](Object& o) { v = o.s; }); }
  int SetIntValue(std::int32_t id, std::int32_t v) override {
    ++writes;
    return Get(id, 1, [&](Object& o) { o.i = v; });
  }
  int SetFloatValue(std::int32_t id, float v) override {
    ++writes;
    return Get(id, 2, [&](Object& o) { o.f = v; });
  }
  int SetStringValue(std::int32_t id, const CString& v) override {
    ++writes;
    return Get(id, 3, [&](Object& o) { o.s = v; });
  }

  std::map<std::string, std::int32_t> ids;
  std::vector<Object> objects;
  int writes = 0;

private:
  template <typename F>
  int Get(std::int32_t id, int type, F f) {
    if (id < 0 || static_cast<std::size_t>(id) >= objects.size()) return 2;
    Object& o = objects[static_cast<std::size_t>(id)];
    if (o.type != type) return 1;
    f(o);
    return 0;
  }
};

// The device stages behind the hook, with 319 (a number no stage takes)
// recording the stack as DsProbe's 300 does.
struct DsDeviceProbe : public IDevScriptBuiltinStage {
  static constexpr std::uint32_t kPeek = 319;
  int Call(CDevScriptEngine& engine, std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) override {
    if (word - DEVSCRIPT_BUILTIN_BASE == kPeek) {
      DsProbe::Seen s{stack.GetDepth(), stack.Peek(0), CString(), temps.GetCount(), {}};
      for (int i = 0; i < stack.GetDepth(); ++i) s.cells.push_back(stack.Peek(i));
      if (const CString* t = s.top.AsString()) s.text = *t;
      seen.push_back(s);
      return 0;
    }
    ++calls;
    lastCode = stages.Call(engine, word, stack, temps);
    return lastCode;
  }
  CDevScriptDeviceStages stages;
  std::vector<DsProbe::Seen> seen;
  int calls = 0;
  int lastCode = 0;
};

class DsDeviceOwner : public DsTestOwner {
public:
  DsDeviceOwner() {
    services.laterStages = &device;
    services.dataObjects = &data;
  }
  IDevScriptChannels* Channels() override { return &channels; }

  // Runs `code`, then built-in n, then the peek: what the peek saw.
  DsProbe::Seen CallAndPeek(std::uint32_t n, const DsCode& code, int* result = nullptr) {
    DsCode c(code);
    c.CALLB(n).CALLB(DsDeviceProbe::kPeek).END();
    device.seen.clear();
    const int r = Run(c);
    if (result) *result = r;
    return device.seen.empty() ? DsProbe::Seen{-1, CScriptValue(), CString(), 0, {}} : device.seen.back();
  }

  DsChannels channels;
  DsDataObjects data;
  DsDeviceProbe device;
};

// Pushes of the argument cells in their own types.
inline DsCode& PushF(DsCode& c, float f) { return c.I("MODEF").LDCF(f); }
inline DsCode& PushB(DsCode& c, std::uint8_t b) { return c.I("MODEB").LDCI(b).I("MODEF"); }
inline DsCode& PushT(DsCode& c, const std::string& s) { return c.Text(s).I("MODEF"); }
inline DsCode& PushRef(DsCode& c, std::int32_t index, std::uint32_t kind) {
  return c.LDCINT(index).LDCINT(static_cast<std::int32_t>(kind));
}

// Writes a user-window entry by hand, field by field as the project stream
// holds it: window id, the three texts, the seventeen settings, two dropped
// texts, the cyclic period, a dropped text, the open, cyclic and close
// scripts, the object records and the window's event handlers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/GraphRecordWriter.h"

namespace wndrec {

struct Window {
  std::int32_t id = 1;
  std::string name = "main";
  std::string description = "desc";
  std::string caption = "caption";
  std::int32_t left = 0, top = 0, width = 750, height = 550;
  std::int32_t settings5to11[7] = {0, 1, 0, 0, 0, 0, 1};
  std::uint32_t background = 0xC0C0C0;
  std::int32_t settings12to16[5] = {0, 1, 0, 0, 0};
  std::string dropped1 = "x", dropped2 = "y", dropped3 = "z";
  std::int32_t cyclicPeriod = 1000;
  std::vector<BYTE> openScript, cyclicScript, closeScript;
  // Whole object records (type code first).
  std::vector<CTestBytes> objects;
  std::vector<graphrec::Handler> handlers;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(id).Str(name).Str(description).Str(caption);
    b.I32(left).I32(top).I32(width).I32(height);
    for (std::int32_t v : settings5to11) b.I32(v);
    b.I32(static_cast<std::int32_t>(background));
    for (std::int32_t v : settings12to16) b.I32(v);
    b.Str(dropped1).Str(dropped2).I32(cyclicPeriod).Str(dropped3);
    for (const std::vector<BYTE>* s : {&openScript, &cyclicScript, &closeScript}) {
      b.I32(static_cast<std::int32_t>(s->size())).Raw(*s);
    }
    b.I32(static_cast<std::int32_t>(objects.size()));
    for (const CTestBytes& o : objects) b.Raw(o);
    b.I32(static_cast<std::int32_t>(handlers.size()));
    for (const graphrec::Handler& h : handlers) b.Raw(h.Bytes());
    return b;
  }
};

// A filled rectangle record (type 0x5004) with list flags and a name.
inline CTestBytes Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& name,
                       std::uint16_t listFlags = 0, std::uint32_t colour = 0x0000FF) {
  graphrec::Base base;
  base.Rect(l, t, r, b);
  base.name = name;
  base.listFlags = listFlags;
  base.brushWord = 1;
  base.brush.color = colour;
  return graphrec::Object(0x5004, base);
}

}  // namespace wndrec

// Writes the project-stream records of graphic objects by hand, field by
// field as they lie in a window entry: the base part of an object with its
// event handlers and connections, the connection records by type code, and
// the shape tails (which the tests append with the CTestBytes calls). The
// loaders are tested against these bytes, never against a writer of theirs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"

namespace graphrec {

struct Pen {
  std::uint32_t style = 0;
  std::int32_t widthX = 0;
  std::int32_t widthY = 0;
  std::uint32_t color = 0;
};

struct Brush {
  std::uint32_t style = 0;
  std::uint32_t color = 0;
  std::int32_t hatch = 0;
};

struct Handler {
  std::int32_t header = -1;
  std::string name;
  std::int32_t event = 0;
  std::string title;
  std::int32_t reserved = 0;
  std::vector<BYTE> script;
  std::vector<std::string> paramNames;
  std::vector<std::int32_t> paramIds;
  std::vector<std::int32_t> paramTypes;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(header).Str(name).I32(event).Str(title).I32(reserved);
    b.I32(static_cast<std::int32_t>(script.size())).Raw(script);
    b.I32(static_cast<std::int32_t>(paramNames.size()));
    for (const std::string& n : paramNames) b.Str(n);
    b.I32(static_cast<std::int32_t>(paramIds.size()));
    for (std::int32_t id : paramIds) b.I32(id);
    b.I32(static_cast<std::int32_t>(paramTypes.size()));
    for (std::int32_t t : paramTypes) b.I32(t);
    return b;
  }
};

// A connection: its type code, the source text, the compiled code, then the
// class's own fields in `fields`.
struct Connection {
  std::uint32_t code = 0x300B;
  std::string source;
  std::vector<BYTE> compiled;
  CTestBytes fields;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(code)).Str(source);
    b.I32(static_cast<std::int32_t>(compiled.size())).Raw(compiled);
    b.Raw(fields);
    return b;
  }
};

// The base part of an object (without its type code).
struct Base {
  std::uint32_t rightsA = 0;
  std::uint32_t rightsB = 0;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint16_t penWord = 0;
  Pen pen;
  std::uint16_t brushWord = 0;
  Brush brush;
  std::uint16_t listFlags = 0;
  std::uint16_t unusedWord = 0;
  std::string name;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
  std::vector<Handler> handlers;
  std::vector<Connection> connections;

  Base& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    return *this;
  }

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(rightsA)).I32(static_cast<std::int32_t>(rightsB));
    b.I32(left).I32(top).I32(right).I32(bottom);
    b.W16(penWord);
    b.I32(static_cast<std::int32_t>(pen.style)).I32(pen.widthX).I32(pen.widthY).I32(static_cast<std::int32_t>(pen.color));
    b.W16(brushWord);
    b.I32(static_cast<std::int32_t>(brush.style)).I32(static_cast<std::int32_t>(brush.color)).I32(brush.hatch);
    b.W16(listFlags).W16(unusedWord);
    b.Str(name);
    b.I32(static_cast<std::int32_t>(reserved1)).I32(static_cast<std::int32_t>(reserved2));
    b.I32(static_cast<std::int32_t>(handlers.size()));
    for (const Handler& h : handlers) b.Raw(h.Bytes());
    b.I32(static_cast<std::int32_t>(connections.size()));
    for (const Connection& c : connections) b.Raw(c.Bytes());
    return b;
  }
};

// A whole object record: the type code, the base part, the shape's tail.
inline CTestBytes Object(std::uint32_t code, const Base& base, const CTestBytes& tail = CTestBytes()) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(code)).Raw(base.Bytes()).Raw(tail);
  return b;
}

// A container's tail: the child count, then the child records.
inline CTestBytes Children(const std::vector<CTestBytes>& children) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(children.size()));
  for (const CTestBytes& c : children) b.Raw(c);
  return b;
}

// Points as int32 x, y pairs.
inline CTestBytes Points(const std::vector<std::pair<std::int32_t, std::int32_t>>& points) {
  CTestBytes b;
  for (const auto& p : points) b.I32(p.first).I32(p.second);
  return b;
}

}  // namespace graphrec

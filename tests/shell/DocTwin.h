// One user window in both persistent forms, each written by hand: the parts
// that every object carries in both (a name, a rectangle, a pen, a brush,
// rights, a visibility connection, one event handler, the reserved words),
// the archive's class tags, and the row a class of the code table gives to
// the window: its stream tail, its archive tail and how its own fields are
// compared once both forms are loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "graphics/AniObj.h"
#include "graphics/DrawObj.h"
#include "graphics/EventDispatch.h"
#include "support/DrawArchiveBytes.h"
#include "support/GraphRecordWriter.h"

namespace twin {

using archive_bytes::Bytes;
namespace ab = archive_bytes;

// The tags of one archive: a class's first object names it, later ones
// refer to its index; indices count classes and objects together. Every
// tagged object of the archive (nested ones too) must be tagged through the
// same instance, in the order of the bytes.
class Tags {
public:
  Bytes Tag(const std::string& cls) {
    const auto found = m_classes.find(cls);
    if (found != m_classes.end()) {
      ++m_next;
      return ab::ClassRef(found->second);
    }
    m_classes[cls] = static_cast<std::uint16_t>(m_next);
    m_next += 2;
    return ab::NewClass(cls);
  }

private:
  std::map<std::string, std::uint16_t> m_classes;
  std::uint32_t m_next = 1;
};

// What every object carries besides its class's own fields, in both forms.
struct Common {
  std::string name;
  std::int32_t left, top, right, bottom;
  std::uint32_t brushStyle = 1;  // not 0: the shaded shapes keep their colours
  std::uint16_t listFlags = 0x01;
};

inline graphrec::Base StreamBase(const Common& c) {
  graphrec::Base b;
  b.rightsA = 0x00030000u;
  b.rightsB = 0x00050000u;
  b.Rect(c.left, c.top, c.right, c.bottom);
  b.penWord = 1;
  b.pen = {0, 2, 0, 0x112233};
  b.brushWord = 1;
  b.brush = {c.brushStyle, 0x445566, 0};
  b.listFlags = c.listFlags;
  b.name = c.name;
  b.reserved1 = 7;
  b.reserved2 = 8;
  graphrec::Handler h;
  h.event = 3;
  h.script = {0, 0, 0, 0, 0x36, 0, 0, 0xFF};
  b.handlers = {h};
  graphrec::Connection visible;
  visible.code = 0x300B;
  visible.source = "v";
  visible.compiled = {0x10, 0, 0, 0xFF, 0x36, 0, 0, 0xFF};
  visible.fields.I32(1);
  b.connections = {visible};
  return b;
}

inline Bytes ArchiveBase(const Common& c, Tags& tags) {
  ab::EventFields h;
  h.event = 3;
  h.header = 0xFFFFFFFFu;
  h.reserved = 0;
  h.script = {0, 0, 0, 0, 0x36, 0, 0, 0xFF};
  ab::DrawBaseFields f;
  f.rightsA = 0x00030000u;
  f.rightsB = 0x00050000u;
  f.left = c.left;
  f.top = c.top;
  f.right = c.right;
  f.bottom = c.bottom;
  f.usePen = 1;
  f.penWidthX = 2;
  f.penColor = 0x112233;
  f.useBrush = 1;
  f.brushStyle = c.brushStyle;
  f.brushColor = 0x445566;
  f.listFlags = c.listFlags;
  f.connections = ab::Cat({ab::Count(1), tags.Tag("CAniVisible"),
                           ab::ConnectionBase({0x10, 0, 0, 0xFF, 0x36, 0, 0, 0xFF}, "v"), ab::Long(1)});
  f.flags = 0x8000;
  f.name = c.name;
  f.code = ab::NestedHandlers(ab::Cat({ab::Count(1), ab::NewClass("CEventDispatch"), h.Build()}), 7, 8);
  return f.Build();
}

inline Bytes ToBytes(const CTestBytes& b) { return b.vec(); }

// Compares the own fields of one object loaded from each form (the base
// fields are compared by the window test); `what` names the object.
using ExpectFn = std::function<void(const CDrawObj& fromStream, const CDrawObj& fromArchive, const std::string& what)>;
// Builds the archive's bytes of the class's own fields (after the base
// part), tagging any nested object through the archive's tags.
using ArchiveTailFn = std::function<Bytes(Tags& tags)>;

// A class of the code table: its type code in the stream, its class name in
// the archive, its own fields in both forms and their comparison.
struct Row {
  std::uint32_t code;
  std::string cls;
  CTestBytes streamTail;
  ArchiveTailFn archiveTail;  // null: the stream tail's bytes
  ExpectFn expectSame;        // null: the shapes' comparison
  bool container = false;     // a group or cell: its members are the tail
  // Set: the stream tail depends on the object's common parts (a class whose
  // stream tail carries the object's name again).
  std::function<CTestBytes(const Common&)> streamTailOf = nullptr;
};

// The base fields both forms share.
inline void ExpectSameBase(const CDrawObj& s, const CDrawObj& a, const std::string& what) {
  EXPECT_EQ(s.m_dwRights, a.m_dwRights) << what;
  EXPECT_EQ(s.m_bUsePen, a.m_bUsePen) << what;
  EXPECT_EQ(0, std::memcmp(&s.m_logPen, &a.m_logPen, sizeof(LOGPEN))) << what;
  EXPECT_EQ(s.m_bUseBrush, a.m_bUseBrush) << what;
  EXPECT_EQ(s.m_logBrush.lbColor, a.m_logBrush.lbColor) << what;
  EXPECT_EQ(s.m_logBrush.lbHatch, a.m_logBrush.lbHatch) << what;
  EXPECT_EQ(s.m_nListFlags, a.m_nListFlags) << what;
  EXPECT_EQ(s.m_strName, a.m_strName) << what;
  EXPECT_EQ(s.m_dwReserved1, a.m_dwReserved1) << what;
  EXPECT_EQ(s.m_dwReserved2, a.m_dwReserved2) << what;
  EXPECT_EQ(s.m_bVisible, a.m_bVisible) << what;
  EXPECT_EQ(s.m_bDynamic, a.m_bDynamic) << what;
  EXPECT_EQ(s.m_pDocument != nullptr, a.m_pDocument != nullptr) << what;
  ASSERT_EQ(s.m_arrEvents.size(), a.m_arrEvents.size()) << what;
  for (size_t i = 0; i < s.m_arrEvents.size(); ++i) {
    EXPECT_EQ(s.m_arrEvents[i]->m_nEvent, a.m_arrEvents[i]->m_nEvent) << what;
    EXPECT_EQ(s.m_arrEvents[i]->m_script.vec(), a.m_arrEvents[i]->m_script.vec()) << what;
  }
  ASSERT_EQ(s.m_arrConnections.size(), a.m_arrConnections.size()) << what;
  for (size_t i = 0; i < s.m_arrConnections.size(); ++i) {
    const CAniObj& sc = *s.m_arrConnections[i];
    const CAniObj& ac = *a.m_arrConnections[i];
    EXPECT_EQ(typeid(sc), typeid(ac)) << what;
    EXPECT_EQ(sc.m_code.vec(), ac.m_code.vec()) << what;
    EXPECT_EQ(dynamic_cast<const CAniVisible&>(sc).m_bInvert, dynamic_cast<const CAniVisible&>(ac).m_bInvert) << what;
  }
}

// The rectangle and brush style, where neither form changes them.
inline void ExpectSameFrame(const CDrawObj& s, const CDrawObj& a, const std::string& what) {
  EXPECT_EQ(s.m_rcPos, a.m_rcPos) << what;
  EXPECT_EQ(s.m_logBrush.lbStyle, a.m_logBrush.lbStyle) << what;
}

}  // namespace twin

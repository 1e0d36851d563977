// What the port devices' automation objects share: their member tables
// (name and parameter count, dispatch id = position from 1), the lookup and
// call checks on them, and the argument readers (integers, texts, and the
// by-reference byte array that carries data).
#pragma once

#include <cstdint>

#include "os/Dispatch.h"

struct DispMember {
  const char* name;
  int params;
};

// The id of a member by name, compared without regard to case.
HRESULT FindDispMember(const DispMember* table, int count, const char* name, DISPID& id);
// S_OK when the id names a method of the table called with its parameter count.
HRESULT CheckDispCall(const DispMember* table, int count, DISPID id, std::uint16_t flags, size_t argc);

// The byte array a data argument refers to (VT_BYREF | VT_ARRAY | VT_UI1,
// also inside a by-reference VARIANT), or none.
CSafeArray* ByteArrayRef(const CDispVariant& v);
std::int32_t ArgInt(const CDispVariant& v);
CString ArgText(const CDispVariant& v);

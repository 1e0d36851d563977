// IScriptObjectModel: what the engine needs of the script object model, the
// tree through which compiled object references reach properties and methods
// of windows, graphic objects and data objects. The graphic object model
// implements it; tests install a fake.
//
// An object path is the byte block of a compiled reference; the model may
// consume it as it walks (the engine reads it afresh for every opcode).
#pragma once

#include <cstdint>

#include "os/Collections.h"

class CString;
struct CScriptFrame;

// Value types of a property: 1 integer, 2 float, 3 text, 4 event text (get
// only).
constexpr int SCRIPT_PROP_INT = 1;
constexpr int SCRIPT_PROP_FLOAT = 2;
constexpr int SCRIPT_PROP_TEXT = 3;
constexpr int SCRIPT_PROP_EVENT_TEXT = 4;

// Results of CallMethodByRef.
constexpr int SCRIPT_METHOD_DONE = 0;
constexpr int SCRIPT_METHOD_FAILED = 1;
constexpr int SCRIPT_METHOD_WAIT = 2;        // the code words that follow hold a wait block
constexpr int SCRIPT_METHOD_DROP_TWO = 3;    // drop two cells, push the integer 1

class IScriptObjectModel {
public:
  virtual ~IScriptObjectModel() = default;

  // 0 on success, non-zero when the reference does not resolve or the set
  // fails.
  virtual int SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                               int type) = 0;
  virtual int GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text,
                               int& type) = 0;
  // The method pops its arguments from the frame's stack and pushes its
  // results there. A method implemented by a built-in number calls the
  // engine's CallBuiltin with the frame and returns what it returned.
  virtual int CallMethodByRef(CByteArray& path, CScriptFrame& frame) = 0;
};

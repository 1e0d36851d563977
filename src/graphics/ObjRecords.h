// The request records through which the script object model reaches a
// window or a graphic object on the UI thread: a property set or get, and a
// method call. The model fills a record on the script's thread and sends it
// to the main window; the object answers through its SetProperty,
// GetProperty or CallMethod and sets `handled` when it knows the request.
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/Sync.h"
#include "os/WinTypes.h"

class CObjModelInst;
class CScriptRunResources;
class CScriptStack;
class CScriptTemps;

// Value types of a property record.
constexpr std::int32_t OBJPROP_INT = 1;
constexpr std::int32_t OBJPROP_FLOAT = 2;
constexpr std::int32_t OBJPROP_TEXT = 3;

// Property ids every graphic object answers; a label adds its text.
constexpr std::uint32_t OBJPROP_NAME = 0;
constexpr std::uint32_t OBJPROP_LEFT = 1;
constexpr std::uint32_t OBJPROP_TOP = 2;
constexpr std::uint32_t OBJPROP_WIDTH = 3;
constexpr std::uint32_t OBJPROP_HEIGHT = 4;
constexpr std::uint32_t OBJPROP_NONE = 5;
constexpr std::uint32_t OBJPROP_VISIBLE = 6;
constexpr std::uint32_t OBJPROP_LABEL_TEXT = 7;

struct CObjPropRecord {
  CObjModelInst* pTarget = nullptr;  // the instance the request is for
  std::int32_t nRefId = 0;           // the reference step's id
  std::uint32_t nPropId = 0;         // the step's index: which property
  float fValue = 0.0f;               // the value when the type is 2
  std::int32_t nValue = 0;           // the value when the type is 1
  CString strValue;                  // the value when the type is 3
  std::int32_t nType = 0;            // 1 integer, 2 float, 3 text
  CEvent evtDone;                    // created not signalled
  BYTE bHandled = 0;                 // set to 1 by an object that knows the id
};

struct CObjMethodRecord {
  CObjModelInst* pTarget = nullptr;
  std::int32_t nRefId = 0;
  std::int32_t nMethod = 0;  // method index
  // The engine's call state: its operand stack (arguments popped from it,
  // results pushed on it), its list of temporary texts and its run's
  // resources.
  CScriptStack* pStack = nullptr;
  CScriptTemps* pTemps = nullptr;
  CScriptRunResources* pResources = nullptr;
  CEvent evtDone;
  BYTE bHandled = 0;
};

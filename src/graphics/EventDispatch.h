// CEventDispatch: an event handler of a graphic object or a user window: an
// event number, parameter bindings (a data id and a write type each) and a
// compiled script. The caller finds the handler of an event, writes the
// event's parameters and runs the script, both in the run context of the
// object's or window's document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/ClassRecord.h"
#include "os/CString.h"
#include "os/Collections.h"

class CGraphReader;
struct CRunContext;

// The smallest stream record of a handler: five header fields with empty
// texts, an empty script and three empty arrays.
constexpr std::int32_t kMinEventBytes = 36;

// Binding write types.
constexpr std::int32_t EVENT_PARAM_NONE = 0;
constexpr std::int32_t EVENT_PARAM_INT = 1;
constexpr std::int32_t EVENT_PARAM_FLOAT = 2;
constexpr std::int32_t EVENT_PARAM_TEXT = 3;

class CEventDispatch : public CObject {
  DECLARE_DRAW_CLASS()

  CEventDispatch() = default;
  virtual ~CEventDispatch() = default;
  CEventDispatch(const CEventDispatch&) = delete;
  CEventDispatch& operator=(const CEventDispatch&) = delete;

  // False with the refusal in the reader when the record is bad; a stream in
  // writing mode is left alone.
  virtual bool LoadFromStream(CGraphReader& in);
  // The archive form, both ways: the script, the three binding arrays, the
  // header fields, the comment and the extra code block (loading errors are
  // thrown, CArchiveException).
  void Serialize(CArchive& ar) override;

  // Binding i takes entry i of the set; bindings beyond the set, unbound
  // ones and those of type 0 write nothing, and nothing is written while no
  // run is on.
  void SetParameters(const CRunContext* run, const std::vector<CString>& texts, const std::vector<float>& numbers);
  // Runs the script on the run's engine unless it is empty, not whole words
  // or without its end word. Answers whether it ran.
  bool RunEventScript(const CRunContext* run);

  std::int32_t m_nHeader = -1;
  CString m_strName;
  std::int32_t m_nEvent = -1;
  CString m_strTitle;
  std::int32_t m_nReserved = -1;
  std::vector<CString> m_arrParamNames;
  std::vector<std::int32_t> m_arrParamIds;
  std::vector<std::int32_t> m_arrParamTypes;
  // Carried by the archive form only; not used at run time.
  CByteArray m_extraCode;
  CString m_strComment;
  CByteArray m_script;
};

// Runs a compiled script of an object (a handler's, a button's click
// script) on the run's engine, on the UI thread, from its second word with a
// fresh stack; the run's temporary texts are freed after it whatever its
// result. False, and nothing run, without a run or when the script is
// empty, not whole words or without its end word.
bool RunObjectScript(const CRunContext* run, const CByteArray& script);

// True when compiled script words can run: whole 32-bit words, the last of
// them the end word 0xFF000036.
bool IsRunnableScriptCode(const CByteArray& script);

// The first handler of the array for the event number, or null.
CEventDispatch* FindEventHandler(const std::vector<std::unique_ptr<CEventDispatch>>& handlers, std::int32_t nEvent);
CEventDispatch* FindEventHandler(const std::vector<CEventDispatch*>& handlers, std::int32_t nEvent);

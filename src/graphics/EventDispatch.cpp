/*
 * Loads, stores and runs event handlers. A handler is filled either by LoadFromStream or by
 * Serialize, and FindEventHandler then picks one by its event number. SetParameters puts the
 * event's values into the run's data centre, so it has to come before RunEventScript for the
 * script to find them there. Both take the run context anew on each call and do nothing without a
 * run.
 */
#include "graphics/EventDispatch.h"

#include "graphics/ArchiveFields.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "os/Archive.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"
#include "script/CodeBlock.h"
#include "script/ScriptEngine.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

constexpr std::uint32_t kScriptEndWord = 0xFF000036u;

// The script area of a handler: 16,384 bytes, the stack starting 64 bytes
// below its end.
constexpr int kScriptAreaBytes = 16384;
constexpr int kScriptTopGapBytes = 64;
using CEventScriptStack = CScriptStackStorage<kScriptAreaBytes / static_cast<int>(sizeof(CScriptValue)),
                                              kScriptTopGapBytes / static_cast<int>(sizeof(CScriptValue))>;
static_assert(kScriptAreaBytes % sizeof(CScriptValue) == 0 && kScriptTopGapBytes % sizeof(CScriptValue) == 0,
              "the script area is a whole number of cells");

}  // namespace

bool IsRunnableScriptCode(const CByteArray& script) {
  const int n = script.GetSize();
  // Refusing an empty array also keeps the read of the last four bytes below inside the data. A
  // length of 10 is refused because 10 % 4 is 2.
  if (n == 0 || n % 4 != 0) return false;
  const BYTE* last = script.GetData() + n - 4;
  // The word is built low byte first, whatever the byte order of the machine: the bytes 36 00 00
  // FF (hexadecimal) give 0xFF000036.
  const std::uint32_t word = static_cast<std::uint32_t>(last[0]) | (static_cast<std::uint32_t>(last[1]) << 8) |
                             (static_cast<std::uint32_t>(last[2]) << 16) |
                             (static_cast<std::uint32_t>(last[3]) << 24);
  return word == kScriptEndWord;
}

bool CEventDispatch::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  // The order of these reads is the record's layout, and it differs from the archive form, which
  // starts with the script. The chain stops at the first refusal, and fields read before it keep
  // their new values.
  if (!in.Int32(m_nHeader) || !in.Text(m_strName) || !in.Int32(m_nEvent) || !in.Text(m_strTitle) ||
      !in.Int32(m_nReserved) || !in.ByteBlock(m_script))
    return false;
  return in.TextArray(m_arrParamNames) && in.Int32Array(m_arrParamIds) && in.Int32Array(m_arrParamTypes);
}

IMPLEMENT_DRAW_CLASS(CEventDispatch, CObject);

void CEventDispatch::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteByteArray(m_script);
    CStringArray names;
    names.vec() = m_arrParamNames;
    ar.WriteStringArray(names);
    WriteInt32Array(ar, m_arrParamIds);
    WriteInt32Array(ar, m_arrParamTypes);
    ar.WriteInt32(m_nHeader);
    ar.WriteString(m_strName);
    ar.WriteInt32(m_nEvent);
    ar.WriteString(m_strTitle);
    ar.WriteInt32(m_nReserved);
    ar.WriteString(m_strComment);
    ar.WriteByteArray(m_extraCode);
    return;
  }
  // Loading has to follow the storing branch field by field, so a field added to one needs the
  // same place in the other.
  ar.ReadByteArray(m_script);
  CStringArray names;
  ar.ReadStringArray(names);
  m_arrParamNames.swap(names.vec());
  ReadInt32Array(ar, m_arrParamIds);
  ReadInt32Array(ar, m_arrParamTypes);
  m_nHeader = ar.ReadInt32();
  m_strName = ar.ReadString();
  m_nEvent = ar.ReadInt32();
  m_strTitle = ar.ReadString();
  m_nReserved = ar.ReadInt32();
  m_strComment = ar.ReadString();
  ar.ReadByteArray(m_extraCode);
}

void CEventDispatch::SetParameters(const CRunContext* run, const std::vector<CString>& texts,
                                   const std::vector<float>& numbers) {
  CCenterData* centre = GetRunCenterData(run);
  if (!centre) return;
  // Only a binding present in all three arrays and in the set is written.
  size_t count = m_arrParamTypes.size();
  // The names are not written to the data centre, yet a short name array still cuts the loop: with
  // 3 types, 2 ids and 3 names only bindings 0 and 1 are considered.
  if (m_arrParamIds.size() < count) count = m_arrParamIds.size();
  if (m_arrParamNames.size() < count) count = m_arrParamNames.size();
  for (size_t i = 0; i < count; ++i) {
    const std::int32_t id = m_arrParamIds[i];
    const std::int32_t type = m_arrParamTypes[i];
    if (id < 0 || type == EVENT_PARAM_NONE) continue;
    // Texts and numbers are both indexed by the binding's own position, not packed by kind: a text
    // binding at position 2 takes texts[2] even when bindings 0 and 1 are numeric.
    if (type == EVENT_PARAM_INT && i < numbers.size()) {
      centre->SetIntValue(id, rtdb::TruncateToInt(numbers[i]));
    } else if (type == EVENT_PARAM_FLOAT && i < numbers.size()) {
      centre->SetFloatValue(id, numbers[i]);
    } else if (type == EVENT_PARAM_TEXT && i < texts.size()) {
      centre->SetStringValue(id, texts[i]);
    }
  }
}

bool CEventDispatch::RunEventScript(const CRunContext* run) { return RunObjectScript(run, m_script); }

bool RunObjectScript(const CRunContext* run, const CByteArray& script) {
  if (!IsRunnableScriptCode(script)) return false;
  const CScriptEngine* engine = GetRunEngine(run);
  if (!engine) return false;
  CEventScriptStack storage;
  CScriptTemps temps;
  // Word 0 is a header word; the run starts at word 1. Its result is not
  // used, and the temporaries go with `temps` whatever it was.
  engine->RunScript(CCodeView(script), 1, storage.Stack(), temps, true);
  temps.Clear();
  return true;
}

namespace {
template <class Array>
CEventDispatch* FindIn(const Array& handlers, std::int32_t nEvent) {
  // Null entries are skipped, and of two handlers for one event the earlier wins. The expression
  // &*h gives a plain pointer from a unique_ptr and from a raw pointer alike, so one template
  // serves both overloads.
  for (const auto& h : handlers)
    if (h && h->m_nEvent == nEvent) return &*h;
  return nullptr;
}
}  // namespace

CEventDispatch* FindEventHandler(const std::vector<std::unique_ptr<CEventDispatch>>& handlers, std::int32_t nEvent) {
  return FindIn(handlers, nEvent);
}

CEventDispatch* FindEventHandler(const std::vector<CEventDispatch*>& handlers, std::int32_t nEvent) {
  return FindIn(handlers, nEvent);
}

/*
 * Loads animation connections from the project stream or an archive, evaluates their compiled
 * expressions and makes them by type code. Either load reads the code block in CAniObj first and
 * then calls a virtual, LoadFields or SerializeFields, which ends in the class's own ReadFields
 * template. The order of reads inside ReadFields is therefore the layout of both stored forms.
 * Failure travels as false from the stream reader and as an exception from the archive.
 */
#include "graphics/AniObj.h"

#include <cstring>

#include "graphics/ArchiveFields.h"
#include "graphics/DrawObj.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "script/ScriptEngine.h"

namespace {

template <class R>
bool ReadColor(R& in, COLORREF& c) {
  return in.UInt32(c);
}

// The stored hot key keeps its key in the low byte; the modifiers go above.
std::int32_t MergeHotKey(std::int32_t key, std::int32_t mods) { return (key & 0xFF) + (mods & 0xFF) * 256; }

}  // namespace

// CAniRangeColor, CAniFillColor and CAniMove declare no record, so the classes derived from them
// name CAniObj as their base here.
IMPLEMENT_DRAW_CLASS(CAniObj, CObject);
IMPLEMENT_DRAW_CLASS(CAniBlink, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniBrush, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniClick, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniHMove, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniVMove, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniInput, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniOutput, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniPen, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniSize, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniTextColor, CAniObj);
IMPLEMENT_DRAW_CLASS(CAniVisible, CAniObj);

bool CAniObj::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  CString source;
  // The text is dropped, but it must be read to bring the reader to the code block.
  if (!in.Text(source)) return false;
  if (!in.ByteBlock(m_code)) return false;
  return LoadFields(in);
}

void CAniObj::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteByteArray(m_code);
    return;
  }
  // Here the code comes before the source text, the reverse of the stream form.
  ar.ReadByteArray(m_code);
  ar.ReadString();  // the source text: not kept
  CArchiveFields in(ar);
  SerializeFields(in);
}

std::int32_t CAniObj::Apply(std::int32_t) { return 0; }

const CRunContext* CAniObj::OwnerRun() const { return m_pOwner != nullptr ? m_pOwner->GetRunContext() : nullptr; }

bool CAniObj::Evaluate(float& v) const {
  const CScriptEngine* engine = GetRunEngine(OwnerRun());
  if (!engine) return false;
  return engine->EvalExpression(m_code, v, true) == SCRIPT_OK;
}

// The first match wins, so the limits have to ascend. With limits 10, 20, 30 and two colours, 10
// gives 0, 10.5 gives 1, 25 falls in range 2, which has no colour, and gives -1, and 31 is above
// every limit and gives -1.
std::int32_t CAniObj::FindRange(const std::vector<float>& limits, std::size_t colorCount, float v) {
  for (std::size_t i = 0; i < limits.size(); ++i) {
    if (v <= limits[i]) return i < colorCount ? static_cast<std::int32_t>(i) : -1;
  }
  return -1;
}

// A class that adds no fields is complete once its code is read.
bool CAniObj::LoadFields(CGraphReader&) { return true; }
void CAniObj::SerializeFields(CArchiveFields&) {}

// Each class's own fields, the same for both forms.
#define DRAW_FIELDS_BOTH_FORMS(cls)                                         \
  bool cls::LoadFields(CGraphReader& in) { return ReadFields(in); }         \
  void cls::SerializeFields(CArchiveFields& in) { ReadFields(in); }
// SerializeFields can drop the result because the archive reader throws instead of returning
// false. The ReadFields templates are instantiated from these bodies, so their definitions must
// stay in this source.
DRAW_FIELDS_BOTH_FORMS(CAniRangeColor)
DRAW_FIELDS_BOTH_FORMS(CAniBlink)
DRAW_FIELDS_BOTH_FORMS(CAniMove)
DRAW_FIELDS_BOTH_FORMS(CAniSize)
DRAW_FIELDS_BOTH_FORMS(CAniOutput)
DRAW_FIELDS_BOTH_FORMS(CAniVisible)
DRAW_FIELDS_BOTH_FORMS(CAniClick)
DRAW_FIELDS_BOTH_FORMS(CAniInput)
#undef DRAW_FIELDS_BOTH_FORMS

template <class R>
bool CAniRangeColor::ReadFields(R& in) {
  // The two arrays carry separate counts that are not compared here; FindRange takes the colour
  // count to cover a short colour array.
  return in.FloatArray(m_arrLimits) && in.UInt32Array(m_arrColors);
}

template <class R>
bool CAniBlink::ReadFields(R& in) {
  return in.Int32(m_nBlinkParam) && in.Int32(m_nMode) && ReadColor(in, m_crBlinkText) &&
         ReadColor(in, m_crBlinkPen) && ReadColor(in, m_crBlinkBrush);
}

// Only an empty range is corrected: 5 to 5 becomes 5 to 6, while a reversed one such as 10 to 0
// stays as read.
template <class R>
bool CAniMove::ReadFields(R& in) {
  if (!in.Int32(m_nPixelMin) || !in.Int32(m_nPixelMax) || !in.Float(m_fValueMin) || !in.Float(m_fValueMax))
    return false;
  // The value range is a divisor when the connection maps values to pixels.
  if (m_fValueMin == m_fValueMax) m_fValueMax = m_fValueMin + 1.0f;
  return true;
}

template <class R>
bool CAniSize::ReadFields(R& in) {
  if (!in.Int32(m_nAnchor) || !in.Float(m_fValueMin) || !in.Int32(m_nPercentMin) || !in.Float(m_fValueMax) ||
      !in.Int32(m_nPercentMax) || !in.Int32(m_bClip))
    return false;
  // A reversed range collapses onto its minimum and is then widened like an empty one: 10 to 4
  // becomes 10 to 10, then 10 to 11.
  if (m_fValueMax <= m_fValueMin) m_fValueMax = m_fValueMin;
  if (m_fValueMax == m_fValueMin) m_fValueMax = m_fValueMin + 1.0f;
  return true;
}

CAniOutput::CAniOutput() {
  // Copying the bits gives m_fLast this exact pattern; an assignment would convert the integer to
  // a float of that size.
  const std::uint32_t bits = 0xC9615E85u;  // a value no data yields first
  std::memcpy(&m_fLast, &bits, sizeof m_fLast);
}

template <class R>
bool CAniOutput::ReadFields(R& in) {
  return in.Text(m_strOff) && in.Text(m_strOn) && in.Int32(m_nMode) && in.Int32(m_nDecimals) &&
         in.Int32(m_nWidth) && in.Int32(m_nAlign);
}

template <class R>
bool CAniVisible::ReadFields(R& in) { return in.Int32(m_bInvert); }

template <class R>
bool CAniClick::ReadFields(R& in) {
  // The three arrays may differ in length, since each brings its own count.
  if (!in.TextArray(m_arrTexts) || !in.Int32Array(m_arrFlags) || !in.Int32Array(m_arrArgs) ||
      !in.Int32(m_nHotKey) || !in.Int32(m_nHotKeyMods))
    return false;
  // Both words must be read before the merge: key 0x41 with modifiers 2 gives 0x241, the value
  // MatchesHotKey compares with the reason.
  m_nHotKey = MergeHotKey(m_nHotKey, m_nHotKeyMods);
  return true;
}

template <class R>
bool CAniInput::ReadFields(R& in) {
  if (!in.Int32(m_nKind) || !in.Text(m_strPrompt) || !in.Text(m_strText0) || !in.Text(m_strText1) ||
      !in.Float(m_fLimitA) || !in.Float(m_fLimitB) || !in.Int32(m_nDataId) || !in.Int32(m_bNoWrite) ||
      !in.Int32(m_nHotKey) || !in.Int32(m_nHotKeyMods))
    return false;
  // A merged value of 0 means no hot key, as MatchesHotKey refuses it.
  m_nHotKey = MergeHotKey(m_nHotKey, m_nHotKeyMods);
  return true;
}

// The codes are part of the stored data, so a class must keep its number. The new object has no
// owner and only default fields until it is loaded and bound.
std::unique_ptr<CAniObj> CreateAniObj(std::uint32_t code) {
  switch (code) {
    case 0x3001: return std::make_unique<CAniBlink>();
    case 0x3002: return std::make_unique<CAniBrush>();
    case 0x3003: return std::make_unique<CAniClick>();
    case 0x3004: return std::make_unique<CAniHMove>();
    case 0x3005: return std::make_unique<CAniVMove>();
    case 0x3006: return std::make_unique<CAniInput>();
    case 0x3007: return std::make_unique<CAniOutput>();
    case 0x3008: return std::make_unique<CAniPen>();
    case 0x3009: return std::make_unique<CAniSize>();
    case 0x300A: return std::make_unique<CAniTextColor>();
    case 0x300B: return std::make_unique<CAniVisible>();
    default: return nullptr;
  }
}

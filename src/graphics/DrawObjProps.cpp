// The operations of a graphic object that do not draw: the rights test,
// binding the connections, and the property and method interface of the
// scripts, for the base and for labels.
#include "graphics/AniMath.h"
#include "graphics/AniObj.h"
#include "graphics/DrawObj.h"
#include "graphics/DrawShapes.h"
#include "graphics/GraphicsServices.h"
#include "graphics/ObjRecords.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"

bool CDrawObj::IsOperable() const {
  if (m_dwRights == 0) return true;
  const CCenterData* centre = GetRunCenterData(GetRunContext());
  return centre != nullptr && centre->CheckRight(m_dwRights);
}

void CDrawObj::BindConnections() {
  for (auto& c : m_arrConnections) c->Bind(this);
}

bool CDrawObj::SetProperty(CObjPropRecord* pRecord) {
  pRecord->bHandled = 0;
  if (pRecord->nPropId > OBJPROP_VISIBLE) return true;
  pRecord->bHandled = 1;
  std::int32_t v = 0;
  if (pRecord->nType == OBJPROP_INT)
    v = pRecord->nValue;
  else if (pRecord->nType == OBJPROP_FLOAT)
    v = rtdb::TruncateToInt(pRecord->fValue);
  else
    return true;  // a text changes none of the numeric properties
  switch (pRecord->nPropId) {
    case OBJPROP_LEFT: m_rcPos = OffsetClamped(m_rcPos, static_cast<std::int64_t>(v) - m_rcPos.left, 0); break;
    case OBJPROP_TOP: m_rcPos = OffsetClamped(m_rcPos, 0, static_cast<std::int64_t>(v) - m_rcPos.top); break;
    case OBJPROP_WIDTH: m_rcPos.right = ClampToInt32(static_cast<std::int64_t>(m_rcPos.left) + v); break;
    case OBJPROP_HEIGHT: m_rcPos.bottom = ClampToInt32(static_cast<std::int64_t>(m_rcPos.top) + v); break;
    case OBJPROP_VISIBLE:
      // An integer shows or hides only on a change; a float always asks.
      if (pRecord->nType == OBJPROP_FLOAT || v != m_bVisible) SetVisible(v);
      break;
    default: break;  // the name and property 5 are accepted and ignored
  }
  return true;
}

bool CDrawObj::GetProperty(CObjPropRecord* pRecord) {
  pRecord->bHandled = 0;
  if (pRecord->nPropId > OBJPROP_VISIBLE) return false;
  pRecord->bHandled = 1;
  if (pRecord->nPropId == OBJPROP_NAME) {
    pRecord->nType = OBJPROP_TEXT;
    pRecord->strValue = m_strName;
    return false;
  }
  std::int64_t v = 0;
  switch (pRecord->nPropId) {
    case OBJPROP_LEFT: v = m_rcPos.left; break;
    case OBJPROP_TOP: v = m_rcPos.top; break;
    case OBJPROP_WIDTH: v = SpanLength(m_rcPos.left, m_rcPos.right); break;
    case OBJPROP_HEIGHT: v = SpanLength(m_rcPos.top, m_rcPos.bottom); break;
    case OBJPROP_VISIBLE: v = m_bVisible; break;
    default: break;  // property 5 reads 0
  }
  pRecord->nType = OBJPROP_INT;
  pRecord->nValue = ClampToInt32(v);
  pRecord->fValue = static_cast<float>(pRecord->nValue);
  return false;
}

bool CDrawObj::CallMethod(CObjMethodRecord*) { return true; }

std::int32_t CDrawLabel::Update(CDrawView* pView, std::int32_t nReason) {
  // The text output acts on -1 only: a label's periodic refresh is -1.
  return CDrawObj::Update(pView, nReason < 1 ? -1 : nReason);
}

bool CDrawLabel::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != OBJPROP_LABEL_TEXT) return CDrawObj::SetProperty(pRecord);
  pRecord->bHandled = 1;
  m_strText = pRecord->strValue;  // whatever the value type
  return true;
}

bool CDrawLabel::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != OBJPROP_LABEL_TEXT) return CDrawObj::GetProperty(pRecord);
  pRecord->bHandled = 1;
  pRecord->nType = OBJPROP_TEXT;
  pRecord->strValue = m_strText;
  return false;
}

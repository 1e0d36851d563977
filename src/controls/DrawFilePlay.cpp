#include "controls/DrawFilePlay.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/FileSystem.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"

CDrawFilePlay::CDrawFilePlay() {
  m_bDynamic = 1;  // redrawn on every pass
  m_bVisible = 0;  // until loaded
}

CDrawFilePlay::~CDrawFilePlay() = default;

// Items 1 to 13 of the stream, in the order both forms store them. Item 5
// goes where the form puts it: the stream into the object's name, the
// archive into a text of the player's own.
bool CDrawFilePlay::FileItems(ctrl::IItems& io, CString& item5) {
  return io.Int32(m_nPathId) && io.Int32(m_nPathType) && io.Int32(m_nSecondId) && io.Int32(m_nSecondType) &&
         io.Text(item5) && io.Text(m_strFixedPath) && io.Int32(m_bUseData) && io.Int32(m_nMode) &&
         io.Text(m_strText1) && io.Text(m_strText2) && io.Text(m_strText3) && io.Int32(m_bInvert) &&
         io.Int32(m_bStretch) && io.Int32(m_nHAlign) && io.Int32(m_nVAlign);
}

void CDrawFilePlay::AfterLoad() {
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  m_bVisible = 1;
  m_nListFlags = LIST_REFRESH;  // no input
}

bool CDrawFilePlay::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!FileItems(in, m_strName) || !in.ByteBlock(m_condition)) return false;
  AfterLoad();
  return true;
}

// Both directions: the base part, a code block (read and dropped; an empty
// one is written), the condition, items 1 to 13.
void CDrawFilePlay::Serialize(CArchive& ar) {
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems io(ar);
  CByteArray code;
  io.ByteBlock(code);
  io.ByteBlock(m_condition);
  FileItems(io, m_strArchiveName);
  if (ar.IsLoading()) AfterLoad();
}

void CDrawFilePlay::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

void CDrawFilePlay::ReadSecondValue() {
  CCenterData* centre = ctrl::Centre(GetRunContext());
  if (m_nSecondId < 0 || (m_nSecondType != 1 && m_nSecondType != 2)) {
    m_nSecondValue = 1;
    return;
  }
  if (!centre) return;
  if (m_nSecondType == 2) {
    float v = 0.0f;
    if (centre->GetFloatValue(m_nSecondId, v) == 0) m_nSecondValue = rtdb::TruncateToInt(v);
  } else {
    std::int32_t v = 0;
    if (centre->GetIntValue(m_nSecondId, v) == 0) m_nSecondValue = v;
  }
}

std::int32_t CDrawFilePlay::Update(CDrawView*, std::int32_t nReason) {
  if (m_condition.GetSize() > 0) {
    const std::int32_t changed = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    if (changed < 0) return 0;
    if (changed > 0) return 1;
  }
  if (nReason != kReasonRefresh) return 0;
  CCenterData* centre = ctrl::Centre(GetRunContext());
  if (m_bUseData && m_nPathId >= 0 && m_nPathType == 3) {
    CString path;
    if (centre && centre->GetStringValue(m_nPathId, path) == 0) m_strCurPath = path;
  } else {
    m_strCurPath = m_strFixedPath;
  }
  ReadSecondValue();
  if (CompareNoCaseGbk(m_strCurPath, m_strLoadedPath) == 0) return 0;
  LoadFile();
  return 1;
}

void CDrawFilePlay::LoadFile() {
  if (m_nMode != 0 && m_nMode != 1) return;
  m_fileBytes.clear();
  // Each load gets a stamp of its own, also two within one millisecond.
  std::int32_t stamp = static_cast<std::int32_t>(GetTickCount());
  if (stamp == m_nLoadStamp) ++stamp;
  m_nLoadStamp = stamp;
  // Only a regular file of a bounded size is read, without blocking: a FIFO
  // or a device node named by a data object leaves the picture empty.
  if (!m_strCurPath.IsEmpty()) ReadRegularFile(m_strCurPath, kMaxPlayerFileBytes, m_fileBytes);
  m_strLoadedPath = m_strCurPath;
}

void CDrawFilePlay::DecodePicture() {
  if (m_nMode == 0) {
    m_picture.Clear();
    if (!m_fileBytes.empty()) m_picture.LoadFileForm(m_fileBytes.data(), m_fileBytes.size());
  }
  m_fileBytes.clear();
  m_fileBytes.shrink_to_fit();
}

CRect CDrawFilePlay::PlacePicture() const {
  const SIZE size = m_picture.GetSize();
  if (m_bStretch) return m_rcImage;
  CRect rc = m_rcImage;
  if (m_nHAlign == 0) {
    rc.right = rc.left + size.cx;
  } else if (m_nHAlign == 1) {
    const std::int32_t d = (size.cx - m_rcImage.Width()) / 2;
    rc.left -= d;
    rc.right += d;
  } else if (m_nHAlign == 2) {
    rc.left = rc.right - size.cx;
  }
  if (m_nVAlign == 0) {
    rc.bottom = rc.top + size.cy;
  } else if (m_nVAlign == 1) {
    const std::int32_t d = (size.cy - m_rcImage.Height()) / 2;
    rc.top -= d;
    rc.bottom += d;
  } else if (m_nVAlign == 2) {
    rc.top = rc.bottom - size.cy;
  }
  return rc;
}

void CDrawFilePlay::Draw(CDC* pDC, CDC*) {
  {
    ctrl::CObjectPenBrush selected(pDC, *this);
    pDC->Rectangle(&m_rcPos);
  }
  if (m_nDecodedStamp != m_nLoadStamp) {
    DecodePicture();
    m_nDecodedStamp = m_nLoadStamp;
  }
  if (m_nMode == 2) {
    if (m_strCurPath != m_strLoadedPath) {
      DecodePicture();
      m_strLoadedPath = m_strCurPath;
    }
    return;
  }
  // Inside the pen, cut to the device's range: an extreme rectangle or pen
  // width cannot overflow the placement.
  m_rcImage = DeviceRect(m_bUsePen ? InflatedClamped(m_rcPos, -std::int64_t{m_logPen.lopnWidth.x}) : m_rcPos);
  const SIZE size = m_picture.GetSize();
  if (static_cast<std::int64_t>(size.cx) * size.cy == 0) return;
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&m_rcImage);
  CRect target = PlacePicture();
  m_picture.Draw(&target, pDC);
  pDC->RestoreDC(saved);
}

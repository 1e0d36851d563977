// Drawing of labels: the frame, then the text line by line.
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawShapes.h"
#include "graphics/LabelLayout.h"
#include "graphics/ShapeFrame.h"

std::vector<std::string> SplitLabelLines(const char* text, int length) {
  std::vector<std::string> lines;
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
      lines.emplace_back(text + start, static_cast<size_t>(i - start));
      start = i + 2;
      ++i;
    }
  }
  lines.emplace_back(text + start, static_cast<size_t>(length - start));
  return lines;
}

std::vector<CRect> LabelLineRects(const CRect& rcPos, std::int32_t lineHeight, std::int32_t lineCount) {
  std::vector<CRect> rects;
  // In floating point, so that no product or difference can overflow.
  const double areaHeight = static_cast<double>(rcPos.bottom) - rcPos.top;
  const double offset = (areaHeight - static_cast<double>(lineHeight) * lineCount) / 2.0;
  // A negative offset (more lines than fit) is clamped: the block starts at the top.
  // Edges are summed in 64 bits and clamped: a rectangle at the end of the
  // 32-bit range has no room for the inset or another line.
  std::int32_t top = rcPos.top;
  if (offset > 0) top = ClampedSum(rcPos.top, static_cast<std::int64_t>(offset));
  CRect rc(ClampedSum(rcPos.left, kLabelInset), top, ClampedSum(rcPos.right, -kLabelInset), ClampedSum(top, lineHeight));
  if (rc.bottom > rcPos.bottom) rc.bottom = rcPos.bottom;
  for (std::int32_t i = 0; i < lineCount; ++i) {
    rects.push_back(rc);
    const std::int64_t next = static_cast<std::int64_t>(rc.top) + lineHeight;
    if (next > rcPos.bottom) break;
    rc.top = ClampToInt32(next);
    rc.bottom = ClampedSum(rc.top, lineHeight);
    if (rc.bottom > rcPos.bottom) rc.bottom = rcPos.bottom;
  }
  return rects;
}

unsigned LabelTextFlags(std::int32_t align) {
  const unsigned h = align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : DT_LEFT;
  return h | DT_VCENTER | DT_NOPREFIX;
}

void CDrawLabel::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CShapeFrame frame;
  if (!frame.Begin(*this, pDC)) return;
  pDC->Rectangle(&m_rcPos);

  CFont font;
  if (!font.CreateFontIndirect(&m_lfFont)) return;
  CGdiSelector selFont;
  selFont.Select(pDC, &font);
  const COLORREF oldText = pDC->SetTextColor(m_crText);
  const unsigned flags = LabelTextFlags(m_nAlign);
  const std::vector<std::string> lines = SplitLabelLines(m_strText, m_strText.GetLength());
  const std::int32_t lineHeight = pDC->GetTextExtent(kLabelSampleText, 16).cy;
  const std::vector<CRect> rects = LabelLineRects(m_rcPos, lineHeight, static_cast<std::int32_t>(lines.size()));
  for (size_t i = 0; i < rects.size(); ++i) {
    // Laid out in the line's rectangle cut to the device's range, so that
    // the text's arithmetic cannot overflow.
    CRect rc = DeviceRect(rects[i]);
    pDC->DrawText(lines[i].c_str(), static_cast<int>(lines[i].size()), &rc, flags);
  }
  pDC->SetTextColor(oldText);
}

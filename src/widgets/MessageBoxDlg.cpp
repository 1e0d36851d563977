/*
 * Turns a message box request into a log line and, when the user can answer, a modal dialog. The
 * constructor hands the base class a template whose text and buttons have no size yet; once the
 * window exists, OnInitDialog measures the text, sizes the box and places the controls. The style
 * is kept, and the buttons, default button, icon and Escape answer are worked out from it wherever
 * they are needed. A click ends the dialog with the button's own id, which the backend returns as
 * the answer.
 */
#include "widgets/MessageBoxDlg.h"

#include <algorithm>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "os/Encoding.h"
#include "gdi/TextRenderer.h"

namespace {

// Layout of the box, in dialog units.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 6;
constexpr int kMinTextWidth = 60;

// Layout measures with these flags what the static control shows: wrapped text in which an
// ampersand is a plain character, matching the SS_NOPREFIX style in MakeTemplate.
constexpr unsigned kTextFormat = DT_WORDBREAK | DT_NOPREFIX;

// Converts a size from dialog units to pixels by mapping a rectangle at the origin; callers pass 0
// for a side they do not need.
SIZE DialogSize(const DlgBaseUnits& units, int cx, int cy) {
  const RECT r = ::MapDialogRect(units, 0, 0, cx, cy);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The icons of the styles: a red disc with a white cross (stop), a blue disc
// with a white question mark, a yellow triangle with a black exclamation
// mark, a blue disc with a white "i" (information).
constexpr COLORREF kStopRed = RGB(200, 30, 30);
constexpr COLORREF kSignBlue = RGB(20, 90, 200);
constexpr COLORREF kWarningYellow = RGB(250, 200, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

void DrawSign(CDC& dc, const RECT& r, const char* sign, COLORREF colour) {
  CFont font;
  // A negative height asks for the character height, not the cell height. A square of 32 pixels
  // gives -32 * 3 / 4 = -24.
  font.CreateFont(-(r.bottom - r.top) * 3 / 4, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(colour);
  RECT box = r;
  dc.DrawText(CString(sign), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The font is destroyed on return, so the old one must be back in the device context by then.
  // The pens and brushes below follow the same rule.
  dc.SelectObject(old);
}

void DrawDisc(CDC& dc, const RECT& r, COLORREF colour) {
  CBrush fill(colour);
  // The rim has the fill's colour, so the disc shows no separate outline.
  CPen rim(PS_SOLID, 1, colour);
  CBrush* oldBrush = dc.SelectObject(&fill);
  CPen* oldPen = dc.SelectObject(&rim);
  dc.Ellipse(&r);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

void DrawIcon(CDC& dc, const RECT& r, UINT icon) {
  const int size = r.right - r.left;
  switch (icon) {
    case MB_ICONHAND: {
      DrawDisc(dc, r, kStopRed);
      // At 32 pixels the stroke is 4 wide and the inset is 9, so both strokes run between 9 and 23
      // from the icon's corner.
      CPen cross(PS_SOLID, std::max(2, size / 8), kWhite);
      CPen* old = dc.SelectObject(&cross);
      const int inset = size * 3 / 10;
      dc.MoveTo(r.left + inset, r.top + inset);
      dc.LineTo(r.right - inset, r.bottom - inset);
      dc.MoveTo(r.right - inset, r.top + inset);
      dc.LineTo(r.left + inset, r.bottom - inset);
      dc.SelectObject(old);
      break;
    }
    case MB_ICONQUESTION:
      DrawDisc(dc, r, kSignBlue);
      DrawSign(dc, r, "?", kWhite);
      break;
    case MB_ICONEXCLAMATION: {
      CBrush fill(kWarningYellow);
      CPen rim(PS_SOLID, 1, kBlack);
      CBrush* oldBrush = dc.SelectObject(&fill);
      CPen* oldPen = dc.SelectObject(&rim);
      // A rectangle's right and bottom edges lie just outside it, hence the - 1 on the lower
      // corners.
      const POINT corners[3] = {{r.left + size / 2, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
      dc.Polygon(corners, 3);
      dc.SelectObject(oldPen);
      dc.SelectObject(oldBrush);
      // Lowering the top by 32 / 6 = 5 pixels moves the mark towards the wide part of the
      // triangle. It also shrinks the font, since DrawSign derives it from the height: 27 * 3 / 4
      // gives 20.
      RECT lower = r;
      lower.top += size / 6;
      DrawSign(dc, lower, "!", kBlack);
      break;
    }
    case MB_ICONASTERISK:
      DrawDisc(dc, r, kSignBlue);
      DrawSign(dc, r, "i", kWhite);
      break;
    default: break;
  }
}

}  // namespace

// The base class is built before m_text and m_style are set, so MakeTemplate is static and reads
// the request instead of the members.
CMessageBoxDlg::CMessageBoxDlg(const MessageBoxRequest& request)
    : CDialog(MakeTemplate(request), request.owner), m_text(request.text), m_style(request.style) {}

CString CMessageBoxDlg::ButtonLabel(int id) {
  switch (id) {
    case IDOK: return GbkFromUtf8("确定");
    case IDCANCEL: return GbkFromUtf8("取消");
    case IDABORT: return GbkFromUtf8("中止");
    case IDRETRY: return GbkFromUtf8("重试");
    case IDIGNORE: return GbkFromUtf8("忽略");
    case IDYES: return GbkFromUtf8("是");
    case IDNO: return GbkFromUtf8("否");
    default: return CString();
  }
}

// Cancel wins when the box has it. A box with only Yes and No gives 0, which OnCancel takes as
// "stay open".
int CMessageBoxDlg::EscapeAnswer(UINT style) {
  const std::vector<int> buttons = GetMessageBoxButtons(style);
  if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
  return buttons.size() == 1 && buttons.front() == IDOK ? IDOK : 0;
}

DlgTemplate CMessageBoxDlg::MakeTemplate(const MessageBoxRequest& request) {
  // Places and sizes are set when the box knows its font (Layout).
  DlgTemplate t;
  t.caption = request.caption;
  t.style = WS_POPUP | WS_CAPTION;
  t.fontFace = GbkFromUtf8("宋体");
  t.pointSize = 9;
  t.Add(DlgItemKind::kStatic, kTextId, request.text, SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0);
  const int defaultButton = GetDefaultButton(request.style);
  // Layout walks the same list from left to right, so the order here matches the order on screen.
  for (int id : GetMessageBoxButtons(request.style)) {
    const DWORD kind = id == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    t.Add(DlgItemKind::kButton, id, ButtonLabel(id), WS_TABSTOP | kind, 0, 0, 0, 0);
  }
  return t;
}

bool CMessageBoxDlg::IsButton(int id) const {
  const std::vector<int> buttons = GetMessageBoxButtons(m_style);
  return std::find(buttons.begin(), buttons.end(), id) != buttons.end();
}

BOOL CMessageBoxDlg::OnInitDialog() {
  // The controls still have zero size at this point, and the dialog font needed for measuring is
  // available.
  Layout();
  GotoDlgCtrl(GetDlgItemHwnd(GetDefaultButton(m_style)));
  return FALSE;  // the focus is set
}

void CMessageBoxDlg::Layout() {
  const DlgBaseUnits& units = GetBaseUnits();
  const SIZE margin = DialogSize(units, kMargin, kMargin);
  const SIZE button = DialogSize(units, kButtonWidth, kButtonHeight);
  const int gap = DialogSize(units, kButtonGap, 0).cx;

  CDC measure;
  ctrl::SelectFont(measure, GetDialogFont());
  // The starting width is the wrapping limit. DT_CALCRECT draws nothing; it changes the rectangle
  // to the size the text needs.
  RECT text = {0, 0, DialogSize(units, kMaxTextWidth, 0).cx, 0};
  measure.DrawText(m_text, &text, kTextFormat | DT_CALCRECT);
  const int textWidth = std::max<int>(text.right - text.left, DialogSize(units, kMinTextWidth, 0).cx);
  // An empty text still takes units.cy pixels of height.
  const int textHeight = std::max<int>(text.bottom - text.top, units.cy);

  const std::vector<int> buttons = GetMessageBoxButtons(m_style);
  const int count = static_cast<int>(buttons.size());
  // There is one gap fewer than there are buttons: three buttons take three widths and two gaps.
  const int rowWidth = count * button.cx + (count - 1) * gap;
  const bool icon = (m_style & MB_ICONMASK) != 0;
  // The icon stands left of the text, which begins a margin after it.
  const int iconWidth = icon ? kIconSize + margin.cx : 0;
  const int bodyHeight = icon ? std::max(textHeight, static_cast<int>(kIconSize)) : textHeight;
  const int inner = std::max(iconWidth + textWidth, rowWidth);
  // Control positions count from the window's outer corner, so they have to include the frame and
  // the caption.
  const int top = kFrame + kCaptionHeight;
  const int width = 2 * kFrame + 2 * margin.cx + inner;
  const int height = top + margin.cy + bodyHeight + margin.cy + button.cy + margin.cy + kFrame;

  RECT area = ctrl::MakeRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const HWND owner = ::GetWindow(GetSafeHwnd(), GW_OWNER);
  if (owner != nullptr) ::GetWindowRect(owner, &area);
  // An owner from 100 to 900 and a box 300 wide give 100 + (800 - 300) / 2 = 350.
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  const int left = kFrame + margin.cx;
  // The icon stays at the top of the body, while the text is centred in the body's height: a text
  // 16 pixels high beside the 32 pixel icon starts 8 pixels lower. A taller text sets the body
  // height itself and gets no offset.
  m_icon = icon ? ctrl::MakeRect(left, top + margin.cy, left + kIconSize, top + margin.cy + kIconSize) : RECT{0, 0, 0, 0};
  ::MoveWindow(GetDlgItemHwnd(kTextId), left + iconWidth, top + margin.cy + (bodyHeight - textHeight) / 2,
               inner - iconWidth, textHeight, TRUE);
  // The row is never wider than inner, so it keeps at least the frame and a margin on each side.
  int bx = (width - rowWidth) / 2;
  const int by = top + margin.cy + bodyHeight + margin.cy;
  for (int id : buttons) {
    ::MoveWindow(GetDlgItemHwnd(id), bx, by, button.cx, button.cy, TRUE);
    bx += button.cx + gap;
  }
}

bool CMessageBoxDlg::IconRect(RECT* rect) const {
  // The caller's rectangle is left untouched when the style has no icon.
  if ((m_style & MB_ICONMASK) == 0) return false;
  *rect = m_icon;
  return true;
}

void CMessageBoxDlg::PaintDialog(CDC& dc) {
  // The base class paints first, so that the icon lands on top of what it draws.
  CDialog::PaintDialog(dc);
  RECT icon;
  if (IconRect(&icon)) DrawIcon(dc, icon, m_style & MB_ICONMASK);
}

BOOL CMessageBoxDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED) return FALSE;
  if (IsButton(id)) {
    EndDialog(id);
    return TRUE;
  }
  // Escape sends Cancel, also to a box that has no such button; nothing
  // else ends a box.
  if (id == IDCANCEL) OnCancel();
  return TRUE;
}

void CMessageBoxDlg::OnOK() {
  if (IsButton(IDOK)) EndDialog(IDOK);
}

void CMessageBoxDlg::OnCancel() {
  // An answer of 0 leaves the box open, so the user has to press one of its buttons.
  const int answer = EscapeAnswer(m_style);
  if (answer != 0) EndDialog(answer);
}

std::string MessageBoxLogLine(const MessageBoxRequest& request) {
  std::string line = "vexo_runtime: message box";
  if (!request.caption.IsEmpty()) line += " \"" + Utf8FromGbk(request.caption) + "\"";
  return line + ": " + MessageBoxTextLine(request.text) + "\n";
}

CDialogMessageBoxes::CDialogMessageBoxes(bool interactive, std::FILE* log)
    : m_interactive(interactive), m_log(log) {}

int CDialogMessageBoxes::Show(const MessageBoxRequest& request) {
  if (m_log != nullptr) {
    const std::string line = MessageBoxLogLine(request);
    std::fwrite(line.data(), 1, line.size(), m_log);
    // Flushed before the box opens, so the line is already out while DoModal waits for the user.
    std::fflush(m_log);
  }
  if (!m_interactive) return GetDefaultButton(request.style);
  CMessageBoxDlg box(request);
  // The hook has to be in place before DoModal, which makes the window and runs the loop in one
  // call.
  if (m_initHook) box.SetInitHook(m_initHook);
  const int answer = box.DoModal();
  if (answer > 0) return answer;
  // A box whose window could not be made, or whose loop the program's end
  // ended, was answered by nobody: it takes the answer a stop gives the
  // dialogs it ends (No, else Cancel), never a Yes that nobody gave.
  return GetEndingDialogsAnswer(request.style);
}

/*
 * Fills in the caption, size, pop-up style and font of a dialog template before the caller adds
 * its controls.
 */
#include "userdlg/UserDlgTemplate.h"

#include "os/Encoding.h"
#include "ui/Window.h"

namespace userdlg {

DlgTemplate CaptionedTemplate(const char* captionUtf8, int cx, int cy) {
  DlgTemplate t;
  t.caption = GbkFromUtf8(captionUtf8);
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = cx;
  t.cy = cy;
  t.fontFace = GbkFromUtf8("宋体");
  t.pointSize = 9;
  return t;
}

}  // namespace userdlg

// The head that every user-manager dialog's template starts with: a captioned
// pop-up with a system menu in nine-point 宋体.
#pragma once

#include "widgets/DlgTemplate.h"

namespace userdlg {
// A template without controls: the caption (UTF-8 here, GBK in the
// template) and the size in dialog units.
DlgTemplate CaptionedTemplate(const char* captionUtf8, int cx, int cy);
}  // namespace userdlg

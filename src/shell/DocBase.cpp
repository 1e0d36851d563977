/*
 * Handles the version and header text that come before a derived document's own archive data.
 */
#include "shell/DocBase.h"

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"
#include "os/StringTable.h"

IMPLEMENT_DRAW_CLASS(C0DocBase, CObject);
IMPLEMENT_DRAW_CLASS(C0DocWnd, C0DocBase);

C0DocBase::~C0DocBase() = default;
C0DocWnd::~C0DocWnd() = default;

void C0DocBase::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      ar.WriteDouble(kDocFormatVersion);
      ar.WriteString(CString(kDocHeaderText));
      return;
    }
    // An exact comparison of doubles works here because the constant is stored and read back
    // unchanged: 5.5 matches, while 5.4 or 5.6 is refused.
    if (ar.ReadDouble() != kDocFormatVersion) {
      ShowTitledMessageBox(LoadResString(IDS_DOC_WRONG_VERSION), MB_OK, nullptr);
      return;
    }
    ar.ReadString();  // the header text: not checked
  } catch (const CArchiveException& e) {
    LogException(e);
  }
}

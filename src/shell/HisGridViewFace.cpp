/*
 * Adapts the user-window view for history tables: Find keeps the view it recognises, and the other
 * methods forward to that one, answering with the origin, null or no action while none is held.
 */
#include "shell/HisGridViewFace.h"

#include "shell/UserDoc.h"
#include "shell/UserView.h"

IHisGridView* CHisGridViewFace::Find(CDrawView* view) {
  m_pView = dynamic_cast<C0VwDraw*>(view);
  return m_pView != nullptr ? this : nullptr;
}

POINT CHisGridViewFace::GetScrollPosition() const {
  return m_pView != nullptr ? m_pView->GetScrollPosition() : POINT{0, 0};
}

CWnd* CHisGridViewFace::GetEditorParent() {
  if (m_pView == nullptr || m_pView->GetSafeHwnd() == nullptr) return nullptr;
  return m_pView;
}

void CHisGridViewFace::SetPrintMode(std::int32_t flag) {
  if (m_pView == nullptr) return;
  if (C0DocUser* doc = m_pView->GetDocument()) doc->SetPrintMode(flag);
}

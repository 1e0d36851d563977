// The face of the user-window view that history tables work with: the
// scroll position, the window their in-place editor opens in and the print
// mode of the shown document. Installed by the application for the run.
#pragma once

#include "tables/DrawHisGrid.h"
#include "tables/HisGrid.h"

class C0VwDraw;

class CHisGridViewFace final : public IHisGridViewLookup, public IHisGridView {
public:
  // The face of a user-window view, or null for any other view. The answer
  // stands for that view until the next call (tables ask on the UI thread,
  // each time they need the view).
  IHisGridView* Find(CDrawView* view) override;

  POINT GetScrollPosition() const override;
  CWnd* GetEditorParent() override;
  void SetPrintMode(std::int32_t flag) override;

private:
  C0VwDraw* m_pView = nullptr;
};

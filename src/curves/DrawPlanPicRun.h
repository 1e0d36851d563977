// CDrawPlanPic_Run: the set-point curve of a user window (graphic type code
// 0x503B). It shows the current set-point recipe of its list as a line with
// optional tolerance bands and limit lines, and up to six measured pens from
// a shared sample buffer, against a time axis that starts at the run start.
// The run itself belongs to the run manager, which writes the set point to
// the output object in the background while the window may be closed; a
// control bar pages and zooms the view and opens the recipe chooser, a
// status strip shows and switches the run and the output.
//
// The sampling, grid, label and pen settings are the real-time curve's and
// are loaded by it (items 1 to 39 of the stream); the view's origin is kept
// in PlanCurveView and handed to the shared buffer's saved view (origin,
// and the run start's sub-second part where the real-time curve keeps its
// scale) when the curve goes. UI thread only, except the redraw request.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "curves/DrawPic.h"
#include "curves/PlanCurveItems.h"
#include "curves/PlanCurveLayout.h"
#include "curves/PlanCurveRun.h"
#include "curves/PlanCurveSpan.h"
#include "curves/PlanCurveView.h"

class CDialog;

constexpr std::uint32_t DRAW_CODE_PLAN_CURVE = 0x503B;

class CDrawPlanPic_Run : public CDrawPic {
  DECLARE_DRAW_CLASS()
  static constexpr int kButtons = PlanCurveLayout::kButtons;
  enum : int { kZoneRunBox = 12, kZoneOutputBox = 13 };

  CDrawPlanPic_Run();
  // Hands the view to the buffer and leaves the run going without its owner.
  ~CDrawPlanPic_Run() override;

  bool LoadFromStream(CGraphReader& in) override;
  // The archive form (load only); the after-load steps up to the buffer.
  void Serialize(CArchive& ar) override;
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;
  bool CallMethod(CObjMethodRecord* pRecord) override;

  // Registration, the view from the buffer or the run start.
  void Initialise();
  void SelectRecipe(int i);
  void OnZone(int zone);
  void SetRunning(int on);
  int GetRunning(std::int32_t& on) const;
  void SetOutputOn(int on);
  int GetOutputOn(std::int32_t& on) const;
  bool AdvanceView();
  int ScrollView(int axis, int step);
  // The zone under a document point: 0..11 buttons, 12 run box, 13 output
  // box; -1 none.
  int ZoneAt(POINT pt) const;
  // The layout of the last draw (or of the rectangle alone before one).
  void Layout(int yLabelWidth, int runTextWidth);
  CString RunName() const;
  // Writes the recipe file of the curve (its name and suffix); true when
  // written. A file that could not be read when the curve loaded is not
  // written over: the profiles it holds would be lost.
  bool SaveRecipeFile(int* error = nullptr) const;
  // The same after an operator's change: a failure is told in a message box
  // over `owner` (which file, why).
  void SaveRecipeFileTold(HWND owner) const;
  // Test seam: runs in the chooser or the editor of this curve (and in the
  // editor that the chooser opens) once it is up, before its loop.
  void SetDialogInitHook(std::function<void(CDialog&)> hook) { m_dialogHook = std::move(hook); }

  // --- fields
  std::int32_t m_nElapsedSeen = 0;
  CPlanCurveRun m_run{this};  // the run key and the redraw request
  std::int32_t m_bDrawBorder = 0;
  std::int32_t m_nButtonCount = kButtons;
  PlanCurveLayout m_layout;
  BYTE m_bButtonPressed[kButtons] = {};
  PlanCurveItems m_items;  // recipes, limits, bands, output, lines, suffix, bar switch
  PlanCurveView m_view;
  std::int32_t m_nRunStart = 0;
  bool m_bInZone = false;
  // The chooser or the editor of this curve is up.
  bool m_bDialogOpen = false;
  std::function<void(CDialog&)> m_dialogHook;
  // The errno of the recipe file's last read when it may exist but could
  // not be read; 0 when it was read or is not there.
  int m_nProfileReadError = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  void AfterLoad(bool streamLoad);
  // Whether the profiles are those of the recipe file (or it has none): a
  // file that could not be read before is read again; when it still cannot
  // be, a message box over the main window says why.
  bool ProfilesRead();
  // A message box over `owner`: the headline (UTF-8), the recipe file's
  // name and the reason for the errno.
  void TellRecipeFileFailure(const char* utf8Headline, int error, HWND owner) const;
  void SyncViewFromBase();
  void SyncBaseFromView();
  const PlanRunInfo* FoundRun(PlanRunInfo& info) const;
  void TakeRunStart(const PlanRunInfo& info);
  void InvalidateDoc(CDrawView* pView, const CRect& rc) const;
  void ResetView();
  bool SetOwnProperty(CObjPropRecord* pRecord);
  bool CallOwnMethod(CObjMethodRecord* pRecord);
  void OpenChooser();
  void OpenEditor();
  PlanSpan SpanFields() const;
  void TakeSpanFields(const PlanSpan& s);
  bool MeasureAndLayOut(CDC* pDC, CFont& xFont, CFont& yFont);
  void DrawBody(CDC* pDC, CFont& xFont, CFont& yFont);
  void DrawButtons(CDC* pDC);
  void DrawRunGrid(CDC* pDC);
  void DrawProfileLines(CDC* pDC);
  void DrawMeasuredPens(CDC* pDC);
  void DrawTimeLabels(CDC* pDC, CFont& xFont);
};

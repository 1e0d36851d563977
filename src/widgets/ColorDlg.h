// The colour choice dialog: 48 basic colours, 16 custom colours, red, green
// and blue fields (0 to 255) and a preview of the colour being chosen.
// Clicking a swatch or typing into the fields changes the colour; "add to
// custom colours" puts it into the selected custom swatch (or the next one
// in turn). DoModal answers IDOK or IDCANCEL; after IDOK GetColor gives the
// chosen colour, after IDCANCEL it still gives the initial one. The custom
// colours are the dialog's own (white at first) unless the caller hands in
// an array of 16 of its own: that array is read when the dialog opens and
// written back only on OK.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "widgets/DlgBase.h"

// Flags of the dialog (kept for callers; the dialog always shows its whole
// layout).
constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;
constexpr DWORD CC_SOLIDCOLOR = 0x0080;
constexpr DWORD CC_ANYCOLOR = 0x0100;

// A block of colour swatches in columns and rows, one of them selected (or
// none). A click or an arrow key selects a swatch and tells the parent with
// WM_COMMAND (id, kChanged). A block that is not selectable only shows its
// colours (the preview).
class CColorSwatches : public CWnd {
public:
  static constexpr WORD kChanged = 1;

  CColorSwatches(int columns, int rows, bool selectable = true);
  ~CColorSwatches() override;

  int GetCount() const { return static_cast<int>(m_colors.size()); }
  COLORREF GetColor(int index) const;
  void SetColor(int index, COLORREF color);
  int GetSel() const { return m_sel; }
  void SetSel(int index);  // -1: none
  // The first swatch of the colour, -1 when none has it.
  int FindColor(COLORREF color) const;
  bool GetSwatchRect(int index, RECT* rect) const;
  int HitTest(POINT client) const;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void Choose(int index);
  void Paint(CDC& dc);

  int m_columns;
  int m_rows;
  bool m_selectable;
  std::vector<COLORREF> m_colors;
  int m_sel = -1;
};

class CColorDialog : public CDialog {
public:
  static constexpr int kBasicCount = 48;
  static constexpr int kCustomCount = 16;
  // Control ids.
  static constexpr int kIdBasic = 720;
  static constexpr int kIdCustom = 721;
  static constexpr int kIdRed = 706;
  static constexpr int kIdGreen = 707;
  static constexpr int kIdBlue = 708;
  static constexpr int kIdPreview = 709;
  static constexpr int kIdAddCustom = 712;

  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, HWND parent = nullptr);
  ~CColorDialog() override;

  // The chosen colour after IDOK; before, and after IDCANCEL, the initial one.
  COLORREF GetColor() const { return m_color; }
  DWORD GetFlags() const { return m_flags; }
  // An array of 16 custom colours of the caller's (not owned; null: the
  // dialog's own).
  void SetCustomColors(COLORREF* colors) { m_external = colors; }
  // The custom colours as the last OK left them (the caller's array when
  // one was handed in is written at the same time).
  const COLORREF* GetCustomColors() const { return m_custom.data(); }
  // The colour being chosen while the dialog is open.
  COLORREF GetCurrentColor() const { return m_current; }
  void SetCurrentColor(COLORREF color);

  static COLORREF GetBasicColor(int index);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  static DlgTemplate MakeTemplate();
  CColorSwatches* Swatches(int id) const;
  void ShowCurrent(bool fields);
  void FieldChanged(int id);
  void AddCustom();

  COLORREF m_color;
  COLORREF m_current;
  DWORD m_flags;
  std::array<COLORREF, kCustomCount> m_custom;   // as confirmed
  std::array<COLORREF, kCustomCount> m_working;  // while the dialog is open
  COLORREF* m_external = nullptr;
  int m_nextCustom = 0;
  int m_customTarget = -1;
  bool m_updatingFields = false;
};

// Printing of the shown window. There is no printer driver: each page is
// drawn by the printer path of the view onto a 10 x 10 inch page surface
// (100 dots per inch unless the settings say otherwise) through a DC marked
// printing, and saved as a PNG file in the spool folder; a command named in
// the settings runs when the job ends.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/Path.h"
#include "os/SystemServices.h"
#include "rtdb/CenterData.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Window.h"

namespace {
// A table that keeps asking for one more page ends the job here.
constexpr int kMaxPagesPerJob = 1000;
constexpr int kDesignUnits = 1000;

void SetPageNumber(std::int32_t page) {
  if (CCenterData* centre = GetCenterData()) centre->SetPageNumber(page);
}

std::int32_t GetPageNumber() {
  CCenterData* centre = GetCenterData();
  return centre != nullptr ? centre->GetPageNumber() : 0;
}

std::string SpoolFolder(const CPrintSettings& settings) {
  if (!settings.spoolFolder.empty()) return settings.spoolFolder;
  return ToNativePath(GetAppFilePath("PrintSpool"));
}
}  // namespace

void C0VwDraw::PaintPage(CDC* pDC) {
  SetPageNumber(GetPageNumber() + 1);
  for (int i = 0; i < kMaxPrintUpdates; ++i) {
    if (!UpdateList(m_lstRefreshRgns, m_pDoc->m_arrRefresh, 0)) break;
  }
  // The sub-windows' refresh children once.
  if (m_pDoc != nullptr) UpdateSubWindows(m_lstRefreshRgns, 0, 0);
  if (m_pDoc == nullptr) return;
  CBrush brush;
  if (brush.CreateSolidBrush(m_pDoc->m_settings.crBackground)) {
    const RECT all{0, 0, 10000, 10000};
    pDC->FillRect(&all, &brush);
  }
  pDC->SetBkMode(TRANSPARENT);
  const CRect design(0, 0, kDesignUnits, kDesignUnits);
  const CRect page(0, 0, 10 * pDC->GetDeviceCaps(LOGPIXELSX), 10 * pDC->GetDeviceCaps(LOGPIXELSY));
  g_bPrintScaling = 1;
  for (const auto& obj : m_pDoc->m_arrDraw) {
    obj->ScaleFrom(design);
    obj->ScaleTo(page);
  }
  try {
    m_pDoc->DrawLayers(pDC, pDC, nullptr, 1);
  } catch (...) {
    // The objects go back to their screen rectangles whatever happened.
    for (const auto& obj : m_pDoc->m_arrDraw) {
      obj->ScaleFrom(page);
      obj->ScaleTo(design);
    }
    g_bPrintScaling = 0;
    throw;
  }
  for (const auto& obj : m_pDoc->m_arrDraw) {
    obj->ScaleFrom(page);
    obj->ScaleTo(design);
  }
  g_bPrintScaling = 0;
}

bool C0VwDraw::PrintOnePage(int page) {
  const int dpi = m_print.dpi > 0 ? m_print.dpi : 100;
  CSurface surface(10 * dpi, 10 * dpi, 0x00FFFFFF);
  {
    CDC dc(&surface);
    dc.SetPrinting(true);
    dc.SetLogPixels(dpi);
    OnDraw(&dc);
  }
  const std::string folder = SpoolFolder(m_print);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string file = folder + "/page-" + std::to_string(page) + ".png";
  std::string error;
  if (!WriteSurfacePng(surface, file, &error)) {
    LogException(CException("print spool: " + error));
    return false;
  }
  m_printedFiles.push_back(file);
  return true;
}

// The program the settings name for a printed job; one that cannot be started
// (not found, not executable, no process left) is said, since the pages then
// stay in the spool folder with nobody told.
void C0VwDraw::StartEndCommand(int pages) {
  if (GetSystemServices().StartProgram(m_print.endCommand, SW_HIDE)) return;
  std::fprintf(stderr,
               "vexo_runtime: the print's end command \"%s\" could not be started (not found, not executable or no "
               "process left); the %d page(s) stay in %s\n",
               GbkToUtf8(m_print.endCommand.str()).c_str(), pages, SpoolFolder(m_print).c_str());
}

int C0VwDraw::OnFilePrint() {
  if (m_pDoc == nullptr) return 0;
  int pages = 0;
  m_printedFiles.clear();
  try {
    m_pDoc->SetPrintMode(1);
    SetPageNumber(0);
    while (m_pDoc != nullptr && m_pDoc->GetPrintMode() == 1 && pages < kMaxPagesPerJob) {
      m_pDoc->SetPrintMode(0);
      if (!PrintOnePage(pages + 1)) break;
      ++pages;
    }
    if (m_pDoc != nullptr) m_pDoc->SetPrintMode(0);
    SetPageNumber(0);
    if (!m_print.endCommand.IsEmpty() && pages > 0) StartEndCommand(pages);
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::exception& e) {
    LogException(CException(e.what()));
  }
  if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
  return pages;
}

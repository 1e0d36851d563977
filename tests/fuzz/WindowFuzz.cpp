// A user-window entry ("VEXO_WND_<n>") loaded as a window opens it, with the
// control, curve and table classes registered as the runtime does, and its
// objects drawn into an 800 x 600 picture with the program's own text
// renderer, whole and through a clip rectangle. No script of the entry is
// run (random scripts could reach the disk).
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "common/ByteStream.h"
#include "controls/CtrlSupport.h"
#include "curves/RegisterCurves.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "os/MessageBox.h"
#include "shell/UserDoc.h"
#include "tables/DrawAlm.h"
#include "tables/DrawGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    SetMessageBoxBackend(nullptr);
    SetTextRenderer(GetFontTextRenderer());
    // A class that cannot be registered leaves its entries unread.
    return RegisterControlClasses() && RegisterCurveClasses() && RegisterTableControls() && RegisterAlarmDisplay();
  }();
  (void)once;
  CByteStream stream;
  stream.WriteBytes(fuzz::ToArray(data, size));
  stream.Finish().SetMode(0);
  C0DocUser doc;
  if (!doc.LoadFromStream(stream)) return 0;
  CSurface surface(800, 600, 0x00FFFFFF);
  CDC dc(&surface);
  doc.DrawLayers(&dc, nullptr, nullptr, 1);
  dc.IntersectClipRect(100, 100, 300, 250);
  doc.DrawLayers(&dc, nullptr, nullptr, 1);
  return 0;
}

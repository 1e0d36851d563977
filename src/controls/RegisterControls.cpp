// The graphic object factory learns the control classes of this folder by
// their type codes.
#include <cstdio>
#include <memory>

#include "controls/CtrlSupport.h"
#include "controls/DrawButton.h"
#include "controls/DrawComboBox.h"
#include "controls/DrawEdit.h"
#include "controls/DrawFilePlay.h"
#include "controls/DrawFlow.h"
#include "controls/DrawMulState.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawRotateTbl.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"
#include "gdi/Dib.h"
#include "graphics/DrawFactory.h"
#include "os/ArchiveClass.h"

namespace {
template <class T>
std::unique_ptr<CDrawObj> Make() {
  return std::make_unique<T>();
}
template <class T>
bool Register(std::uint32_t code) {
  return RegisterDrawControl(code, Make<T>, &T::kClass);
}

// The pictures of the multi-state controls are objects of the archive: the
// bitmap class is created by its name from the picture arrays.
bool RegisterPictureClass() {
  const CRuntimeClass* const records[] = {&COwnerBitmap::kClass};
  if (AddRuntimeClasses(records, 1)) return true;
  std::fprintf(stderr, "vexo_runtime: the class %s is refused: its name is taken by another class\n",
               COwnerBitmap::kClass.m_lpszClassName);
  return false;
}
}  // namespace

IMPLEMENT_DRAW_CLASS(CDrawButton, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawEdit, CDrawCtrl);
// The combo box's record names CObject as its base, although the object is
// built on CDrawCtrl.
IMPLEMENT_DRAW_CLASS(CDrawComboBox, CObject);
IMPLEMENT_DRAW_CLASS(CDrawFlow, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawFilePlay, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawMulBtn, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawMulDis, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawRotateBtn, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawRotateTbl, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawSlider, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawSliderFill, CDrawCtrl);

bool RegisterControlClasses() {
  // Each registration is tried, so that every refusal is reported.
  bool ok = RegisterPictureClass();
  ok = Register<CDrawButton>(DRAW_CODE_BUTTON) && ok;
  ok = Register<CDrawEdit>(DRAW_CODE_EDIT) && ok;
  ok = Register<CDrawComboBox>(DRAW_CODE_COMBOBOX) && ok;
  ok = Register<CDrawFlow>(DRAW_CODE_FLOW) && ok;
  ok = Register<CDrawFilePlay>(DRAW_CODE_FILEPLAY) && ok;
  ok = Register<CDrawMulBtn>(DRAW_CODE_MULBTN) && ok;
  ok = Register<CDrawMulDis>(DRAW_CODE_MULDIS) && ok;
  ok = Register<CDrawRotateBtn>(DRAW_CODE_ROTATEBTN) && ok;
  ok = Register<CDrawRotateTbl>(DRAW_CODE_ROTATETBL) && ok;
  ok = Register<CDrawSlider>(DRAW_CODE_SLIDER) && ok;
  ok = Register<CDrawSliderFill>(DRAW_CODE_SLIDERFILL) && ok;
  return ok;
}

// The graphic object factory learns the control classes of this folder by
// their type codes.
#include <memory>

#include "controls/CtrlSupport.h"
#include "controls/DrawButton.h"
#include "controls/DrawComboBox.h"
#include "controls/DrawEdit.h"
#include "controls/DrawFilePlay.h"
#include "controls/DrawFlow.h"
#include "controls/DrawMulState.h"
#include "graphics/DrawFactory.h"

namespace {
template <class T>
std::unique_ptr<CDrawObj> Make() {
  return std::make_unique<T>();
}
}  // namespace

void RegisterControlClasses() {
  RegisterDrawControl(DRAW_CODE_BUTTON, Make<CDrawButton>);
  RegisterDrawControl(DRAW_CODE_EDIT, Make<CDrawEdit>);
  RegisterDrawControl(DRAW_CODE_COMBOBOX, Make<CDrawComboBox>);
  RegisterDrawControl(DRAW_CODE_FLOW, Make<CDrawFlow>);
  RegisterDrawControl(DRAW_CODE_FILEPLAY, Make<CDrawFilePlay>);
  RegisterDrawControl(DRAW_CODE_MULBTN, Make<CDrawMulBtn>);
  RegisterDrawControl(DRAW_CODE_MULDIS, Make<CDrawMulDis>);
}

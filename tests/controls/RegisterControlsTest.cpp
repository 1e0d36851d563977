// The factory makes every control of this folder by its type code once the
// classes are registered, each with the always-redraw flag set.
#include "ControlHarness.h"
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

namespace {

template <class T>
bool Makes(std::uint32_t code) {
  std::unique_ptr<CDrawObj> obj = CreateDrawObject(code);
  return dynamic_cast<T*>(obj.get()) != nullptr && obj->m_bDynamic == 1;
}

TEST(RegisterControls, EveryCodeMakesItsClass) {
  EXPECT_TRUE(RegisterControlClasses());
  EXPECT_TRUE(RegisterControlClasses());  // twice changes nothing
  EXPECT_TRUE(Makes<CDrawEdit>(0x5025));
  EXPECT_TRUE(Makes<CDrawFlow>(0x5026));
  EXPECT_TRUE(Makes<CDrawButton>(0x5027));
  EXPECT_TRUE(Makes<CDrawMulBtn>(0x5028));
  EXPECT_TRUE(Makes<CDrawMulDis>(0x502A));
  EXPECT_TRUE(Makes<CDrawFilePlay>(0x5034));
  EXPECT_TRUE(Makes<CDrawComboBox>(0x503C));
  EXPECT_TRUE(Makes<CDrawSlider>(0x5029));
  EXPECT_TRUE(Makes<CDrawRotateBtn>(0x502B));
  EXPECT_TRUE(Makes<CDrawRotateTbl>(0x5032));
  EXPECT_TRUE(Makes<CDrawSliderFill>(0x5031));
  EXPECT_EQ(nullptr, CreateDrawObject(0x5100));  // not a class of this folder
}

}  // namespace

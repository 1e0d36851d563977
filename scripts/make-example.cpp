// Writes the example project of examples/demo: one file per project entry,
// each in the stored form the runtime reads, as `vexo_link download` sends
// them. The records are written field by field with the fixture builders of
// tests/support (header only, plus the strategy image writer), so that the
// example and the tests describe the stored forms in one way.
//
//   vexo_make_example FOLDER          writes the entries into FOLDER
//   vexo_make_example --check FOLDER  compares FOLDER with what it would
//                                     write; exit status 1 on a difference
//
// The project: a tank plant on a 640 x 480 view. A simulated field device
// (the driver examples/drivers/demodriver.c) delivers the level, the
// temperature and the flow and echoes the set point; a cyclic strategy
// counts the pump's running seconds. The overview window animates shapes,
// a group, pipes and labels; the operation window has the pump button, the
// set-point keypad, the valve slider, the temperature dial, the real-time
// trend and the alarm display with its acknowledgement; the history window
// has the saved group's history curve and the recipe buttons; the alarm log
// window browses the alarm table, the alarms of earlier runs included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/Encoding.h"
#include "support/ByteBuilder.h"
#include "support/CodeWords.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ExampleLayout.h"
#include "support/GraphRecordWriter.h"
#include "support/SaveDataRecords.h"
#include "support/StrategyImageWriter.h"
#include "support/WindowEntryWriter.h"

namespace fs = std::filesystem;

namespace {

// Project texts are GBK; the source writes them in UTF-8.
std::string T(const char* utf8) { return Utf8ToGbk(utf8); }

constexpr std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

// Graphic type codes of the objects used.
constexpr std::uint32_t kRect = 0x5004, kRoundRect = 0x5005, kEllipse = 0x5006, kLabel = 0x5008, kPipeH = 0x501F,
                        kPipeV = 0x5020, kUnit = 0x503A, kButton = 0x5027, kSlider = 0x5029, kAlarmView = 0x502C,
                        kRealTimeCurve = 0x502D, kHistoryCurve = 0x502E, kDial = 0x5032, kSavedData = 0x5033;
// Animation connection codes.
constexpr std::uint32_t kBrushColour = 0x3002, kHMove = 0x3004, kInput = 0x3006, kOutput = 0x3007, kSize = 0x3009;
// Update lists of an object: the periodic refresh and the mouse.
constexpr std::uint16_t kRefresh = 0x01, kMouse = 0x02;

// The data objects, by data id.
enum DataId : std::int32_t {
  kLevel = 0,
  kTemperature,
  kFlow,
  kSetPoint,
  kFeedback,
  kPump,
  kValve,
  kRunSeconds,
  kTrendGroup,
  kRecipeGroup,
  kObjectCount
};

// The user windows.
constexpr std::int32_t kOverviewWindow = 1, kOperationWindow = 2, kHistoryWindow = 3, kAlarmLogWindow = 4;
constexpr std::uint32_t kOverviewBackground = Rgb(28, 52, 76);
constexpr std::uint32_t kOperationBackground = Rgb(56, 60, 68);
constexpr std::uint32_t kHistoryBackground = Rgb(40, 56, 64);
constexpr std::uint32_t Rgb(const std::uint8_t (&c)[3]) { return Rgb(c[0], c[1], c[2]); }
constexpr std::uint32_t kAlarmLogBackground = Rgb(example_layout::kAlarmLogBackground);

// The history group saved every second and the alarm of the temperature.
constexpr std::int32_t kSavePeriodSeconds = 1;
constexpr std::int32_t kTemperatureAlarmInfo = 0;

// ---- the fonts and small blocks ----------------------------------------

// A 60-byte LOGFONT: height (negative: character height), weight, the
// Chinese character set and a GBK face name.
CTestBytes Font(std::int32_t height, std::int32_t weight = 400) {
  CTestBytes b;
  b.I32(-height).I32(0).I32(0).I32(0).I32(weight);
  b.Byte(0).Byte(0).Byte(0).Byte(134);  // italic, underline, strike-out, GB2312 character set
  b.Byte(0).Byte(0).Byte(0).Byte(0);    // precisions, quality, pitch and family
  const std::string face = T("宋体");
  std::string name(32, '\0');
  name.replace(0, face.size(), face);
  return b.Raw(name);
}

// A counted byte block (an empty one for no code).
CTestBytes Block(const CByteArray& bytes = CByteArray()) {
  CTestBytes b;
  return b.I32(static_cast<std::int32_t>(bytes.GetSize())).Raw(bytes.vec());
}

std::vector<BYTE> Vec(const CByteArray& a) { return a.vec(); }

// The compiled expression that reads a float data object.
std::vector<BYTE> ReadsFloat(std::int32_t id) { return Vec(FloatExpr(Code().ReadFloat(id))); }
std::vector<BYTE> ReadsInt(std::int32_t id) { return Vec(FloatExpr(Code().ReadInt(id))); }

graphrec::Connection Connect(std::uint32_t code, const std::string& source, std::vector<BYTE> compiled) {
  graphrec::Connection c;
  c.code = code;
  c.source = source;
  c.compiled = std::move(compiled);
  return c;
}

// ---- shapes and labels --------------------------------------------------

graphrec::Base Shape(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& name,
                     std::uint32_t fill, std::uint32_t line = Rgb(0, 0, 0)) {
  graphrec::Base base;
  base.Rect(l, t, r, b);
  base.name = name;
  base.penWord = 1;
  base.pen.widthX = 1;
  base.pen.color = line;
  base.brushWord = 1;
  base.brush.color = fill;
  return base;
}

// A label without frame or fill; connections make it change.
graphrec::Base LabelBase(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& name) {
  graphrec::Base base;
  base.Rect(l, t, r, b);
  base.name = name;
  return base;
}

CTestBytes LabelTail(const std::string& text, std::uint32_t colour, std::int32_t height, std::uint16_t align = 0,
                     std::int32_t weight = 400) {
  CTestBytes tail;
  return tail.Str(text).I32(static_cast<std::int32_t>(colour)).W16(align).Raw(Font(height, weight));
}

CTestBytes Label(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& text,
                 std::uint32_t colour, std::int32_t height = 14, std::uint16_t align = 0, std::int32_t weight = 400) {
  return graphrec::Object(kLabel, LabelBase(l, t, r, b, "label"), LabelTail(text, colour, height, align, weight));
}

// A label that shows the value of a compiled expression as a number.
CTestBytes ExpressionLabel(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::vector<BYTE> compiled,
                           const std::string& source, std::int32_t decimals, std::uint32_t colour) {
  graphrec::Base base = LabelBase(l, t, r, b, source);
  base.listFlags = kRefresh;
  graphrec::Connection output = Connect(kOutput, source, std::move(compiled));
  output.fields.Str("").Str("").I32(1).I32(decimals).I32(0).I32(2);
  base.connections = {output};
  return graphrec::Object(kLabel, base, LabelTail("0", colour, 16, 2, 700));
}

// A label that shows a float data object as a number.
CTestBytes NumberLabel(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t id,
                       const std::string& source, std::int32_t decimals, std::uint32_t colour) {
  return ExpressionLabel(l, t, r, b, ReadsFloat(id), source, decimals, colour);
}

// The same of an integer data object: a float read of it fails (the wrong
// type), and the label would never change.
CTestBytes IntegerLabel(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t id,
                        const std::string& source, std::uint32_t colour) {
  return ExpressionLabel(l, t, r, b, ReadsInt(id), source, 0, colour);
}

// A range-colour connection: colour i up to limit i.
graphrec::Connection BrushByRange(const std::string& source, std::vector<BYTE> compiled,
                                  const std::vector<std::pair<float, std::uint32_t>>& ranges) {
  graphrec::Connection c = Connect(kBrushColour, source, std::move(compiled));
  c.fields.I32(static_cast<std::int32_t>(ranges.size()));
  for (const auto& r : ranges) c.fields.F32(r.first);
  c.fields.I32(static_cast<std::int32_t>(ranges.size()));
  for (const auto& r : ranges) c.fields.I32(static_cast<std::int32_t>(r.second));
  return c;
}

// The rectangle of a group, which maps window coordinates of its members
// into its design units.
struct GroupFrame {
  std::int32_t left, top, right, bottom;
  static std::int32_t Design(std::int32_t v, std::int32_t from, std::int32_t to) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(v - from) * 10000 + (to - from) / 2) / (to - from));
  }
  graphrec::Base Place(graphrec::Base base) const {
    base.Rect(Design(base.left, left, right), Design(base.top, top, bottom), Design(base.right, left, right),
              Design(base.bottom, top, bottom));
    return base;
  }
};

// ---- controls -----------------------------------------------------------

// The eight action slots of a push button.
struct ButtonActions {
  std::int32_t kinds[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::int32_t params[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
constexpr int kSlotOpenWindow = 1, kSlotData = 7;
constexpr std::int32_t kDataToggle = 2;

CTestBytes Button(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& name,
                  const std::string& text, const ButtonActions& actions, const CByteArray& clickScript = CByteArray()) {
  graphrec::Base base = Shape(l, t, r, b, name, Rgb(192, 192, 192));
  base.listFlags = kRefresh | kMouse;
  CTestBytes tail;
  tail.I32(0);                       // frame: a raised edge in a black frame
  tail.I32(0);                       // text colour
  tail.Str(text).I32(1).I32(1);      // caption, centred both ways
  tail.I32(0);                       // no picture
  tail.Raw(Font(14));
  tail.I32(0).I32(0);                // no hot key
  tail.Str("").I32(0).Str("");       // dropped text, condition not inverted, dropped text
  tail.Raw(Block(clickScript)).Raw(Block());  // the click script; no condition
  tail.I32(8);
  for (int i = 0; i < 8; ++i) tail.Str("");
  tail.I32(8);
  for (std::int32_t p : actions.params) tail.I32(p);
  tail.I32(8);
  for (std::int32_t k : actions.kinds) tail.I32(k);
  return graphrec::Object(kButton, base, tail);
}

CTestBytes OpenWindowButton(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& text,
                            std::int32_t window) {
  ButtonActions a;
  a.kinds[kSlotOpenWindow] = 1;
  a.params[kSlotOpenWindow] = window;
  return Button(l, t, r, b, "open", text, a);
}

// The twelve settings of a straight scale.
CTestBytes LinearScale(std::int32_t majorDivisions, std::int32_t position) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(Rgb(255, 255, 255))).I32(static_cast<std::int32_t>(Rgb(160, 160, 160)));
  b.I32(static_cast<std::int32_t>(Rgb(255, 255, 255)));
  b.I32(majorDivisions).I32(2);  // major and minor divisions
  b.I32(8).I32(4).I32(1).I32(1);  // tick lengths and pen widths
  b.I32(1).I32(0).I32(position);  // a label at every major tick, no decimals
  return b;
}

CTestBytes Slider(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t id, float minimum,
                  float maximum) {
  graphrec::Base base = Shape(l, t, r, b, "slider", kOperationBackground, kOperationBackground);
  base.listFlags = kRefresh | kMouse;
  CTestBytes tail;
  tail.I32(1).I32(id).I32(2);  // horizontal, the data object, a float
  using example_layout::kValveThumbColour;
  const std::uint32_t thumb = Rgb(kValveThumbColour[0], kValveThumbColour[1], kValveThumbColour[2]);
  tail.I32(static_cast<std::int32_t>(thumb)).I32(static_cast<std::int32_t>(Rgb(30, 30, 30)));
  tail.I32(0).I32(22).I32(12).I32(6);  // thumb style, length, thickness; groove width
  tail.Raw(LinearScale(5, 2)).Raw(Font(12));
  tail.Str("").F32(minimum).F32(maximum).Str("").I32(0).Raw(Block());
  return graphrec::Object(kSlider, base, tail);
}

// The runtime fills the dial's picture with the window's background: the
// arc, the ticks and the labels are light on it, the needle yellow.
CTestBytes Dial(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t id,
                const std::string& source, float maximum) {
  const std::uint32_t scale = Rgb(235, 235, 235), minor = Rgb(160, 168, 180);
  graphrec::Base base = Shape(l, t, r, b, "dial", Rgb(230, 80, 40), minor);
  base.listFlags = kRefresh;
  CTestBytes tail;
  tail.Str(source).Str("").Str("");
  tail.I32(static_cast<std::int32_t>(Rgb(255, 210, 0))).I32(3).I32(4);   // needle colour, inset, half width
  tail.I32(0).I32(0);                                                    // picture offset
  tail.I32(static_cast<std::int32_t>(scale)).I32(static_cast<std::int32_t>(minor));
  tail.I32(static_cast<std::int32_t>(scale)).Raw(Font(13));
  tail.I32(5).I32(2).I32(8).I32(4).I32(2).I32(1).I32(1).I32(0).I32(2);  // divisions, ticks, labels, style
  tail.I32(135).I32(135);                                                // a scale open at the bottom
  tail.F32(maximum).F32(0.0f).Str("").I32(0);
  tail.I32(0);  // no face picture
  tail.Raw(Block());  // always visible
  tail.Raw(Block(FloatExpr(Code().ReadFloat(id))));
  tail.Raw(Block(FloatExpr(Code().PushF(maximum))));
  tail.Raw(Block(FloatExpr(Code().PushF(0.0f))));
  return graphrec::Object(kDial, base, tail);
}

// A LOGPEN: style, width, colour.
CTestBytes Pen(std::uint32_t colour, std::int32_t width = 1, std::int32_t style = 0) {
  CTestBytes b;
  return b.I32(style).I32(width).I32(0).I32(static_cast<std::int32_t>(colour));
}

// A real-time trend curve of up to six pens over the last minute, sampled
// by the animation clock.
CTestBytes RealTimeCurve(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                         const std::vector<std::pair<std::int32_t, std::uint32_t>>& pens, float top) {
  graphrec::Base base = Shape(l, t, r, b, "trend", Rgb(16, 24, 32), Rgb(120, 130, 140));
  base.listFlags = kRefresh;
  const std::uint32_t grid = Rgb(60, 70, 80), text = Rgb(220, 220, 220);
  CTestBytes tail;
  tail.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // no day alignment, designer settings, opaque
  tail.Str("").Str("").Str("").Str("");
  tail.I32(3).Raw(Pen(grid)).I32(2).Raw(Pen(grid));  // value axis: major and minor divisions
  tail.I32(6).Raw(Pen(grid)).I32(1).Raw(Pen(grid));  // time axis
  tail.I32(0).I32(0).I32(0).I32(static_cast<std::int32_t>(text)).I32(1);  // grid shown, time mode, no decimals
  tail.Raw(Font(11)).I32(0).I32(0);                                      // value labels
  tail.F32(0.0f).F32(60.0f).I32(0).I32(5);                               // the last 60 seconds
  tail.I32(static_cast<std::int32_t>(text)).I32(2).Raw(Font(11)).I32(0).I32(0).Str("");
  tail.Raw(Block());
  for (size_t k = 0; k < 6; ++k) {
    if (k < pens.size()) {
      tail.I32(1).Str("").Raw(Block(FloatExpr(Code().ReadFloat(pens[k].first)))).Raw(Pen(pens[k].second, 2));
    } else {
      tail.I32(0).Str("").Raw(Block()).Raw(Pen(0));
    }
  }
  tail.I32(0).I32(0).Raw(Block());  // always visible
  tail.Raw(Block(FloatExpr(Code().PushF(top)))).Raw(Block(FloatExpr(Code().PushF(0.0f)))).Raw(Block());
  return graphrec::Object(kRealTimeCurve, base, tail);
}

// An alarm display of one data object: time, name, kind, event, value,
// limit and description; raised rows red, ended green, acknowledged grey.
CTestBytes AlarmView(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t id) {
  graphrec::Base base = Shape(l, t, r, b, "alarms", Rgb(255, 255, 255));
  base.listFlags = kRefresh | kMouse;
  CTestBytes tail;
  tail.I32(id).I32(0);
  tail.I32(static_cast<std::int32_t>(Rgb(220, 0, 0))).I32(static_cast<std::int32_t>(Rgb(0, 140, 0)));
  tail.I32(static_cast<std::int32_t>(Rgb(110, 110, 110)));
  tail.Str("").I32(1).I32(0).Str("").I32(0).Raw(Block());
  // Wide enough for "12-17 01:58:10.503", "上上限报警", "报警产生",
  // "91.0195" and the kind texts, within the width less the scroll bar.
  const std::vector<std::int32_t> widths = {136, 48, 72, 64, 64, 48, 148};
  tail.I32(static_cast<std::int32_t>(widths.size()));
  for (std::int32_t w : widths) tail.I32(w);
  tail.I32(0);
  return graphrec::Object(kAlarmView, base, tail);
}

// A button that runs a script on click.
CTestBytes ScriptButton(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& text,
                        const Code& body) {
  return Button(l, t, r, b, "script", text, ButtonActions(), Statements(body));
}

// Pushes a text argument of a built-in.
Code& PushText(Code& code, const std::string& text) { return code.NewString().Op(OP_AppendText).Text(text); }

// The built-ins the buttons call.
constexpr std::uint32_t kBuiltinAckAlarm = 44, kBuiltinRecipeSelectDialog = 309, kBuiltinRecipeEditDialog = 310,
                        kBuiltinRecipeLoad = 311;
const char* const kRecipe = "Recipe";

// Loads the recipe, then opens one of its two dialogs.
Code RecipeDialog(std::uint32_t dialog, const std::string& title) {
  Code body;
  PushText(body, kRecipe).Call(kBuiltinRecipeLoad).Op(OP_Discard);
  PushText(body, kRecipe);
  if (dialog == kBuiltinRecipeSelectDialog) PushText(body, title);
  body.Call(dialog).Op(OP_Discard);
  return body;
}

// A history trend curve of the saved group over the last two minutes: the
// stored records, and live samples while the window is open.
CTestBytes HistoryCurve(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  graphrec::Base base = Shape(l, t, r, b, "history", Rgb(16, 24, 32), Rgb(120, 130, 140));
  base.listFlags = kRefresh | kMouse;
  const std::uint32_t grid = Rgb(60, 70, 80), text = Rgb(220, 220, 220);
  struct HistoryPen {
    std::int32_t id;
    const char* name;
    const char* unit;
    std::uint32_t colour;
  };
  const std::vector<HistoryPen> pens = {{kLevel, "液位", "%", Rgb(0, 160, 255)},
                                        {kTemperature, "温度", "℃", Rgb(255, 90, 60)},
                                        {kFlow, "流量", "m3/h", Rgb(255, 210, 0)}};
  CTestBytes tail;
  tail.Raw(Pen(grid)).Raw(Pen(grid, 1, 2)).Raw(Pen(grid)).Raw(Pen(grid, 1, 2));
  tail.Str(T("历史趋势"));
  tail.I32(4).I32(2).I32(5).I32(2).I32(0).I32(0).I32(0).I32(0);  // divisions, grid shown, opaque, stored data
  tail.Str(T("趋势组")).I32(0);
  for (int i = 0; i < 8; ++i) tail.Str("");
  // The time axis: 2 minutes up to now, labels "%H:%M:%S".
  tail.Raw(Font(11)).I32(static_cast<std::int32_t>(text)).Str("VEXO_Time").I32(2).I32(1).I32(5).I32(1).I32(0);
  tail.I32(1).I32(0).I32(0).I32(0).I32(0).I32(1).I32(1);
  tail.Raw(Font(11)).I32(static_cast<std::int32_t>(text));
  tail.I32(static_cast<std::int32_t>(pens.size()));
  for (const HistoryPen& p : pens) {
    tail.Str(T(p.name)).Str("").I32(0).I32(p.id);                         // the name link
    tail.I32(1).Str(T(p.name)).Str(T(p.unit)).I32(1).Str("0").Str("120").Str("");  // shown, field, range
    tail.I32(p.id).I32(2).Raw(Pen(p.colour, 2));
  }
  tail.I32(0);  // no links
  // Value labels, the paging buttons, no zoom handles, no cursor; live
  // samples while the window is open: one at every refresh that falls into
  // a new second (live period 0; the refresh takes a sample only when more
  // seconds than the period have passed), the pace at which the group is
  // stored, so that the live part shows what the stored records will. A
  // press on the curve holds the live samples for the live hold, so that
  // the operator can page back and read the window paged to.
  tail.I32(1).I32(0).I32(1).I32(0).I32(0).I32(1).I32(0).I32(example_layout::kHistoryLiveHoldSeconds).I32(0).I32(0);
  tail.I32(0).I32(0).I32(0);
  tail.I32(static_cast<std::int32_t>(pens.size()));
  for (const HistoryPen& p : pens) tail.Str(T(p.name));
  return graphrec::Object(kHistoryCurve, base, tail);
}

// ---- the windows --------------------------------------------------------

wndrec::Window Window(std::int32_t id, const std::string& name, const std::string& caption, std::uint32_t background) {
  wndrec::Window w;
  w.id = id;
  w.name = name;
  w.description = caption;
  w.caption = caption;
  w.width = 640;
  w.height = 480;
  w.background = background;
  w.dropped1 = w.dropped2 = w.dropped3 = "";
  return w;
}

// The tank, its pipes, the pump and the temperature lamp, with their values.
wndrec::Window Overview() {
  wndrec::Window w = Window(kOverviewWindow, T("总貌"), T("总貌 Overview"), kOverviewBackground);
  const std::uint32_t white = Rgb(255, 255, 255), pale = Rgb(200, 220, 240), steel = Rgb(150, 160, 170);
  std::vector<CTestBytes>& o = w.objects;
  o.push_back(Label(20, 12, 620, 44, T("示例工厂 · Demo plant"), white, 22, 1, 700));
  // The title bar under the caption.
  o.push_back(graphrec::Object(kRect, Shape(20, 48, 620, 52, "rule", Rgb(0, 150, 220), Rgb(0, 150, 220))));

  // The tank: a group of its shell, its legs and its name plate. A group's
  // members are stored in design units (0 to 10000) of the group's
  // rectangle; the window takes them over as its own objects.
  const GroupFrame frame{40, 90, 200, 404};
  std::vector<CTestBytes> tank;
  tank.push_back(graphrec::Object(kRect, frame.Place(Shape(58, 330, 66, 380, "leg", steel))));
  tank.push_back(graphrec::Object(kRect, frame.Place(Shape(174, 330, 182, 380, "leg", steel))));
  tank.push_back(graphrec::Object(kRoundRect, frame.Place(Shape(40, 90, 200, 340, "shell", Rgb(70, 80, 90), steel)),
                                  CTestBytes().I32(24).I32(24)));
  tank.push_back(graphrec::Object(kLabel, frame.Place(LabelBase(40, 384, 200, 404, "plate")),
                                  LabelTail(T("储罐 T-101 Tank"), pale, 14, 1)));
  o.push_back(graphrec::Object(kUnit, Shape(frame.left, frame.top, frame.right, frame.bottom, T("储罐组"), 0),
                               graphrec::Children(tank)));
  // The liquid: its height follows the level, bottom fixed.
  graphrec::Base liquid = Shape(50, 100, 190, 330, "liquid", Rgb(0, 140, 230), Rgb(0, 90, 170));
  liquid.listFlags = kRefresh;
  graphrec::Connection size = Connect(kSize, T("液位"), ReadsFloat(kLevel));
  size.fields.I32(3).F32(0.0f).I32(0).F32(100.0f).I32(100).I32(0);
  liquid.connections = {size};
  o.push_back(graphrec::Object(kRect, liquid));
  o.push_back(Label(60, 62, 180, 84, T("液位 Level %"), pale, 14, 1));
  o.push_back(NumberLabel(80, 200, 160, 224, kLevel, T("液位"), 1, white));

  // The outlet pipe to the pump, and the riser to the cooler.
  const std::uint32_t seam = Rgb(90, 100, 110);
  o.push_back(graphrec::Object(kPipeH, Shape(200, 300, 330, 320, "outlet", steel, seam), CTestBytes().I32(0)));
  o.push_back(graphrec::Object(kPipeV, Shape(400, 140, 420, 290, "riser", steel, seam), CTestBytes().I32(1)));
  o.push_back(graphrec::Object(kPipeH, Shape(410, 130, 560, 150, "header", steel, seam), CTestBytes().I32(0)));
  // The pump: grey while stopped, green while running.
  graphrec::Base pump = Shape(330, 280, 390, 340, "pump", Rgb(128, 128, 128), Rgb(20, 20, 20));
  pump.listFlags = kRefresh;
  pump.connections = {BrushByRange(T("泵"), ReadsInt(kPump), {{0.5f, Rgb(128, 128, 128)}, {1.0e9f, Rgb(0, 200, 80)}})};
  o.push_back(graphrec::Object(kEllipse, pump));
  o.push_back(Label(290, 346, 430, 366, T("泵 P-1 Pump"), pale, 14, 1));
  // The flow marker runs along the header with the flow.
  graphrec::Base marker = Shape(410, 126, 426, 154, "marker", Rgb(255, 200, 0), Rgb(120, 90, 0));
  marker.listFlags = kRefresh;
  graphrec::Connection move = Connect(kHMove, T("流量"), ReadsFloat(kFlow));
  move.fields.I32(0).I32(130).F32(0.0f).F32(50.0f);
  marker.connections = {move};
  o.push_back(graphrec::Object(kRect, marker));
  o.push_back(Label(430, 100, 560, 122, T("流量 Flow m3/h"), pale, 14, 0));
  o.push_back(NumberLabel(560, 100, 620, 122, kFlow, T("流量"), 1, white));

  // The temperature lamp: green, yellow above the high limit, red above
  // the high-high limit.
  graphrec::Base lamp = Shape(440, 200, 480, 240, "lamp", Rgb(0, 200, 80), Rgb(20, 20, 20));
  lamp.listFlags = kRefresh;
  lamp.connections = {BrushByRange(T("温度"), ReadsFloat(kTemperature),
                                   {{75.0f, Rgb(0, 200, 80)}, {95.0f, Rgb(250, 200, 0)}, {1.0e9f, Rgb(230, 40, 40)}})};
  o.push_back(graphrec::Object(kEllipse, lamp));
  o.push_back(Label(490, 196, 620, 218, T("温度 Temp ℃"), pale, 14, 0));
  o.push_back(NumberLabel(490, 218, 600, 242, kTemperature, T("温度"), 1, white));
  o.push_back(Label(440, 250, 620, 270, T("报警 >75 / >95"), pale, 12, 0));

  o.push_back(OpenWindowButton(470, 420, 620, 460, T("操作 Operate >>"), kOperationWindow));
  o.push_back(Label(20, 430, 440, 452, T("点击按钮进入操作画面 · Click the button to operate"), pale, 14, 0));
  return w;
}

// The operator's window: pump, set point, valve, dial.
wndrec::Window Operation() {
  wndrec::Window w = Window(kOperationWindow, T("操作"), T("操作 Operation"), kOperationBackground);
  const std::uint32_t white = Rgb(255, 255, 255), pale = Rgb(210, 215, 225);
  std::vector<CTestBytes>& o = w.objects;
  o.push_back(Label(20, 10, 620, 40, T("操作画面 · Operation"), white, 20, 1, 700));

  // The pump: a button toggles it, a label says what it does.
  ButtonActions toggle;
  toggle.kinds[kSlotData] = kDataToggle;
  toggle.params[kSlotData] = kPump;
  o.push_back(Button(20, 56, 180, 92, "pump", T("泵 启/停 Pump"), toggle));
  graphrec::Base state = LabelBase(190, 60, 380, 88, T("泵"));
  state.listFlags = kRefresh;
  graphrec::Connection says = Connect(kOutput, T("泵"), ReadsInt(kPump));
  says.fields.Str(T("停止 Stopped")).Str(T("运行 Running")).I32(0).I32(0).I32(0).I32(0);
  state.connections = {says};
  o.push_back(graphrec::Object(kLabel, state, LabelTail("", Rgb(255, 220, 120), 16, 0, 700)));
  o.push_back(Label(390, 64, 520, 86, T("运行秒数 Run s"), pale, 14, 2));
  o.push_back(IntegerLabel(530, 62, 620, 88, kRunSeconds, T("运行秒数"), white));

  // The set point: a click opens the keypad; the device echoes it back.
  o.push_back(Label(20, 106, 180, 128, T("设定值 Set point"), pale, 14, 0));
  graphrec::Base box = Shape(190, 102, 290, 130, T("设定值"), Rgb(255, 255, 255), Rgb(0, 0, 0));
  box.listFlags = kRefresh | kMouse;
  graphrec::Connection keypad = Connect(kInput, T("设定值"), {});
  keypad.fields.I32(1).Str(T("设定值")).Str("").Str("").F32(0.0f).F32(100.0f).I32(kSetPoint).I32(0).I32(0).I32(0);
  box.connections = {keypad};
  o.push_back(graphrec::Object(kRect, box));
  o.push_back(NumberLabel(192, 104, 288, 128, kSetPoint, T("设定值"), 1, Rgb(0, 0, 0)));
  o.push_back(Label(300, 106, 420, 128, T("反馈 Feedback"), pale, 14, 0));
  o.push_back(NumberLabel(420, 104, 500, 128, kFeedback, T("反馈"), 1, white));

  // The valve: dragged on the slider.
  o.push_back(Label(20, 146, 180, 168, T("阀门开度 Valve %"), pale, 14, 0));
  using example_layout::kValveSlider;
  o.push_back(Slider(kValveSlider.left, kValveSlider.top, kValveSlider.right, kValveSlider.bottom, kValve,
                     example_layout::kValveMinimum, example_layout::kValveMaximum));
  o.push_back(NumberLabel(510, 146, 580, 168, kValve, T("阀门开度"), 0, white));

  // The temperature on the dial.
  o.push_back(Label(510, 196, 630, 212, T("温度 Temp ℃"), pale, 12, 1));
  o.push_back(Dial(516, 214, 624, 322, kTemperature, T("温度"), 120.0f));

  // The three values of the last minute.
  o.push_back(Label(20, 196, 500, 212, T("实时趋势 Real-time trend: 液位 Level / 温度 Temp / 流量 Flow"), pale, 12, 0));
  o.push_back(RealTimeCurve(20, 214, 500, 306, {{kLevel, Rgb(0, 160, 255)}, {kTemperature, Rgb(255, 90, 60)},
                                                {kFlow, Rgb(255, 210, 0)}},
                            120.0f));
  // The temperature's alarms, over the whole width: a header and four rows.
  o.push_back(Label(20, 312, 500, 328, T("报警 Alarms: 温度 Temp (>75 高 high, >95 高高 high-high)"), pale, 12, 0));
  o.push_back(AlarmView(20, 330, 620, 437, kTemperature));

  Code acknowledge;
  acknowledge.PushI(kTemperature).Call(kBuiltinAckAlarm).Op(OP_Discard);
  o.push_back(ScriptButton(245, 442, 395, 474, T("报警应答 Ack"), acknowledge));

  o.push_back(OpenWindowButton(20, 442, 180, 474, T("历史/配方 History >>"), kHistoryWindow));
  o.push_back(OpenWindowButton(470, 442, 620, 474, T("<< 总貌 Overview"), kOverviewWindow));
  return w;
}

// The stored history of the group and the recipes.
wndrec::Window History() {
  wndrec::Window w = Window(kHistoryWindow, T("历史"), T("历史与配方 History and recipes"), kHistoryBackground);
  const std::uint32_t white = Rgb(255, 255, 255), pale = Rgb(210, 215, 225);
  std::vector<CTestBytes>& o = w.objects;
  o.push_back(Label(20, 10, 620, 40, T("历史趋势与配方 · History and recipes"), white, 20, 1, 700));
  // The curve's top value label stands above its rectangle by half its
  // height: the caption keeps clear of it.
  o.push_back(Label(20, 42, 620, 60, T("趋势组每秒存盘: 液位 Level / 温度 Temp / 流量 Flow, 最近两分钟 last 2 min"), pale,
                    12, 0));
  using example_layout::kHistoryCurve;
  o.push_back(HistoryCurve(kHistoryCurve.left, kHistoryCurve.top, kHistoryCurve.right, kHistoryCurve.bottom));
  o.push_back(Label(20, 346, 620, 366, T("配方 Recipe: 液位设定与阀门开度 level set point and valve"), pale, 14, 0));
  o.push_back(ScriptButton(20, 372, 200, 408, T("配方选择 Select"), RecipeDialog(kBuiltinRecipeSelectDialog,
                                                                               T(example_layout::kRecipeSelectTitleUtf8))));
  o.push_back(ScriptButton(220, 372, 400, 408, T("配方编辑 Edit"), RecipeDialog(kBuiltinRecipeEditDialog, "")));
  o.push_back(Label(420, 372, 520, 390, T("设定值 SP"), pale, 12, 0));
  o.push_back(NumberLabel(520, 370, 600, 392, kSetPoint, T("设定值"), 1, white));
  o.push_back(Label(420, 392, 520, 410, T("阀门 Valve"), pale, 12, 0));
  o.push_back(NumberLabel(520, 390, 600, 412, kValve, T("阀门开度"), 0, white));
  using example_layout::kAlarmLogButton;
  o.push_back(OpenWindowButton(kAlarmLogButton.left, kAlarmLogButton.top, kAlarmLogButton.right, kAlarmLogButton.bottom,
                               T("报警记录 Alarm log >>"), kAlarmLogWindow));
  o.push_back(OpenWindowButton(470, 430, 620, 466, T("<< 操作 Operation"), kOperationWindow));
  return w;
}

// A column of the alarm log's browser; its width in pixels (the view shows
// the windows at their size, so nothing scales them).
saverec::Column AlarmColumn(int index, const char* field, const char* caption, const char* pattern,
                            std::int32_t alignment = 0) {
  saverec::Column c;
  c.width = example_layout::kAlarmColumnWidths[index];
  c.alignment = alignment;
  c.field = T(field);
  c.caption = T(caption);
  c.pattern = pattern;
  return c;
}

// A stored-data browser over the alarm table: every stored alarm, oldest
// first, those of earlier runs included (the alarm display shows only the
// alarms of the current run). It reads the table when its window opens.
CTestBytes AlarmBrowser(const example_layout::Box& at) {
  graphrec::Base base = Shape(at.left, at.top, at.right, at.bottom, "alarmlog", Rgb(255, 255, 255), Rgb(120, 130, 140));
  base.listFlags = kRefresh | kMouse;
  saverec::Browser b;
  b.fieldTypes = {{"TIMES", 10}};
  b.columns = {AlarmColumn(0, "VEXO序号", "序号 No", "0|0", 1),     AlarmColumn(1, "TIMES", "开始 Start", ""),
               AlarmColumn(2, "ALMNAME", "对象 Object", ""),         AlarmColumn(3, "TYPE", "类型 Kind", ""),
               AlarmColumn(4, "VALUE", "值 Value", "1|0", 2),        AlarmColumn(5, "LIMITVALUE", "限值 Limit", "1|0", 2)};
  b.name = T("报警记录");
  b.reservedBytes = {0, 0, 0, 0};
  for (std::int32_t& v : b.reserved) v = 0;
  b.modify = b.print = 0;
  b.settings = 1;  // the time-range dialog
  b.reservedValue = 0;
  b.sourceKind = 0;  // a table of the storage container
  for (std::string& text : b.sourceTexts) text.clear();
  b.sourceTexts[0] = "VEXO_ALARM";
  const std::int32_t shown[7] = {0, 1, 1, 1, 1, 1, 0};  // month to second
  std::copy(std::begin(shown), std::end(shown), std::begin(b.timeFlags));
  b.endObject = b.startObject = "";
  // No source time field: the browser reads the table through its general
  // query, which shows the alarm kinds as their texts (the page query of a
  // "TIMES" source shows their codes); the time column is the start.
  b.sourceTimeField = "";
  b.timeFieldName = "TIMES";
  b.keyOrder = 0;
  b.rangeMode = 0;  // everything stored
  b.minutes = 60;
  b.period = 0;
  b.divisionHour = 0;
  // The button bar, which also gives the scroll bars their thickness.
  b.barFlags[0] = 1;
  b.barFlags[1] = 0;
  b.fillRest = 1;
  b.fillColour = Rgb(255, 255, 255);
  b.titleFont = Font(13, 700).vec();
  b.bodyFont = Font(12).vec();
  const std::uint32_t line = Rgb(example_layout::kAlarmBrowserLine), text = Rgb(0, 0, 0);
  const std::uint32_t title[4] = {Rgb(200, 208, 220), text, Rgb(255, 255, 255), line};
  const std::uint32_t body[4] = {Rgb(example_layout::kAlarmBrowserBody), text, Rgb(255, 255, 255), line};
  std::copy(std::begin(title), std::end(title), std::begin(b.titleColours));
  std::copy(std::begin(body), std::end(body), std::begin(b.bodyColours));
  b.fixedRows = b.fixedColumns = 1;
  const std::int32_t table[4] = {at.left, at.top, at.right, at.bottom};
  std::copy(std::begin(table), std::end(table), std::begin(b.table));
  for (std::int32_t& v : b.second) v = 0;
  b.rowCount = 16;
  b.endBlock.clear();
  b.startBlock.clear();
  return graphrec::Object(kSavedData, base, b.Bytes());
}

// The stored alarms, those of earlier runs included.
wndrec::Window AlarmLog() {
  wndrec::Window w = Window(kAlarmLogWindow, T("报警记录"), T("报警记录 Alarm log"), kAlarmLogBackground);
  const std::uint32_t white = Rgb(255, 255, 255), pale = Rgb(210, 215, 225);
  std::vector<CTestBytes>& o = w.objects;
  o.push_back(Label(20, 10, 620, 40, T("报警记录 · Alarm log"), white, 20, 1, 700));
  o.push_back(Label(20, 42, 620, 60, T("报警表中存储的报警, 含以前的运行 · stored alarms, earlier runs included"), pale, 12,
                    0));
  o.push_back(AlarmBrowser(example_layout::kAlarmBrowser));
  o.push_back(Label(20, 432, 440, 464, T("打开画面时读取 · read when the window opens"), pale, 12, 0));
  o.push_back(OpenWindowButton(470, 430, 620, 466, T("<< 历史 History"), kHistoryWindow));
  return w;
}

// ---- the recipe -----------------------------------------------------------

// A text in the archive form: a one-byte length below 255, else 0xFF and a
// 16-bit length.
void ArchiveText(CTestBytes& b, const std::string& text) {
  if (text.size() < 255) {
    b.Byte(static_cast<BYTE>(text.size()));
  } else {
    b.Byte(0xFF).W16(static_cast<std::uint16_t>(text.size()));
  }
  b.Raw(text);
}

// The recipe group: two columns (the level set point and the valve) and two
// rows, the first current.
CByteArray RecipeEntry() {
  CTestBytes b;
  ArchiveText(b, kRecipe);
  b.I32(0);
  ArchiveText(b, T("示例配方 Demo recipe"));
  b.I32(0);
  // Short captions: the selection dialog gives them half its grid's width.
  const std::vector<std::pair<std::string, std::string>> columns = {{T("设定值"), T("液位设定 SP")},
                                                                    {T("阀门开度"), T("阀门开度 %")}};
  b.I32(static_cast<std::int32_t>(columns.size()));
  for (const auto& c : columns) {
    ArchiveText(b, c.first);
    ArchiveText(b, c.second);
    b.I32(0);  // written at once
  }
  const std::vector<std::vector<std::string>> rows = {{"", T("低液位 Low level"), "30", "20"},
                                                      {"", T("高液位 High level"), "70", "60"}};
  b.I32(static_cast<std::int32_t>(rows.size()));
  for (const auto& row : rows) {
    b.W16(static_cast<std::uint16_t>(row.size()));
    for (const std::string& text : row) ArchiveText(b, text);
  }
  b.I32(0);  // no factor code
  return b.Array();
}

// ---- the control entry ----------------------------------------------------

CByteArray ControlEntry() {
  CTestBytes e;
  e.I32(0).I32(0);  // no exit right needed; flags
  e.Str(T("主控窗口")).Str("").Str(T("示例工厂 Demo plant")).Str("").Str("");
  // Menu mode, option word, cover time, cover window, value 6; the refresh
  // and blink periods (ms); values 11 to 13; security mode (no login);
  // values 15 to 20.
  e.I32(0).I32(0).I32(0).I32(-1).I32(50);
  e.I32(200).I32(600).I32(1000).I32(800);
  e.I32(-1).I32(10).I32(0).I32(2);
  for (int v : {1, 80, 300, 3, 0, 0}) e.I32(v);
  e.I32(0);  // no run-time menus
  e.I32(1).Str(T("总貌")).I32(1).I32(kOverviewWindow);
  e.I32(0).I32(0);  // no windows kept in memory
  const std::vector<std::pair<std::int32_t, std::string>> windows = {
      {kOverviewWindow, T("总貌")}, {kOperationWindow, T("操作")}, {kHistoryWindow, T("历史")},
      {kAlarmLogWindow, T("报警记录")}};
  e.I32(static_cast<std::int32_t>(windows.size()));
  for (const auto& w : windows) e.Str("VEXO_WND_" + std::to_string(w.first));
  e.I32(static_cast<std::int32_t>(windows.size()));
  for (const auto& w : windows) e.Str(w.second);
  e.I32(static_cast<std::int32_t>(windows.size()));
  for (const auto& w : windows) e.I32(w.first);
  return e.Array();
}

// ---- the data centre --------------------------------------------------------

struct DataObject {
  std::int32_t id = 0;
  std::string name;
  std::string comment;
  std::int32_t type = 0;
  std::string initial;
  float minimum = 0.0f, maximum = 0.0f;
  std::vector<std::int32_t> members;
  std::int32_t saveMode = 0;
  std::int32_t alarmInfo = -1;
};

DataObject Value(std::int32_t id, const char* name, const char* comment, std::int32_t type, const char* initial,
                 float minimum, float maximum, std::int32_t alarmInfo = -1) {
  DataObject d;
  d.id = id;
  d.name = T(name);
  d.comment = T(comment);
  d.type = type;
  d.initial = initial;
  d.minimum = minimum;
  d.maximum = maximum;
  d.alarmInfo = alarmInfo;
  return d;
}

DataObject Group(std::int32_t id, const char* name, const char* comment, std::vector<std::int32_t> members,
                 std::int32_t saveMode) {
  DataObject d;
  d.id = id;
  d.name = T(name);
  d.comment = T(comment);
  d.type = -1;
  d.members = std::move(members);
  d.saveMode = saveMode;
  return d;
}

std::vector<DataObject> DataObjects() {
  return {
      Value(kLevel, "液位", "储罐液位 Tank level %", 2, "0", 0.0f, 100.0f),
      // Its initial value lies inside the alarm limits (10 to 75), where
      // the device's sine starts: 0 raised a low alarm at every run start.
      Value(kTemperature, "温度", "出口温度 Outlet temperature", 2, "60", -50.0f, 200.0f, kTemperatureAlarmInfo),
      Value(kFlow, "流量", "出口流量 Outlet flow", 2, "0", 0.0f, 100.0f),
      Value(kSetPoint, "设定值", "液位设定 Level set point", 2, "40", 0.0f, 100.0f),
      Value(kFeedback, "反馈", "设定值反馈 Set point feedback", 2, "0", 0.0f, 100.0f),
      Value(kPump, "泵", "泵运行 Pump running", 1, "0", 0.0f, 1.0f),
      Value(kValve, "阀门开度", "阀门开度 Valve opening %", 2, "30", 0.0f, 100.0f),
      Value(kRunSeconds, "运行秒数", "泵运行秒数 Pump running seconds", 1, "0", 0.0f, 1.0e9f),
      Group(kTrendGroup, "趋势组", "历史趋势 History trend", {kLevel, kTemperature, kFlow}, 1),
      Group(kRecipeGroup, "配方组", "配方 Recipe", {kSetPoint, kValve}, 0),
  };
}

CByteArray DataCentreEntry() {
  const std::vector<DataObject> objects = DataObjects();
  CTestBytes e;
  // The record count, the highest id, and the storage tables of the run
  // database: one, the history group's.
  e.I32(static_cast<std::int32_t>(objects.size())).I32(kObjectCount - 1).I32(1);
  for (const DataObject& d : objects) {
    const bool group = d.type == -1;
    e.I32(100 + d.id).Str(d.name).Str("").Str(d.comment).I32(d.type);
    e.I32(0).I32(group && d.saveMode != 0 ? kSavePeriodSeconds : 0).I32(0).I32(0).I32(d.saveMode);
    e.I32(0).I32(0).I32(0).Str("");
    for (int i = 0; i < 7; ++i) e.I32(0);
    e.Str(d.initial).F32(d.minimum).F32(d.maximum).I32(0).I32(d.id).I32(0).I32(0);
    e.I32(static_cast<std::int32_t>(d.members.size()));
    for (std::int32_t m : d.members) e.I32(m);
    e.I32(d.alarmInfo);
  }
  for (const DataObject& d : objects) e.Str(d.name);
  // An object-model instance tree of the root alone and an empty type node.
  e.Str("root").Str("").I32(0).I32(0).I32(0).I32(0);
  e.I32(1).I32(2).I32(3).I32(4).I32(5).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  e.I32(0);  // no triples
  e.I32(0);
  return e.Array();
}

// An alarm text with its texts per alarm kind, which the alarm display
// shows as the description: after the marker 0x01 the hex digits of an
// archive of the texts (a 16-bit count, then each text as a length byte and
// its bytes) and of two empty code blocks.
std::string AlarmTextWithKindTexts(const std::string& text, const std::vector<std::string>& kindTexts) {
  std::vector<BYTE> archive;
  auto word = [&](std::size_t v) {
    archive.push_back(static_cast<BYTE>(v & 0xFF));
    archive.push_back(static_cast<BYTE>(v >> 8));
  };
  word(kindTexts.size());
  for (const std::string& kind : kindTexts) {
    archive.push_back(static_cast<BYTE>(kind.size()));
    archive.insert(archive.end(), kind.begin(), kind.end());
  }
  word(0);
  word(0);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string result = text + '\x01';
  for (BYTE b : archive) result.append({kDigits[b >> 4], kDigits[b & 0xF]});
  return result;
}

// The temperature's limit alarms: low, high and high-high, recorded; the
// kind texts in the order low-low, low, high, high-high.
CByteArray AlarmEntry() {
  CTestBytes e;
  e.I32(1).I32(kTemperatureAlarmInfo);
  const std::string text = AlarmTextWithKindTexts(
      T("出口温度越限"), {"", T("温度低 low"), T("温度高 high"), T("温度高高 high-high")});
  e.I32(0).Str(text).I32(0).I32(1);
  e.I32(0x2 | 0x4 | 0x8);
  e.F32(0.0f).F32(10.0f).F32(75.0f).F32(95.0f).F32(0.0f).F32(0.0f).F32(0.0f);
  return e.Array();
}

// ---- devices and strategies -------------------------------------------

// The simulated field device: a driver-library device on the example's
// driver, five channels at a 200 ms period.
CByteArray DeviceEntry() {
  TestDriverDevice device;
  device.base.name = T("模拟设备");
  device.base.description = T("示例现场设备 Simulated field device");
  device.base.period = 200;
  device.base.channelNames = {T("液位"), T("温度"), T("流量"), T("设定值"), T("反馈")};
  device.base.channelDataIds = {kLevel, kTemperature, kFlow, kSetPoint, kFeedback};
  device.base.channelKinds = {2, 2, 2, -2, 2};
  device.driverName = "DemoDriver.drv";
  device.channelMultiples = {1, 1, 1, 1, 1};
  device.channelEndMarks = {0, 0, 0, 0, 0};
  return CTestBytes().I32(1).I32(TestDriverDevice::kType).Raw(device.Bytes()).I32(0).Array();
}

// Every second the pump's running seconds go up by the pump's state (1
// while it runs): a cyclic strategy of one row without conditions.
CByteArray StrategyEntry() {
  Code body;
  body.Op(OP_ModeInt).ReadInt(kRunSeconds).ReadInt(kPump).Op(OP_Add).StoreInt(kRunSeconds);
  const CByteArray program = Statements(body);
  StgyBlockSpec block;
  block.number = 1;
  block.name = T("泵计时");
  block.rows.push_back(StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(StgyByteVector(program.vec().begin(),
                                                                                          program.vec().end()))));
  stgyimg::TriggerBase trigger;
  trigger.number = 1;
  trigger.strategy = 1;
  trigger.kind = 2;  // cyclic
  stgyimg::TriggerLoopSpec every;
  every.period = 1000;
  StrategyImageWriter image;
  image.AddBlock(block);
  image.AddTrigger(stgyimg::TriggerLoop(trigger, every));
  const StgyByteVector bytes = image.Build();
  CByteArray entry;
  entry.vec().assign(bytes.begin(), bytes.end());
  return entry;
}

std::map<std::string, CByteArray> Entries() {
  std::map<std::string, CByteArray> entries;
  entries["VEXO_CTRLDOC"] = ControlEntry();
  entries["VEXO_DATACENTRE"] = DataCentreEntry();
  entries["VEXO_ALARMINFO"] = AlarmEntry();
  entries["VEXO_DEV"] = DeviceEntry();
  entries["VEXO_STGY"] = StrategyEntry();
  entries["VEXO_WND_1"] = Overview().Bytes().Array();
  entries["VEXO_WND_2"] = Operation().Bytes().Array();
  entries["VEXO_WND_3"] = History().Bytes().Array();
  entries["VEXO_WND_4"] = AlarmLog().Bytes().Array();
  entries[std::string("VEXO_RECIPE_") + kRecipe] = RecipeEntry();
  return entries;
}

std::string Bytes(const CByteArray& a) { return std::string(a.vec().begin(), a.vec().end()); }

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Write(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& entry : Entries()) {
    std::ofstream out(folder / entry.first, std::ios::binary | std::ios::trunc);
    const std::string bytes = Bytes(entry.second);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "vexo_make_example: cannot write " << (folder / entry.first) << "\n";
      return 1;
    }
  }
  return 0;
}

int Check(const fs::path& folder) {
  const std::map<std::string, CByteArray> entries = Entries();
  int faults = 0;
  for (const auto& entry : entries) {
    const fs::path file = folder / entry.first;
    if (!fs::exists(file)) {
      std::cerr << "missing: " << file << "\n";
      ++faults;
    } else if (ReadWhole(file) != Bytes(entry.second)) {
      std::cerr << "differs from the generator's output: " << file << "\n";
      ++faults;
    }
  }
  std::error_code ec;
  for (const fs::directory_entry& f : fs::directory_iterator(folder, ec)) {
    if (f.is_regular_file() && entries.count(f.path().filename().string()) == 0) {
      std::cerr << "not written by the generator: " << f.path() << "\n";
      ++faults;
    }
  }
  if (ec) {
    std::cerr << "cannot list " << folder << "\n";
    return 1;
  }
  if (faults != 0) std::cerr << "run scripts/make-example.sh to write the example again\n";
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) != "--check") return Write(argv[1]);
  if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
  std::cerr << "usage: vexo_make_example FOLDER | --check FOLDER\n";
  return 2;
}

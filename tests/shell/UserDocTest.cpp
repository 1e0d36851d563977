// User-window documents: the window entry read field by field, groups
// flattened, objects filed into the role lists, bad entries, the scripts,
// the reset, look-ups, the object operations and the layer drawing.
#include <gtest/gtest.h>

#include "UserWindowTestSupport.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "graphics/DrawContainers.h"
#include "graphics/EventDispatch.h"
#include "os/Encoding.h"
#include "os/SystemServices.h"

namespace {

using namespace uw_test;

// Pins the state a document has before any load. Later tests lean on it: id -1 and an empty
// window's settings are also what a reset or a failed load by id must return to.
TEST(UserDocTest, ANewDocumentHasTheDefaultsOfAnEmptyWindow) {
  C0DocUser doc;
  EXPECT_EQ(doc.m_settings.nWindowId, -1);
  EXPECT_EQ(doc.m_settings.strDescription, GbkFromUtf8("自定义窗口，运行时可见"));
  EXPECT_EQ(doc.m_settings.strCaption, GbkFromUtf8("自定义窗口"));
  EXPECT_EQ(doc.m_settings.nWidth, 750);
  EXPECT_EQ(doc.m_settings.nHeight, 550);
  EXPECT_EQ(doc.m_settings.crBackground, 0xC0C0C0u);
  // The constructor's period is 1000, while ResetDocument leaves -1, so a new document and a reset
  // one differ in this field.
  EXPECT_EQ(doc.m_nCyclicPeriod, 1000);
  EXPECT_EQ(doc.m_settings.GetScrollFlag(), 0);
  EXPECT_EQ(doc.m_settings.arrSettings5to11[6], 1);
  // The need starts at no less than the object's own size and is raised from there by measured
  // loads.
  EXPECT_GE(doc.m_dwMemoryNeed, sizeof(C0DocUser));
}

// The current document is a shared raw pointer. Constructing another document must not change it,
// and destroying one may clear it only when it points at that very document.
TEST(UserDocTest, AScratchDocumentNeitherPublishesItselfNorLeavesTheCurrentOneDangling) {
  C0DocUser shown;
  SetCurWindowDoc(&shown);
  {
    C0DocUser scratch;
    EXPECT_EQ(GetCurWindowDoc(), &shown);
  }
  EXPECT_EQ(GetCurWindowDoc(), &shown);
  {
    // The unique_ptr dies at the closing brace while its document is still the current one, so the
    // destructor has to null the shared pointer. Otherwise the next reader would follow a freed
    // address.
    auto current = std::make_unique<C0DocUser>();
    SetCurWindowDoc(current.get());
  }
  EXPECT_EQ(GetCurWindowDoc(), nullptr);
}

// Nearly every field gets its own value, so two fields read in the wrong order show up as a
// mismatch instead of cancelling out.
TEST(UserDocTest, TheEntryIsReadFieldByFieldToItsLastByte) {
  wndrec::Window w;
  w.id = 7;
  w.name = "Pump";
  w.description = "d";
  w.caption = "Pumps";
  w.left = 1;
  w.top = 2;
  w.width = 800;
  w.height = 600;
  for (int i = 0; i < 7; ++i) w.settings5to11[i] = 50 + i;
  w.background = 0x123456;
  for (int i = 0; i < 5; ++i) w.settings12to16[i] = 60 + i;
  w.cyclicPeriod = 250;
  w.openScript = {1, 2, 3, 4};
  w.cyclicScript = {5, 6, 7, 8, 9, 10, 11, 12};
  // The three scripts have 4, 8 and 0 bytes. The differing lengths prove that each is read by its
  // own size, and the empty one that a zero length is accepted.
  w.closeScript = {};
  w.objects = {wndrec::Rect(0, 0, 10, 10, "r1"), wndrec::Rect(5, 5, 20, 20, "r2")};
  graphrec::Handler h;
  h.event = 10;
  w.handlers = {h};
  CByteStream stream;
  const CByteArray bytes = w.Bytes().Array();
  stream.WriteBytes(bytes);
  // Writing has to be finished and the mode set to 0 before the document can read the same stream
  // from its start.
  stream.Finish().SetMode(0);
  C0DocUser doc;
  ASSERT_TRUE(doc.LoadFromStream(stream)) << doc.GetLoadFault();
  // Ending exactly at the size shows that no trailing bytes were left unread, which comparing
  // field values alone would not reveal.
  EXPECT_EQ(stream.GetPosition(), bytes.GetSize());
  const CWndSettings& s = doc.m_settings;
  EXPECT_EQ(s.nWindowId, 7);
  EXPECT_EQ(s.strName, CString("Pump"));
  EXPECT_EQ(s.strDescription, CString("d"));
  EXPECT_EQ(s.strCaption, CString("Pumps"));
  EXPECT_EQ(s.nLeft, 1);
  EXPECT_EQ(s.nTop, 2);
  EXPECT_EQ(s.nWidth, 800);
  EXPECT_EQ(s.nHeight, 600);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.arrSettings5to11[i], 50 + i);
  // The scroll flag is element 5 of the seven settings, hence 50 + 5 = 55.
  EXPECT_EQ(s.GetScrollFlag(), 55);
  EXPECT_EQ(s.crBackground, 0x123456u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.arrSettings12to16[i], 60 + i);
  EXPECT_EQ(doc.m_nCyclicPeriod, 250);
  EXPECT_EQ(Bytes(doc.m_openScript), (std::vector<BYTE>{1, 2, 3, 4}));
  EXPECT_EQ(doc.m_cyclicScript.GetSize(), 8);
  EXPECT_TRUE(doc.m_closeScript.IsEmpty());
  ASSERT_EQ(doc.GetDrawObjectCount(), 2);
  EXPECT_EQ(doc.GetDrawObjectAt(1)->m_strName, CString("r2"));
  // After a load the index equals the position in the draw list, and each object points back at
  // its document.
  EXPECT_EQ(doc.GetDrawObjectAt(1)->m_nIndex, 1);
  EXPECT_EQ(doc.GetDrawObjectAt(0)->m_pDocument, &doc);
  ASSERT_EQ(doc.m_arrWndEvents.size(), 1u);
  EXPECT_EQ(doc.m_arrWndEvents[0]->m_nEvent, 10);
}

// Flattening puts the members into the document's own list first and the group itself after them,
// so the group "g" gets index 3 and "after" moves to 4.
TEST(UserDocTest, AGroupOfThreeLoadsAsThreeObjectsIndexedBeforeTheEmptyGroup) {
  graphrec::Base group;
  group.Rect(100, 100, 300, 300);
  group.name = "g";
  wndrec::Window w;
  w.objects = {graphrec::Object(0x503A, group,
                                graphrec::Children({wndrec::Rect(0, 0, 5000, 5000, "a"),
                                                    wndrec::Rect(5000, 0, 10000, 5000, "b"),
                                                    wndrec::Rect(0, 5000, 10000, 10000, "c")})),
               wndrec::Rect(1, 1, 2, 2, "after")};
  C0DocUser doc;
  ASSERT_TRUE(LoadEntry(doc, w.Bytes())) << doc.GetLoadFault();
  ASSERT_EQ(doc.GetDrawObjectCount(), 5);
  const char* names[] = {"a", "b", "c", "g", "after"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.GetDrawObjectAt(i)->m_strName, CString(names[i])) << i;
    EXPECT_EQ(doc.GetDrawObjectAt(i)->m_nIndex, i);
    EXPECT_EQ(doc.GetDrawObjectAt(i)->m_bVisible, 1);
  }
  // Members are placed into the group's rectangle.
  CRect rc;
  // Member coordinates run from 0 to 10000 across the group. For "b", left 5000 becomes 100 + 5000
  // * 200 / 10000 = 200 and right 10000 becomes 300. Vertically 0 to 5000 becomes 100 to 200.
  doc.GetDrawObjectAt(1)->GetRect(&rc);
  EXPECT_EQ(rc.left, 200);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.top, 100);
  EXPECT_EQ(rc.bottom, 200);
  // The group stays as an object but has given up its children. If it kept them, the same members
  // would be held twice, once by the group and once by the document.
  auto* unit = dynamic_cast<CDrawUnit*>(doc.GetDrawObjectAt(3));
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(unit->m_arrChildren.empty());
  // Every object, the group too, is static and in the overlap list.
  EXPECT_EQ(doc.m_arrOverlap.size(), 5u);
}

TEST(UserDocTest, ObjectsAreFiledByTheirListFlagsAndHandlers) {
  C0DocUser doc;
  auto flags = [&doc](std::int32_t f) { return Place(doc, MakeRect(0, 0, 1, 1, 0, f)); };
  ScriptedRect* refresh = flags(LIST_REFRESH);
  // A blink phase takes precedence over refreshing: this object must turn up in the phase 2 list
  // and be absent from the refresh list, although both flags are set.
  ScriptedRect* refreshAndBlink2 = flags(LIST_REFRESH | LIST_PHASE2);
  ScriptedRect* mouse = flags(LIST_MOUSE);
  ScriptedRect* allBlinks = flags(LIST_PHASE1 | LIST_PHASE2 | LIST_PHASE3 | LIST_ALARM);
  // Without LIST_MOUSE but with a handler: in the input list, top-most first.
  auto withHandler = [&doc] {
    auto rect = MakeRect(0, 0, 1, 1, 0, 0);
    rect->m_arrEvents.push_back(std::make_unique<CEventDispatch>());
    return Place(doc, std::move(rect));
  };
  ScriptedRect* x = withHandler();
  ScriptedRect* y = withHandler();
  auto dyn = MakeRect(0, 0, 1, 1, 0, 0);
  dyn->m_bDynamic = 1;
  ScriptedRect* dynamic = Place(doc, std::move(dyn));

  EXPECT_EQ(doc.m_arrRefresh, (CDrawObjPtrArray{refresh}));
  EXPECT_EQ(doc.m_arrPhase2, (CDrawObjPtrArray{refreshAndBlink2, allBlinks}));
  EXPECT_EQ(doc.m_arrPhase1, (CDrawObjPtrArray{allBlinks}));
  EXPECT_EQ(doc.m_arrPhase3, (CDrawObjPtrArray{allBlinks}));
  EXPECT_EQ(doc.m_arrAlarm, (CDrawObjPtrArray{allBlinks}));
  // Objects were placed in the order mouse, x, y, and the list holds the reverse. Each new input
  // object goes to the front, so a search from the start meets the top-most one first.
  EXPECT_EQ(doc.m_arrInput, (CDrawObjPtrArray{y, x, mouse}));
  EXPECT_EQ(doc.m_arrDynamic, (CDrawObjPtrArray{dynamic}));
  // Seven objects were placed. The dynamic one is kept out of the overlap list, which leaves six.
  EXPECT_EQ(doc.m_arrOverlap.size(), 6u);
}

TEST(UserDocTest, AControlWithItsFlagSetIsDynamic) {
  C0DocUser doc;
  auto ctrl = std::make_unique<CDrawCtrl>();
  ctrl->m_nCtrlFlag = 1;
  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
  // document must own the control before FileObject puts that pointer into the lists.
  CDrawCtrl* raw = ctrl.get();
  doc.m_arrDraw.push_back(std::move(ctrl));
  doc.FileObject(raw);
  // Nobody set m_bDynamic here: FileObject derives it from the control's flag and then files the
  // control as dynamic instead of in the overlap list.
  EXPECT_EQ(raw->m_bDynamic, 1);
  EXPECT_EQ(doc.m_arrDynamic, (CDrawObjPtrArray{raw}));
  EXPECT_TRUE(doc.m_arrOverlap.empty());
}

TEST(UserDocTest, EveryCutOfAnEntryIsRefusedAndLeavesNoObjectBehind) {
  wndrec::Window w;
  w.openScript = {1, 2, 3, 4};
  w.objects = {wndrec::Rect(0, 0, 10, 10, "r1"), wndrec::Rect(5, 5, 20, 20, "r2")};
  graphrec::Handler h;
  h.event = 8;
  w.handlers = {h};
  const std::vector<BYTE> full = w.Bytes().vec();
  // Tries the lengths 0, 3, 6 and so on, always short of the full size. Zero covers an entry with
  // no bytes at all.
  for (size_t n = 0; n < full.size(); n += 3) {
    CTestBytes cut;
    cut.Raw(std::vector<BYTE>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    // A new document per cut keeps the fault text of an earlier cut from satisfying the check for
    // this one.
    C0DocUser doc;
    EXPECT_FALSE(LoadEntry(doc, cut)) << "cut at " << n;
    EXPECT_FALSE(doc.GetLoadFault().empty());
  }
}

TEST(UserDocTest, AnUnknownObjectCodeEndsTheLoad) {
  wndrec::Window w;
  graphrec::Base base;
  // A valid object comes first, so the failure must come from the second one's code, which the
  // fault text has to name in hex.
  w.objects = {wndrec::Rect(0, 0, 10, 10, "ok"), graphrec::Object(0x5001, base)};
  C0DocUser doc;
  EXPECT_FALSE(LoadEntry(doc, w.Bytes()));
  EXPECT_NE(doc.GetLoadFault().find("0x5001"), std::string::npos) << doc.GetLoadFault();
}

TEST(UserDocTest, AnObjectCountBeyondTheBytesIsRefusedBeforeAnythingIsMade) {
  wndrec::Window w;
  CTestBytes bytes = w.Bytes();
  // The entry without objects and handlers, then a huge object count.
  std::vector<BYTE> head = bytes.vec();
  // With no objects and no handlers, the entry ends in two zero counts of four bytes each.
  // Dropping both lets the next line put its own object count in that place.
  head.resize(head.size() - 8);
  CTestBytes bad;
  bad.Raw(head).I32(0x7FFFFFFF);
  C0DocUser doc;
  EXPECT_FALSE(LoadEntry(doc, bad));
  EXPECT_EQ(doc.GetDrawObjectCount(), 0);
}

// The result tells whether the id has a usable entry name, not whether the load succeeded. Callers
// that need to know about a bad entry can't rely on it.
TEST(UserDocTest, LoadingByIdReadsTheTrimmedEntryNameAndABadEntryGivesAnEmptyWindowAndABox) {
  FakeWindowSource source;
  CountingShell shell;
  CShellServicesScope scope(&shell);
  wndrec::Window good;
  good.id = 3;
  good.name = "three";
  good.objects = {wndrec::Rect(0, 0, 10, 10, "r")};
  // Window 3 has blanks around its name, which must be trimmed before the entry is looked up.
  // Window 5 has nothing but blanks and counts as having no name.
  source.names = {{3, "  VEXO_WND_3 "}, {4, "VEXO_WND_4"}, {5, "   "}};
  source.entries["VEXO_WND_3"] = good.Bytes().Array();
  CTestBytes cut;
  cut.I32(4).Str("four");
  source.entries["VEXO_WND_4"] = cut.Array();

  C0DocUser doc;
  EXPECT_TRUE(doc.LoadWindowById(3));
  EXPECT_EQ(source.lastEntry, "VEXO_WND_3");
  EXPECT_EQ(doc.m_settings.strName, CString("three"));
  EXPECT_EQ(doc.GetDrawObjectCount(), 1);
  EXPECT_TRUE(shell.texts.empty());

  C0DocUser bad;
  // The cut entry still holds a readable id and name. Both must be wiped after the failure, so the
  // checks expect id -1 and an empty name instead of 4 and "four".
  EXPECT_TRUE(bad.LoadWindowById(4));
  EXPECT_EQ(bad.m_settings.nWindowId, -1);
  EXPECT_TRUE(bad.m_settings.strName.IsEmpty());
  EXPECT_EQ(bad.GetDrawObjectCount(), 0);
  EXPECT_EQ(shell.texts.size(), 1u);
  EXPECT_EQ(shell.stops, 1);

  C0DocUser none;
  const int reads = source.reads;
  EXPECT_FALSE(none.LoadWindowById(5));
  EXPECT_FALSE(none.LoadWindowById(99));
  // Both refusals happen before the source is asked for an entry, so the read count stands still.
  EXPECT_EQ(source.reads, reads);
  // A missing entry reads nothing and loads nothing.
  source.names[6] = "VEXO_WND_6";
  // A name without an entry behind it is no error: the answer is true, the document stays empty,
  // and the box count remains at the one from window 4.
  EXPECT_TRUE(none.LoadWindowById(6));
  EXPECT_EQ(none.GetDrawObjectCount(), 0);
  EXPECT_EQ(shell.texts.size(), 1u);
}

// Free memory that drops by a set amount while a window loads.
class DroppingMemory final : public ISystemServices {
public:
  void SendKeyEvent(BYTE, bool, bool) override {}
  bool StartProgram(const CString&, int) override { return false; }
  bool FindWindowProcess(const CString&, DWORD&) override { return false; }
  int CloseProcessGently(DWORD, DWORD) override { return CLOSE_PROCESS_FAILED; }
  bool GetMemoryStatus(MemoryStatus& out) override {
    // Even calls report the first value and odd calls the second, matching one reading before a
    // load and one after. The count runs on across loads, so an odd number of readings in one load
    // would swap the two values for the next.
    out.availVirtual = (calls++ % 2 == 0) ? first : second;
    return true;
  }
  std::uint64_t first = 0, second = 0;
  int calls = 0;
};

TEST(UserDocTest, TheMemoryNeedRisesToTheLargestDropAndIgnoresGrowth) {
  DroppingMemory memory;
  CSystemServicesScope scope(&memory);
  wndrec::Window w;
  const CByteArray bytes = w.Bytes().Array();
  C0DocUser doc;
  const std::uint32_t base = doc.m_dwMemoryNeed;
  // A reading clamped to 32 bits would be the same before and after the load and hide the drop.
  memory.first = 10'000'000'000ull;  // above 32 bits
  memory.second = memory.first - 3'000'000;
  doc.LoadWindowDoc(bytes);
  EXPECT_EQ(doc.m_dwMemoryNeed, 3'000'000u);
  // A drop of 1,000 is below the 3,000,000 already recorded. The need keeps its maximum across
  // loads of the same document.
  memory.second = memory.first - 1'000;
  doc.LoadWindowDoc(bytes);
  EXPECT_EQ(doc.m_dwMemoryNeed, 3'000'000u);
  C0DocUser grown;
  // Here free memory grows during the load. Subtracting unsigned values blindly would wrap to a
  // huge need, so the starting value must survive.
  memory.second = memory.first + 5'000'000;
  grown.LoadWindowDoc(bytes);
  EXPECT_EQ(grown.m_dwMemoryNeed, base);
}

TEST(UserDocTest, ResetEmptiesTheDocument) {
  wndrec::Window w;
  w.id = 9;
  w.background = 0x00FF00;
  w.settings5to11[5] = 1;
  w.openScript = {1, 2, 3, 4};
  w.objects = {wndrec::Rect(0, 0, 10, 10, "r", LIST_REFRESH)};
  w.handlers = {graphrec::Handler()};
  C0DocUser doc;
  ASSERT_TRUE(LoadEntry(doc, w.Bytes()));
  // Set by hand, since the rectangle in this window does not number any curves. The reset must
  // bring the counter back to 0.
  doc.m_nPictureCounter = 4;
  doc.ResetDocument();
  EXPECT_EQ(doc.GetDrawObjectCount(), 0);
  EXPECT_TRUE(doc.m_arrRefresh.empty());
  EXPECT_TRUE(doc.m_arrOverlap.empty());
  EXPECT_TRUE(doc.m_arrWndEvents.empty());
  EXPECT_TRUE(doc.m_openScript.IsEmpty());
  EXPECT_EQ(doc.m_settings.crBackground, 0xC0C0C0u);
  EXPECT_EQ(doc.m_nCyclicPeriod, -1);
  EXPECT_EQ(doc.m_nPictureCounter, 0);
  EXPECT_EQ(doc.m_settings.nWindowId, -1);
  EXPECT_TRUE(doc.m_settings.strName.IsEmpty());
  EXPECT_EQ(doc.m_settings.GetScrollFlag(), 0);
}

TEST(UserDocTest, NameLookUpsIgnoreCaseAndUniqueNamesCountUp) {
  C0DocUser doc;
  Place(doc, MakeRect(0, 0, 1, 1, 0))->m_strName = CString("");
  ScriptedRect* valve = Place(doc, MakeRect(0, 0, 1, 1, 0));
  valve->m_strName = CString("Valve");
  Place(doc, MakeRect(0, 0, 1, 1, 0))->m_strName = CString("sub0");
  Place(doc, MakeRect(0, 0, 1, 1, 0))->m_strName = CString("SUB1");
  EXPECT_EQ(doc.FindObjectByName(CString("VALVE")), valve);
  // An object with an empty name does exist, yet an empty search must find nothing rather than
  // that unnamed object.
  EXPECT_EQ(doc.FindObjectByName(CString("")), nullptr);
  EXPECT_EQ(doc.FindObjectByName(CString("pump")), nullptr);
  CString name("sub");
  // The name is changed in place. Numbers are tried from 0: "sub0" is taken, "sub1" collides with
  // "SUB1" because case is ignored, and "sub2" is free.
  doc.MakeUniqueObjectName(name);
  EXPECT_EQ(name, CString("sub2"));
}

TEST(UserDocTest, RemovingTakesTheObjectOutOfEveryListAndDeletingAStrangerDoesNothing) {
  C0DocUser doc;
  ScriptedRect* a = Place(doc, MakeRect(0, 0, 1, 1, 0, LIST_REFRESH | LIST_MOUSE));
  ScriptedRect* b = Place(doc, MakeRect(0, 0, 1, 1, 0, LIST_PHASE1 | LIST_ALARM));
  ScriptedRect stranger;
  // The stranger lives on the stack, so the document must check that it holds the object before
  // freeing anything.
  doc.DeleteObject(&stranger);
  EXPECT_EQ(doc.GetDrawObjectCount(), 2);
  doc.DeleteObject(a);
  EXPECT_EQ(doc.GetDrawObjectCount(), 1);
  EXPECT_EQ(doc.GetDrawObjectAt(0), b);
  EXPECT_TRUE(doc.m_arrRefresh.empty());
  EXPECT_TRUE(doc.m_arrInput.empty());
  EXPECT_EQ(doc.m_arrOverlap, (CDrawObjPtrArray{b}));
  // Indexes are not renumbered.
  EXPECT_EQ(b->m_nIndex, 1);
  // DrawLayers draws nothing while this flag is set, so a removal that left it on would blank the
  // window.
  EXPECT_EQ(doc.m_bBusy, 0);
}

TEST(UserDocTest, RectanglesLabelsAndControlsFilledWithTheirBrushAreRegionRedrawable) {
  C0DocUser doc;
  CDrawRect rect;
  CDrawLabel label;
  CDrawCtrl ctrl;
  CDrawEllipse ellipse;
  // All four get a brush, so the ellipse can be refused only for its type. Clearing the
  // rectangle's brush further down tests the other condition.
  for (CDrawObj* obj : std::initializer_list<CDrawObj*>{&rect, &label, &ctrl, &ellipse}) obj->m_bUseBrush = 1;
  EXPECT_TRUE(doc.IsRegionRedrawable(&rect));
  EXPECT_TRUE(doc.IsRegionRedrawable(&label));
  EXPECT_TRUE(doc.IsRegionRedrawable(&ctrl));
  EXPECT_FALSE(doc.IsRegionRedrawable(&ellipse));
  rect.m_bUseBrush = 0;
  EXPECT_FALSE(doc.IsRegionRedrawable(&rect));
  EXPECT_FALSE(doc.IsRegionRedrawable(nullptr));
  EXPECT_FALSE(doc.HasMoveAnimation(&rect));
}

class UserDocScriptTest : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the document goes before the environment whose
  // context it was given. Keep env declared ahead of doc.
  UserDocScriptTest() { doc.SetRunContext(env.Context()); }
  RunEnvironment env;
  C0DocUser doc;
};

TEST_F(UserDocScriptTest, TheThreeScriptsRunOnTheEngineAndMalformedOnesNever) {
  doc.m_openScript = env.AddToCounter(1);
  doc.m_cyclicScript = env.AddToCounter(10);
  doc.m_closeScript = env.AddToCounter(100);
  EXPECT_TRUE(doc.RunOpenScript());
  EXPECT_TRUE(doc.RunCyclicScript());
  EXPECT_TRUE(doc.RunCloseScript());
  // Each script adds a different power of ten, so 111 proves that all three ran exactly once. A
  // malformed script that ran would add 1000.
  EXPECT_EQ(env.Counter(), 111);
  // Seven bytes, or no end word: never run.
  CByteArray seven = env.AddToCounter(1000);
  seven.SetSize(7);
  doc.m_cyclicScript = seven;
  EXPECT_FALSE(doc.RunCyclicScript());
  CByteArray noEnd = env.AddToCounter(1000);
  noEnd.SetSize(noEnd.GetSize() - 4);
  doc.m_cyclicScript = noEnd;
  EXPECT_FALSE(doc.RunCyclicScript());
  doc.m_cyclicScript.RemoveAll();
  EXPECT_FALSE(doc.RunCyclicScript());
  EXPECT_EQ(env.Counter(), 111);
}

// Layer drawing on a real surface.
class UserDocDrawTest : public ::testing::Test {
protected:
  // The surface must be declared before the device context, which takes its address. White is the
  // background that untouched pixels are checked against.
  UserDocDrawTest() : surface(40, 40, 0x00FFFFFF), dc(&surface) {}
  CSurface surface;
  CDC dc;
  C0DocUser doc;
};

TEST_F(UserDocDrawTest, HiddenAndCoveredObjectsAreSkippedAndAClipRectangleClips) {
  ScriptedRect* hidden = Place(doc, MakeRect(0, 0, 10, 10, RGB(255, 0, 0)));
  hidden->m_bVisible = 0;
  ScriptedRect* covered = Place(doc, MakeRect(10, 0, 20, 10, RGB(0, 255, 0)));
  covered->m_bCovered = 1;
  ScriptedRect* clipped = Place(doc, MakeRect(0, 20, 20, 30, RGB(0, 0, 255)));
  // Given as left 10, top 30, right 5, bottom 20, it becomes 5 to 10 across and 20 to 30 down. Of
  // the object's width 0 to 20, x = 7 is painted while 2 and 12 stay white.
  clipped->m_pClipRect = std::make_unique<CRect>(10, 30, 5, 20);  // normalised in place
  EXPECT_TRUE(doc.DrawLayers(&dc, nullptr, nullptr, 1));
  EXPECT_EQ(surface.GetPixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(surface.GetPixel(15, 5), RGB(255, 255, 255));
  EXPECT_EQ(surface.GetPixel(2, 25), RGB(255, 255, 255));
  EXPECT_EQ(surface.GetPixel(7, 25), RGB(0, 0, 255));
  EXPECT_EQ(surface.GetPixel(12, 25), RGB(255, 255, 255));
  EXPECT_EQ(clipped->m_pClipRect->left, 5);
  // The clip is the object's own: a later object draws unclipped.
  Place(doc, MakeRect(20, 20, 30, 30, RGB(0, 0, 0)));
  // The clipped object is drawn again before the new one. A clip left on the device context would
  // keep pixel 25, 25 white.
  doc.DrawLayers(&dc, nullptr, nullptr, 1);
  EXPECT_EQ(surface.GetPixel(25, 25), RGB(0, 0, 0));
}

TEST_F(UserDocDrawTest, ALaterObjectIsDrawnOverAnEarlierOneAndAListDrawsOnlyItsObjects) {
  Place(doc, MakeRect(0, 0, 20, 20, RGB(255, 0, 0)));
  ScriptedRect* top = Place(doc, MakeRect(10, 10, 30, 30, RGB(0, 255, 0)));
  doc.DrawLayers(&dc, nullptr, nullptr, 1);
  EXPECT_EQ(surface.GetPixel(15, 15), RGB(0, 255, 0));
  EXPECT_EQ(surface.GetPixel(5, 5), RGB(255, 0, 0));
  // A second surface keeps the pixels of the full drawing from hiding what the restricted one
  // leaves out.
  CSurface other(40, 40, 0x00FFFFFF);
  CDC otherDc(&other);
  const CDrawObjPtrArray only{top};
  // A null list draws the document's objects, while a given list limits the drawing to its
  // members: the red rectangle is missing here.
  doc.DrawLayers(&otherDc, nullptr, &only, 1);
  EXPECT_EQ(other.GetPixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(other.GetPixel(15, 15), RGB(0, 255, 0));
}

TEST_F(UserDocDrawTest, DrawingWhileAnObjectIsRemovedDrawsNothingAndAnswersTrue) {
  Place(doc, MakeRect(0, 0, 20, 20, RGB(255, 0, 0)));
  // Stands in for a removal in progress. The draw must leave the lists alone then, and it answers
  // true so that skipping is not taken for a failure.
  doc.m_bBusy = 1;
  EXPECT_TRUE(doc.DrawLayers(&dc, nullptr, nullptr, 1));
  EXPECT_EQ(surface.GetPixel(5, 5), RGB(255, 255, 255));
}

}  // namespace

// The alarm display: its stream and archive forms, the visibility
// expression, the offers of the main window and the once-a-second flush,
// the refill when its window opens, its script property and method,
// scaling, invalidation through the view and what it paints.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "controls/ArchiveLoadFuzz.h"
#include "controls/ControlArchive.h"
#include "gdi/Region.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawEntryFuzz.h"
#include "graphics/DrawFactory.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphTestSupport.h"
#include "graphics/ObjRecords.h"
#include "graphics/ScopedGraphicsRun.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "support/DataCentreBuilder.h"
#include "graphics/DrawShapes.h"
#include "tables/AlarmDisplayList.h"
#include "tables/AlarmTestSupport.h"
#include "tables/DrawAlm.h"
#include "tables/OwnerListSupport.h"
#include "ui/Input.h"

using almtest::AlarmTail;
using almtest::Event;

namespace {

// Exercises the alarm display from loading to painting. Events reach the list in two ways. An
// offer looks its serial up in the data face's queue and puts the event among the pending ones,
// which an update moves to the list once more than 999 ms have passed. Opening the window, on
// first use or by an update with reason -1, refills the list from the queue itself. Tests of the
// first way queue an event, offer it, advance the fake clock and update. Positions are kept in
// document coordinates, and the view's scroll position converts between these and client ones.
constexpr std::int32_t kWatched = 5;

// Renderer and clock are installed globally, so TearDown withdraws both before the members they
// point to are destroyed. The displays are locals of the tests and hold plain pointers to data and
// doc, which as members outlive them.
class DrawAlmTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTextRenderer(&renderer);
    SetClockForTests(&clock);
    owner.MakeTop(testsupport::Rect(0, 0, 800, 600));
    view = std::make_unique<almtest::FakeView>(owner.GetSafeHwnd());
    doc.view = view.get();
  }
  void TearDown() override {
    ResetClockForTests();
    SetTextRenderer(nullptr);
  }
  // A display of object 5 at (10, 20, 710, 320) in the document, on the fake
  // data face.
  std::unique_ptr<CDrawAlm> Display() {
    // The list is not created here. The first Update or Draw makes it, so events queued before
    // that call arrive by the refill and need no offer.
    auto d = std::make_unique<CDrawAlm>();
    d->m_nDataId = kWatched;
    d->m_rcPos = CRect(10, 20, 710, 320);
    d->m_rowColors[0] = RGB(220, 0, 0);
    d->m_rowColors[1] = RGB(0, 160, 0);
    d->m_rowColors[2] = RGB(0, 0, 200);
    d->SetData(&data);
    d->m_pDocument = &doc;
    return d;
  }
  // Places the event in the data face without telling the display. An offer whose serial is not
  // queued is dropped, so this has to come before OfferAlarm.
  void Queue(std::int32_t serial, std::int32_t dataId = kWatched, std::int32_t state = 0) {
    data.queue[serial] = Event(serial, "A", 4, state, dataId);
  }
  std::vector<std::int32_t> Rows(CDrawAlm& d) {
    std::vector<std::int32_t> serials;
    for (std::int32_t i = 0; i < d.m_list.GetRowCount(); ++i) serials.push_back(d.m_list.GetItemData(i));
    return serials;
  }
  listtest::BlockRenderer renderer;
  FakeClock clock{1000, 0, 100000};
  testsupport::TestWnd owner;
  std::unique_ptr<almtest::FakeView> view;
  almtest::FakeDocument doc;
  almtest::FakeAlarmData data;
};

TEST_F(DrawAlmTest, StreamFromTheWriterLoadsEveryField) {
  // The loader can make the object from its code only while the code is registered. The
  // registration outlasts the load, which is why the last line of the test takes it back.
  EXPECT_TRUE(RegisterAlarmDisplay());
  AlarmTail tail;
  tail.dataId = 17;
  tail.groupFlag = -1;
  tail.dropped1 = "x";
  tail.rowLimit = 12;
  tail.invert = 0;
  tail.widths = {90, 60, 50};
  tail.texts = {"a", "b"};
  graphrec::Base base;
  base.Rect(10, 20, 300, 200);
  const CTestBytes record = graphrec::Object(DRAW_CODE_ALARM_DISPLAY, base, tail.Bytes());
  LoadResult r = LoadRecord(record);
  ASSERT_TRUE(r.obj) << r.fault;
  // A loader that stopped early or read too far would shift whatever follows in the stream, so the
  // end position must match exactly.
  EXPECT_EQ(static_cast<size_t>(r.position), record.size());
  auto* d = dynamic_cast<CDrawAlm*>(r.obj.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_nDataId, 17);
  EXPECT_EQ(d->m_nGroupFlag, -1);
  // COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
  EXPECT_EQ(d->m_rowColors[0], 0x0000FFu);
  EXPECT_EQ(d->m_rowColors[2], 0xFF0000u);
  EXPECT_EQ(d->m_bResizable, 1);
  EXPECT_EQ(d->m_nRowLimit, 12);
  EXPECT_EQ(d->m_columnWidths, (std::vector<std::int32_t>{90, 60, 50}));
  EXPECT_EQ(d->m_columnTexts.size(), 2u);
  EXPECT_EQ(d->m_nListFlags, 3);
  // The tail was given no expression, so the control flag stays 0 and the display is visible at
  // once. With an expression it loads with flag 8 and hidden.
  EXPECT_EQ(d->m_nCtrlFlag, 0);
  EXPECT_EQ(d->m_bVisible, 1);
  EXPECT_EQ(d->m_bRedraw, 1);
  UnregisterDrawControl(DRAW_CODE_ALARM_DISPLAY);
}

TEST_F(DrawAlmTest, CutOrOversizedStreamsAreRefusedAndLeaveTheDisplay) {
  AlarmTail tail;
  tail.widths = {90};
  // LoadFromStream starts at the base part, so these bytes carry no object header, unlike the
  // record of the test before.
  const CTestBytes whole = CTestBytes().Raw(graphrec::Base().Bytes()).Raw(tail.Bytes());
  CTestBytes cut;
  cut.Raw(std::vector<BYTE>(whole.vec().begin(), whole.vec().end() - 6));
  CTestBytes huge;
  huge.Raw(graphrec::Base().Bytes());
  // The fixed fields are complete and start with data id 9. The last number is an array length
  // near the signed maximum with no elements behind it, and the load has to fail on it.
  huge.I32(9).I32(0).I32(0).I32(0).I32(0).Str("").I32(0).I32(0).Str("").I32(0).I32(0x7FFFFFF0);
  for (const CTestBytes* bytes : {&cut, &huge}) {
    CDrawAlm d;
    d.m_nDataId = 3;
    auto stream = ReadingStream(*bytes);
    CGraphReader in(*stream);
    EXPECT_FALSE(d.LoadFromStream(in));
    EXPECT_FALSE(in.Fault().empty());
    // In the second stream data id 9 can be read before the fault is met, so finding 3 shows that
    // fields are assigned after the whole form has been read.
    EXPECT_EQ(d.m_nDataId, 3) << "nothing taken";
    EXPECT_TRUE(d.m_columnWidths.empty());
  }
}

// The three arrays (code, widths, texts) of the archive form.
archive_bytes::Bytes AlarmArrays() {
  using namespace archive_bytes;
  // The second argument is the id of the value the expression reads; the visibility test sets
  // numbers[11] for an expression made with 11.
  const CByteArray code = ExprCode(kFloatExprWord, 4);
  return Cat({ByteArray(code.vec()), LongArray({70, 80}), TextArray({"t"})});
}

// The whole display: class tag, base part, the arrays, then data id, group
// flag, the three row colours, a dropped text, resizable, row limit, a
// dropped text and the invert flag.
archive_bytes::Bytes HandWrittenAlarmDisplay() {
  using namespace archive_bytes;
  ctlarchive::Base base;
  base.left = 10;
  base.right = 710;
  // 0xFFFFFFFF comes back as group flag -1. The colours 1, 2 and 3 differ, so reading 2 as the
  // middle one shows that they were taken from the right place.
  return Cat({NewClass("CDrawAlm"), ctlarchive::BasePart(base), AlarmArrays(), Long(42), Long(0xFFFFFFFFu), Long(1),
              Long(2), Long(3), ShortText("drop"), Long(1), Long(9), ShortText(""), Long(1)});
}

TEST_F(DrawAlmTest, ArchiveFormReadsTheArraysThenTheFields) {
  // ReadObject makes the object from the class name in the bytes, so the class has to be
  // registered first.
  ASSERT_TRUE(RegisterAlarmDisplay());
  using namespace archive_bytes;
  const Bytes arrays = AlarmArrays();
  const Bytes whole = HandWrittenAlarmDisplay();
  CByteArray bytes;
  bytes.vec() = whole;
  CArchive in(bytes);
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* loaded = dynamic_cast<CDrawAlm*>(obj.get());
  ASSERT_NE(loaded, nullptr);
  CDrawAlm& d = *loaded;
  // Nothing left over means that the two dropped texts were consumed as well, though no field
  // holds them.
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  EXPECT_EQ(d.m_rcPos, CRect(10, 0, 710, 50));
  EXPECT_EQ(d.m_nDataId, 42);
  EXPECT_EQ(d.m_nGroupFlag, -1);
  EXPECT_EQ(d.m_rowColors[1], 2u);
  EXPECT_EQ(d.m_nRowLimit, 9);
  EXPECT_EQ(d.m_bInvert, 1);
  EXPECT_EQ(d.m_columnWidths, (std::vector<std::int32_t>{70, 80}));
  EXPECT_EQ(d.m_nCtrlFlag, 8);
  EXPECT_EQ(d.m_bVisible, 0) << "hidden until the expression is evaluated";

  // Storing writes the three arrays only.
  CArchive stored;
  // Loading and storing are not mirror images: the base part, data id 42, row limit 9 and the
  // other plain fields are absent from the stored bytes, which equal AlarmArrays.
  d.Serialize(stored);
  EXPECT_EQ(stored.GetBytes(), arrays);

  // A cut archive throws and leaves the display as it was.
  CByteArray cut;
  cut.vec().assign(bytes.vec().begin(), bytes.vec().end() - 3);
  CArchive short_(cut);
  CDrawAlm e;
  e.m_nDataId = 8;
  EXPECT_THROW(e.Serialize(short_), CArchiveException);
  EXPECT_EQ(e.m_nDataId, 8);
  EXPECT_TRUE(e.m_columnWidths.empty());
}

TEST_F(DrawAlmTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  ASSERT_TRUE(RegisterAlarmDisplay());
  // The starting bytes are those the reading test loads in full, so a refusal comes from the
  // damage and not from the sample.
  archfuzz::FuzzArchivedObject("CDrawAlm", HandWrittenAlarmDisplay(), 0x5EED0C01u);
}

TEST_F(DrawAlmTest, VisibilityExpressionHidesTheDisplayUntilItsFirstEvaluation) {
  const struct {
    std::int32_t invert;
    float value;
    std::int32_t visible;
  } rows[] = {{0, 1.7f, 1}, {0, 0.4f, 0}, {1, 0.4f, 1}, {1, -2.0f, 0}};
  // 0.4 counts as false though it is not zero, and -2.0 counts as true, so the rule is neither a
  // plain comparison with zero nor a check for a positive value. The invert flag then turns the
  // result round: 0.4 with invert 1 shows the display.
  for (const auto& row : rows) {
    AlarmTail tail;
    tail.invert = row.invert;
    const CByteArray code = ExprCode(kFloatExprWord, 11);
    tail.code.assign(code.vec().begin(), code.vec().end());
    auto d = Display();
    auto stream = ReadingStream(CTestBytes().Raw(graphrec::Base().Bytes()).Raw(tail.Bytes()));
    CGraphReader in(*stream);
    ASSERT_TRUE(d->LoadFromStream(in)) << in.Fault();
    // Loading replaced the position with the one in the record's base part, so the usual rectangle
    // is put back.
    d->m_rcPos = CRect(10, 20, 710, 320);
    EXPECT_EQ(d->m_bVisible, 0);
    EXPECT_EQ(d->m_nCtrlFlag, 8);
    // The value has to exist before the update, because a failed evaluation would skip the update
    // and leave the list uncreated.
    data.numbers[11] = row.value;
    d->Update(view.get(), 0);
    EXPECT_EQ(d->m_bVisible, row.visible) << row.invert << " " << row.value;
    EXPECT_EQ(d->m_list.IsVisible(), row.visible != 0);
  }
}

TEST_F(DrawAlmTest, FailedEvaluationSkipsTheUpdateButStillFlushes) {
  auto d = Display();
  d->m_visibilityCode = ExprCode(kFloatExprWord, 99);  // the fake fails it
  // Flag 8 and hidden is the state that loading leaves for a display with an expression; here it
  // is set by hand.
  d->m_nCtrlFlag = 8;
  d->m_bVisible = 0;
  Queue(1);
  d->OfferAlarm(1, kWatched);
  ASSERT_EQ(d->m_arrPending.size(), 1u);
  clock.Advance(1000);
  // A failed evaluation ends the update before the list is made, but the flush must run all the
  // same, or the pending events would grow with each offer. The event is still in the queue, from
  // which a later refill can take it.
  EXPECT_EQ(d->Update(view.get(), 0), 0);
  EXPECT_FALSE(d->m_list.IsCreated()) << "nothing else happens";
  EXPECT_TRUE(d->m_arrPending.empty()) << "the pending events do not pile up";
}

TEST_F(DrawAlmTest, GroupMembershipFiltersOffers) {
  auto d = Display();
  d->m_nGroupFlag = -1;
  d->m_nDataId = -100;
  // The fake's group is -100 with object 7 as its member. Serial 1 belongs to 7 and is taken;
  // serial 2 belongs to 8 and is turned away although it is queued.
  data.group = -100;
  data.members = {7};
  Queue(1, 7);
  Queue(2, 8);
  d->OfferAlarm(1, 7);
  d->OfferAlarm(2, 8);
  ASSERT_EQ(d->m_arrPending.size(), 1u);
  EXPECT_EQ(d->m_arrPending[0].serial, 1);
  // A failing membership call ends it too.
  d->m_nDataId = -200;
  d->OfferAlarm(1, 7);
  EXPECT_EQ(d->m_arrPending.size(), 1u);
  // A single object takes its own id only, and only serials in the queue.
  auto single = Display();
  // Serial 2 is queued but belongs to object 8; serial 3 comes with the right object id but was
  // never queued. Either fault alone is enough to drop an offer.
  single->OfferAlarm(2, 8);
  single->OfferAlarm(3, kWatched);
  EXPECT_TRUE(single->m_arrPending.empty());
}

TEST_F(DrawAlmTest, OneSerialOfferedTwiceGivesTwoRows) {
  auto d = Display();
  // Opens the list while the queue is empty, so the refill brings no rows and both rows below come
  // from the offers.
  d->Update(view.get(), 0);
  ASSERT_TRUE(d->m_list.IsCreated());
  Queue(4);
  d->OfferAlarm(4, kWatched);
  // Pending events are not compared with one another. What the display does leave out is an offer
  // whose event a refill has already shown, as the reopen test checks.
  d->OfferAlarm(4, kWatched);
  clock.Advance(1000);
  d->Update(view.get(), 0);
  EXPECT_EQ(Rows(*d), (std::vector<std::int32_t>{4, 4}));
}

TEST_F(DrawAlmTest, OffersWithinASecondArriveInOneFlush) {
  auto d = Display();
  d->Update(view.get(), 0);
  for (int s = 1; s <= 10; ++s) {
    Queue(s);
    d->OfferAlarm(s, kWatched);
    // Ten steps of 90 ms make 900 ms since the first update, which is short of the limit, so the
    // updates in the loop must leave the rows alone.
    clock.Advance(90);
    d->Update(view.get(), 0);
    EXPECT_EQ(d->m_list.GetRowCount(), 0) << s;
  }
  clock.Advance(999 - 900);
  d->Update(view.get(), 0);
  EXPECT_EQ(d->m_list.GetRowCount(), 0) << "999 ms is not more than 999";
  // Now 1000 ms have passed, the first value above 999, and the ten waiting events arrive
  // together.
  clock.Advance(1);
  d->Update(view.get(), 0);
  EXPECT_EQ(d->m_list.GetRowCount(), 10);
  EXPECT_TRUE(d->m_arrPending.empty());
}

TEST_F(DrawAlmTest, FlushSurvivesTheTickWrapping) {
  // Set before the display is made and updated, so that its flush time is taken just before the
  // wrap.
  clock.SetTick(0xFFFFFF00u);
  auto d = Display();
  d->Update(view.get(), 0);
  Queue(1);
  d->OfferAlarm(1, kWatched);
  clock.SetTick(0x00000300u);  // 1024 ms later, past the wrap
  // Unsigned subtraction gives 0x300 - 0xFFFFFF00 = 0x400, which is 1024 and above 999. Comparing
  // the two ticks directly would see time run backwards and hold the event.
  d->Update(view.get(), 0);
  EXPECT_EQ(d->m_list.GetRowCount(), 1);
}

TEST_F(DrawAlmTest, ReasonMinusOneRefillsFromARealDataCentre) {
  DataCentreBuilder b;
  const std::int32_t a = b.AddFloat("A", 0.0f);
  const std::int32_t other = b.AddFloat("B", 0.0f);
  CCenterData centre;
  b.Build(centre);
  CCenterDataAccess access(centre);
  CBuiltinTable builtins;
  CScriptEngine engine(access, builtins);
  // Declared after the centre and the engine, so it ends before either of them is destroyed.
  ScopedGraphicsRun run(centre, engine);
  doc.run.pEngine = &engine;
  doc.run.pCenterData = &centre;
  auto announce = [&](std::int32_t id, std::int32_t state) {
    // The event goes in with serial 0 and the centre numbers it in the order of announcement. The
    // three calls below become 1, 2 and 3, of which the display of A gets 1 and 3.
    CAlmEvent e = Event(0, id == a ? "A" : "B", 4, state, id);
    centre.AnnounceAlarmEvent(e);
  };
  announce(a, 0);
  announce(other, 0);
  announce(a, 1);
  auto d = Display();
  CRunTableData runData(d.get());
  d->SetData(&runData);
  d->m_nDataId = a;
  // Reason 0 is enough here, because making the list on the first update includes the refill.
  d->Update(view.get(), 0);
  EXPECT_EQ(Rows(*d), (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(d->m_list.IsVisible());
  announce(a, 0);
  announce(other, 1);
  d->Update(view.get(), -1);
  EXPECT_EQ(Rows(*d), (std::vector<std::int32_t>{1, 3, 4})) << "emptied and refilled";
  // The refill has to clear the kept events as well as the rows; otherwise the two from the first
  // fill would remain and make five.
  EXPECT_EQ(d->m_list.GetKeptCount(), 3);
  // The main window's offer finds the event in the run's queue.
  announce(a, 2);
  // This is the sixth announcement, hence serial 6. It waits among the pending events, since no
  // update follows.
  d->OfferAlarm(6, a);
  ASSERT_EQ(d->m_arrPending.size(), 1u);
  EXPECT_EQ(d->m_arrPending[0].state, 2);
}

// The window of a display is left and opened again while alarm events
// come: the refill on the reopen takes the events queued by then, and the
// main window's messages of some of them are still to come or wait in the
// display's queue. Every event shows once, in the order of its arrival.
TEST_F(DrawAlmTest, AReopenedDisplayShowsEveryEventOnceInArrivalOrder) {
  // kPost queues an event without a message, kOffer delivers the message of one already queued,
  // kFlush lets a second pass before updating, and kReopen updates with reason -1 without moving
  // the clock.
  enum Op { kPost, kOffer, kPostAndOffer, kFlush, kReopen };
  struct Step {
    Op op;
    std::int32_t serial;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::int32_t> rows;
  } cases[] = {
      {"offers queued when the window was left",
       {{kPostAndOffer, 1}, {kPostAndOffer, 2}, {kReopen, 0}, {kFlush, 0}},
       {1, 2}},
      {"messages handled after the refill",
       {{kPost, 1}, {kPost, 2}, {kReopen, 0}, {kOffer, 1}, {kOffer, 2}, {kFlush, 0}},
       {1, 2}},
      {"one shown, one queued, two while away",
       {{kPostAndOffer, 1}, {kFlush, 0}, {kPostAndOffer, 2}, {kPost, 3}, {kPost, 4}, {kReopen, 0}, {kFlush, 0}},
       {1, 2, 3, 4}},
      {"a queued one and a newer one after the reopen",
       {{kPostAndOffer, 1}, {kReopen, 0}, {kPostAndOffer, 2}, {kFlush, 0}},
       {1, 2}},
      {"a late message between newer ones",
       {{kPost, 1}, {kPost, 2}, {kReopen, 0}, {kOffer, 2}, {kPostAndOffer, 3}, {kFlush, 0}, {kPostAndOffer, 4},
        {kFlush, 0}},
       {1, 2, 3, 4}},
      {"two reopens with a flush between",
       {{kPostAndOffer, 1}, {kReopen, 0}, {kFlush, 0}, {kPostAndOffer, 2}, {kReopen, 0}, {kOffer, 2},
        {kPostAndOffer, 3}, {kFlush, 0}},
       {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases use the same serials, so the events of the last one must go; the new display
    // starts without rows or pending events.
    data.queue.clear();
    auto d = Display();
    d->Update(view.get(), 0);
    ASSERT_TRUE(d->m_list.IsCreated());
    for (const Step& step : c.steps) {
      // An event has to be queued before it is offered, so the order of these lines matters. In
      // the third case 1 is a row and 2 is pending when the reopen refills 1 to 4; the pending 2
      // must then be dropped, or it would appear twice.
      if (step.op == kPost || step.op == kPostAndOffer) Queue(step.serial);
      if (step.op == kOffer || step.op == kPostAndOffer) d->OfferAlarm(step.serial, kWatched);
      if (step.op == kFlush) clock.Advance(1000);
      if (step.op == kFlush || step.op == kReopen) d->Update(view.get(), step.op == kReopen ? -1 : 0);
    }
    EXPECT_EQ(Rows(*d), c.rows);
    // Events that the refill already showed must leave the pending ones too, not merely be skipped
    // when rows are added.
    EXPECT_TRUE(d->m_arrPending.empty());
  }
}

// Looks at the list as the data centre's refill leaves it, locks still held.
class LockedRefillData : public almtest::FakeAlarmData {
public:
  // The base class fills the list first, so the recorded values are those right after the last row
  // went in. The cast holds because the display passes its own CAlmList to the refill.
  void CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) override {
    FakeAlarmData::CollectRecentAlarms(list, id, groupMode);
    auto& rows = static_cast<CAlmList&>(list);
    barDuringRefill = rows.VerticalBar().IsCreated();
    rowsDuringRefill = rows.GetRowCount();
  }
  // Both members start with values the test rejects, so a refill that never ran cannot pass.
  bool barDuringRefill = true;
  int rowsDuringRefill = 0;
};

TEST_F(DrawAlmTest, RefillOnlyMarksTheListAndLaysItOutAfterwards) {
  LockedRefillData locked;
  // Forty rows are more than the list can show at once, so a vertical bar is needed in the end and
  // its absence during the refill means something.
  for (int s = 1; s <= 40; ++s) locked.queue[s] = Event(s, "A", 4, 0, kWatched);
  auto d = Display();
  d->SetData(&locked);
  d->Update(view.get(), 0);
  EXPECT_EQ(locked.rowsDuringRefill, 40);
  EXPECT_FALSE(locked.barDuringRefill) << "no bar is made while the locks are held";
  EXPECT_TRUE(d->m_list.VerticalBar().IsCreated());
  // The rows went in before any layout, yet the list ends up scrolled to the last one.
  EXPECT_EQ(d->m_list.GetTopRow(), 40 - d->m_list.GetPage());
}

TEST_F(DrawAlmTest, MethodZeroEmptiesTheListAndItsEvents) {
  auto d = Display();
  Queue(1);
  Queue(2);
  d->Update(view.get(), 0);
  ASSERT_EQ(d->m_list.GetRowCount(), 2);
  CObjMethodRecord call;
  call.nMethod = ALMDISP_METHOD_RESET;
  EXPECT_TRUE(d->CallMethod(&call));
  EXPECT_EQ(call.bHandled, 1);
  EXPECT_EQ(d->m_list.GetRowCount(), 0);
  EXPECT_EQ(d->m_list.GetKeptCount(), 0);
  // Serials 1 and 2 are still in the queue. A flush adds the pending events and does not refill,
  // so 3 stands alone after the reset.
  Queue(3);
  d->OfferAlarm(3, kWatched);
  clock.Advance(1000);
  d->Update(view.get(), 0);
  EXPECT_EQ(Rows(*d), (std::vector<std::int32_t>{3}));
}

TEST_F(DrawAlmTest, DisplayModeProperty) {
  auto d = Display();
  Queue(1);
  Queue(2, kWatched, 1);
  d->Update(view.get(), 0);
  CObjPropRecord set;
  set.nPropId = ALMDISP_PROP_MODE;
  set.nType = OBJPROP_INT;
  // Mode 0 is already set and 2 is not a mode; both are reported as handled and leave the rows as
  // they are.
  for (std::int32_t same : {0, 2}) {
    set.nValue = same;
    // The record is used again, so the mark of the previous call has to be cleared for the next
    // check to mean anything.
    set.bHandled = 0;
    EXPECT_TRUE(d->SetProperty(&set));
    EXPECT_EQ(set.bHandled, 1);
    EXPECT_EQ(d->m_list.GetDisplayMode(), 0);
    EXPECT_EQ(Rows(*d), (std::vector<std::int32_t>{1, 2})) << same;
  }
  set.nValue = 1;
  EXPECT_TRUE(d->SetProperty(&set));
  EXPECT_TRUE(Rows(*d).empty()) << "the raised alarm has ended";
  CObjPropRecord get;
  get.nPropId = ALMDISP_PROP_MODE;
  // The return value is false even though the property is answered, so a caller has to look at
  // bHandled.
  EXPECT_FALSE(d->GetProperty(&get));
  EXPECT_EQ(get.bHandled, 1);
  EXPECT_EQ(get.nType, OBJPROP_INT);
  EXPECT_EQ(get.nValue, 1);
  // Other ids go to the base.
  CObjPropRecord visible;
  visible.nPropId = OBJPROP_VISIBLE;
  d->GetProperty(&visible);
  EXPECT_EQ(visible.bHandled, 1);
}

TEST_F(DrawAlmTest, ScalingChangesColumnWidthsBarsAndFonts) {
  auto d = Display();
  d->Update(view.get(), 0);
  ASSERT_EQ(d->m_list.GetColumnWidth(0), 100);
  d->m_list.TitleFont().lfHeight = 20;
  d->m_list.RowFont().lfHeight = 10;
  // The flag is global, so it is cleared right after the call; left set, it would let fonts scale
  // in later tests.
  g_bPrintScaling = 1;
  // 350 wide in design units of a target twice as wide as high: 700 pixels.
  d->m_rcPos = CRect(5, 20, 355, 320);
  // Across, 20000 is a factor of 2; down, 10000 is a factor of 1. So 350 becomes 700, columns go
  // from 100 to 200 and bars from 17 to 34, while the font heights stay. The columns follow the
  // factor and not the display's width: seven of 200 are wider than its 700 pixels.
  d->ScaleTo(CRect(0, 0, 20000, 10000));
  g_bPrintScaling = 0;
  EXPECT_EQ(d->m_rcPos.Width(), 700);
  EXPECT_EQ(d->m_list.GetColumnWidth(0), 200);
  EXPECT_EQ(d->m_list.GetColumnWidth(6), 200);
  EXPECT_EQ(d->m_list.GetScrollBarWidth(), 34);
  EXPECT_EQ(d->m_list.VerticalBar().GetArrowSize(), 34);
  EXPECT_EQ(d->m_list.TitleFont().lfHeight, 20) << "x1 down";
  EXPECT_EQ(d->m_list.RowFont().lfHeight, 10);
  // And back to design units: the columns follow the ratio again.
  d->ScaleFrom(CRect(0, 0, 20000, 10000));
  EXPECT_EQ(d->m_rcPos.Width(), 350);
  EXPECT_EQ(d->m_list.GetColumnWidth(0), 100);
  EXPECT_EQ(d->m_list.GetScrollBarWidth(), 17);
}

TEST_F(DrawAlmTest, FontsFollowTheScaleOnlyWhilePrinting) {
  auto d = Display();
  d->Update(view.get(), 0);
  d->m_list.TitleFont().lfHeight = 20;
  d->m_list.RowFont().lfWidth = 8;
  g_bPrintScaling = 1;
  // 5000 is a factor of one half in both directions: height 20 becomes 10 and width 8 becomes 4.
  d->ScaleTo(CRect(0, 0, 5000, 5000));
  g_bPrintScaling = 0;
  EXPECT_EQ(d->m_list.TitleFont().lfHeight, 10);
  EXPECT_EQ(d->m_list.RowFont().lfWidth, 4);
  // If the flag were ignored, this second call would halve the height again, to 5.
  d->ScaleTo(CRect(0, 0, 5000, 5000));
  EXPECT_EQ(d->m_list.TitleFont().lfHeight, 10) << "not while the flag is clear";
}

TEST_F(DrawAlmTest, PaintShowsTitleFacesAndRowColours) {
  auto d = Display();
  // States 0, 1 and 2 pick the three row colours. The test calls no Update, so the rows have to
  // come from the refill in Draw.
  Queue(1, kWatched, 0);
  Queue(2, kWatched, 1);
  Queue(3, kWatched, 2);
  listtest::Canvas canvas(800, 400);
  d->Draw(&canvas.dc, &canvas.dc);
  ASSERT_TRUE(d->m_list.IsCreated()) << "made by the first draw";
  EXPECT_EQ(d->m_list.GetRowCount(), 3);
  const std::int32_t rh = d->m_list.GetRowHeight();
  // A title cell's face left of its centred text; the frame is black.
  EXPECT_EQ(canvas.At(10 + 1 + 10, 20 + rh / 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(canvas.At(10, 20 + 5), RGB(0, 0, 0));
  // Each row's time text starts at the left of its first cell.
  const COLORREF colours[] = {RGB(220, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};
  for (int row = 0; row < 3; ++row) {
    // The title takes the first row height, so row 0 starts at 20 + rh; the extra half puts the
    // point in the middle of the row.
    const std::int32_t y = 20 + rh * (row + 1) + rh / 2;
    EXPECT_EQ(canvas.At(10 + 3, y), colours[row]) << row;
    EXPECT_EQ(canvas.At(10 + 100 - 1, y), RGB(255, 255, 255)) << "right of the text";
  }
  // Below the rows the area is white.
  EXPECT_EQ(canvas.At(10 + 50, 20 + rh * 5 + 2), RGB(255, 255, 255));
}

TEST_F(DrawAlmTest, NoViewNoList) {
  auto d = Display();
  // A display can get its view from the Update argument or from its document; both are taken away
  // here.
  d->m_pDocument = nullptr;
  listtest::Canvas canvas(100, 100);
  d->Update(nullptr, 0);
  d->Draw(&canvas.dc, &canvas.dc);
  EXPECT_FALSE(d->m_list.IsCreated());
}

TEST_F(DrawAlmTest, UpdateInvalidatesTheListRegionInClientCoordinates) {
  view->scroll.x = 0;
  // With the view scrolled by 100, the display at document y 120 to 420 appears at client y 20 to
  // 320.
  view->scroll.y = 100;
  auto d = Display();
  d->m_rcPos = CRect(10, 120, 710, 420);
  listtest::Canvas canvas(800, 500);
  d->Draw(&canvas.dc, &canvas.dc);
  ::ValidateRect(owner.GetSafeHwnd(), nullptr);
  Queue(1);
  d->OfferAlarm(1, kWatched);
  clock.Advance(1000);
  d->Update(view.get(), 0);  // the flush marks the list
  ::ValidateRect(owner.GetSafeHwnd(), nullptr);
  // The flush only marked the list; this update turns the mark into an invalid region and returns
  // 1 for it. The window was validated just before, so the rectangle read below stems from this
  // call.
  EXPECT_EQ(d->Update(view.get(), 0), 1);
  RECT rc;
  ASSERT_TRUE(::GetUpdateRect(owner.GetSafeHwnd(), &rc));
  EXPECT_EQ(CRect(rc), CRect(10, 20, 710, 320));
  // Painted, nothing is left to invalidate.
  clock.Advance(1000);
  d->Draw(&canvas.dc, &canvas.dc);
  EXPECT_EQ(d->Update(view.get(), 0), 0);
}

TEST_F(DrawAlmTest, MouseMovesAddTheScrollPosition) {
  view->scroll.y = 100;
  auto d = Display();
  d->m_bResizable = 1;
  d->m_rcPos = CRect(10, 120, 710, 420);
  d->Update(view.get(), 0);
  ::SetCursor(::LoadCursor(IDC_ARROW));
  // The border of column 0 lies at document x 110, y 120 + a few.
  d->OnMouseMove(view.get(), 0, 110, 25);
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_SIZEWE);
  // GetCursor takes document coordinates, so the same point is (110, 125) here, while (110, 25)
  // lies above the display.
  EXPECT_EQ(::GetCursorId(d->GetCursor(110, 125)), IDC_SIZEWE);
  EXPECT_EQ(::GetCursorId(d->GetCursor(110, 25)), IDC_ARROW);
}

// Makes the cursor position (the owner window's client is the screen) the
// position of the message being handled.
void TakeMessageAt(HWND hwnd, int x, int y) {
  ::SetCursorPos(x, y);
  ::PostMessage(hwnd, WM_NULL, 0, 0);
  // Only the posted message: a pending paint is never removed by a peek.
  MSG msg;
  ::PeekMessage(&msg, hwnd, WM_NULL, WM_NULL, PM_REMOVE);
}

TEST_F(DrawAlmTest, PressAndReleaseReasonsDragAColumnBorderAtTheMessagePoint) {
  view->scroll.y = 100;
  auto d = Display();
  d->m_bResizable = 1;
  d->m_rcPos = CRect(10, 120, 710, 420);
  d->Update(view.get(), 0);
  ASSERT_EQ(d->m_list.GetColumnWidth(0), 100);
  // Client (110, 25) is document (110, 125): the border of column 0.
  TakeMessageAt(owner.GetSafeHwnd(), 110, 25);
  // The reason tells press from release but carries no position, so the display takes the point
  // from the message being handled. That is why a TakeMessageAt comes before each of these
  // updates.
  EXPECT_EQ(d->Update(view.get(), OWNER_MOUSE_DOWN), 1);
  EXPECT_TRUE(d->m_list.IsResizing());
  TakeMessageAt(owner.GetSafeHwnd(), 140, 60);
  // Released at 140 instead of 110, so column 0 grows by 30 to 130. The y of 60 is below the title
  // row, which does not matter once the drag has begun.
  d->Update(view.get(), OWNER_MOUSE_UP);
  EXPECT_FALSE(d->m_list.IsResizing());
  EXPECT_EQ(d->m_list.GetColumnWidth(0), 130);
  // Without the resizable flag the press is withheld from the list.
  d->m_bResizable = 0;
  // The border now lies at 10 + 130 = 140, so this press hits it and the cleared flag alone keeps
  // a drag from starting.
  TakeMessageAt(owner.GetSafeHwnd(), 140, 25);
  d->Update(view.get(), OWNER_MOUSE_DOWN);
  EXPECT_FALSE(d->m_list.IsResizing());
}

// The window's list finds the displays among its objects once, inside
// cells and groups at any depth, and an offer reaches them, and them alone.
TEST_F(DrawAlmTest, TheDisplayListHoldsTheDisplaysOfTheObjectsInsideCellsAndGroupsToo) {
  auto top = Display();
  auto cell = std::make_unique<CDrawCell>();
  auto inCell = Display();
  // Moving the owner into the cell empties inCell, but the object keeps its address, so the plain
  // pointer serves for the checks below.
  CDrawAlm* inCellPtr = inCell.get();
  cell->m_arrChildren.push_back(std::move(inCell));
  cell->m_arrChildren.push_back(std::make_unique<CDrawRect>());
  auto group = std::make_unique<CDrawUnit>();
  auto nested = std::make_unique<CDrawCell>();
  auto deep = Display();
  CDrawAlm* deepPtr = deep.get();
  nested->m_arrChildren.push_back(std::move(deep));
  group->m_arrChildren.push_back(std::move(nested));
  auto plain = std::make_unique<CDrawRect>();

  CAlarmDisplayList list;
  // Cells and groups are added as a whole and searched for displays, while the plain rectangle
  // contributes nothing. The result keeps the order in which the objects were added.
  for (CDrawObj* obj : std::initializer_list<CDrawObj*>{top.get(), cell.get(), plain.get(), group.get()}) list.Add(obj);
  EXPECT_EQ(list.GetDisplays(), (std::vector<CDrawAlm*>{top.get(), inCellPtr, deepPtr}));
  Queue(9);
  list.Offer(9, kWatched);
  for (CDrawAlm* d : {top.get(), inCellPtr, deepPtr}) EXPECT_EQ(d->m_arrPending.size(), 1u);

  // A group taken out of the window takes its displays along.
  list.Remove(group.get());
  // Removing an object that holds no display changes nothing.
  list.Remove(plain.get());
  EXPECT_EQ(list.GetDisplays(), (std::vector<CDrawAlm*>{top.get(), inCellPtr}));
  Queue(10);
  list.Offer(10, kWatched);
  // The first display has taken serials 9 and 10, while the one in the removed group still has 9
  // alone.
  EXPECT_EQ(top->m_arrPending.size(), 2u);
  EXPECT_EQ(deepPtr->m_arrPending.size(), 1u);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(DrawAlmTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  EXPECT_TRUE(RegisterAlarmDisplay());
  AlarmTail tail;
  tail.widths = {90, 60, 50};
  tail.texts = {"a", "b"};
  graphrec::Base base;
  base.Rect(10, 20, 300, 200);
  // The undamaged record has widths and texts, so damage can fall on array lengths and contents as
  // well as on the fixed fields.
  drawfuzz::FuzzOneRecord("alarm display", graphrec::Object(DRAW_CODE_ALARM_DISPLAY, base, tail.Bytes()),
                          0x5EED0401u, 60);
  UnregisterDrawControl(DRAW_CODE_ALARM_DISPLAY);
}

}  // namespace

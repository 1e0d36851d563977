// The run context's faces by type and what the graphic objects read from a
// context: the engine, the data centre while a run is on, the strategies.
#include <gtest/gtest.h>

#include "graphics/GraphicsServices.h"
#include "graphics/RunContext.h"
#include "os/CString.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationServices.h"

namespace {

// Has the same shape as ISecondFace on purpose: only the type tells the two apart, so a lookup
// that confused them would show in the number Which returns.
class IFirstFace {
public:
  virtual ~IFirstFace() = default;
  virtual int Which() = 0;
};

class ISecondFace {
public:
  virtual ~ISecondFace() = default;
  virtual int Which() = 0;
};

// Gives a distinct interface type for each N, enough to fill the table of faces and go one past
// it.
template <int N>
class INumberedFace {
public:
  virtual ~INumberedFace() = default;
};

template <int N>
class Numbered final : public INumberedFace<N> {};

class FirstFace final : public IFirstFace {
public:
  int Which() override { return 1; }
};

class SecondFace final : public ISecondFace {
public:
  int Which() override { return 2; }
};

// Setting one face must not make another type's lookup succeed. The final Which calls show that
// each pointer comes back as the interface it was stored under.
TEST(RunFacesTest, EachTypeFindsItsOwnFaceAndAnAbsentOneIsNull) {
  CRunFaces faces;
  EXPECT_EQ(faces.Get<IFirstFace>(), nullptr);
  FirstFace first;
  SecondFace second;
  ASSERT_TRUE(faces.Set<IFirstFace>(&first));
  EXPECT_EQ(faces.Get<ISecondFace>(), nullptr);
  ASSERT_TRUE(faces.Set<ISecondFace>(&second));
  ASSERT_NE(faces.Get<IFirstFace>(), nullptr);
  ASSERT_NE(faces.Get<ISecondFace>(), nullptr);
  EXPECT_EQ(faces.Get<IFirstFace>()->Which(), 1);
  EXPECT_EQ(faces.Get<ISecondFace>()->Which(), 2);
}

// Two objects of the same class are used so that the address shows which one is held. Setting null
// removes the entry and still returns true, and the other type's face stays as it was throughout.
TEST(RunFacesTest, ASecondSetReplacesAndNullTakesTheFaceOut) {
  CRunFaces faces;
  FirstFace a;
  FirstFace b;
  SecondFace other;
  ASSERT_TRUE(faces.Set<ISecondFace>(&other));
  ASSERT_TRUE(faces.Set<IFirstFace>(&a));
  ASSERT_TRUE(faces.Set<IFirstFace>(&b));
  EXPECT_EQ(faces.Get<IFirstFace>(), &b);
  ASSERT_TRUE(faces.Set<IFirstFace>(nullptr));
  EXPECT_EQ(faces.Get<IFirstFace>(), nullptr);
  EXPECT_EQ(faces.Get<ISecondFace>(), &other);
  // Taking out a face that is not there changes nothing.
  EXPECT_TRUE(faces.Set<IFirstFace>(nullptr));
  EXPECT_EQ(faces.Get<ISecondFace>(), &other);
}

TEST(RunFacesTest, AFullTableRefusesANewTypeAndTakesOneAgainAfterARemoval) {
  CRunFaces faces;
  Numbered<0> f0;
  Numbered<1> f1;
  Numbered<2> f2;
  Numbered<3> f3;
  Numbered<4> f4;
  Numbered<5> f5;
  Numbered<6> f6;
  Numbered<7> f7;
  Numbered<8> f8;
  // Ties the eight Set calls below to the table's size: a different capacity stops the build here
  // instead of leaving the table partly filled or overfull.
  static_assert(CRunFaces::kCapacity == 8, "the test fills exactly the table");
  ASSERT_TRUE(faces.Set<INumberedFace<0>>(&f0));
  ASSERT_TRUE(faces.Set<INumberedFace<1>>(&f1));
  ASSERT_TRUE(faces.Set<INumberedFace<2>>(&f2));
  ASSERT_TRUE(faces.Set<INumberedFace<3>>(&f3));
  ASSERT_TRUE(faces.Set<INumberedFace<4>>(&f4));
  ASSERT_TRUE(faces.Set<INumberedFace<5>>(&f5));
  ASSERT_TRUE(faces.Set<INumberedFace<6>>(&f6));
  ASSERT_TRUE(faces.Set<INumberedFace<7>>(&f7));
  // The ninth type finds no room, so Set returns false and the table does not change.
  EXPECT_FALSE(faces.Set<INumberedFace<8>>(&f8));
  EXPECT_EQ(faces.Get<INumberedFace<8>>(), nullptr);
  // A face already there is still replaced in a full table.
  EXPECT_TRUE(faces.Set<INumberedFace<7>>(&f7));
  // Takes out an entry between others, so the checks below also show that reusing its place leaves
  // the first and last faces findable.
  ASSERT_TRUE(faces.Set<INumberedFace<3>>(nullptr));
  EXPECT_TRUE(faces.Set<INumberedFace<8>>(&f8));
  EXPECT_EQ(faces.Get<INumberedFace<8>>(), &f8);
  EXPECT_EQ(faces.Get<INumberedFace<0>>(), &f0);
  EXPECT_EQ(faces.Get<INumberedFace<7>>(), &f7);
}

// A null context is a valid argument and answers null, so a caller need not test the context
// first.
TEST(RunFacesTest, ANullContextHasNoFace) {
  EXPECT_EQ(GetRunFace<IFirstFace>(nullptr), nullptr);
  CRunContext run;
  FirstFace first;
  ASSERT_TRUE(run.faces.Set<IFirstFace>(&first));
  EXPECT_EQ(GetRunFace<IFirstFace>(&run), &first);
}

// The context's data centre is answered only when both an engine and a data centre are set in it.
// The program-wide one is never used as a substitute.
TEST(RunContextTest, TheDataCentreIsTheContextsWhileARunIsOn) {
  CCenterData centre;
  CRunContext run;
  run.pCenterData = &centre;
  // The program's data centre is not the context's, and is never answered.
  CCenterData* const previous = GetCenterData();
  CCenterData published;
  // Puts a different data centre in the program-wide place, so a wrong fallback would return a
  // non-null pointer and fail the checks.
  SetCenterData(&published);
  EXPECT_EQ(GetRunCenterData(&run), nullptr);  // no engine: no run
  const CScriptEngine* engine = reinterpret_cast<const CScriptEngine*>(&run);  // only compared, never used
  run.pEngine = engine;
  EXPECT_EQ(GetRunCenterData(&run), &centre);
  run.pCenterData = nullptr;
  // The engine is still set here, so it is the missing data centre alone that gives null.
  EXPECT_EQ(GetRunCenterData(&run), nullptr);
  EXPECT_EQ(GetRunCenterData(nullptr), nullptr);
  // published is a local object, so the earlier pointer goes back before it is destroyed. The
  // checks above are EXPECTs, which do not leave the test early, so this line is reached even when
  // one fails.
  SetCenterData(previous);
}

// Exists only to have an address to compare; the test calls none of its methods.
class NoStrategies final : public IAutomationStrategies {
public:
  std::int32_t GetStrategyCount() override { return 0; }
  bool GetStrategyName(std::int32_t, CString&) override { return false; }
  std::int32_t RunStrategyByName(const CString&) override { return 0; }
};

// The answer is the pointer held in the context itself, and null both without a context and before
// one is set.
TEST(RunContextTest, TheStrategiesAreTheContexts) {
  EXPECT_EQ(GetRunStrategies(nullptr), nullptr);
  CRunContext run;
  EXPECT_EQ(GetRunStrategies(&run), nullptr);
  NoStrategies strategies;
  run.pStrategies = &strategies;
  EXPECT_EQ(GetRunStrategies(&run), &strategies);
}

}  // namespace

namespace {
// One distinct type per N: eight to fill the context's table and a ninth that finds no place.
template <int N>
class IStopFace {
public:
  virtual ~IStopFace() = default;
};
template <int N>
class CStopFace : public IStopFace<N> {};
}  // namespace

// A face that the program cannot run without and that does not fit stops
// the program, saying which.
TEST(RunContextDeathTest, ANinthFaceThatMustFitStopsTheProgramSayingWhich) {
  CRunContext run;
  CStopFace<0> f0;
  CStopFace<1> f1;
  CStopFace<2> f2;
  CStopFace<3> f3;
  CStopFace<4> f4;
  CStopFace<5> f5;
  CStopFace<6> f6;
  CStopFace<7> f7;
  CStopFace<8> f8;
  // Unlike Set, this gives no result to check. The text passed along is what names the face in the
  // message if it does not fit.
  PutRunFace<IStopFace<0>>(run, &f0, "IStopFace0");
  PutRunFace<IStopFace<1>>(run, &f1, "IStopFace1");
  PutRunFace<IStopFace<2>>(run, &f2, "IStopFace2");
  PutRunFace<IStopFace<3>>(run, &f3, "IStopFace3");
  PutRunFace<IStopFace<4>>(run, &f4, "IStopFace4");
  PutRunFace<IStopFace<5>>(run, &f5, "IStopFace5");
  PutRunFace<IStopFace<6>>(run, &f6, "IStopFace6");
  PutRunFace<IStopFace<7>>(run, &f7, "IStopFace7");
  EXPECT_EQ(&f7, run.faces.Get<IStopFace<7>>());
  // The death check runs its statement in a child process, so the stop does not end this test, and
  // the table here still holds the first eight faces afterwards.
  EXPECT_DEATH(PutRunFace<IStopFace<8>>(run, &f8, "IStopFace8"), "the run face IStopFace8 does not fit");
  // Removing one face frees a place, so the same call that stopped the program now succeeds.
  run.faces.Remove<IStopFace<3>>();
  EXPECT_EQ(nullptr, run.faces.Get<IStopFace<3>>());
  PutRunFace<IStopFace<8>>(run, &f8, "IStopFace8");
  EXPECT_EQ(&f8, run.faces.Get<IStopFace<8>>());
}

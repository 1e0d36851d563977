// The file player: its stream tail, the path choice and the reload rule
// (without case), the modes, placement and clip in pixels, and the files it
// refuses to read (a FIFO, an oversized file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>

#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "controls/DrawFilePlay.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

using namespace ctltest;

namespace {

// Holds the settings of a file player record with defaults that load, so a test names only what it
// is about. The default path type is 3, the one used with string objects here.
struct FilePlayRecord {
  std::int32_t pathId = -1, pathType = 3, secondId = -1, secondType = 0;
  std::string name = "player", fixedPath;
  std::int32_t useData = 0, mode = 0, invert = 0, stretch = 0, hAlign = 0, vAlign = 0;
  std::uint16_t penWord = 0;
  std::int32_t penWidth = 0;
  CByteArray condition;

  // The order of the writes is the layout of the stream, so a value added or moved here has to
  // match the order in which the control reads it. The three texts are fixed, and the load test
  // looks for the third.
  CTestBytes Record(CRect rc) const {
    CTestBytes b;
    b.I32(pathId).I32(pathType).I32(secondId).I32(secondType).Str(name).Str(fixedPath).I32(useData).I32(mode);
    b.Str("t1").Str("t2").Str("t3").I32(invert).I32(stretch).I32(hAlign).I32(vAlign).Raw(Block(condition));
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    // The pen belongs to the common base of the record and not to the tail of the player.
    base.penWord = penWord;
    base.pen.widthX = penWidth;
    base.pen.color = 0x000000;
    return graphrec::Object(DRAW_CODE_FILEPLAY, base, b);
  }
};

class FilePlayTest : public ControlRunTest {
protected:
  // The folder is held by pointer so that the destructor can remove it early and then check that
  // it is gone. The path is copied into dir because it is still needed after that.
  FilePlayTest() : m_temp(std::make_unique<ScopedTempDir>("vexo-fileplay-")) { dir = m_temp->String(); }
  ~FilePlayTest() override {
    m_temp.reset();
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
  // Creates a file in the test's folder and returns its path in the form that the control is
  // given. A failed open uses EXPECT and an if, since the ASSERT macros cannot be used in a
  // function that returns a value.
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return ToSystemPath(path).str();
  }
  std::unique_ptr<CDrawFilePlay> Load(const FilePlayRecord& r, CRect rc = CRect(10, 10, 110, 110)) {
    return LoadAs<CDrawFilePlay>(r.Record(rc));
  }
  std::unique_ptr<ScopedTempDir> m_temp;
  std::string dir;
};

TEST_F(FilePlayTest, LoadsTheTailIntoTheNameAndBecomesVisible) {
  CDrawFilePlay fresh;
  // A new object starts hidden and loading makes it visible, so the check for 1 below proves that
  // the load did it.
  EXPECT_EQ(0, fresh.m_bVisible);
  FilePlayRecord r;
  r.fixedPath = "x.bmp";
  r.mode = 1;
  r.stretch = 1;
  r.hAlign = 2;
  r.vAlign = 1;
  r.secondId = g;
  r.secondType = 2;
  auto p = Load(r);
  ASSERT_TRUE(p);
  EXPECT_EQ("player", p->m_strName.str());
  EXPECT_EQ("x.bmp", p->m_strFixedPath.str());
  EXPECT_EQ(1, p->m_bVisible);
  EXPECT_EQ(LIST_REFRESH, p->m_nListFlags);
  EXPECT_EQ(1, p->m_nMode);
  EXPECT_EQ(1, p->m_bStretch);
  EXPECT_EQ(2, p->m_nHAlign);
  EXPECT_EQ(1, p->m_nVAlign);
  EXPECT_EQ("t3", p->m_strText3.str());
  ASSERT_EQ(0u, centre.SetFloatValue(g, 7.9f));
  p->Update(nullptr, 0);
  // The float 7.9 is cut to 7 and not rounded to 8.
  EXPECT_EQ(7, p->m_nSecondValue);
}

TEST_F(FilePlayTest, APathChangeWithoutRegardToCaseDoesNotReload) {
  const std::string lower = Write("a.bmp", SolidBmp(2, 2, 0x0000FF));
  FilePlayRecord r;
  r.pathId = s;
  r.useData = 1;
  auto p = Load(r);
  ASSERT_TRUE(p);
  ASSERT_EQ(0u, centre.SetStringValue(s, lower.c_str()));
  EXPECT_EQ(1, p->Update(nullptr, 0));
  EXPECT_FALSE(p->m_fileBytes.empty());
  // Emptied by hand as a marker: if the path in capitals caused another read, the bytes would be
  // back.
  p->m_fileBytes.clear();
  std::string upper = lower;
  // Replaces the last five characters, the length of "a.bmp", and leaves the folder part alone.
  upper.replace(upper.size() - 5, 5, "A.BMP");
  ASSERT_EQ(0u, centre.SetStringValue(s, upper.c_str()));
  EXPECT_EQ(0, p->Update(nullptr, 0));
  EXPECT_TRUE(p->m_fileBytes.empty());
  EXPECT_EQ(0, p->Update(nullptr, kReasonClick));  // only refreshes look
  ASSERT_EQ(0u, centre.SetStringValue(s, "missing.bmp"));
  // A changed path answers 1 even when the file cannot be read. The path is still remembered as
  // the loaded one, and the bytes stay empty.
  EXPECT_EQ(1, p->Update(nullptr, 0));
  EXPECT_TRUE(p->m_fileBytes.empty());
  EXPECT_EQ("missing.bmp", p->m_strLoadedPath.str());
}

TEST_F(FilePlayTest, AnIntegerPathObjectFallsBackToTheFixedPath) {
  const std::string file = Write("f.bmp", SolidBmp(2, 2, 0x0000FF));
  FilePlayRecord r;
  // Data use is on and the object exists, but an integer cannot name a file, so the fixed path has
  // to be taken.
  r.pathId = i;
  r.pathType = 1;
  r.useData = 1;
  r.fixedPath = file;
  auto p = Load(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(1, p->Update(nullptr, 0));
  EXPECT_EQ(file, p->m_strCurPath.str());
}

class FilePlayPixelTest : public FilePlayTest {
protected:
  // Larger than the frame, which runs from 10 to 110, so that anything drawn outside the frame can
  // be seen.
  CSurface surface{130, 130, 0x00FF00FF};
  CDC dc{&surface};
};

TEST_F(FilePlayPixelTest, CentredPictureAndTheModes) {
  FilePlayRecord r;
  r.fixedPath = Write("p.bmp", SolidBmp(40, 30, 0x0000FF));
  r.hAlign = 1;
  r.vAlign = 1;
  for (std::int32_t mode : {0, 1, 2}) {
    r.mode = mode;
    auto p = Load(r);
    ASSERT_TRUE(p);
    p->Update(nullptr, 0);
    // Mode 2 does not read the file at all. Mode 1 reads it but draws nothing, so only the check
    // on the bytes tells these two apart.
    EXPECT_EQ(mode == 2, p->m_fileBytes.empty()) << mode;
    surface.Resize(130, 130, 0x00FF00FF);
    p->Draw(&dc, nullptr);
    const CRect box = BoxOf(dc, 0x0000FF, 130, 130);
    if (mode == 0) {
      // The frame is 100 by 100 and the picture 40 by 30, which leaves (100 - 40) / 2 = 30 at the
      // left and (100 - 30) / 2 = 35 above it.
      EXPECT_TRUE(RectIs(box, CRect(10 + 30, 10 + 35, 10 + 70, 10 + 65)));
    } else {
      EXPECT_TRUE(box.IsRectEmpty()) << mode;
    }
    EXPECT_TRUE(p->m_fileBytes.empty()) << "decoded once, then dropped";
  }
}

TEST_F(FilePlayPixelTest, APictureLargerThanTheFrameIsClippedAndStretchFills) {
  FilePlayRecord r;
  r.fixedPath = Write("big.bmp", SolidBmp(200, 200, 0x0000FF));
  r.penWord = 1;
  r.penWidth = 2;
  auto p = Load(r);
  ASSERT_TRUE(p);
  p->Update(nullptr, 0);
  p->Draw(&dc, nullptr);
  // The pen of width 2 takes 2 pixels off each side of the frame, so the 200 by 200 picture shows
  // only from 10 + 2 = 12 to 110 - 2 = 108.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 130, 130), CRect(12, 12, 108, 108)));
  FilePlayRecord s2 = r;
  s2.fixedPath = Write("small.bmp", SolidBmp(4, 4, 0x0000FF));
  s2.stretch = 1;
  auto q = Load(s2);
  ASSERT_TRUE(q);
  q->Update(nullptr, 0);
  surface.Resize(130, 130, 0x00FF00FF);
  q->Draw(&dc, nullptr);
  // The 4 by 4 picture is stretched over the same 96 by 96 area, inside the pen and not over it.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 130, 130), CRect(12, 12, 108, 108)));
  EXPECT_EQ(0x000000u, dc.GetPixel(10, 10));  // the frame's pen
}

TEST_F(FilePlayTest, AFifoAndAnOversizedFileAreRefused) {
  const std::string fifo = dir + "/pipe.bmp";
  // Opening a FIFO for reading normally blocks until a writer comes. A player that simply opened
  // this path would hang the test instead of failing it.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  FilePlayRecord r;
  r.fixedPath = ToSystemPath(fifo).str();
  auto p = Load(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(1, p->Update(nullptr, 0));  // returns at once: nobody writes the FIFO
  EXPECT_TRUE(p->m_fileBytes.empty());
  // The refused path is remembered like one that was read.
  EXPECT_EQ(r.fixedPath, p->m_strLoadedPath.str());

  const std::string big = dir + "/big.bmp";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // One byte over the limit. Setting the length alone writes no data, so the test needs neither
  // the disk space nor the time for a file of that size.
  ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(kMaxPlayerFileBytes + 1)));  // sparse
  ::close(fd);
  FilePlayRecord b;
  b.fixedPath = ToSystemPath(big).str();
  auto q = Load(b);
  ASSERT_TRUE(q);
  EXPECT_EQ(1, q->Update(nullptr, 0));
  EXPECT_TRUE(q->m_fileBytes.empty());
  // A folder is no picture either.
  FilePlayRecord d;
  d.fixedPath = ToSystemPath(dir).str();
  auto e = Load(d);
  ASSERT_TRUE(e);
  EXPECT_EQ(1, e->Update(nullptr, 0));
  EXPECT_TRUE(e->m_fileBytes.empty());
}

TEST_F(FilePlayTest, TheConditionShowsAndHides) {
  FilePlayRecord r;
  r.condition = ReadsFloat(g);
  auto p = Load(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(1, p->m_bVisible);
  // The player is visible after loading and g gives 0, so the first refresh hides it and answers 1
  // for the change.
  EXPECT_EQ(1, p->Update(nullptr, 0));
  EXPECT_EQ(0, p->m_bVisible);
  // Inverted, the same 0 means visible. That is already the state after loading, so there is no
  // change to report.
  r.invert = 1;
  auto q = Load(r);
  ASSERT_TRUE(q);
  EXPECT_EQ(0, q->Update(nullptr, 0));  // visible already, empty path unchanged
  EXPECT_EQ(1, q->m_bVisible);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(FilePlayTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("file player", FilePlayRecord().Record(CRect(0, 0, 40, 30)), 0x5EED0204u);
}

}  // namespace

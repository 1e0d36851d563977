// The document base's archive form on hand-written bytes: the format version
// double and the header text; another version shows message 189 and the
// derived form reads on from there.
#include <gtest/gtest.h>

#include <cstring>

#include "os/Archive.h"
#include "os/MessageBox.h"
#include "os/StringTable.h"
#include "shell/DocBase.h"
#include "support/ArchiveBytes.h"

namespace {

using namespace archive_bytes;

Bytes Double(double v) {
  Bytes out(8);
  std::memcpy(out.data(), &v, 8);
  return out;
}

class DocBaseArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { GetHeadlessMessageBoxes().Reset(); }
  void TearDown() override { GetHeadlessMessageBoxes().Reset(); }
};

TEST_F(DocBaseArchiveTest, VersionAndHeaderAreReadAndTheHeaderTextIsNotChecked) {
  for (const char* header : {"VEXO-ESET DOCUMENT;VERSION 5.5 00.0001", "another header text", ""}) {
    const Bytes bytes = Cat({Double(kDocFormatVersion), ShortText(header), Long(0x01020304u)});
    CArchive ar(bytes.data(), bytes.size());
    C0DocWnd doc;
    doc.Serialize(ar);
    EXPECT_EQ(4u, ar.GetBytesLeft()) << header;
    EXPECT_EQ(0x01020304u, ar.ReadUInt32());
  }
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
}

TEST_F(DocBaseArchiveTest, AnotherVersionShowsMessage189AndLeavesTheHeaderUnread) {
  const Bytes bytes = Cat({Double(5.0), ShortText("VEXO-ESET DOCUMENT;VERSION 5.5 00.0001")});
  CArchive ar(bytes.data(), bytes.size());
  C0DocWnd doc;
  doc.Serialize(ar);
  EXPECT_EQ(bytes.size() - 8, ar.GetBytesLeft());
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(LoadResString(189), boxes[0].text);
  EXPECT_FALSE(boxes[0].text.IsEmpty());
}

// A cut archive is logged and swallowed: the derived form goes on.
TEST_F(DocBaseArchiveTest, CutArchiveIsSwallowed) {
  const Bytes bytes = Cat({Double(kDocFormatVersion), {200}});
  CArchive ar(bytes.data(), bytes.size());
  C0DocWnd doc;
  EXPECT_NO_THROW(doc.Serialize(ar));
}

TEST_F(DocBaseArchiveTest, StoringWritesTheVersionAndTheHeaderText) {
  CArchive ar;
  C0DocWnd doc;
  doc.Serialize(ar);
  const Bytes want = Cat({Double(kDocFormatVersion), ShortText("VEXO-ESET DOCUMENT;VERSION 5.5 00.0001")});
  EXPECT_EQ(want, ar.GetBytes());
}

}  // namespace

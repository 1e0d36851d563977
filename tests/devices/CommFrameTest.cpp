/*
 * Checks the framing of the device link in both directions against a second, independent
 * description of the wire format. HandFrame builds frames field by field with its own checksum, so
 * the bytes written by the CCommFrame classes are compared with it, and ParseCommFrames is fed the
 * same bytes whole, cut, damaged or mixed with noise. The parser consumes the caller's buffer and
 * returns one frame at a time, so the tests look at what stays in the buffer as well as at the
 * frame. CCommFrameStats tells a rejected frame from one that is still waiting for bytes.
 */
#include "devices/CommFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"

namespace {

// CRC-16/ARC computed bit by bit, with the one table entry in which the
// link's checksum differs: a byte step whose high nibble index is 15 XORs
// 0x4600 where the standard table has 0x4400.
std::uint16_t ReferenceCrc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    // The low byte of the running value XOR the input byte is the index that a table version would
    // look up; the eight shifts below compute that entry.
    const unsigned x = (b ^ crc) & 0xFF;
    std::uint16_t t = static_cast<std::uint16_t>(x);
    for (int i = 0; i < 8; ++i) t = (t & 1) ? static_cast<std::uint16_t>((t >> 1) ^ 0xA001) : static_cast<std::uint16_t>(t >> 1);
    // An entry is the XOR of a part for its high nibble and a part for its low one, so a single
    // changed high-nibble entry moves all 16 values from 0xF0 to 0xFF by the same 0x0200. Index
    // 0xF0 gives 0x4400 in the standard table and 0x4600 here.
    if ((x >> 4) == 15) t ^= 0x0200;
    crc = static_cast<std::uint16_t>((crc >> 8) ^ t);
  }
  return crc;
}

// A frame described by its fields, valid by default. A test sets one override to break exactly one
// rule while the other fields stay consistent, so the reject reason it expects is the only one
// that applies.
struct HandFrame {
  std::int32_t kind = 8;
  std::int32_t id = 7;
  std::string source = "A";
  std::string target = "B";
  std::string payload;
  std::vector<std::uint32_t> tail;  // kind 1: count, index
  // Overrides: -1 keeps the computed value.
  std::int64_t length = -1;
  std::int64_t checksum = -1;
  std::int64_t bodySize = -1;
  std::string body;  // when not empty replaces source/target/payload

  // Fixed parts take 44 bytes: two markers of 6 and eight int32 words. With the default names the
  // body is "A\0B\0", 4 bytes, so a default frame is 48 bytes long, the number many expectations
  // below rest on.
  CTestBytes Bytes() const {
    const std::string b = body.empty() ? source + '\0' + target + '\0' + payload : body;
    const auto len = length >= 0 ? static_cast<std::int32_t>(length)
                                 : static_cast<std::int32_t>(44 + b.size() + 4 * tail.size());
    CTestBytes out;
    out.Raw("000001").I32(len).I32(len).I32(id).I32(id).I32(kind).I32(kind);
    // The checksum covers the names and payload but not the tail, and it follows the body actually
    // written even when the size field is overridden. The 16-bit value fills a 32-bit word whose
    // upper half stays zero.
    out.I32(checksum >= 0 ? static_cast<std::int32_t>(checksum) : ReferenceCrc(b));
    out.I32(bodySize >= 0 ? static_cast<std::int32_t>(bodySize) : static_cast<std::int32_t>(b.size()));
    out.Raw(b);
    for (std::uint32_t v : tail) out.I32(static_cast<std::int32_t>(v));
    out.Raw("000002");
    return out;
  }
};

// AppendTo adds to what the array holds, so starting from an empty one leaves just the frame's own
// bytes.
CByteArray Wire(const CCommFrame& frame) {
  CByteArray out;
  frame.AppendTo(out);
  return out;
}

CByteArray ArrayOf(const CTestBytes& bytes) { return bytes.Array(); }

TEST(CommFrameTest, ChecksumVectors) {
  const auto crc = [](const std::string& s) {
    return CCommFrame::Checksum(reinterpret_cast<const BYTE*>(s.data()), s.size());
  };
  // Standard CRC-16/ARC gives 0xBB3D for this text, so this vector fails if the altered table
  // entry is ever corrected to the standard one.
  EXPECT_EQ(0x593C, crc("123456789"));
  // The three steps use the indices 0x61, 0xA3 and 0xCB; none has high nibble 15, so the result
  // equals the standard CRC.
  EXPECT_EQ(0x9738, crc("abc"));
  EXPECT_EQ(0, crc(""));
  // The explicit length keeps the zero bytes, which a plain literal would cut at the first one.
  // This is the body of the default frame.
  EXPECT_EQ(0x9C24, crc(std::string("A\0B\0", 4)));
  EXPECT_EQ(ReferenceCrc("123456789"), crc("123456789"));
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(ReferenceCrc(all), crc(all));
}

TEST(CommFrameTest, CancelFrameMatchesTheBytesByHand) {
  // Written out without HandFrame, so a mistake shared by builder and class cannot hide. All words
  // are little-endian: 0x30 is the length 48, and 0x24, 0x9C is the checksum 0x9C24.
  const std::vector<BYTE> expected = {
      0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x30, 0, 0, 0, 0x30, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0,
      8,    0,    0,    0,    8,    0,    0,    0, 0x24, 0x9C, 0, 0, 4, 0, 0, 0, 0x41, 0, 0x42, 0,
      0x30, 0x30, 0x30, 0x30, 0x30, 0x32};
  CCommFrame8 frame(7, "A", "B");
  EXPECT_EQ(48u, frame.GetLength());
  EXPECT_EQ(expected, Wire(frame).vec());
}

TEST(CommFrameTest, EveryKindMatchesHandWrittenBytes) {
  {
    HandFrame hand;
    hand.kind = 1;
    hand.id = 0x12345678;
    hand.source = "10.0.0.1";
    hand.target = "10.0.0.2";
    // The zero inside the payload must survive: only the first two zeros of a body end names, the
    // rest is bounded by the size field.
    hand.payload = std::string("pay\0load", 8);
    hand.tail = {3, 2};
    const std::string payload = hand.payload;
    CCommFrame1 frame(reinterpret_cast<const BYTE*>(payload.data()), 8, 0x12345678, 3, 2, "10.0.0.1",
                      "10.0.0.2");
    EXPECT_EQ(hand.Bytes().vec(), Wire(frame).vec());
    EXPECT_EQ(44u + 18u + 8u + 8u, frame.GetLength());  // the tail counts in length
  }
  {
    HandFrame hand;
    hand.kind = 2;
    // A negative id must keep its bit pattern in both copies of the word.
    hand.id = -5;
    CCommFrame2 frame(-5, "A", "B");
    EXPECT_EQ(hand.Bytes().vec(), Wire(frame).vec());
  }
  {
    HandFrame hand;
    hand.kind = 4;
    hand.id = 9;
    hand.source = "B";
    hand.target = "A";
    hand.payload = std::string("\xfe\xff\xff\xff\x01\x00\x00\x00", 8);
    CCommFrame4 frame(reinterpret_cast<const BYTE*>(hand.payload.data()), 8, 9, "B", "A");
    EXPECT_EQ(hand.Bytes().vec(), Wire(frame).vec());
  }
}

TEST(CommFrameTest, ReadsEveryKindBack) {
  HandFrame hand;
  hand.kind = 1;
  hand.id = 42;
  hand.payload = "xyz";
  hand.tail = {5, 4};
  CByteArray buffer = ArrayOf(hand.Bytes());
  auto frame = ParseCommFrames(buffer);
  ASSERT_NE(nullptr, frame);
  auto* f1 = dynamic_cast<CCommFrame1*>(frame.get());
  ASSERT_NE(nullptr, f1);
  EXPECT_EQ(42, f1->GetMessageId());
  EXPECT_EQ(5u, f1->GetFragmentCount());
  EXPECT_EQ(4u, f1->GetFragmentIndex());
  EXPECT_EQ(CString("A"), f1->GetSourceName());
  EXPECT_EQ(CString("B"), f1->GetTargetName());
  EXPECT_EQ(std::vector<BYTE>({'x', 'y', 'z'}), f1->GetBody().vec());
  EXPECT_TRUE(buffer.IsEmpty());
  for (std::int32_t kind : {2, 4, 8}) {
    HandFrame other;
    other.kind = kind;
    // An answer needs a payload that is not empty and a multiple of 4 bytes long; the scan table
    // below rejects 0 and 6 bytes.
    if (kind == 4) other.payload = std::string(4, '\xff');
    CByteArray b = ArrayOf(other.Bytes());
    auto read = ParseCommFrames(b);
    ASSERT_NE(nullptr, read) << kind;
    EXPECT_EQ(kind, read->GetKind());
  }
}

TEST(CommFrameTest, SameFragmentIsRecognised) {
  const BYTE a[] = {1, 2, 3};
  const BYTE b[] = {1, 2, 4};
  CCommFrame1 one(a, 3, 1, 2, 0, "S", "T");
  CCommFrame1 again(a, 3, 1, 2, 0, "S", "T");
  // Id, count, index and names are equal and only the last payload byte differs, so the comparison
  // has to reach the content.
  CCommFrame1 changed(b, 3, 1, 2, 0, "S", "T");
  EXPECT_TRUE(one.IsSame(again));
  EXPECT_FALSE(one.IsSame(changed));
}

// One buffer scanned once: whether a frame came out (its id), the bytes that
// stay in the buffer, and the reason counted.
struct ScanCase {
  const char* name;
  CTestBytes buffer;
  std::int32_t frameId;  // -1: none
  size_t bytesLeft;
  int reason;            // -1: nothing counted
};

// A valid 48-byte cancel frame, told apart from others by its id.
CTestBytes Frame(std::int32_t id) {
  HandFrame h;
  h.id = id;
  return h.Bytes();
}

// A fragment of 57 bytes: 44 fixed, 4 for the names, 1 of payload and 8 for the tail.
HandFrame Kind1(std::uint32_t count, std::uint32_t index) {
  HandFrame h;
  h.kind = 1;
  h.payload = "p";
  h.tail = {count, index};
  return h;
}

std::vector<ScanCase> ScanCases() {
  using S = CCommFrameStats;
  std::vector<ScanCase> cases;
  cases.push_back({"empty", CTestBytes(), -1, 0, -1});
  // The noise ends in five zeros, so ten zeros stand before the 1. The search must still find the
  // marker in the last five of them.
  cases.push_back({"noise then frame", CTestBytes().Raw("xx00000").Raw(Frame(3)), 3, 0, -1});
  cases.push_back({"frame then bytes", CTestBytes().Raw(Frame(3)).Raw("tail"), 3, 4, -1});
  cases.push_back({"double frame", CTestBytes().Raw(Frame(3)).Raw(Frame(4)), 3, 48, -1});
  const CTestBytes three = Frame(3);
  // The two noise bytes go, and the 45 bytes from the marker on stay. That is enough to read the
  // header but short of the stated 48, so the frame waits and nothing is counted.
  cases.push_back({"split frame waits", CTestBytes().Raw("ab").Raw(std::vector<BYTE>(three.vec().begin(), three.vec().begin() + 45)), -1, 45, -1});
  {
    HandFrame bad;
    bad.checksum = 1;
    // The bad frame is counted once, and the same call goes on to return the next one; both are
    // gone from the buffer afterwards.
    cases.push_back({"bad crc skipped, next found", CTestBytes().Raw(bad.Bytes()).Raw(Frame(5)), 5, 0, S::kChecksum});
  }
  {
    HandFrame h;
    h.kind = 3;
    // When a marker is rejected and no frame follows, only the buffer up to the end of its 6 bytes
    // is cut: 42 of 48 bytes stay. The other rejected cases that subtract 6 follow the same rule.
    cases.push_back({"kind 3", h.Bytes(), -1, 48 - 6, S::kUnknownKind});
  }
  {
    HandFrame h;
    h.kind = 4;
    h.payload = "123456";
    cases.push_back({"answer of 6 bytes", h.Bytes(), -1, h.Bytes().size() - 6, S::kKindCheck});
    h.payload = "";
    cases.push_back({"empty answer", h.Bytes(), -1, 48 - 6, S::kKindCheck});
  }
  // The upper limit for the index is inclusive: 2 of 2 passes, 3 of 2 does not. The id 7 is
  // HandFrame's default.
  cases.push_back({"index equals count", Kind1(2, 2).Bytes(), 7, 0, -1});
  cases.push_back({"index above count", Kind1(2, 3).Bytes(), -1, Kind1(2, 3).Bytes().size() - 6, S::kKindCheck});
  cases.push_back({"count above 65535", Kind1(65536, 0).Bytes(), -1, Kind1(65536, 0).Bytes().size() - 6, S::kKindCheck});
  {
    HandFrame h;
    // The checksum is computed over these three bytes and so matches, which lets the case get as
    // far as the split into names.
    h.body = std::string("A\0B", 3);
    cases.push_back({"no second zero", h.Bytes(), -1, h.Bytes().size() - 6, S::kNames});
  }
  {
    HandFrame h;
    // One less than the real 48, so the end marker is looked for one byte too early.
    h.length = 47;
    CTestBytes b = h.Bytes();
    cases.push_back({"end marker misplaced", b, -1, b.size() - 6, S::kEndMarker});
  }
  {
    HandFrame h;
    h.length = 43;
    cases.push_back({"length below 44", h.Bytes(), -1, 48 - 6, S::kBadLength});
    h.length = 65536;
    cases.push_back({"length 65536", h.Bytes(), -1, 48 - 6, S::kBadLength});
    // A frame that is not complete may wait only up to a stated length of 8192. At 8193 it is
    // rejected at once, so a damaged length cannot hold up the link; complete frames may be
    // longer, up to 65535.
    h.length = 8193;
    cases.push_back({"incomplete 8193", h.Bytes(), -1, 48 - 6, S::kTooLongIncomplete});
    h.length = 8192;
    cases.push_back({"incomplete 8192 waits", h.Bytes(), -1, 48, -1});
  }
  {
    CTestBytes b = Frame(3);
    std::vector<BYTE> v = b.vec();
    // The first length word takes bytes 6 to 9, so byte 10 is the low byte of its copy: 49 against
    // 48.
    v[10] = 0x31;  // the copy of the length differs
    cases.push_back({"header copies differ", CTestBytes().Raw(v), -1, 48 - 6, S::kHeaderMismatch});
  }
  {
    HandFrame h;
    h.bodySize = 0;  // body not read: checksum 0 expected
    h.checksum = 0;
    cases.push_back({"zero body size", h.Bytes(), -1, 48 - 6, S::kNames});
    h.bodySize = 46;  // below the length, but more than the frame holds
    h.checksum = -1;
    cases.push_back({"body size past frame", h.Bytes(), -1, 48 - 6, S::kShort});
    h.bodySize = 100;  // not below the length: not read, the checksum fails
    cases.push_back({"body size above length", h.Bytes(), -1, 48 - 6, S::kChecksum});
  }
  // Without a marker only the last 2560 bytes are kept. The 440 lost here are not a rejection and
  // leave Total at 0.
  cases.push_back({"3000 noise bytes", CTestBytes().Fill('x', 3000), -1, 2560, -1});
  cases.push_back({"2560 noise bytes", CTestBytes().Fill('x', 2560), -1, 2560, -1});
  // One byte short of the 44 a frame needs at least, so the header is not judged yet, although its
  // length words would be out of range.
  cases.push_back({"43 bytes", CTestBytes().Raw("000001").Fill('x', 37), -1, 43, -1});
  return cases;
}

TEST(CommFrameTest, ScanTable) {
  for (const ScanCase& c : ScanCases()) {
    CByteArray buffer = ArrayOf(c.buffer);
    CCommFrameStats stats;
    auto frame = ParseCommFrames(buffer, &stats);
    if (c.frameId < 0) {
      EXPECT_EQ(nullptr, frame) << c.name;
    } else {
      ASSERT_NE(nullptr, frame) << c.name;
      EXPECT_EQ(c.frameId, frame->GetMessageId()) << c.name;
      EXPECT_FALSE(frame->IsInvalid()) << c.name;
    }
    EXPECT_EQ(c.bytesLeft, static_cast<size_t>(buffer.GetSize())) << c.name;
    if (c.reason < 0) {
      EXPECT_EQ(0u, stats.Total()) << c.name;
    } else {
      EXPECT_EQ(1u, stats.rejected[static_cast<size_t>(c.reason)]) << c.name;
      // Together with the line above this shows that no second reason was counted for the same
      // buffer.
      EXPECT_EQ(1u, stats.Total()) << c.name;
    }
  }
}

TEST(CommFrameTest, TwoFramesTakeTwoCallsAndTheThirdFindsNone) {
  CByteArray buffer = ArrayOf(CTestBytes().Raw(Frame(1)).Raw(Frame(2)));
  EXPECT_EQ(1, ParseCommFrames(buffer)->GetMessageId());
  EXPECT_EQ(2, ParseCommFrames(buffer)->GetMessageId());
  EXPECT_EQ(nullptr, ParseCommFrames(buffer));
  EXPECT_TRUE(buffer.IsEmpty());
}

TEST(CommFrameTest, LongestFrameIsAcceptedWhole) {
  HandFrame h;
  h.kind = 8;  // any payload is allowed in a cancel
  // The 48 taken off are the 44 fixed bytes and the 4 of the names, which brings the frame to
  // exactly 65535.
  h.payload = std::string(65535 - 48, '\x01');
  CByteArray buffer = ArrayOf(h.Bytes());
  ASSERT_EQ(65535, buffer.GetSize());
  auto frame = ParseCommFrames(buffer);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(65535u, frame->GetLength());
}

TEST(CommFrameTest, AWaitingFrameAtTheStartIsLostPast2560Bytes) {
  HandFrame h;
  h.kind = 4;
  h.payload = std::string(3000, '\x01');
  CTestBytes all = h.Bytes();
  // The whole frame would be 3048 bytes, within the limit for waiting, but only 2600 are there.
  // Cutting to 2560 removes the first 40, start marker included, so the rest of the frame can no
  // longer complete it.
  CByteArray buffer = ArrayOf(CTestBytes().Raw(std::vector<BYTE>(all.vec().begin(), all.vec().begin() + 2600)));
  CCommFrameStats stats;
  EXPECT_EQ(nullptr, ParseCommFrames(buffer, &stats));
  EXPECT_EQ(2560, buffer.GetSize());
  EXPECT_EQ(40u, stats.droppedBytes);
}

TEST(CommFrameTest, RejectedMarkerResumesSevenBytesOn) {
  // A false marker immediately followed by a real one at p + 6 is passed over;
  // one at p + 7 is found.
  HandFrame bad;
  bad.length = 43;
  CTestBytes first = bad.Bytes();
  std::vector<BYTE> atSix(first.vec().begin(), first.vec().begin() + 6);
  CByteArray missed = ArrayOf(CTestBytes().Raw(atSix).Raw(Frame(9)));
  // The marker at 0 reads the real frame's marker as its length words: they
  // do not match, so it is rejected and the frame at 6 is skipped.
  EXPECT_EQ(nullptr, ParseCommFrames(missed));
  // It stays in the buffer, cut to the rejected marker's end, for the next call.
  EXPECT_EQ(48, missed.GetSize());
  // The new call starts at the front of the cut buffer, which is now the marker passed over
  // before.
  auto later = ParseCommFrames(missed);
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(9, later->GetMessageId());
  CByteArray found = ArrayOf(CTestBytes().Raw(atSix).Byte('x').Raw(Frame(9)));
  auto frame = ParseCommFrames(found);
  // The marker at 0 reads "x000001..." as its words and is rejected; the scan
  // resumes at 7, where the real frame starts.
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(9, frame->GetMessageId());
}

// Random damage of valid frames under the sanitizers: the parser never
// crashes, every frame it returns passes its checksum and the buffer stays
// bounded.
TEST(CommFrameTest, FuzzNeverYieldsABadFrame) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(12345);
  std::vector<BYTE> stream;
  for (int i = 0; i < 200; ++i) {
    HandFrame h;
    h.kind = std::vector<int>{1, 2, 4, 8, 3}[rng() % 5];
    h.id = static_cast<std::int32_t>(rng());
    h.payload = std::string(rng() % 600, static_cast<char>(rng()));
    // Rounds up to the next multiple of 4, never to zero: 0 becomes 4, 6 becomes 8, 8 becomes 12.
    // Undamaged answers thus pass the kind check.
    if (h.kind == 4) h.payload.resize((h.payload.size() / 4 + 1) * 4);
    // Both values run from 0 to 3, so some fragments have an index above their count and must be
    // rejected even undamaged.
    if (h.kind == 1) h.tail = {static_cast<std::uint32_t>(rng() % 4), static_cast<std::uint32_t>(rng() % 4)};
    const CTestBytes bytes = h.Bytes();
    const std::vector<BYTE>& b = bytes.vec();
    stream.insert(stream.end(), b.begin(), b.end());
  }
  int yielded = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<BYTE> damaged = stream;
    const int flips = static_cast<int>(rng() % 50);
    for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] = static_cast<BYTE>(rng());
    CByteArray buffer;
    size_t pos = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      // Pieces of 1 to 3000 bytes cut frames at arbitrary places, as reads from a link do. Taking
      // at least one byte makes each turn advance until the stream is used up.
      const size_t chunk = 1 + rng() % 3000;
      const size_t take = std::min(chunk, damaged.size() - pos);
      buffer.Append(damaged.data() + pos, static_cast<int>(take));
      pos += take;
      // Takes out every frame that is ready before more bytes arrive, since a call returns one at
      // most.
      while (auto frame = ParseCommFrames(buffer)) {
        ++yielded;
        ASSERT_FALSE(frame->IsInvalid());
        // Puts the body together again from the parsed parts; the checksum matches only if the
        // split lost or moved no byte.
        const std::string body = std::string(frame->GetSourceName().str()) + '\0' +
                                 frame->GetTargetName().str() + '\0' +
                                 std::string(frame->GetBody().vec().begin(), frame->GetBody().vec().end());
        EXPECT_EQ(ReferenceCrc(body), frame->GetChecksumWord());
        EXPECT_LE(frame->GetLength(), 65535u);
        // The field is 32 bits wide, so damage in its upper half must also lead to rejection.
        EXPECT_EQ(0u, frame->GetChecksumWord() >> 16);
      }
      if (pos == damaged.size()) break;
      // The bound is the longest frame plus one piece of input.
      EXPECT_LE(buffer.GetSize(), 65535 + 3000);
    }
  }
  // Without this the test would also pass if the parser returned nothing at all.
  EXPECT_GT(yielded, 0);
}

}  // namespace

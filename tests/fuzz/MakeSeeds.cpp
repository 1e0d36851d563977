// Writes the seed corpus of every fuzz target with our own writers (the
// fixture builders and the example project's entries), one folder per
// target: fuzz_make_seeds OUTPUT_FOLDER (tests/fuzz/seeds holds what it
// wrote last).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "devscript/DsTestOwner.h"
#include "hostlink/HostLinkTestSupport.h"
#include "rtdb/CenterData.h"
#include "rtdb/UserInfo.h"
#include "storage/ContainerTestSupport.h"
#include "storage/MassTestHelpers.h"
#include "support/ArchiveSeeds.h"
#include "support/CodeWords.h"
#include "support/ScopedProgramDirectory.h"
#include "support/StrategyImageWriter.h"

namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// main sets this before any seed is written, since every Put places its target folder under it.
fs::path g_out;

// The folder is made on demand, and a seed of the same name is overwritten, so a second run into
// the same output folder replaces its seeds. Files under other names stay.
void Put(const std::string& target, const std::string& name, const ByteVector& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void Put(const std::string& target, const std::string& name, const CByteArray& bytes) {
  Put(target, name, bytes.vec());
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty vector, and so
// an empty seed.
ByteVector Example(const char* name) {
  std::ifstream in(std::string(VEXO_EXAMPLE_DIR) + "/" + name, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

// The parts are joined in order with no separator or length between them, so each part must carry
// its own framing if the reader needs it.
ByteVector Cat(std::initializer_list<ByteVector> parts) {
  ByteVector all;
  for (const ByteVector& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void Entries() {
  // The archive forms' seeds are hand-written, not our writer's.
  for (const archive_bytes::ArchiveSeed& seed : archive_bytes::ArchiveSeeds()) Put("archive", seed.name, seed.input);
  for (const char* w : {"VEXO_WND_1", "VEXO_WND_2", "VEXO_WND_3"}) Put("window", w, Example(w));
  Put("datacentre", "example", Example("VEXO_DATACENTRE"));
  Put("alarm", "example", Example("VEXO_ALARMINFO"));
  Put("device", "example", Example("VEXO_DEV"));
  Put("strategy", "example", Example("VEXO_STGY"));
  // The example's strategy entry is joined by a small built one: a single enabled block with one
  // row, and one start trigger.
  StrategyImageWriter w;
  StgyBlockSpec b;
  b.name = "S1";
  b.number = 1;
  b.enabled = 1;
  b.rows = {StgyRowWithoutCell(stgyimg::FuncWnd({1, 2}, {1, 0}, {"x"}))};
  w.AddBlock(b).AddTrigger(stgyimg::TriggerStart({1, 1, 0}));
  const StgyByteVector image = w.Build();
  Put("strategy", "window", ByteVector(image.begin(), image.end()));
}

// The centre itself writes this seed: the tables are filled in memory, SaveUsers puts them into
// UserInfo.bin in the scoped program directory, and the file is read back from there. The
// directory object must therefore outlive the read.
void Users() {
  ScopedProgramDirectory dir;
  CCenterData centre;
  CUserTables* tables = nullptr;
  centre.GetUserTables(tables);
  CUserGroupInfo group;
  group.m_nId = 0;
  group.m_strName = "Admins";
  group.m_strDescription = "all rights";
  tables->groups.push_back(group);
  CUserInfo user;
  user.m_nId = 0;
  user.m_strName = "Chief";
  user.m_strDescription = "the chief";
  user.m_nGroupMask = 1;
  user.SetStoredPassword(CString("secret"));
  tables->users.push_back(user);
  centre.SaveUsers();
  std::ifstream in(dir.Path() + "/UserInfo.bin", std::ios::binary);
  Put("user", "one", ByteVector(std::istreambuf_iterator<char>(in), {}));
}

void Scripts() {
  // The script target picks the form from the first byte modulo 4 and takes the rest as code, so
  // the form byte goes in front: 0 float, 1 text, 2 with arguments, 3 statements.
  const auto form = [](std::uint8_t f, const CByteArray& code) { return Cat({ByteVector{f}, code.vec()}); };
  Put("script", "float", form(0, FloatExpr(Code().PushF(1.5f).PushF(2.0f).Op(OP_Add))));
  Put("script", "text", form(1, StringExpr(Code().Op(OP_AppendText).Text("a%d"))));
  Put("script", "args", form(2, FloatExpr(Code().PushI(3).Call(1))));
  Put("script", "statements", form(3, Statements(Code().NewString().Op(OP_AppendText).Text("on").Op(OP_SetEventObject).Int(1).Int(0))));

  // Device-script seeds have no form byte, because the target takes the whole input as one
  // procedure. The indexes in the code follow this list: 0 is the int, 1 the float, 2 the byte and
  // 3 the string.
  DsCode locals = DsCode::Procedure({{DSV_INT}, {DSV_FLOAT}, {DSV_BYTE}, {DSV_STRING}});
  locals.I("MODEF").I("LDLOC", 0).I("LDLOC", 1).I("LDLOCB", 2).I("MODES").I("APPLOC", 3).APPSTR("!").END();
  Put("devscript", "locals", locals.Bytes());
  DsCode text = DsCode::Procedure({});
  text.I("MODES").LDCI(258).I("DROP").LDCINT(-5).Text("abc").CALLB(5).END();
  Put("devscript", "text", text.Bytes());
}

// Each seed is a run of whole frames that the target feeds to one channel as a single stream, so a
// later frame meets what the earlier ones left behind. In "entry", for example, the second frame
// names the entry that the first one carried.
void Link() {
  using namespace hostlink_test;
  Put("hostlink", "version", Cat({GoodFrame(0x10011, Text("v")), GoodFrame(0x10015)}));
  Put("hostlink", "entry", Cat({EntryFrame("VEXO_CTRLDOC", 40), GoodFrame(0x10006, Str("VEXO_CTRLDOC"))}));
  Put("hostlink", "download",
      Cat({GoodFrame(0x1000C, Cat({Str("x"), Block({})})), EntryFrame("VEXO_WND_1", 300),
           GoodFrame(0x1000D, Cat({Str("x"), Block({})})), GoodFrame(0x10004), GoodFrame(0x10003)}));
  Put("hostlink", "file", Cat({GoodFrame(0x10007, Cat({Str("a.txt"), Block(Text("abc"))})),
                               GoodFrame(0x10013, Cat({Str("a.txt"), Le32(0)}))}));
}

void Container() {
  using namespace container_test;
  // The sizes match the container target, which opens disk 0 with 64 sectors and disk 1 with 32.
  MemoryContainer c = MemoryContainer::Fresh(64, 32);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "ENTRY" + std::to_string(i);
    // The lengths are 300, 2800, 5300 and 7800 bytes, so with sectors of 1024 bytes the entries
    // run from less than one sector to nearly eight.
    c.set->WriteEntry(CString(name.c_str()), ToArray(Pattern(300 + 2500 * static_cast<size_t>(i), i)), 0);
  }
  // Deleting one of the four leaves the three entries of the seed's name, with a freed place
  // between those that remain.
  c.set->DeleteEntry(CString("ENTRY1"), 0);
  // Flush and commit come before the image is taken below, so that the seed holds the finished
  // state of the disk.
  c.set->FlushDisk(0);
  c.set->CommitAll();
  Put("container", "three-entries", c.disk0->image);
  Put("container", "fresh", MemoryContainer::Fresh(64, 32).disk0->image);
}

void Mass() {
  using namespace masstest;
  Bytes all;
  all.Raw(Page({IntRecord(100, 0, 1)}, 100, 100)).Raw(Page({IntRecord(200, 0, 2), IntRecord(201, 5, 3)}, 200, 201));
  // The length of the two pages goes into both used-length words, which follow the 32768 bytes of
  // page space at offsets 32768 and 32772.
  const auto used = static_cast<std::int32_t>(all.size());
  std::vector<BYTE> file(32776, 0);
  std::copy(all.vec().begin(), all.vec().end(), file.begin());
  std::memcpy(file.data() + 32768, &used, 4);
  std::memcpy(file.data() + 32772, &used, 4);
  // Only the front of the file: the target makes it up to its full length.
  size_t keep = file.size();
  while (keep > 32768 && file[keep - 1] == 0) --keep;
  Put("massfile", "two-pages", file);
  // Stops 8 zero bytes after the pages. The target fills the rest with zeros, so here both
  // used-length words read 0 although pages are present.
  Put("massfile", "pages-only", ByteVector(file.begin(), file.begin() + used + 8));

  // Packs the 14 bytes in the order the target takes them: flags at 0, limit at 2, start at 6, end
  // at 8, interval at 10. Copying field by field keeps out the padding a struct would bring.
  const auto query = [](std::uint16_t flags, std::int32_t limit, std::int16_t from, std::int16_t to, float interval) {
    ByteVector q(14);
    std::memcpy(q.data(), &flags, 2);
    std::memcpy(q.data() + 2, &limit, 4);
    std::memcpy(q.data() + 6, &from, 2);
    std::memcpy(q.data() + 8, &to, 2);
    std::memcpy(q.data() + 10, &interval, 4);
    return q;
  };
  // A bare query leaves the data files as their writer made them. The range -100 to 100 covers all
  // 30 records, which lie at seconds 0 to 29.
  Put("historyquery", "oldest", query(6, 1000000, -100, 100, 0.0f));
  // Seconds 4 to 12 hold nine records, more than the limit of 5.
  Put("historyquery", "newest-5", query(9, 5, 4, 12, 0.0f));
  Put("historyquery", "interval", query(5, 26, 0, 30, 2.5f));
  // A query, then pages of group G (time, ms, v, pad) over the start of
  // the first data file.
  constexpr std::int32_t kT0 = 1588298400;
  // The times start at the target's own first record, so the query's range of -5 to 40 seconds
  // takes in all three records.
  Bytes pagesOfG;
  pagesOfG.Raw(Page({Bytes().I32(kT0).I32(0).I32(7).Str("pp"), Bytes().I32(kT0 + 1).I32(500).I32(8).Str("q")}, kT0,
                    kT0 + 1))
      .Raw(Page({Bytes().I32(kT0 + 2).I32(0).I32(9).Str("")}, kT0 + 2, kT0 + 2));
  Put("historyquery", "pages", Cat({query(6, 1000, -5, 40, 0.0f), pagesOfG.vec()}));
  // Only the first 8 bytes of the first data file are replaced; everything behind them stays as
  // written.
  Put("historyquery", "damaged-page",
      Cat({query(10, 100, 0, 29, 0.0f), ByteVector{0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds OUTPUT_FOLDER\n";
    return 2;
  }
  g_out = argv[1];
  Entries();
  Users();
  Scripts();
  Link();
  Container();
  Mass();
  return 0;
}

/*
 * Exercises a local socket channel that carries whole pieces instead of a byte stream, between a
 * listener bound to a path in the file system and connections made to that path. The exchange test
 * plays both ends on one thread, so it connects, accepts, sends and then reads with a bounded
 * wait. Socket paths are built under a temporary directory that the fixture makes anew for each
 * test. The other tests cover the life of the socket file and the paths that are refused.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>

#include "os/CString.h"
#include "os/LocalChannel.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

namespace {

class LocalChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_local_");
    dir = m_temp->String();
  }
  void TearDown() override { m_temp.reset(); }
  CString SystemPath(const std::string& name) const { return ToSystemPath(dir + "/" + name); }

  std::string dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// Bounds the wait, so a lost piece shows up as kWouldBlock in the comparison instead of hanging
// the test.
int ReceiveWait(CLocalConnection& c, char* buf, int cap) {
  if (!c.WaitReadable(2000)) return CLocalConnection::kWouldBlock;
  return c.ReceivePiece(buf, cap);
}

}  // namespace

TEST_F(LocalChannelTest, PiecesKeepTheirBoundariesBothWays) {
  CLocalListener listener;
  ASSERT_TRUE(listener.Listen(SystemPath("link.sock")));
  // Connecting succeeds before anything is accepted, which lets one thread play both ends.
  auto client = CLocalConnection::Connect(SystemPath("link.sock"));
  ASSERT_NE(client, nullptr);
  auto server = listener.AcceptPending();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(listener.AcceptPending(), nullptr);

  // Three pieces are queued before the first read. A byte stream could hand over "abcdefg" at
  // once; here the reads must give 2, then 5, then the full-size piece.
  EXPECT_EQ(client->SendPiece("ab", 2, 1000), 2);
  EXPECT_EQ(client->SendPiece("cdefg", 5, 1000), 5);
  const std::string big(CLocalConnection::kMaxPieceSize, 'z');
  EXPECT_EQ(client->SendPiece(big.data(), static_cast<int>(big.size()), 1000), static_cast<int>(big.size()));
  std::string buf(CLocalConnection::kMaxPieceSize, '\0');
  EXPECT_EQ(ReceiveWait(*server, &buf[0], static_cast<int>(buf.size())), 2);
  EXPECT_EQ(buf.substr(0, 2), "ab");
  EXPECT_EQ(ReceiveWait(*server, &buf[0], static_cast<int>(buf.size())), 5);
  EXPECT_EQ(buf.substr(0, 5), "cdefg");
  EXPECT_EQ(ReceiveWait(*server, &buf[0], static_cast<int>(buf.size())), static_cast<int>(big.size()));
  EXPECT_EQ(server->ReceivePiece(&buf[0], 10), CLocalConnection::kWouldBlock);

  EXPECT_EQ(server->SendPiece("reply", 5, 1000), 5);
  EXPECT_EQ(ReceiveWait(*client, &buf[0], 64), 5);
  EXPECT_EQ(client->SendPiece("", 0, 100), CLocalConnection::kError);
  EXPECT_EQ(client->SendPiece(big.data(), CLocalConnection::kMaxPieceSize + 1, 100), CLocalConnection::kError);

  client->Close();
  // The close must make the waiting side readable, or the helper would report kWouldBlock.
  EXPECT_EQ(ReceiveWait(*server, &buf[0], 64), CLocalConnection::kClosed);
}

TEST_F(LocalChannelTest, SocketFileIsTheOwnersAloneAndGoesWithTheListener) {
  {
    // The inner block ends the listener's life before the check that the file is gone.
    CLocalListener listener;
    ASSERT_TRUE(listener.Listen(SystemPath("link.sock")));
    struct stat st;
    ASSERT_EQ(::lstat((dir + "/link.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listener.GetNativePath(), dir + "/link.sock");
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/link.sock"));
}

TEST_F(LocalChannelTest, AStaleSocketFileIsReplacedAndALiveOneIsNot) {
  CLocalListener first;
  ASSERT_TRUE(first.Listen(SystemPath("link.sock")));
  CLocalListener second;
  EXPECT_FALSE(second.Listen(SystemPath("link.sock")));  // someone accepts there
  // A socket file whose program ended: bound, never listened, closed.
  {
    // Closing a bound Unix socket does not unlink its path, so the file outlives this block.
    CSocket stale(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "/stale.sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(stale.GetDescriptor(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(dir + "/stale.sock"));
  CLocalListener third;
  EXPECT_TRUE(third.Listen(SystemPath("stale.sock")));
  // Connecting shows that the replaced file really leads to a listener.
  EXPECT_NE(CLocalConnection::Connect(SystemPath("stale.sock")), nullptr);
}

TEST_F(LocalChannelTest, AnOrdinaryFileOfThatNameIsLeftAlone) {
  // The temporary stream closes at the end of the statement, so the data is on file before Listen
  // runs.
  std::ofstream(dir + "/link.sock") << "data";
  CLocalListener listener;
  EXPECT_FALSE(listener.Listen(SystemPath("link.sock")));
  std::ifstream in(dir + "/link.sock");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "data");
}

TEST_F(LocalChannelTest, ConnectWithoutListenerOrWithTooLongAPathFails) {
  EXPECT_EQ(CLocalConnection::Connect(SystemPath("nobody.sock")), nullptr);
  // 200 characters exceed sun_path (108 bytes on Linux) even without the directory.
  const std::string longName(200, 'n');
  CLocalListener listener;
  EXPECT_FALSE(listener.Listen(SystemPath(longName)));
  EXPECT_EQ(CLocalConnection::Connect(SystemPath(longName)), nullptr);
}

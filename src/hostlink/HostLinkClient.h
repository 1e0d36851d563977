// CHostLinkClient: the configuration PC's end of the host link, for tests
// and for the command-line client vexo_link (LinkClientTool.h), which loads
// a project into a running runtime without a configuration PC. It frames
// commands with its own encoder (independent of the runtime's), sends them
// over a TCP connection, a serial line or the local copy-data channel, and
// reads the runtime's frames back: the replies a command brings and then
// its acknowledgement (a 0x10001 frame carrying the command's code and the
// runtime's program directory).
//
// Every wait is bounded by a time-out in milliseconds.
//
// The protocol has no refusal: a command that the runtime does not carry
// out is left without its acknowledgement. So that such a command is known
// at once rather than by its time-out, the commands of a download that the
// runtime may refuse (an entry, the end) are each followed by a no-op
// (0x10002), which every runtime acknowledges: the runtime handles its
// commands in order, so when the no-op's acknowledgement comes first the
// command was refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

// One frame received from the runtime.
struct HostLinkFrame {
  std::uint32_t code = 0;
  std::uint32_t reserved = 0;
  CByteArray payload;
};

// The storage settings a download begins with.
struct HostLinkStorageSettings {
  std::int32_t rootSingleBlockSize = 1024;
  std::int32_t rootBlockCount = 8192;
  std::int32_t rootExtraInfoSize = 65536;
  CString massStoragePath;
  std::int32_t massSingleBlockSize = 1024;
  std::int32_t massSingleFileSize = 1024;
  std::int32_t dataStorageSpan = 30;
  std::int32_t dataStorageFreeSpace = 500;
  std::int32_t dataStorageFlushInterval = 5;
};

// How the runtime answered a command.
enum class HostLinkAnswer {
  acknowledged,
  refused,  // handled without its acknowledgement (told by the no-op after it)
  none,     // no answer within the time, or the connection went
};

// A byte transport to the runtime.
class IHostLinkTransport {
public:
  virtual ~IHostLinkTransport() = default;
  virtual bool Send(const BYTE* data, int count) = 0;
  // Bytes received within the time (at most capacity); 0 when none came,
  // -1 when the transport has closed or failed.
  virtual int Receive(BYTE* buffer, int capacity, int timeoutMs) = 0;
};

class CHostLinkClient {
public:
  static constexpr int kDefaultTimeoutMs = 5000;

  explicit CHostLinkClient(std::unique_ptr<IHostLinkTransport> transport);
  ~CHostLinkClient();
  CHostLinkClient(const CHostLinkClient&) = delete;
  CHostLinkClient& operator=(const CHostLinkClient&) = delete;

  // Null when the connection cannot be made.
  static std::unique_ptr<CHostLinkClient> ConnectTcp(const std::string& host, std::uint16_t port,
                                                     int timeoutMs = kDefaultTimeoutMs);
  // A serial line by port name or device path.
  static std::unique_ptr<CHostLinkClient> OpenSerial(const CString& portName);
  // An open descriptor of a line (the master end of a pseudo-terminal); the
  // client closes it.
  static std::unique_ptr<CHostLinkClient> AttachSerial(int fd);
  // The local copy-data channel's socket file (a system path). Copy-data
  // pieces carry at most 1024 bytes each.
  static std::unique_ptr<CHostLinkClient> ConnectLocal(const CString& socketPath);

  // --- encoding -----------------------------------------------------------------
  static void PutInt(CByteArray& payload, std::uint32_t value);
  static void PutString(CByteArray& payload, const CString& text);
  static void PutBlock(CByteArray& payload, const CByteArray& block);
  static CByteArray Frame(std::uint32_t code, const CByteArray& payload, std::uint32_t reserved = 0);
  static CByteArray StorageSettingsBlock(const HostLinkStorageSettings& settings);
  // The packed form "VEXOZIPE" of data (zlib at its default level).
  static CByteArray Pack(const CByteArray& data);

  // --- frames -------------------------------------------------------------------
  bool SendRaw(const CByteArray& bytes);
  bool SendCommand(std::uint32_t code, const CByteArray& payload = CByteArray());
  // The next frame within the time; bytes before a start mark are skipped,
  // and so is a frame whose check bytes or end mark are wrong (counted).
  bool ReceiveFrame(HostLinkFrame& out, int timeoutMs = kDefaultTimeoutMs);
  // Frames already received or arriving within the time, none expected:
  // true when nothing came.
  bool ExpectSilence(int timeoutMs);
  // Sends the command and reads frames until its acknowledgement; the
  // frames before it go to `replies`. True when the acknowledgement came.
  bool Transact(std::uint32_t code, const CByteArray& payload, std::vector<HostLinkFrame>* replies = nullptr,
                int timeoutMs = kDefaultTimeoutMs);
  // How the last command was answered (refused only for the commands
  // followed by a no-op, see above).
  HostLinkAnswer GetLastAnswer() const { return m_lastAnswer; }
  // The program directory of the last acknowledgement.
  const CString& GetAckDirectory() const { return m_ackDirectory; }
  // Frames received with a wrong check byte or end mark.
  int GetBadFrameCount() const { return m_badFrames; }

  // --- commands -----------------------------------------------------------------
  // Each command below waits this long for its acknowledgement
  // (kDefaultTimeoutMs unless set).
  void SetAnswerTimeout(int timeoutMs) { m_answerTimeoutMs = timeoutMs; }
  bool ClearProject();
  bool BeginDownload(const HostLinkStorageSettings& settings);
  // 0x10005 with the entry, packed first when `pack` and longer than 2048;
  // followed by a no-op.
  bool SendEntry(const CString& name, const CByteArray& data, bool pack = false);
  // The payload SendEntry sends: the name, then the data as a block.
  static CByteArray EntryPayload(const CString& name, const CByteArray& data, bool pack = false);
  // 0x10005 with a payload EntryPayload made; followed by a no-op.
  bool SendEntryPayload(const CByteArray& payload);
  // Followed by a no-op.
  bool EndDownload();
  bool StartRun();
  // `idleReply` tells whether the runtime answered with an empty 0x10003
  // (it was idle after the request).
  bool StopRun(bool* idleReply = nullptr);
  // The entry as the runtime sends it back (unpacked here when packed);
  // `wasPacked` tells whether it came packed.
  bool GetFile(const CString& name, CByteArray& data, bool* wasPacked = nullptr);
  bool GetVersion(CString& text);
  bool GetCpuType(CString& text);
  bool SendDriverFile(const CString& name, const CByteArray& data);
  bool DeleteFile(const CString& path);

  // The entries of a project kept as files in a folder (POSIX path), one
  // file per entry, named by its entry name; in name order. For loading a
  // project into a running runtime by hand. A file whose name is not UTF-8
  // text that the system's code page can hold names no entry: it is not
  // read, and its name (as it is on the disk) goes to `unencodable`.
  static std::vector<std::pair<CString, CByteArray>> ReadProjectFolder(
      const std::string& folder, std::vector<std::string>* unencodable = nullptr);

  // A whole download: clear (optional), begin, every entry, end. Large
  // entries go packed when `pack`.
  bool DownloadProject(const std::vector<std::pair<CString, CByteArray>>& entries,
                       const HostLinkStorageSettings& settings = HostLinkStorageSettings(), bool clearFirst = true,
                       bool pack = true);

private:
  bool TakeFrame(HostLinkFrame& out);
  // Transact, with the command followed by a no-op when `fenced`.
  bool Exchange(std::uint32_t code, const CByteArray& payload, std::vector<HostLinkFrame>* replies, int timeoutMs,
                bool fenced);
  // Whether the frame acknowledges the code; it then gives the directory.
  bool TakeAck(const HostLinkFrame& frame, std::uint32_t code);

  std::unique_ptr<IHostLinkTransport> m_transport;
  std::vector<BYTE> m_input;
  CString m_ackDirectory;
  int m_badFrames = 0;
  HostLinkAnswer m_lastAnswer = HostLinkAnswer::none;
  int m_answerTimeoutMs = kDefaultTimeoutMs;
};

#include "hostlink/LinkClientTool.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hostlink/HostLinkClient.h"
#include "hostlink/LinkFrameCodec.h"
#include "os/Encoding.h"
#include "storage/PackedEntry.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNoAnswer = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStillRunning = 3;
// How long the client waits for the connection and for each answer, in
// seconds, unless told.
constexpr int kDefaultTimeoutSeconds = 10;
constexpr int kMaxTimeoutSeconds = 3600;
// How often a download asks again whether the run it asked to stop is idle.
constexpr int kStopRecheckMs = 100;

constexpr const char* kUsage =
    "usage: vexo_link [--host H] [--port P] [--timeout S] download FOLDER\n"
    "       vexo_link [--host H] [--port P] [--timeout S] start\n"
    "       vexo_link [--host H] [--port P] [--timeout S] stop\n"
    "H: the runtime's address (127.0.0.1); P: its host-link port (39211);\n"
    "S: seconds to wait for each answer (10)\n";

struct ToolArgs {
  std::string host = "127.0.0.1";
  std::uint16_t port = 39211;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::string command;
  std::string folder;
};

// A decimal number from 1 to `max`.
bool ParseCount(const std::string& text, unsigned long max, unsigned long& value) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoul(text.c_str(), nullptr, 10);
  return value >= 1 && value <= max;
}

// Takes the value of --host, --port or --timeout; false when it is not one.
bool TakeOption(const std::string& option, const std::string& value, ToolArgs& args) {
  unsigned long number = 0;
  if (option == "--host") {
    args.host = value;
  } else if (option == "--port") {
    if (!ParseCount(value, 0xFFFF, number)) return false;
    args.port = static_cast<std::uint16_t>(number);
  } else {
    if (!ParseCount(value, kMaxTimeoutSeconds, number)) return false;
    args.timeoutSeconds = static_cast<int>(number);
  }
  return true;
}

// False (with the reason) for a command line that does not fit the usage.
bool ParseToolArgs(int argc, const char* const* argv, ToolArgs& args, std::string& error) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--host" || arg == "--port" || arg == "--timeout") {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      const std::string value = argv[++i];
      if (!TakeOption(arg, value, args)) {
        error = "not a value for " + arg + ": " + value;
        return false;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) {
    error = "no command";
    return false;
  }
  args.command = words[0];
  const size_t wanted = args.command == "download" ? 2 : 1;
  if (args.command != "download" && args.command != "start" && args.command != "stop") {
    error = "unknown command " + args.command;
    return false;
  }
  if (words.size() != wanted) {
    error = args.command == "download" ? "download needs one FOLDER" : args.command + " takes no argument";
    return false;
  }
  if (wanted == 2) args.folder = words[1];
  return true;
}

int NoAnswer(std::ostream& err, const std::string& what) {
  err << "vexo_link: no acknowledgement of " << what << "\n";
  return kExitNoAnswer;
}

// Asks the runtime to stop its run and waits, within the time, until the
// run is idle: a stop request is answered with an empty 0x10003 only when
// the run is idle just after it, so the client asks again until it is. (A
// request that finds a dialog open at the panel only closes the dialogs and
// the run goes on: the next one stops it.) `wasRunning` tells whether a run
// was on, `idle` whether the run was idle at the last answer. False when a
// stop request is not acknowledged.
bool StopRunFirst(CHostLinkClient& client, int timeoutMs, bool& wasRunning, bool& idle) {
  idle = false;
  if (!client.StopRun(&idle)) return false;
  wasRunning = !idle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!idle && std::chrono::steady_clock::now() < deadline) {
    // The stop is carried out by the runtime's frame after the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopRecheckMs));
    if (!client.StopRun(&idle)) return false;
  }
  return true;
}

// An entry of the folder as it goes on the link.
struct ToolEntry {
  CString name;
  std::uint64_t size = 0;  // of the file
  CByteArray payload;      // of its 0x10005 frame, packed as the download sends it
};

// An entry the runtime did not store: named, with what the client can
// tell of why. The runtime says why on its standard error (for a full
// container, by how much); the link carries no reason.
int EntryNotStored(const CHostLinkClient& client, const ToolEntry& entry, std::ostream& err) {
  const std::string name = GbkToUtf8(entry.name.str());
  if (client.GetLastAnswer() != HostLinkAnswer::refused) return NoAnswer(err, "the entry " + name + " (not stored)");
  const std::uint64_t size = entry.size;
  err << "vexo_link: the runtime refused the entry " << name << " (not stored): ";
  if (size >= kPackedEntryLimit) {
    err << "its " << size << " bytes are not below the " << kPackedEntryLimit
        << " bytes a packed entry may have, so the runtime could not read it back\n";
  } else {
    err << "its container has no room for its " << size
        << " bytes, or could not write them (the runtime's standard error says which, and by how much)\n";
  }
  return kExitNoAnswer;
}

int Download(CHostLinkClient& client, const std::vector<ToolEntry>& entries, int timeoutMs, std::ostream& out,
             std::ostream& err) {
  bool wasRunning = false;
  bool idle = false;
  if (!StopRunFirst(client, timeoutMs, wasRunning, idle)) return NoAnswer(err, "the run stop");
  // A run that was on is stopped (through its normal stop) before the
  // project changes; the runtime's clear stops one that is still going.
  if (wasRunning) {
    out << "vexo_link: a run was on: the runtime stopped its run for the download; vexo_link start starts it "
           "again\n";
  }
  if (!client.ClearProject()) return NoAnswer(err, "the project clear");
  if (!client.BeginDownload(HostLinkStorageSettings())) return NoAnswer(err, "the download begin");
  for (const auto& entry : entries) {
    if (!client.SendEntryPayload(entry.payload)) return EntryNotStored(client, entry, err);
  }
  if (!client.EndDownload()) {
    if (client.GetLastAnswer() != HostLinkAnswer::refused) return NoAnswer(err, "the download end");
    err << "vexo_link: the runtime refused the download end (the project was not stored; the runtime's standard "
           "error says why)\n";
    return kExitNoAnswer;
  }
  // The runtime names its program directory in the system's form; here it
  // is shown with "/" (no UTF-8 character holds the byte of "\").
  std::string directory = GbkToUtf8(client.GetAckDirectory().str());
  std::replace(directory.begin(), directory.end(), '\\', '/');
  out << "vexo_link: " << entries.size() << (entries.size() == 1 ? " entry" : " entries")
      << " downloaded to the runtime in " << directory << "\n";
  return kExitDone;
}

// The run stop: asked for until the run has ended, within the time.
int Stop(CHostLinkClient& client, int timeoutSeconds, std::ostream& out, std::ostream& err) {
  bool wasRunning = false;
  bool idle = false;
  if (!StopRunFirst(client, timeoutSeconds * 1000, wasRunning, idle)) return NoAnswer(err, "the run stop");
  if (!idle) {
    err << "vexo_link: the run is still on after " << timeoutSeconds
        << " s of stop requests: the panel may be asking for the exit right, or a dialog there keeps opening "
           "again\n";
    return kExitStillRunning;
  }
  out << (wasRunning ? "vexo_link: a run was on: the runtime has stopped it\n" : "vexo_link: the run is stopped\n");
  return kExitDone;
}

// A folder that exists and holds at least one file; else the reason.
bool CheckProjectFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error = folder + " is not a folder";
    return false;
  }
  std::vector<std::string> unencodable;
  if (CHostLinkClient::ReadProjectFolder(folder, &unencodable).empty() && unencodable.empty()) {
    error = folder + " holds no files";
    return false;
  }
  return true;
}

// A file name as the terminal can show it whatever its bytes: printable
// ASCII as it is, every other byte as \xNN.
std::string Escaped(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

// A file whose name cannot be an entry name refuses the whole download
// before anything is sent: a replaced name would store another entry.
bool CheckEntryNames(const std::string& folder, std::ostream& err) {
  std::vector<std::string> unencodable;
  CHostLinkClient::ReadProjectFolder(folder, &unencodable);
  for (const std::string& name : unencodable) {
    err << "vexo_link: the file name \"" << Escaped(name) << "\" in " << folder
        << " is not UTF-8 text that the runtime's code page (GBK) holds, so it names no entry\n";
  }
  if (!unencodable.empty()) err << "vexo_link: nothing was sent; rename the file and download again\n";
  return unencodable.empty();
}

// The entries of the folder with the payloads they go with. An entry whose
// frame would be over the link's limit (packed as far as it packs) refuses
// the whole download before anything is sent: the runtime refuses such a
// frame unread.
bool BuildEntries(const std::string& folder, std::vector<ToolEntry>& entries, std::ostream& err) {
  bool fits = true;
  for (auto& file : CHostLinkClient::ReadProjectFolder(folder)) {
    ToolEntry entry;
    entry.name = file.first;
    entry.size = static_cast<std::uint64_t>(file.second.GetSize());
    entry.payload = CHostLinkClient::EntryPayload(file.first, file.second, true);
    file.second = CByteArray();
    const auto frameBytes = static_cast<std::uint64_t>(entry.payload.GetSize());
    if (frameBytes > kMaxLinkPayload) {
      err << "vexo_link: the entry " << GbkToUtf8(entry.name.str()) << " is too large for the host link: its "
          << entry.size << " bytes make a frame of " << frameBytes << " bytes (packed as far as they pack), over the "
          << kMaxLinkPayload << " bytes a frame may carry\n";
      fits = false;
    }
    entries.push_back(std::move(entry));
  }
  if (!fits) err << "vexo_link: nothing was sent; make the entry smaller and download again\n";
  return fits;
}

}  // namespace

int RunLinkClientTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return kExitDone;
    }
  }
  ToolArgs args;
  std::string error;
  if (!ParseToolArgs(argc, argv, args, error) ||
      (args.command == "download" && !CheckProjectFolder(args.folder, error))) {
    err << "vexo_link: " << error << "\n" << kUsage;
    return kExitUsage;
  }
  std::vector<ToolEntry> entries;
  if (args.command == "download" && (!CheckEntryNames(args.folder, err) || !BuildEntries(args.folder, entries, err))) {
    return kExitUsage;
  }
  const int timeoutMs = args.timeoutSeconds * 1000;
  std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectTcp(args.host, args.port, timeoutMs);
  if (!client) {
    err << "vexo_link: cannot connect to the host link at " << args.host << ":" << args.port << "\n";
    return kExitNoAnswer;
  }
  client->SetAnswerTimeout(timeoutMs);
  if (args.command == "download") return Download(*client, entries, timeoutMs, out, err);
  if (args.command == "start") {
    if (!client->StartRun()) return NoAnswer(err, "the run start");
    out << "vexo_link: run start requested\n";
    return kExitDone;
  }
  return Stop(*client, args.timeoutSeconds, out, err);
}

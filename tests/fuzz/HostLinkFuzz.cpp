// The host-link byte stream as a peer sends it: frames of any command,
// parsed and carried out against a fresh container on memory and a main
// frame that only notes the run requests; the program directory is a
// temporary folder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "hostlink/HostLinkSettings.h"
#include "hostlink/HostLinkTestSupport.h"

using namespace hostlink_test;

namespace {

struct Process {
  ScopedProgramDirectory dir;
  QuietShell shell;
  CShellServicesScope shellScope{&shell};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Process process;
  SetDownloadPending(false);
  MemoryContainer container;
  FakeLinkHost host{&container.disks};
  CHostLinkSettings settings;
  CLinkManager manager(&host, settings);
  QueueChannel* channel = manager.CreateChannel<QueueChannel>();
  channel->SetActive(true);
  // Taken in reads of up to 700 bytes, as a socket may hand them over.
  channel->readLimit = 700;
  channel->Feed(Bytes(data, data + size));
  for (int polls = 0; polls < 64 && channel->taken < channel->incoming.size(); ++polls) manager.PollActive(channel);
  manager.PollActive(channel);
  SetDownloadPending(false);
  return 0;
}

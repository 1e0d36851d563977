/*
 * Turns the manager's link settings into one active channel, opens what that channel serves on,
 * and words where it can be reached. The channel is made first and then handed to the other two
 * functions, which find its kind by dynamic_cast and not from the settings. A new kind of channel
 * therefore needs both a case in the switch and a branch in the description.
 */
#include "hostlink/HostLink.h"

#include "common/ShellServices.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkManager.h"
#include "hostlink/LinkMsgChannel.h"
#include "hostlink/LinkSerialChannel.h"
#include "hostlink/LinkSocketChannel.h"
#include "os/Encoding.h"
#include "os/Socket.h"

namespace {

// "网络端口" <port> "已被占用，不能与组态计算机通讯!"
constexpr const char* kPortTakenBeforeUtf8 = "网络端口";
constexpr const char* kPortTakenAfterUtf8 = "已被占用，不能与组态计算机通讯!";

// A channel without a manager falls back to the default settings, so a port named for it is the
// default one.
const CHostLinkSettings& SettingsOf(const CLinkChannel& channel) {
  return channel.GetManager() ? channel.GetManager()->GetSettings() : DefaultHostLinkSettings();
}

}  // namespace

CLinkChannel* CreateHostLinkChannel(CLinkManager& manager) {
  const CHostLinkSettings& settings = manager.GetSettings();
  CLinkChannel* channel = nullptr;
  switch (settings.linkKind) {
    case CHostLinkSettings::kSerial:
      channel = manager.CreateChannel<CLinkSerialChannel>(settings.serialPort, settings.baudRate);
      break;
    case CHostLinkSettings::kCopyData:
      channel = manager.CreateChannel<CLinkMsgChannel>(GetAppFilePath(settings.localChannelName));
      break;
    // Any value other than the two above gives the TCP server.
    default:
      channel = manager.CreateChannel<CLinkSocketChannel>(settings.socketPort);
      break;
  }
  channel->SetActive(true);
  return channel;
}

bool OpenHostLinkChannel(CLinkChannel& channel, CString& failure) {
  auto* server = dynamic_cast<CLinkSocketChannel*>(&channel);
  // The cast gives null for the other channel kinds, which succeed here with failure left
  // untouched.
  if (server == nullptr || server->StartListening()) return true;
  failure = GbkFromUtf8(kPortTakenBeforeUtf8) + std::to_string(SettingsOf(channel).socketPort).c_str() +
            GbkFromUtf8(kPortTakenAfterUtf8);
  return false;
}

std::string DescribeHostLinkChannel(const CLinkChannel& channel) {
  const CHostLinkSettings& settings = SettingsOf(channel);
  if (const auto* server = dynamic_cast<const CLinkSocketChannel*>(&channel)) {
    SocketAddress address;
    // When no listening address can be had, the configured one is shown and marked.
    if (!server->GetListenAddress(address)) {
      return "TCP " + settings.bindAddress.str() + ":" + std::to_string(settings.socketPort) + " (not listening)";
    }
    return "TCP " + address.IpText() + ":" + std::to_string(address.port);
  }
  if (const auto* local = dynamic_cast<const CLinkMsgChannel*>(&channel)) {
    return "local channel " + local->GetSocketFile();
  }
  if (const auto* line = dynamic_cast<const CLinkSerialChannel*>(&channel)) return line->Describe();
  return "a channel of another kind";
}

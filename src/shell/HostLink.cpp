/*
 * Turns the manager's link settings into one channel, built with the parameters of its kind and
 * switched active before it is returned.
 */
#include "shell/HostLink.h"

#include "common/ShellServices.h"
#include "shell/HostLinkSettings.h"
#include "shell/LinkManager.h"
#include "shell/LinkMsgChannel.h"
#include "shell/LinkSerialChannel.h"
#include "shell/LinkSocketChannel.h"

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
    // A kind that is neither serial nor copy-data, even an unknown number, gets the socket
    // channel.
    default:
      channel = manager.CreateChannel<CLinkSocketChannel>(settings.socketPort);
      break;
  }
  channel->SetActive(true);
  return channel;
}

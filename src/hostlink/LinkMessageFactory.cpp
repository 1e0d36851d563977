// The factory of the host-link commands: the one place that knows every
// command class, kept beside the command base so the base depends on none of
// them.
#include "hostlink/LinkChannel.h"
#include "hostlink/LinkMessage.h"
#include "hostlink/LinkMsgCommands.h"

// The codes have gaps: 0x10009, 0x1000B, 0x1000F and 0x10010 have no case and give null like any
// unknown code. A new command class needs its own case here, or CreateLinkMessage drops its
// frames.
std::unique_ptr<CLinkMessage> MakeLinkMessage(std::uint32_t code) {
  switch (code) {
    case kLinkMsgHello: return std::make_unique<CLinkMsgHello>();
    case kLinkMsgNop02: return std::make_unique<CLinkMsgNop02>();
    case kLinkMsgStopRun: return std::make_unique<CLinkMsgStopRun>();
    case kLinkMsgStartRun: return std::make_unique<CLinkMsgStartRun>();
    case kLinkMsgFileData: return std::make_unique<CLinkMsgFileData>();
    case kLinkMsgGetFile: return std::make_unique<CLinkMsgGetFile>();
    case kLinkMsgDriverFile: return std::make_unique<CLinkMsgDriverFile>();
    case kLinkMsgClearProject: return std::make_unique<CLinkMsgClearProject>();
    case kLinkMsgNop0A: return std::make_unique<CLinkMsgNop0A>();
    case kLinkMsgDownloadBegin: return std::make_unique<CLinkMsgDownloadBegin>();
    case kLinkMsgDownloadEnd: return std::make_unique<CLinkMsgDownloadEnd>();
    case kLinkMsgNop0E: return std::make_unique<CLinkMsgNop0E>();
    case kLinkMsgVersion: return std::make_unique<CLinkMsgVersion>();
    case kLinkMsgNop12: return std::make_unique<CLinkMsgNop12>();
    case kLinkMsgDeleteFile: return std::make_unique<CLinkMsgDeleteFile>();
    case kLinkMsgNop14: return std::make_unique<CLinkMsgNop14>();
    case kLinkMsgCpuType: return std::make_unique<CLinkMsgCpuType>();
    default: return nullptr;
  }
}

void CreateLinkMessage(CLinkChannel& channel, std::uint32_t code, std::uint32_t reserved, const BYTE* first,
                       const BYTE* end) {
  std::unique_ptr<CLinkMessage> message = MakeLinkMessage(code);
  // Nothing is queued for an unknown code, so no Handle runs and no acknowledgement comes from
  // one.
  if (!message) return;
  // Parse has to run before the queueing, since the move leaves message null. Handle is given only
  // the channel, so whatever it needs from the payload must be kept in the command by Parse.
  message->Parse(reserved, first, end);
  channel.QueueMessage(std::move(message));
}

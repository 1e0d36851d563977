/*
 * Gives every command its default behaviour: the payload is left unread, and handling answers with
 * a hello frame that names the command being acknowledged.
 */
#include "hostlink/LinkMessage.h"

#include "common/ShellServices.h"
#include "hostlink/LinkChannel.h"
#include "hostlink/LinkFrameCodec.h"

void CLinkMessage::Handle(CLinkChannel& channel) { Acknowledge(channel); }

void CLinkMessage::Parse(std::uint32_t, const BYTE*, const BYTE*) {}

void CLinkMessage::Acknowledge(CLinkChannel& channel) const {
  CLinkMessage ack(kLinkMsgHello);
  AppendLinkInt(ack.GetPayload(), m_nCode);
  AppendLinkString(ack.GetPayload(), GetAppDirectory());
  channel.SendLinkPacket(ack);
}

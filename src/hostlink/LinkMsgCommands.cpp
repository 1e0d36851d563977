// The commands that answer questions and pass run requests on.
#include "hostlink/LinkMsgCommands.h"

#include "hostlink/LinkChannel.h"
#include "hostlink/LinkFrameCodec.h"
#include "hostlink/LinkHost.h"
#include "hostlink/LinkManager.h"
#include "os/Encoding.h"
#include "storage/PackedEntry.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageResult.h"

namespace {

// Null when the channel has no manager or the manager has no host; the handlers then skip the
// host's part but still acknowledge.
ILinkHost* HostOf(const CLinkChannel& channel) {
  const CLinkManager* manager = channel.GetManager();
  return manager ? manager->GetHost() : nullptr;
}

// A reply of that code whose payload is one string.
void SendTextReply(CLinkChannel& channel, std::uint32_t code, const CString& text) {
  CLinkMessage reply(code);
  AppendLinkString(reply.GetPayload(), text);
  channel.SendLinkPacket(reply);
}

}  // namespace

void CLinkMsgHello::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_nValue = reader.ReadInt();
  // The text is optional: a payload that ends after the integer leaves m_strText empty.
  if (reader.Remaining() > 0) m_strText = reader.ReadString();
}

void CLinkMsgHello::Handle(CLinkChannel&) {}

void CLinkMsgNop0E::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  // The base Parse would drop these bytes; here they stay in the command's own payload.
  m_payload = reader.ReadRest();
}

void CLinkMsgStopRun::Handle(CLinkChannel& channel) {
  if (ILinkHost* host = HostOf(channel)) {
    host->RequestStopRun();
    // The state is read after the request, so an idle run gets two frames, an empty 0x10003 and
    // then the acknowledgement carrying 0x10003. A run that is not yet idle gets the
    // acknowledgement alone.
    if (host->GetRunState() == kRunStateIdle) channel.SendLinkPacket(CLinkMsgStopRun());
  }
  Acknowledge(channel);
}

void CLinkMsgStartRun::Handle(CLinkChannel& channel) {
  // The frame refuses a start while a download is open, and says why.
  if (ILinkHost* host = HostOf(channel)) host->RequestStartRun();
  Acknowledge(channel);
}

void CLinkMsgFileData::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_strName = reader.ReadString();
  // Name first, then block, the same order in which PackPayload writes them. The block is not
  // unpacked here.
  m_data = reader.ReadBlock();
}

void CLinkMsgFileData::PackPayload(const CString& name, const CByteArray& data) {
  // Packing works on a copy because it changes the array in place; m_data below keeps the bytes as
  // the caller gave them.
  CByteArray block = data;
  ::PackPayload(block);
  // Clearing first lets the same message be filled again without the new fields landing behind the
  // old ones.
  m_payload.RemoveAll();
  AppendLinkString(m_payload, name);
  AppendLinkBlock(m_payload, block);
  m_strName = name;
  m_data = data;
}

void CLinkMsgGetFile::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_strName = reader.ReadString();
}

// The data frame goes out before the acknowledgement. A missing entry and an entry without bytes
// look the same to the asker, since both give an empty block and are acknowledged.
void CLinkMsgGetFile::Handle(CLinkChannel& channel) {
  CByteArray bytes;
  ILinkHost* host = HostOf(channel);
  CStorageDiskSet* disks = host ? host->GetStorageDiskSet() : nullptr;
  // A missing (or unreadable) entry is answered with an empty block.
  if (!disks || disks->ReadEntry(m_strName, bytes, 0) != kStorageOk) bytes.RemoveAll();
  CLinkMsgFileData reply;
  reply.PackPayload(m_strName, bytes);
  channel.SendLinkPacket(reply);
  Acknowledge(channel);
}

void CLinkMsgVersion::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_payload = reader.ReadRest();
}

// The literal is converted from UTF-8, so this source file must stay saved as UTF-8 for the text
// to come out right.
CString CLinkMsgVersion::GetVersionText() { return GbkFromUtf8("VEXO 嵌入版 5.5  ( 10.0000 )"); }

void CLinkMsgVersion::Handle(CLinkChannel& channel) {
  SendTextReply(channel, kLinkMsgVersion, GetVersionText());
  Acknowledge(channel);
}

// The answer is a fixed text, whatever processor the program runs on.
void CLinkMsgCpuType::Handle(CLinkChannel& channel) {
  SendTextReply(channel, kLinkMsgCpuType, "X86");
  Acknowledge(channel);
}

// The host-link commands, one class per code. Commands without fields use
// the base Parse; those that only acknowledge use the base Handle.
//
// A command that stores something (an entry, a file, the settings) and
// fails sends no acknowledgement: the peer learns of the failure by the
// missing acknowledgement, as it does of a lost frame. A failure inside a
// download also keeps that download from being marked complete.
#pragma once

#include <cstdint>

#include "hostlink/LinkMessage.h"
#include "os/CString.h"

class CLinkManager;
class ILinkHost;

// 0x10001: an integer and an optional string; nothing is done or answered.
class CLinkMsgHello : public CLinkMessage {
public:
  CLinkMsgHello() : CLinkMessage(kLinkMsgHello) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;
  std::uint32_t GetValue() const { return m_nValue; }
  const CString& GetText() const { return m_strText; }

private:
  std::uint32_t m_nValue = 0;
  CString m_strText;
};

// Commands that only acknowledge (the base Handle): 0x10002, 0x1000A,
// 0x1000E, 0x10012, 0x10014.
class CLinkMsgNop02 : public CLinkMessage {
public:
  CLinkMsgNop02() : CLinkMessage(kLinkMsgNop02) {}
};

// A block, ignored.
class CLinkMsgNop0A : public CLinkMessage {
public:
  CLinkMsgNop0A() : CLinkMessage(kLinkMsgNop0A) {}
};

// An integer, kept as payload bytes and not used.
class CLinkMsgNop0E : public CLinkMessage {
public:
  CLinkMsgNop0E() : CLinkMessage(kLinkMsgNop0E) {}
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;
};

// A string, an integer n, an integer and n bytes: not read.
class CLinkMsgNop12 : public CLinkMessage {
public:
  CLinkMsgNop12() : CLinkMessage(kLinkMsgNop12) {}
};

class CLinkMsgNop14 : public CLinkMessage {
public:
  CLinkMsgNop14() : CLinkMessage(kLinkMsgNop14) {}
};

// 0x10003: stop request; an empty 0x10003 back when the run is idle
// afterwards; ack.
class CLinkMsgStopRun : public CLinkMessage {
public:
  CLinkMsgStopRun() : CLinkMessage(kLinkMsgStopRun) {}
  void Handle(CLinkChannel& channel) override;
};

// 0x10004: start request (ignored while a download is pending); ack.
class CLinkMsgStartRun : public CLinkMessage {
public:
  CLinkMsgStartRun() : CLinkMessage(kLinkMsgStartRun) {}
  void Handle(CLinkChannel& channel) override;
};

// 0x10005: name and data; stores the entry on disk 0 exactly as received.
// Also the reply to 0x10006.
class CLinkMsgFileData : public CLinkMessage {
public:
  CLinkMsgFileData() : CLinkMessage(kLinkMsgFileData) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;
  // Fills the payload from an entry name and its bytes, packed when they
  // are longer than 2048 bytes.
  void PackPayload(const CString& name, const CByteArray& data);

  const CString& GetName() const { return m_strName; }
  const CByteArray& GetData() const { return m_data; }

private:
  CString m_strName;
  CByteArray m_data;
};

// 0x10006: name; replies 0x10005 with the entry (empty when missing); ack.
class CLinkMsgGetFile : public CLinkMessage {
public:
  CLinkMsgGetFile() : CLinkMessage(kLinkMsgGetFile) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;

private:
  CString m_strName;
};

// 0x10007: name and data; writes a program file into the program
// directory, or a driver (".DRV") into its "Drivers" folder; ack.
class CLinkMsgDriverFile : public CLinkMessage {
public:
  CLinkMsgDriverFile() : CLinkMessage(kLinkMsgDriverFile) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;

private:
  bool WriteProgramFile(CLinkManager& manager) const;

  CString m_strName;
  CByteArray m_data;
};

// 0x10008: clears the project store (every entry; the alarm table stays
// with its records) and, once the download ends, the files derived from the
// old project; ack only. An active run is stopped first.
class CLinkMsgClearProject : public CLinkMessage {
public:
  CLinkMsgClearProject() : CLinkMessage(kLinkMsgClearProject) {}
  void Handle(CLinkChannel& channel) override;
};

// 0x1000C: string (ignored) and the storage-settings block; opens a
// download; ack. An active run is stopped first, as for 0x10008.
class CLinkMsgDownloadBegin : public CLinkMessage {
public:
  CLinkMsgDownloadBegin() : CLinkMessage(kLinkMsgDownloadBegin) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;

private:
  CByteArray m_settings;
};

// 0x1000D: string and block (ignored); closes a download; ack.
class CLinkMsgDownloadEnd : public CLinkMessage {
public:
  CLinkMsgDownloadEnd() : CLinkMessage(kLinkMsgDownloadEnd) {}
  void Handle(CLinkChannel& channel) override;
};

// 0x10011: any bytes (kept); replies 0x10011 with the version text; ack.
class CLinkMsgVersion : public CLinkMessage {
public:
  CLinkMsgVersion() : CLinkMessage(kLinkMsgVersion) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;
  // "VEXO 嵌入版 5.5  ( 10.0000 )" in GBK.
  static CString GetVersionText();
};

// 0x10013: path and an integer (not read); deletes the file; ack.
class CLinkMsgDeleteFile : public CLinkMessage {
public:
  CLinkMsgDeleteFile() : CLinkMessage(kLinkMsgDeleteFile) {}
  void Handle(CLinkChannel& channel) override;
  void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end) override;

private:
  CString m_strPath;
};

// 0x10015: replies 0x10015 with "X86"; ack.
class CLinkMsgCpuType : public CLinkMessage {
public:
  CLinkMsgCpuType() : CLinkMessage(kLinkMsgCpuType) {}
  void Handle(CLinkChannel& channel) override;
};

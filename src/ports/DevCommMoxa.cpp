#include "ports/DevCommMoxa.h"

#include "os/Clock.h"
#include "os/Encoding.h"

namespace {

CString Joined(const std::vector<CString>& options) {
  CString joined;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > 0) joined += CDevCommBase::kOptionSeparator;
    joined += options[i];
  }
  return joined;
}

}  // namespace

CDevCommMoxa::CDevCommMoxa() : m_line(std::make_unique<CLinkSerialPort>()) {
  std::vector<CString> ports;
  for (int i = 0; i < 8; ++i) {
    CString option;
    option.Format("%d - COM%d", i, i + 1);
    ports.push_back(option);
  }
  const std::vector<CString> bauds = {"0 - 110",    "1 - 300",     "2 - 600",     "3 - 1200",   "4 - 2400",
                                      "5 - 4800",   "6 - 9600",    "7 - 19200",   "8 - 38400",  "9 - 57600",
                                      "10 - 115200", "11 - 230400", "12 - 460800", "13 - 921600"};
  const CString bit = GbkFromUtf8("位");
  const std::vector<CString> sizes = {"0 - 5" + bit, "1 - 6" + bit, "2 - 7" + bit, "3 - 8" + bit};
  const std::vector<CString> parities = {"0 - " + GbkFromUtf8("无校验"), "1 - " + GbkFromUtf8("奇校验"),
                                         "2 - " + GbkFromUtf8("偶校验")};
  const std::vector<CString> stops = {"0 - 1" + bit, "1 - 2" + bit};
  AddProperty(GbkFromUtf8("串口端口号*"), "2 - COM3", Joined(ports));
  AddProperty(GbkFromUtf8("通讯波特率*"), "8 - 38400", Joined(bauds));
  AddProperty(GbkFromUtf8("数据位位数*"), sizes[3], Joined(sizes));
  AddProperty(GbkFromUtf8("数据校验方式*"), parities[0], Joined(parities));
  AddProperty(GbkFromUtf8("停止位位数*"), stops[0], Joined(stops));
  AddProperty(GbkFromUtf8("远程工作站地址号"), CString(), CString());
  AddProperty(GbkFromUtf8("本地工作站地址号*"), "0", CString());
}

CDevCommMoxa::~CDevCommMoxa() {
  if (m_nPortNumber != -1 && IsPortOpen()) m_line->Close();
}

void CDevCommMoxa::SetLine(std::unique_ptr<ILinkSerialLine> line) {
  if (line) m_line = std::move(line);
}

std::int32_t CDevCommMoxa::AttachThread(CThreadCollect* thread) {
  OpenPort();
  return CDevCommBase::AttachThread(thread);
}

void CDevCommMoxa::StopRun() {
  if (m_nPortNumber != -1) ClosePort();
  CDevCommBase::StopRun();
}

std::int32_t CDevCommMoxa::OpenPort() {
  if (IsPortOpen()) return -1;
  const std::int32_t result = OpenLinkSerialLine(*m_line, *this, m_nPortNumber);
  if (result != 0 && !IsPortOpen()) m_nPortNumber = -1;
  return result;
}

void CDevCommMoxa::ClosePort() {
  if (IsPortOpen()) {
    m_line->Close();
    ::Sleep(1000);
  }
  m_nPortNumber = -1;
}

std::int32_t CDevCommMoxa::WritePort(const CByteArray& bytes) {
  if (bytes.IsEmpty()) return 0;
  if (!IsPortOpen()) return -1;
  // The line's write time-outs bound the write; what it did not take in
  // time counts as a write left pending.
  if (m_line->Write(bytes.GetData(), bytes.GetSize()) != bytes.GetSize()) return -1;
  m_line->Flush();
  return 0;
}

void CDevCommMoxa::GetOwnAddress(CString& address) {
  address = GetPropertyValue(6);
  address.Trim();
}

void CDevCommMoxa::GetRemoteAddress(CString& address) {
  address = GetPropertyValue(5);
  address.Trim();
}

void CDevCommMoxa::WriteBytes(const CByteArray& bytes, const CString&) {
  if (m_nPortNumber != -1) WritePort(bytes);
}

bool CDevCommMoxa::ReadBytes(CByteArray& bytes) {
  bool result = false;
  if (m_nPortNumber != -1 && IsPortOpen()) {
    bytes.RemoveAll();
    result = ReadWaitingBytes(*m_line, bytes, true);
  }
  CDevCommBase::ReadBytes(bytes);
  return result;
}

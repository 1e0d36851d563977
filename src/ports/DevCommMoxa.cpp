/*
 * Carries the message exchange over a directly attached serial port, passing the bytes on as they
 * are. Attaching opens the port and stopping closes it; m_nPortNumber, -1 when there is no port,
 * gates both reading and writing. The station addresses come from properties on each request, so a
 * changed value takes effect without reopening the port.
 */
#include "ports/DevCommMoxa.h"

#include "os/Clock.h"
#include "os/Encoding.h"

CDevCommMoxa::CDevCommMoxa() : m_line(std::make_unique<CLinkSerialPort>()) {
  AddSerialLineProperties({"0 - 110", "1 - 300", "2 - 600", "3 - 1200", "4 - 2400", "5 - 4800", "6 - 9600",
                           "7 - 19200", "8 - 38400", "9 - 57600", "10 - 115200", "11 - 230400", "12 - 460800",
                           "13 - 921600"});
  // The five serial properties take indexes 0 to 4, so the remote address is 5 and the own address
  // 6, as the two getters expect.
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
  // A failed open must not leave a port number behind, since reads and writes are gated by it.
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
  // Runs after the read because the base notes the contact from the bytes received.
  CDevCommBase::ReadBytes(bytes);
  return result;
}

const CRuntimeClass CDevCommMoxa::kClass{"CDevCommMoxa", 0, &CDevCommBase::kClass, CreateObjectOf<CDevCommMoxa>};

// CDevCommMoxa: the link device (type 36) that carries the message exchange
// over one channel of a multi-port serial card: a serial line on which the
// stations are told apart by station numbers. The station numbers (property
// 6 the remote one, property 7 the own one, trimmed of blanks) are the link
// addresses, so every station on the line reads every frame and keeps those
// addressed to it. No dialling, no escaping, no byte counting; the line is up
// while the port is open.
#pragma once

#include <cstdint>
#include <memory>

#include "ports/DevCommBase.h"
#include "ports/LinkSerialLine.h"

class CArchive;
class CDevCommMoxa : public CDevCommBase {
public:
  static constexpr std::int32_t kTypeId = 36;
  // The link base's archive form is the whole of the class's.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

  CDevCommMoxa();
  ~CDevCommMoxa() override;

  // The line to use from now on (tests give a shared bus).
  void SetLine(std::unique_ptr<ILinkSerialLine> line);

  std::int32_t GetDevType() const override { return kTypeId; }
  std::int32_t AttachThread(CThreadCollect* thread) override;
  void StopRun() override;

  std::int32_t OpenPort();
  void ClosePort();
  std::int32_t WritePort(const CByteArray& bytes);

  std::int32_t GetMaxWindow() override { return 32; }
  std::int32_t GetPollStep() override { return 50; }
  void GetOwnAddress(CString& address) override;
  void GetRemoteAddress(CString& address) override;
  void WriteBytes(const CByteArray& bytes, const CString& target) override;
  bool ReadBytes(CByteArray& bytes) override;

  std::int32_t GetPortNumber() const { return m_nPortNumber; }
  bool IsPortOpen() const { return m_line && m_line->IsOpen(); }

private:
  std::unique_ptr<ILinkSerialLine> m_line;
  std::int32_t m_nPortNumber = -1;
};

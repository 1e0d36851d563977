// CAniObj: the animation connection base, and the eleven connections by
// type code with their project-stream fields. A connection ties a compiled
// float expression to one property or action of its owner; it is made by
// CreateAniObj while its owner loads and owned by the owner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/GdiTypes.h"

class CDrawObj;
class CGraphReader;

// The smallest stream record of a connection: its type code, an empty source
// text and an empty code block.
constexpr std::int32_t kMinConnectionBytes = 12;

class CAniObj {
public:
  CAniObj() = default;
  virtual ~CAniObj() = default;
  CAniObj(const CAniObj&) = delete;
  CAniObj& operator=(const CAniObj&) = delete;

  virtual std::int32_t IsBlink() const { return 0; }
  // The source text (dropped) and the compiled code, then the class's own
  // fields; false with the refusal in the reader when the record is bad.
  bool LoadFromStream(CGraphReader& in);
  virtual std::int32_t Apply(std::int32_t reason);
  virtual void Bind(CDrawObj* pOwner) { m_pOwner = pOwner; }

  CByteArray m_code;
  CDrawObj* m_pOwner = nullptr;

protected:
  virtual bool LoadFields(CGraphReader& in);
};

// Line, fill and text colour by value ranges.
class CAniRangeColor : public CAniObj {
public:
  std::vector<float> m_arrLimits;
  std::vector<COLORREF> m_arrColors;
  COLORREF m_crLast = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniPen : public CAniRangeColor {
public:
  CAniObj* m_pBlink = nullptr;
};

class CAniBrush : public CAniRangeColor {
public:
  CAniObj* m_pBlink = nullptr;
};

class CAniTextColor : public CAniRangeColor {};

class CAniBlink : public CAniObj {
public:
  std::int32_t IsBlink() const override { return 1; }

  std::int32_t m_bActive = 0;
  COLORREF m_crSavedPen = 0;
  COLORREF m_crSavedBrush = 0;
  COLORREF m_crSavedText = 0;
  std::int32_t m_nBlinkParam = 0;
  std::int32_t m_nMode = 0;
  COLORREF m_crBlinkText = 0;
  COLORREF m_crBlinkPen = 0;
  COLORREF m_crBlinkBrush = 0xFFFFFF;

protected:
  bool LoadFields(CGraphReader& in) override;
};

// Horizontal and vertical motion: the same fields.
class CAniMove : public CAniObj {
public:
  std::int32_t m_nPixelMin = 0;
  std::int32_t m_nPixelMax = 0;
  float m_fValueMin = 0.0f;
  float m_fValueMax = 0.0f;
  std::int32_t m_nBase = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniHMove : public CAniMove {};
class CAniVMove : public CAniMove {};

class CAniSize : public CAniObj {
public:
  std::int32_t m_nAnchor = 0;
  float m_fValueMin = 0.0f;
  std::int32_t m_nPercentMin = 0;
  float m_fValueMax = 0.0f;
  std::int32_t m_nPercentMax = 0;
  std::int32_t m_bClip = 0;
  std::int32_t m_nBaseWidth = 0;
  std::int32_t m_nBaseHeight = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniOutput : public CAniObj {
public:
  CAniOutput();

  float m_fLast;
  CString m_strOff;
  CString m_strOn;
  std::int32_t m_nMode = 0;
  std::int32_t m_nDecimals = 0;
  std::int32_t m_nWidth = 0;
  std::int32_t m_nAlign = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniVisible : public CAniObj {
public:
  std::int32_t m_bInvert = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniClick : public CAniObj {
public:
  bool MatchesHotKey(std::int32_t reason) const { return m_nHotKey != 0 && m_nHotKey == reason; }

  std::int32_t m_nHotKey = 0;
  std::int32_t m_nHotKeyMods = 0;
  std::vector<std::int32_t> m_arrArgs;
  std::vector<std::int32_t> m_arrFlags;
  std::vector<CString> m_arrTexts;

protected:
  bool LoadFields(CGraphReader& in) override;
};

class CAniInput : public CAniObj {
public:
  bool MatchesHotKey(std::int32_t reason) const { return m_nHotKey != 0 && m_nHotKey == reason; }

  std::int32_t m_nKind = 0;
  CString m_strPrompt;
  CString m_strText0;
  CString m_strText1;
  float m_fLimitA = 0.0f;
  float m_fLimitB = 0.0f;
  std::int32_t m_nDataId = 0;
  std::int32_t m_bNoWrite = 0;
  std::int32_t m_nHotKey = 0;
  std::int32_t m_nHotKeyMods = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
};

// A new connection for codes 0x3001 to 0x300B; null for any other code.
std::unique_ptr<CAniObj> CreateAniObj(std::uint32_t code);

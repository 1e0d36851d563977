// CAniObj: the animation connection base, and the eleven connections by
// type code with their project-stream and archive fields. A connection ties
// a compiled float expression to one property or action of its owner; it is
// made by CreateAniObj while its owner loads from the stream (or by class
// name from an archive) and owned by the owner. Each class reads its own
// fields in one template over the stream reader and the archive reader
// (CArchiveFields), with the same corrections after both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/ClassRecord.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/GdiTypes.h"

class CDrawObj;
class CDrawView;
class CArchiveFields;
class CGraphReader;
struct CRunContext;

// The smallest stream record of a connection: its type code, an empty source
// text and an empty code block.
constexpr std::int32_t kMinConnectionBytes = 12;

class CAniObj : public CObject {
  DECLARE_DRAW_CLASS()

  CAniObj() = default;
  virtual ~CAniObj() = default;
  CAniObj(const CAniObj&) = delete;
  CAniObj& operator=(const CAniObj&) = delete;

  virtual std::int32_t IsBlink() const { return 0; }
  // The source text (dropped) and the compiled code, then the class's own
  // fields; false with the refusal in the reader when the record is bad.
  bool LoadFromStream(CGraphReader& in);
  // The archive form: the compiled code both ways; loading then drops the
  // source text and reads the class's own fields (errors are thrown,
  // CArchiveException). The run time stores no connection's own fields.
  void Serialize(CArchive& ar) override;
  // Acts on the owner for an update reason; nonzero when the owner changed
  // and must be redrawn. The base does nothing.
  virtual std::int32_t Apply(std::int32_t reason);
  // Takes the owner, and what the connection keeps of it as reference.
  virtual void Bind(CDrawObj* pOwner) { m_pOwner = pOwner; }

  CByteArray m_code;
  CDrawObj* m_pOwner = nullptr;

protected:
  virtual bool LoadFields(CGraphReader& in);
  virtual void SerializeFields(CArchiveFields& in);
  // The run context of the owner's document; null without an owner.
  const CRunContext* OwnerRun() const;
  // Evaluates the compiled float expression on the run's engine (waits
  // inside it pump the UI thread's messages); false, with v untouched, when
  // no run is on for the owner or the code fails.
  bool Evaluate(float& v) const;
  // The index of the first range whose upper limit is not below v, when
  // that range has a colour; -1 otherwise.
  static std::int32_t FindRange(const std::vector<float>& limits, std::size_t colorCount, float v);
};

// Line, fill and text colour by value ranges.
class CAniRangeColor : public CAniObj {
public:
  std::vector<float> m_arrLimits;
  std::vector<COLORREF> m_arrColors;
  COLORREF m_crLast = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
};

// The line and fill colours: acting on reasons of 0 and below, binding the
// owner's blink connection again after every colour applied, so that the
// blink takes the new colour as its own.
class CAniFillColor : public CAniRangeColor {
public:
  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;

  CAniObj* m_pBlink = nullptr;

protected:
  virtual COLORREF OwnerColor() const = 0;
  virtual void SetOwnerColor(COLORREF c) = 0;
};

class CAniPen : public CAniFillColor {
  DECLARE_DRAW_CLASS()

protected:
  COLORREF OwnerColor() const override;
  void SetOwnerColor(COLORREF c) override;
};

class CAniBrush : public CAniFillColor {
  DECLARE_DRAW_CLASS()

protected:
  COLORREF OwnerColor() const override;
  void SetOwnerColor(COLORREF c) override;
};

// The text colour of a label or a cell, on every reason.
class CAniTextColor : public CAniRangeColor {
  DECLARE_DRAW_CLASS()

  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;
};

class CAniBlink : public CAniObj {
  DECLARE_DRAW_CLASS()

  std::int32_t IsBlink() const override { return 1; }
  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;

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
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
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
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
  // Moves the owner's centre to the position computed from v; the two
  // classes differ in the axis and in the order of the float arithmetic.
  std::int32_t MoveTo(float position, bool horizontal);
};

class CAniHMove : public CAniMove {
  DECLARE_DRAW_CLASS()

  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;
};
class CAniVMove : public CAniMove {
  DECLARE_DRAW_CLASS()

  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;
};

class CAniSize : public CAniObj {
  DECLARE_DRAW_CLASS()

  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;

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
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
};

class CAniOutput : public CAniObj {
  DECLARE_DRAW_CLASS()

  CAniOutput();
  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;

  float m_fLast;
  CString m_strOff;
  CString m_strOn;
  std::int32_t m_nMode = 0;
  std::int32_t m_nDecimals = 0;
  std::int32_t m_nWidth = 0;
  std::int32_t m_nAlign = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
};

class CAniVisible : public CAniObj {
  DECLARE_DRAW_CLASS()

  void Bind(CDrawObj* pOwner) override;
  std::int32_t Apply(std::int32_t reason) override;

  std::int32_t m_bInvert = 0;

protected:
  bool LoadFields(CGraphReader& in) override;
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);
};

// The system command of a click by its text, compared without case: the
// two exit texts post the run stop, the shut-down and restart texts post
// the shut-down request (0 shut down, 1 restart); other texts do nothing.
void RunClickSystemCommand(const CString& text);
// The data operation of a click on a data object: 0 sets 1 and 1 sets 0
// (an integer object, else a float one), 2 toggles between 0 and 1 (read
// as an integer, else as a float; nothing when neither read works).
void RunClickDataOperation(const CRunContext* run, std::int32_t id, std::int32_t operation);
// One action slot of a click, shared by the push button and the click
// connection (each runs its slots in its own order): 0 runs strategy `arg`
// (its low 16 bits), 1 opens, 2 closes and 3 hides window `arg`, 4 prints it
// (sent, so the print is done before the next slot), each for arg >= 0; 6
// runs the system command `text` when it is not empty; 7 runs data operation
// `operation` on object `arg` unless arg is -1; 5 and the rest do nothing.
void RunClickSlot(const CRunContext* run, std::size_t slot, std::int32_t arg, std::int32_t operation,
                  const CString& text);

// The fixed actions of a click or a hot key. Its code is kept, never run.
class CAniClick : public CAniObj {
  DECLARE_DRAW_CLASS()

  std::int32_t Apply(std::int32_t reason) override;
  bool MatchesHotKey(std::int32_t reason) const { return m_nHotKey != 0 && m_nHotKey == reason; }

  std::int32_t m_nHotKey = 0;
  std::int32_t m_nHotKeyMods = 0;
  std::vector<std::int32_t> m_arrArgs;
  std::vector<std::int32_t> m_arrFlags;
  std::vector<CString> m_arrTexts;

protected:
  bool LoadFields(CGraphReader& in) override;
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);

private:
  // A slot missing from a short array is off.
  std::int32_t SlotFlag(std::size_t slot) const;
  std::int32_t SlotArg(std::size_t slot) const;
  void RunSlot(std::size_t slot);
};

// Operator input of a data object's value through a pop-up dialog.
class CAniInput : public CAniObj {
  DECLARE_DRAW_CLASS()

  std::int32_t Apply(std::int32_t reason) override;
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
  void SerializeFields(CArchiveFields& in) override;
  template <class R>
  bool ReadFields(R& in);

private:
  void RunChoice(CDrawView* pView) const;
  // False when the keypad cannot open (the current value is not a float).
  bool RunKeypad(CDrawView* pView) const;
  void RunKeyboard(CDrawView* pView) const;
};

// A new connection for codes 0x3001 to 0x300B; null for any other code.
std::unique_ptr<CAniObj> CreateAniObj(std::uint32_t code);

// The two thin document bases of the shell. Every project piece with a window
// of its own (control document, user-window documents, device document) is a
// C0DocWnd. A run reads its documents from the project's byte stream through
// the derived classes' own loaders; these bases carry no fields. The archive
// form of every document opens with the base's format version and header
// text (C0DocBase::Serialize).
#pragma once

#include "graphics/ClassRecord.h"

class CArchive;

// The format version the program writes and expects, and the header text
// after it.
constexpr double kDocFormatVersion = 5.5;
constexpr const char* kDocHeaderText = "VEXO-ESET DOCUMENT;VERSION 5.5 00.0001";

class C0DocBase : public CObject {
  DECLARE_DRAW_CLASS()

  C0DocBase() = default;
  ~C0DocBase() override;
  C0DocBase(const C0DocBase&) = delete;
  C0DocBase& operator=(const C0DocBase&) = delete;

  // Storing: the format version and the header text. Loading: the version;
  // another version shows message 189 and leaves the header text unread,
  // otherwise the header text is read and not checked. The derived forms
  // read on after it in every case: archive errors inside are logged and
  // swallowed.
  void Serialize(CArchive& ar) override;

  // Kept while the document is cached after its last view went away.
  void SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }
  bool IsAutoDelete() const { return m_bAutoDelete; }

private:
  bool m_bAutoDelete = true;
};

class C0DocWnd : public C0DocBase {
  DECLARE_DRAW_CLASS()

  C0DocWnd() = default;
  ~C0DocWnd() override;
};

// The two thin document bases of the shell. Every project piece with a window
// of its own (control document, user-window documents, device document) is a
// C0DocWnd. A run reads its documents from the project's byte stream through
// the derived classes' own loaders; these bases carry no fields.
#pragma once

class C0DocBase {
public:
  C0DocBase() = default;
  virtual ~C0DocBase();
  C0DocBase(const C0DocBase&) = delete;
  C0DocBase& operator=(const C0DocBase&) = delete;

  // Kept while the document is cached after its last view went away.
  void SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }
  bool IsAutoDelete() const { return m_bAutoDelete; }

private:
  bool m_bAutoDelete = true;
};

class C0DocWnd : public C0DocBase {
public:
  C0DocWnd() = default;
  ~C0DocWnd() override;
};

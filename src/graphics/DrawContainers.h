// The two graphic classes that hold other graphic objects. A group
// (CDrawUnit) is a load-time container: its members are stored in design
// units of the group's rectangle, and the window takes them over as its own
// objects when it loads. A composite cell (CDrawCell) keeps its children in
// design units and draws them scaled into its rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/DrawObj.h"

using CDrawObjArray = std::vector<std::unique_ptr<CDrawObj>>;

class CDrawUnit : public CDrawObj {
  DECLARE_DRAW_CLASS()
  // The base part, then the members as an object list (loading only).
  void Serialize(CArchive& ar) override;
  std::uint32_t GetKindCode() const override { return DRAW_KIND_UNIT; }

  CDrawObjArray m_arrChildren;

protected:
  bool LoadTail(CGraphReader& in) override;
};

class CDrawCell : public CDrawObj {
  DECLARE_DRAW_CLASS()
  // The base part, then the children as an object list (loading only); the
  // children have no document, as in the stream form.
  void Serialize(CArchive& ar) override;
  std::int32_t GetSpecialKind() const override { return 1; }
  // Draws the children scaled into the cell, with the cell's overriding
  // colours forced on each child for its drawing only.
  void Draw(CDC* pDC, CDC* pClipDC) override;

  COLORREF m_crText = 3;
  BYTE m_bOverridePen = 0;
  BYTE m_bOverrideBrush = 0;
  BYTE m_bOverrideText = 0;
  CDrawObjArray m_arrChildren;

protected:
  bool LoadTail(CGraphReader& in) override;
};

// Whether the objects appended are shown (the project stream's loading) or
// keep the visibility their own loading gave them (the archive form, where
// a control with a visibility condition starts hidden until its first
// refresh).
enum class LoadedVisibility { kShown, kAsLoaded };

// Appends a loaded top-level object to a window's object list. A group's
// members come first, each scaled from design units into the group's
// rectangle and given the next index; the group's array is emptied (the
// list owns the members now) and the group follows them. Every object
// appended is shown unless visibility says kAsLoaded. Members of a group
// that is itself a member stay inside it: flattening is one level.
// Binding the connections and filing the objects into the window's lists
// is the document's, over the objects appended.
void AppendFlattened(std::unique_ptr<CDrawObj> obj, CDrawObjArray& list,
                     LoadedVisibility visibility = LoadedVisibility::kShown);

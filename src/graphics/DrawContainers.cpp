#include "graphics/DrawContainers.h"

#include "graphics/DrawFactory.h"
#include "graphics/DrawShapes.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"

IMPLEMENT_DRAW_CLASS(CDrawUnit, CDrawObj);
IMPLEMENT_DRAW_CLASS(CDrawCell, CDrawObj);

namespace {

constexpr std::uint32_t kCellCode = 0x5039;

// The members of container `code`. A container without members opens no
// level, as an empty device list does not.
bool LoadChildren(CGraphReader& in, CDrawObjArray& children, IDrawDocument* pDocument, std::uint32_t code) {
  children.clear();
  const std::int32_t at = in.Position();
  std::int32_t n = 0;
  if (!in.Count(n, kMinDrawObjectBytes)) return false;
  if (n == 0) return true;
  if (!in.EnterNesting(code, at)) return false;
  CDrawObjArray loaded;
  loaded.reserve(static_cast<size_t>(n));
  bool ok = true;
  for (std::int32_t i = 0; ok && i < n; ++i) {
    std::unique_ptr<CDrawObj> child = LoadDrawObject(in, pDocument);
    ok = child != nullptr;
    if (ok) loaded.push_back(std::move(child));
  }
  in.LeaveNesting();
  if (ok) children.swap(loaded);
  return ok;
}

// The archive form's members: an object list of any graphic classes (by
// class name, not by record base: the combo box's record names CObject),
// each appended as soon as it is whole.
void SerializeChildren(CArchive& ar, CDrawObjArray& children) {
  children.clear();
  ReadObjectArray<CDrawObj>(ar, children);
}

void AppendIndexed(std::unique_ptr<CDrawObj> obj, CDrawObjArray& list, LoadedVisibility visibility) {
  obj->m_nIndex = static_cast<std::int32_t>(list.size());
  if (visibility == LoadedVisibility::kShown) obj->m_bVisible = 1;
  list.push_back(std::move(obj));
}

}  // namespace

// A group's members belong to the group's document; a cell's children have
// none.
bool CDrawUnit::LoadTail(CGraphReader& in) { return LoadChildren(in, m_arrChildren, m_pDocument, DRAW_KIND_UNIT); }

bool CDrawCell::LoadTail(CGraphReader& in) { return LoadChildren(in, m_arrChildren, nullptr, kCellCode); }

void CDrawUnit::Serialize(CArchive& ar) {
  CDrawObj::Serialize(ar);
  if (ar.IsLoading()) SerializeChildren(ar, m_arrChildren);
}

void CDrawCell::Serialize(CArchive& ar) {
  CDrawObj::Serialize(ar);
  if (ar.IsStoring()) return;
  SerializeChildren(ar, m_arrChildren);
  for (std::unique_ptr<CDrawObj>& child : m_arrChildren) child->m_pDocument = nullptr;
}

void AppendFlattened(std::unique_ptr<CDrawObj> obj, CDrawObjArray& list, LoadedVisibility visibility) {
  if (!obj) return;
  if (CDrawUnit* unit = dynamic_cast<CDrawUnit*>(obj.get())) {
    for (std::unique_ptr<CDrawObj>& member : unit->m_arrChildren) {
      member->ScaleTo(unit->m_rcPos);
      AppendIndexed(std::move(member), list, visibility);
    }
    unit->m_arrChildren.clear();
  }
  AppendIndexed(std::move(obj), list, visibility);
}

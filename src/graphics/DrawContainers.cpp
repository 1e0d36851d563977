#include "graphics/DrawContainers.h"

#include "graphics/DrawFactory.h"
#include "graphics/DrawShapes.h"
#include "graphics/GraphReader.h"

namespace {

bool LoadChildren(CGraphReader& in, CDrawObjArray& children, IDrawDocument* pDocument) {
  children.clear();
  std::int32_t n = 0;
  if (!in.Count(n, kMinDrawObjectBytes)) return false;
  children.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    std::unique_ptr<CDrawObj> child = LoadDrawObject(in, pDocument);
    if (!child) return false;
    children.push_back(std::move(child));
  }
  return true;
}

void AppendIndexed(std::unique_ptr<CDrawObj> obj, CDrawObjArray& list) {
  obj->m_nIndex = static_cast<std::int32_t>(list.size());
  obj->m_bVisible = 1;
  list.push_back(std::move(obj));
}

}  // namespace

// A group's members belong to the group's document; a cell's children have
// none.
bool CDrawUnit::LoadTail(CGraphReader& in) { return LoadChildren(in, m_arrChildren, m_pDocument); }

bool CDrawCell::LoadTail(CGraphReader& in) { return LoadChildren(in, m_arrChildren, nullptr); }

void AppendFlattened(std::unique_ptr<CDrawObj> obj, CDrawObjArray& list) {
  if (!obj) return;
  if (CDrawUnit* unit = dynamic_cast<CDrawUnit*>(obj.get())) {
    for (std::unique_ptr<CDrawObj>& member : unit->m_arrChildren) {
      member->ScaleTo(unit->m_rcPos);
      AppendIndexed(std::move(member), list);
    }
    unit->m_arrChildren.clear();
  }
  AppendIndexed(std::move(obj), list);
}

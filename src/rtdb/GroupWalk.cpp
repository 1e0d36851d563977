/*
 * Runs a depth-first walk over group members, calling the visitor on the way down and again after
 * the members. Both Walk forms and the recursion go through Visit, which asks Take for the id
 * first. The marks live as long as the walker, so earlier starts and exclusions count for later
 * ones.
 */
#include "rtdb/GroupWalk.h"

#include <algorithm>

#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"

CGroupWalk::CGroupWalk(CCenterData& centre)
    : m_centre(centre), m_visited(static_cast<size_t>(std::max(centre.GetObjectCount(), 0)), false) {}

void CGroupWalk::Walk(CDataObj& object, IGroupWalkVisitor& visitor) { Visit(object, 0, visitor); }

void CGroupWalk::Walk(std::int32_t id, IGroupWalkVisitor& visitor) {
  if (CDataObj* object = m_centre.GetDataObj(id)) Visit(*object, 0, visitor);
}

void CGroupWalk::Exclude(std::int32_t id) { Take(id); }

void CGroupWalk::Visit(CDataObj& object, int depth, IGroupWalkVisitor& visitor) {
  if (!Take(object.GetId())) return;
  if (IGroupWalkProbe* probe = m_centre.GetGroupWalkProbe()) probe->Visited(object.GetId(), depth);
  // A refusal skips the members and Leave alike, so Leave pairs only with an Enter that returned
  // true.
  if (!visitor.Enter(object)) return;
  // The recursion is at most kMaxGroupDepth + 1 calls deep.
  if (depth < rtdb::kMaxGroupDepth) {
    for (std::int32_t member : object.GetMemberIds()) {
      if (CDataObj* next = m_centre.GetDataObj(member)) Visit(*next, depth + 1, visitor);
    }
  }
  visitor.Leave(object);
}

bool CGroupWalk::Take(std::int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= m_visited.size()) return true;
  if (m_visited[static_cast<size_t>(id)]) return false;
  m_visited[static_cast<size_t>(id)] = true;
  return true;
}

// CGroupWalk: the one walk over the members of groups. From a data object it
// goes depth first: the object, then, when the visitor takes it as a group,
// each member in member order, nested groups down to kMaxGroupDepth. Every
// object is visited at most once per walk, so a group that lists itself,
// groups that list each other and members listed more than once cost one
// visit each; for groups without repeats the order of the visits is that of
// the plain depth-first walk. One walk may start from several objects in turn
// (all values retained at once, the members of a group acknowledged): an
// object visited from an earlier start is not visited again.
//
// The caller holds the data lock of the data centre for the whole walk.
#pragma once

#include <cstdint>
#include <vector>

class CCenterData;
class CDataObj;

// What a walk does with the objects it reaches.
class IGroupWalkVisitor {
public:
  virtual ~IGroupWalkVisitor() = default;
  // One object reached; true when its members are to be walked (a group).
  virtual bool Enter(CDataObj& object) = 0;
  // After the members of an object that Enter took as a group, also when
  // the depth bound kept them out.
  virtual void Leave(CDataObj& group) = 0;
};

// Sees every visit of the walks of one data centre (installed by tests to
// count them). Called under the data lock.
class IGroupWalkProbe {
public:
  virtual ~IGroupWalkProbe() = default;
  virtual void Visited(std::int32_t id, int depth) = 0;
};

class CGroupWalk {
public:
  // The visited marks are sized to the centre's object count once, here.
  explicit CGroupWalk(CCenterData& centre);
  CGroupWalk(const CGroupWalk&) = delete;
  CGroupWalk& operator=(const CGroupWalk&) = delete;

  // Walks from the object at depth 0; nothing when this walk visited it.
  void Walk(CDataObj& object, IGroupWalkVisitor& visitor);
  // The same from a data id; a bad id is skipped.
  void Walk(std::int32_t id, IGroupWalkVisitor& visitor);
  // Counts the object as visited without visiting it.
  void Exclude(std::int32_t id);

private:
  void Visit(CDataObj& object, int depth, IGroupWalkVisitor& visitor);
  // Marks the id; false when it was marked before. Ids outside the object
  // array are never marked.
  bool Take(std::int32_t id);

  CCenterData& m_centre;
  std::vector<bool> m_visited;
};

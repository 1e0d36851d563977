// What the data centre needs of the instance tree of the script object model
// (the graphic object model implements it): setting the property that a
// compiled object reference names. The data centre holds the root of the tree.
#pragma once

#include <cstdint>

class CByteArray;
class CString;

class IObjModelInstance {
public:
  virtual ~IObjModelInstance() = default;
  // Walks the reference from this root (the path is consumed as the walk
  // descends) and sets the property with the value of the given type (1
  // integer, 2 float, 3 text): 0 on success, non-zero when the reference does
  // not resolve or the set fails.
  virtual std::int32_t SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                                        std::int32_t valueType) = 0;
};

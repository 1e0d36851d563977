// The rows of the window twin test for this folder's classes (see DocTwin.h).
#pragma once

#include <vector>

#include "DocTwin.h"

namespace twin {

inline std::vector<Row> TableRows() { return {}; }

}  // namespace twin

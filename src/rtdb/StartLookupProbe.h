// Sees the work of the lookups that a run start makes once per project
// entry: the load's search for the owner of each alarm settings entry, and
// the test of each attached channel's object for timed saving. Installed by
// tests to count how many entries the lookups examine; called under the data
// lock.
#pragma once

#include <cstddef>

class IStartLookupProbe {
public:
  virtual ~IStartLookupProbe() = default;
  // One lookup, or the making of its key table, examined this many entries
  // (data objects or list entries).
  virtual void Examined(std::size_t entries) = 0;
};

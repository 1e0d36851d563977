// Times that the storage keeps in 32 bits (history records and their pages,
// the history index, alarm records): seconds since 1970-01-01 00:00:00 UTC
// as an unsigned 32-bit value in the int32 slot the layouts give them, good
// to 2106-02-07 06:28:15 UTC. Up to 2038-01-19 03:14:07 UTC the bytes are
// those of the signed value; after it they are read on as unsigned, where a
// signed reading would fall back to 1901.
#pragma once

#include <cstdint>

// The seconds a stored time stands for.
inline std::int64_t StoredSeconds(std::int32_t stored) { return static_cast<std::uint32_t>(stored); }

// Whether stored time a lies before stored time b.
inline bool StoredTimeBefore(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
}

/*
 * Reports a run face that found no free slot and aborts, flushing first because abort need not.
 */
#include "graphics/RunContext.h"

#include <cstdio>
#include <cstdlib>

void StopOnRunFaceRefused(const char* faceName) {
  std::fprintf(stderr, "vexo_runtime: the run face %s does not fit: all %zu slots are taken; stopping\n",
               faceName != nullptr ? faceName : "(unnamed)", CRunFaces::kCapacity);
  std::fflush(stderr);
  std::abort();
}

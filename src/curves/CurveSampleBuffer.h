// The shared sample buffer of a real-time trend curve, as the animation
// clock sees it: the clock keeps the buffers by name, lets each take a
// sample on the refresh tick and deletes them at run start and stop. The
// trend curves register their buffer through the registry the shell
// installs, and keep the buffer it answers (curves of the same data share
// one).
#pragma once

#include <cstdint>
#include <memory>

class CString;

class CurveSampleBuffer {
public:
  CurveSampleBuffer() = default;
  virtual ~CurveSampleBuffer() = default;
  CurveSampleBuffer(const CurveSampleBuffer&) = delete;
  CurveSampleBuffer& operator=(const CurveSampleBuffer&) = delete;

  // Takes one sample when the buffer's own sampling period is due; the first
  // call initialises the buffer.
  virtual void Sample(std::int32_t time, std::int32_t milliseconds) = 0;
};

class ICurveSampleRegistry {
public:
  virtual ~ICurveSampleRegistry() = default;
  // The registered buffer of the name (ignoring case), the one passed in
  // being deleted; or the buffer passed in, registered and initialised.
  virtual CurveSampleBuffer* RegisterCurveSampleBuffer(const CString& name,
                                                       std::unique_ptr<CurveSampleBuffer> buffer) = 0;
};

// The installed registry (the shell's animation clock), or null.
ICurveSampleRegistry* GetCurveSampleRegistry();
void SetCurveSampleRegistry(ICurveSampleRegistry* registry);

/* The simulated field device of the example project: a driver library
 * written against the driver interface header alone. Each collection pass
 * answers, from the time since the run initialised the driver,
 *   channel 0  a slow sine between 10 and 90 (the tank level),
 *   channel 1  the temperature: it wanders slowly round 60, inside the
 *              project's alarm limits (10, 75 and 95), and once every
 *              90 s, first 40 s after the start, rises for 16 s over its
 *              high limit for some seconds, every second time over its
 *              high-high limit too (Temperature below),
 *   channel 2  a saw tooth from 0 to 50 (the flow),
 * and echoes the value the run writes to output channel 3 (the set point)
 * back on input channel 4 (the feedback), as a controller would confirm it.
 * Channels beyond these are left without a value. */
#define _POSIX_C_SOURCE 199309L
#include <math.h>
#include <stdint.h>
#include <time.h>

#include "devices/DriverAbi.h"

#define EXPORT __attribute__((visibility("default")))

enum { kLevel = 0, kTemperature = 1, kFlow = 2, kSetPoint = 3, kFeedback = 4, kChannels = 5 };

static double g_started;

static double Seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The temperature t seconds after the start: a slow sine of 4 round 60
 * (period 80 s) and, from 40 s into every 90 s on, a smooth 16-s bump of
 * 28 (about 5 s over 75) or, every second time, of 42 (about 9 s over 75
 * and 2 to 3 s over 95). The bumps are far enough apart for an operator
 * to read, acknowledge and see the end of each alarm before the next. */
static double Temperature(double t) {
  const double pi = 3.14159265358979;
  const double period = 90.0, first = 40.0, length = 16.0;
  double value = 60.0 + 4.0 * sin(2.0 * pi * t / 80.0);
  if (t < first) return value;
  const double since = t - first;
  const double into = since - period * floor(since / period);
  if (into < length) {
    const double height = ((long)floor(since / period) % 2 == 0) ? 28.0 : 42.0;
    const double rise = sin(pi * into / length);
    value += height * rise * rise;
  }
  return value;
}

static int KnownContext(const VexoDriverContext* context) {
  return context != NULL && context->abiVersion == VEXO_DRIVER_ABI_VERSION;
}

EXPORT int32_t SvrInitDevRun(VexoDriverContext* context) {
  if (!KnownContext(context)) return 1;
  g_started = Seconds();
  return 0;
}

EXPORT int32_t SvrCollectDevData(VexoDriverContext* context, VexoIntArray* states, VexoDoubleArray* numbers,
                                 VexoTextArray* texts) {
  (void)texts;
  if (!KnownContext(context) || states == NULL || numbers == NULL) return VEXO_RESULT_KEEP_RUNNING;
  const double t = Seconds() - g_started;
  const double pi = 3.14159265358979;
  double values[kChannels];
  values[kLevel] = 50.0 + 40.0 * sin(2.0 * pi * t / 20.0);
  values[kTemperature] = Temperature(t);
  values[kFlow] = 50.0 * (t / 10.0 - floor(t / 10.0));
  values[kSetPoint] = kSetPoint < numbers->count ? numbers->items[kSetPoint] : 0.0;
  values[kFeedback] = values[kSetPoint];
  const intptr_t count = states->count < numbers->count ? states->count : numbers->count;
  for (intptr_t c = 0; c < count; ++c) {
    if (states->items[c] == VEXO_STATE_SKIP) continue;
    if (c >= kChannels || c == kSetPoint) {
      states->items[c] = VEXO_STATE_SKIP;
      continue;
    }
    numbers->items[c] = values[c];
    states->items[c] = VEXO_STATE_VALUE;
  }
  return 0;
}

/* A write of one channel outside a pass ("command" names it): taken as
 * done, the echo follows in the next pass. */
EXPORT int32_t SvrDevIOCtrl(VexoDriverContext* context, const char* command, VexoDoubleArray* numbers,
                            VexoTextArray* texts) {
  (void)command;
  (void)numbers;
  (void)texts;
  return KnownContext(context) ? 0 : -1;
}

EXPORT int32_t SvrExitDevRun(VexoDriverContext* context) {
  (void)context;
  return 0;
}

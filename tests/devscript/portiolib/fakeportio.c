/*
 * A port-I/O library for the script-device tests, with the exports of the
 * real one: OpenPort gives handle 7, reads answer port - 1000, writes answer
 * the value, and LastHandle tells which handle the last call was given.
 */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

static int32_t g_lastHandle = 0;
static int32_t g_closed = 0;

EXPORT int32_t OpenPort(int32_t* handle) {
  *handle = 7;
  return 0;
}
EXPORT int32_t ClosePort(int32_t handle) {
  g_lastHandle = handle;
  ++g_closed;
  return 0;
}
EXPORT int32_t Inp(int32_t handle, int32_t port) { return g_lastHandle = handle, port - 1000; }
EXPORT int32_t Inpw(int32_t handle, int32_t port) { return g_lastHandle = handle, port - 1000; }
EXPORT int32_t Inpd(int32_t handle, int32_t port) { return g_lastHandle = handle, port - 1000; }
EXPORT int32_t Outp(int32_t handle, int32_t port, int32_t value) { return g_lastHandle = handle, (void)port, value; }
EXPORT int32_t Outpw(int32_t handle, int32_t port, int32_t value) { return g_lastHandle = handle, (void)port, value; }
EXPORT int32_t Outpd(int32_t handle, int32_t port, int32_t value) { return g_lastHandle = handle, (void)port, value; }
EXPORT int32_t LastHandle(void) { return g_lastHandle; }
EXPORT int32_t ClosedCount(void) { return g_closed; }

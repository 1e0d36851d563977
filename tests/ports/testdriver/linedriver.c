/* A field-device driver for the port tests, written against the driver
 * interface header alone. Each collection sends "R\r" over the parent's
 * port (a serial line's descriptor or a TCP/IP parent's socket calls) and
 * takes the number the field device answers, up to "\r", into channel 0; a
 * garbled or missing answer is counted and the pass fails without stopping
 * the device. A write "VEXO_WRITE(n=v)" goes out as "W" v "\r". */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "devices/DriverAbi.h"

#define EXPORT __attribute__((visibility("default")))
#define LINE_MAX_BYTES 64
#define REPLY_WAIT_MS 500

static int32_t g_errors;
static int32_t g_collects;

EXPORT int32_t LineDriverErrors(void) { return g_errors; }
EXPORT int32_t LineDriverCollects(void) { return g_collects; }
EXPORT void LineDriverReset(void) {
  g_errors = 0;
  g_collects = 0;
}

static int SendBytes(VexoDriverContext* context, const char* data, int length) {
  if (context->portKind == VEXO_PORT_SERIAL) {
    const int fd = (int)context->portHandle;
    int put = 0;
    for (int tries = 0; fd >= 0 && put < length && tries < 100; ++tries) {
      const ssize_t n = write(fd, data + put, (size_t)(length - put));
      if (n > 0) {
        put += (int)n;
        continue;
      }
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 10);
    }
    return put == length ? 0 : -1;
  }
  if (context->portKind == VEXO_PORT_TCPIP && context->portHandle != 0) {
    VexoSocketCalls* calls = (VexoSocketCalls*)context->portHandle;
    return calls->send(calls->socket, data, length) == length ? 0 : -1;
  }
  return -1;
}

/* Receives up to the first "\r" (kept out of the line); -1 on time-out. */
static int ReceiveLine(VexoDriverContext* context, char* line) {
  int got = 0;
  for (int slice = 0; slice < REPLY_WAIT_MS / 10; ++slice) {
    int n = 0;
    if (context->portKind == VEXO_PORT_SERIAL) {
      const int fd = (int)context->portHandle;
      struct pollfd p = {fd, POLLIN, 0};
      if (fd >= 0 && poll(&p, 1, 10) > 0) n = (int)read(fd, line + got, 1);
    } else if (context->portKind == VEXO_PORT_TCPIP && context->portHandle != 0) {
      VexoSocketCalls* calls = (VexoSocketCalls*)context->portHandle;
      n = calls->receive(calls->socket, line + got, 1, 10);
    }
    if (n <= 0) continue;
    if (line[got] == '\r') {
      line[got] = '\0';
      return got;
    }
    if (++got >= LINE_MAX_BYTES - 1) return -1;
  }
  return -1;
}

EXPORT int32_t SvrInitDevRun(VexoDriverContext* context) {
  (void)context;
  return 0;
}

EXPORT int32_t SvrCollectDevData(VexoDriverContext* context, VexoIntArray* states, VexoDoubleArray* numbers,
                                 VexoTextArray* texts) {
  (void)texts;
  ++g_collects;
  if (states->count < 1 || states->items[0] != VEXO_STATE_ASK) return 0;
  char line[LINE_MAX_BYTES];
  char* end = NULL;
  if (SendBytes(context, "R\r", 2) != 0 || ReceiveLine(context, line) <= 0) {
    ++g_errors;
    return VEXO_RESULT_KEEP_RUNNING;
  }
  const double value = strtod(line, &end);
  if (end == line || *end != '\0') {
    ++g_errors;
    return VEXO_RESULT_KEEP_RUNNING;
  }
  states->items[0] = VEXO_STATE_VALUE;
  numbers->items[0] = value;
  return 0;
}

EXPORT int32_t SvrDevIOCtrl(VexoDriverContext* context, const char* command, VexoDoubleArray* numbers,
                            VexoTextArray* texts) {
  (void)numbers;
  (void)texts;
  const char* equals = command != NULL ? strchr(command, '=') : NULL;
  const char* close = equals != NULL ? strchr(equals, ')') : NULL;
  if (close == NULL || close - equals > LINE_MAX_BYTES - 3) return -1;
  char out[LINE_MAX_BYTES];
  const int length = (int)(close - equals - 1);
  out[0] = 'W';
  memcpy(out + 1, equals + 1, (size_t)length);
  out[length + 1] = '\r';
  return SendBytes(context, out, length + 2);
}

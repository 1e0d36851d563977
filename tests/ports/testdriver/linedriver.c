/* A field-device driver for the port tests, written against the driver
 * interface header alone. Each collection sends "R\r" over the parent's
 * port (a serial line's descriptor or a TCP/IP parent's socket calls) and
 * takes the number the field device answers, up to "\r", into channel 0; a
 * garbled or missing answer is counted and the pass fails without stopping
 * the device. A write "VEXO_WRITE(n=v)" goes out as "W" v "\r". The counts
 * are advanced on the collection thread and read by the tests on theirs.
 * A reply is waited for up to 3 s by default, far above what a busy machine
 * takes to answer; a test that leaves a request unanswered sets a short wait
 * for that pass. */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "devices/DriverAbi.h"

#define EXPORT __attribute__((visibility("default")))
#define LINE_MAX_BYTES 64
#define DEFAULT_REPLY_WAIT_MS 3000

static int32_t g_errors;
static int32_t g_collects;
static int32_t g_replyWaitMs = DEFAULT_REPLY_WAIT_MS;

EXPORT int32_t LineDriverErrors(void) { return __atomic_load_n(&g_errors, __ATOMIC_SEQ_CST); }
EXPORT int32_t LineDriverCollects(void) { return __atomic_load_n(&g_collects, __ATOMIC_SEQ_CST); }
EXPORT void LineDriverSetReplyWait(int32_t milliseconds) {
  __atomic_store_n(&g_replyWaitMs, milliseconds, __ATOMIC_SEQ_CST);
}
EXPORT void LineDriverReset(void) {
  __atomic_store_n(&g_errors, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&g_collects, 0, __ATOMIC_SEQ_CST);
  LineDriverSetReplyWait(DEFAULT_REPLY_WAIT_MS);
}

static int64_t NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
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
  const int64_t deadline = NowMs() + __atomic_load_n(&g_replyWaitMs, __ATOMIC_SEQ_CST);
  while (NowMs() < deadline) {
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
  __atomic_add_fetch(&g_collects, 1, __ATOMIC_SEQ_CST);
  if (states->count < 1 || states->items[0] != VEXO_STATE_ASK) return 0;
  char line[LINE_MAX_BYTES];
  char* end = NULL;
  if (SendBytes(context, "R\r", 2) != 0 || ReceiveLine(context, line) <= 0) {
    __atomic_add_fetch(&g_errors, 1, __ATOMIC_SEQ_CST);
    return VEXO_RESULT_KEEP_RUNNING;
  }
  const double value = strtod(line, &end);
  if (end == line || *end != '\0') {
    __atomic_add_fetch(&g_errors, 1, __ATOMIC_SEQ_CST);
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

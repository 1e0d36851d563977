/*
 * The port-I/O library of the script device: 8-, 16- and 32-bit reads and
 * writes of the computer's I/O ports. OpenPort asks the kernel for access to
 * the legacy ports (below 0x400) and stores handle 1 when it is granted, 0
 * when it is not (no x86 processor, or no right to raw I/O); every other
 * export refuses a handle other than 1 and a port outside that range.
 * Reads answer the value or -1; writes answer 0 or -1.
 */
#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VEXO_PORT_IO 1
#else
#define VEXO_PORT_IO 0
#endif

#define VEXO_EXPORT __attribute__((visibility("default")))

enum { kFirstPortAfter = 0x400, kOpenHandle = 1 };

static int Usable(int32_t handle, int32_t port, int32_t width) {
  return handle == kOpenHandle && port >= 0 && port + width <= kFirstPortAfter;
}

VEXO_EXPORT int32_t OpenPort(int32_t* handle) {
  if (handle == 0) return -1;
  *handle = 0;
#if VEXO_PORT_IO
  if (ioperm(0, kFirstPortAfter, 1) == 0) {
    *handle = kOpenHandle;
    return 0;
  }
#endif
  return -1;
}

VEXO_EXPORT int32_t ClosePort(int32_t handle) {
  if (handle != kOpenHandle) return -1;
#if VEXO_PORT_IO
  return ioperm(0, kFirstPortAfter, 0) == 0 ? 0 : -1;
#else
  return -1;
#endif
}

VEXO_EXPORT int32_t Inp(int32_t handle, int32_t port) {
  if (!Usable(handle, port, 1)) return -1;
#if VEXO_PORT_IO
  return inb((unsigned short)port);
#else
  return -1;
#endif
}

VEXO_EXPORT int32_t Inpw(int32_t handle, int32_t port) {
  if (!Usable(handle, port, 2)) return -1;
#if VEXO_PORT_IO
  return inw((unsigned short)port);
#else
  return -1;
#endif
}

VEXO_EXPORT int32_t Inpd(int32_t handle, int32_t port) {
  if (!Usable(handle, port, 4)) return -1;
#if VEXO_PORT_IO
  /* A double word with the top bit set reads as negative: the caller's -1. */
  return (int32_t)inl((unsigned short)port);
#else
  return -1;
#endif
}

VEXO_EXPORT int32_t Outp(int32_t handle, int32_t port, int32_t value) {
  if (!Usable(handle, port, 1)) return -1;
#if VEXO_PORT_IO
  outb((unsigned char)value, (unsigned short)port);
  return 0;
#else
  (void)value;
  return -1;
#endif
}

VEXO_EXPORT int32_t Outpw(int32_t handle, int32_t port, int32_t value) {
  if (!Usable(handle, port, 2)) return -1;
#if VEXO_PORT_IO
  outw((unsigned short)value, (unsigned short)port);
  return 0;
#else
  (void)value;
  return -1;
#endif
}

VEXO_EXPORT int32_t Outpd(int32_t handle, int32_t port, int32_t value) {
  if (!Usable(handle, port, 4)) return -1;
#if VEXO_PORT_IO
  outl((unsigned int)value, (unsigned short)port);
  return 0;
#else
  (void)value;
  return -1;
#endif
}

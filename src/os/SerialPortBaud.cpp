// Line speeds through the kernel's extended termios record, which carries
// the rate as a number and so takes rates without a B-constant. Kept in a
// file of its own: the kernel header of that record clashes with
// <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

bool SerialSetAnyBaud(int fd, std::uint32_t baud) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &tio) != 0) return false;
  struct termios2 check;
  return ioctl(fd, TCGETS2, &check) == 0 && check.c_ospeed == baud;
}

bool SerialGetBaud(int fd, std::uint32_t& baud) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  baud = tio.c_ospeed;
  return true;
}

// Kept apart: the kernel's termios2 header cannot share a file with the C
// library's <termios.h>.
#include "PosixSerialRate.h"

#include <cerrno>

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

int SetCustomSpeed(int fd, uint32_t baud) {
#if defined(__linux__) && defined(BOTHER)
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    if (::ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
#else
    (void)fd;
    (void)baud;
    return EINVAL;
#endif
}

// Kept apart: the kernel's termios2 header cannot share a file with the C
// library's <termios.h>.
#include <cstdint>

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t TerminalSpeed(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

// A pseudo-terminal for the serial-port tests on POSIX: the master side, on
// which a test plays the device, and the path of the slave side, which the
// tool opens as its port. The master closes with the object, and the device
// goes with it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct PseudoTerminal {
    explicit PseudoTerminal(int flags = O_RDWR | O_NOCTTY) {
        master = posix_openpt(flags);
        if (master < 0) return;
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            ::close(master);
            master = -1;
            return;
        }
        slave = ptsname(master);
    }
    ~PseudoTerminal() {
        if (master >= 0) ::close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Hands the master side over: the caller closes it.
    int Release() {
        const int fd = master;
        master = -1;
        return fd;
    }

    int master = -1;   // -1: no terminal could be made
    std::string slave; // the path the tool opens
};

// A --port value that names a port by its adapter rather than its number:
// "usb-serial=SERIAL[:INTERFACE]", or a path that is a listed port or leads
// to one (/dev/serial/by-id/..., /dev/serial/by-path/...). Such a name is
// looked up in the machine's ports as they are now; a COM name, and a path
// that is no listed port (a pseudo-terminal, a device the system does not
// list), are left to the command line's own reading.
#pragma once

#include "OsPortSource.h"

#include <string>

struct TNamedPort {
    enum Outcome {
        AsGiven,    // not a name by adapter or link: the text is read as before
        Found,      // comName is the port
        NotPresent, // no port has it: `message` says so and lists the ports (exit status 2)
        Refused,    // several ports have it, or the text is malformed: `message` (exit status 64)
    };
    Outcome outcome = AsGiven;
    std::string comName;
    std::string path;
    std::string message;
};

TNamedPort NamePortByAdapter(const std::string& text, OsPortSource& ports);

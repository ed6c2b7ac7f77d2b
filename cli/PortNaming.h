// A --port value that names a port by its adapter rather than its number:
// "usb-serial=SERIAL[:INTERFACE]", or a path that is a listed port or leads
// to one (/dev/serial/by-id/..., /dev/serial/by-path/...). Such a name is
// looked up in the machine's ports as they are now; a COM name, and a path
// that is no listed port (a pseudo-terminal, a device the system does not
// list), are left to the command line's own reading.
#pragma once

#include "OsPortSource.h"

#include <functional>
#include <map>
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

// What the run opens (and locks) for a COM name. A COM name that stands for
// a port named by its adapter or a stable link (`labels`: COM name -> the
// name as given) is looked up again by that name at every call, so that an
// adapter that comes back under another number (re-plugged, or powered with
// the reader/writer) is still the one opened, and a port that is not there
// is not opened at all (empty) rather than whatever now has its old number.
// Any other COM name goes through the port directory (OsPortSource::Resolve).
// `ports` must outlive the function.
std::function<std::string(const std::string&)> PortResolverFor(OsPortSource& ports,
                                                               std::map<std::string, std::string> labels);

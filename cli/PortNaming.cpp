#include "PortNaming.h"

#include "PortListing.h"

TNamedPort NamePortByAdapter(const std::string& text, OsPortSource& ports) {
    TNamedPort out;
    std::string error;
    const auto name = ParsePortName(text, error);
    if (!name) {
        out.outcome = TNamedPort::Refused;
        out.message = "--port " + PrintableText(text) + ": " + error;
        return out;
    }
    if (name->kind == TPortName::ComName) return out;
    const TPortMatch match = ports.Match(*name);
    switch (match.kind) {
    case TPortMatch::One:
        // A device the system does not list: opened as given.
        if (match.candidates.front().comName.empty()) return out;
        out.outcome = TNamedPort::Found;
        out.comName = match.candidates.front().comName;
        out.path = match.candidates.front().path;
        return out;
    case TPortMatch::Several:
        out.outcome = TNamedPort::Refused;
        out.message = "--port " + SeveralPortsText(*name, match);
        return out;
    case TPortMatch::None:
        // A path that is no listed port is opened as given (a pseudo-terminal,
        // a device the system does not list), unless it is a stable link
        // that leads nowhere: then the adapter is not there.
        if (name->kind == TPortName::DevicePath &&
            (!IsStableLinkPath(name->text) || !SystemRealPath(name->text).empty()))
            return out;
        out.outcome = TNamedPort::NotPresent;
        {
            const std::string list = PortListingText(ports.Directory().Entries());
            out.message =
                "no port is " + PrintableText(text) + " (is the adapter plugged in?); " +
                (list.empty() ? std::string("this machine lists no serial port\n") : "the ports are:\n" + list);
        }
        return out;
    }
    return out;
}

std::function<std::string(const std::string&)> PortResolverFor(OsPortSource& ports,
                                                               std::map<std::string, std::string> labels) {
    return [&ports, labels = std::move(labels)](const std::string& com) {
        const auto it = labels.find(com);
        if (it != labels.end()) {
            std::string error;
            const auto name = ParsePortName(it->second, error);
            if (name && name->kind == TPortName::UsbSerial) {
                const TPortMatch m = ports.Match(*name);
                return m.kind == TPortMatch::One ? m.candidates.front().path : std::string();
            }
            if (name && name->kind == TPortName::DevicePath) {
                const TPortMatch m = ports.Match(*name);
                if (m.kind == TPortMatch::One) return m.candidates.front().path;
                // A stable link that leads nowhere: the adapter is not there.
                if (IsStableLinkPath(name->text) && SystemRealPath(name->text).empty()) return std::string();
            }
        }
        return ports.Resolve(com);
    };
}

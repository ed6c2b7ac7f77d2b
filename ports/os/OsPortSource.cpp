#include "OsPortSource.h"

#include <cstdlib>

void OsPortSource::Refresh() {
    devices_ = lister_ ? lister_() : std::vector<TSerialDevice>();
#ifdef _WIN32
    directory_.BuildFromSystemNames(explicit_, devices_);
#else
    directory_.BuildFromPaths(explicit_, devices_);
#endif
}

std::unique_ptr<std::vector<COMPPORT_NMAE>> OsPortSource::PresentPorts() {
    Refresh();
    auto list = std::make_unique<std::vector<COMPPORT_NMAE>>();
    for (const auto& e : directory_.Entries()) list->push_back({e.comName, e.description, e.device.serialNumber});
    return list;
}

std::string OsPortSource::Resolve(const std::string& comName) {
    std::string path = directory_.PathOf(comName);
    // A miss may only mean that the port appeared after the last listing, or that nothing was
    // listed yet.
    if (path.empty()) {
        Refresh();
        path = directory_.PathOf(comName);
    }
    return path;
}

TPortMatch OsPortSource::Match(const TPortName& name) {
    Refresh();
    const std::string real = name.kind == TPortName::DevicePath ? SystemRealPath(name.text) : std::string();
    TPortMatch m = MatchPortName(name, directory_.Entries(), real);
#ifndef _WIN32
    // What the system lists is there; an explicit entry is there while its
    // device is (a simulator's pseudo-terminal comes and goes).
    std::erase_if(m.candidates, [](const TPortDirectoryEntry& e) { return SystemRealPath(e.path).empty(); });
    // A path that is no listed port but is there (a pseudo-terminal) is the
    // one port it names, under no COM name yet.
    if (m.candidates.empty() && name.kind == TPortName::DevicePath && !real.empty()) {
        TPortDirectoryEntry e;
        e.path = name.text;
        e.description = name.text;
        e.device.path = name.text;
        m.candidates.push_back(e);
    }
    m.kind = m.candidates.empty() ? TPortMatch::None : m.candidates.size() == 1 ? TPortMatch::One : TPortMatch::Several;
#endif
    return m;
}

bool ReadPortMap(const std::string& optionValue, std::vector<std::pair<std::string, std::string>>& out,
                 std::string& error) {
    std::string text = optionValue;
    if (text.empty()) {
        const char* env = std::getenv("ZK4_PORT_MAP");
        if (env) text = env;
    }
    // Cleared before parsing, so neither empty nor malformed text leaves old entries behind.
    out.clear();
    if (text.empty()) return true;
    auto parsed = TPortDirectory::ParsePortMap(text, error);
    if (!parsed) return false;
    out = *parsed;
    return true;
}

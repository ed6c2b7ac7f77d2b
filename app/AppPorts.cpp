#include "AppPorts.h"
#include "QtClock.h"

#ifdef Q_OS_WIN
#include "OsSerialBackend.h"
#else
#include "QtSerialBackend.h"
#endif

std::string AppPorts::Resolve(AppPortSource& ports, const std::string& comName) {
#ifdef Q_OS_WIN
    return ports.Resolve(comName);
#else
    return ports.Resolve(comName).toStdString();
#endif
}

std::unique_ptr<ComBackend> AppPorts::MakeBackend(QtClock& clock, AppPortSource& ports) {
#ifdef Q_OS_WIN
    // The backend attaches itself to the clock while open: the reply waits
    // then wait on the port itself, and the clock's message pump hands its
    // bytes on after the window's events.
    return std::make_unique<OsSerialBackend>(
        &clock, [&ports](const std::string& comName) { return ports.Resolve(comName); });
#else
    return std::make_unique<QtSerialBackend>(
        &clock, [&ports](const std::string& comName) { return ports.Resolve(comName); });
#endif
}

bool AppPorts::ReadMap(const QString& optionValue, std::vector<std::pair<std::string, std::string>>& out,
                       QString& error) {
#ifdef Q_OS_WIN
    std::string why;
    const bool ok = ReadPortMap(optionValue.toStdString(), out, why);
    if (!ok) error = QString::fromStdString(why);
    return ok;
#else
    return ReadPortMap(optionValue, out, error);
#endif
}

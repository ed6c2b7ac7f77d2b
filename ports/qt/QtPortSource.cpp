#include "QtPortSource.h"

#include <QSerialPortInfo>

void QtPortSource::Refresh() {
    devices_.clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        TSerialDevice d;
        d.path = info.systemLocation().toStdString();
        d.name = info.portName().toStdString();
        d.description = info.description().toStdString();
        d.manufacturer = info.manufacturer().toStdString();
        d.serialNumber = info.serialNumber().toStdString();
        // Without an identifier the field keeps its default, so a port lacking one is not mistaken
        // for a device whose identifier is 0.
        if (info.hasVendorIdentifier()) d.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) d.productId = info.productIdentifier();
        devices_.push_back(d);
    }
#ifdef Q_OS_WIN
    directory_.BuildFromSystemNames(explicit_, devices_);
#else
    directory_.BuildFromPaths(explicit_, devices_);
#endif
}

std::unique_ptr<std::vector<COMPPORT_NMAE>> QtPortSource::PresentPorts() {
    Refresh();
    auto list = std::make_unique<std::vector<COMPPORT_NMAE>>();
    for (const auto& e : directory_.Entries()) list->push_back({e.comName, e.description, e.device.serialNumber});
    return list;
}

QString QtPortSource::Resolve(const std::string& comName) {
    std::string path = directory_.PathOf(comName);
    // Covers a port plugged in since the last listing, and a call made before any listing.
    if (path.empty()) {
        Refresh();
        path = directory_.PathOf(comName);
    }
    return QString::fromStdString(path);
}

bool ReadPortMap(const QString& optionValue, std::vector<std::pair<std::string, std::string>>& out, QString& error) {
    QString text = optionValue;
    // An unset variable yields an empty text, which then counts as a map without entries and not
    // as an error.
    if (text.isEmpty()) text = QString::fromLocal8Bit(qgetenv("ZK4_PORT_MAP"));
    out.clear();
    if (text.isEmpty()) return true;
    std::string why;
    auto parsed = TPortDirectory::ParsePortMap(text.toStdString(), why);
    if (!parsed) {
        error = QString::fromStdString(why);
        return false;
    }
    out = *parsed;
    return true;
}

#include "QtSerialBackend.h"
#include "QtClock.h"

#include <QFile>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// QSerialPort keeps only its own kind of error, so the system is asked again,
// with the program's effective rights as the open had them, but without
// opening the device: an open would move its modem lines. The answer is the
// system's code for what went wrong (0: nothing that can be told).
int SystemErrorOfFailedOpen(const QString& device, QSerialPort::SerialPortError qtError) {
#ifndef _WIN32
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (stat(path.constData(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
    if (faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0) return errno;
    if (!S_ISCHR(st.st_mode)) return ENOTTY;
    switch (qtError) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    // With the rights to open it, the device refused: another program holds
    // its lock file or has it open exclusively.
    case QSerialPort::PermissionError: return EBUSY;
    // A character device that is no terminal (/dev/null, say).
    case QSerialPort::UnsupportedOperationError: return ENOTTY;
    default: return 0;
    }
#else
    Q_UNUSED(device);
    switch (qtError) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    // Windows opens a COM port for one program at a time: "access denied"
    // means another has it.
    case QSerialPort::PermissionError: return EBUSY;
    default: return 0;
    }
#endif
}

// The group whose members may read and write the device ("dialout" on
// Debian, "uucp" on some other systems); empty when the device names none.
std::string DeviceGroup(const QString& device) {
#ifndef _WIN32
    struct stat st {};
    if (stat(QFile::encodeName(device).constData(), &st) != 0) return {};
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    if (st.st_gid == 0 || (st.st_mode & readWrite) != readWrite) return {};
    if (const group* g = getgrgid(st.st_gid)) return g->gr_name;
#else
    Q_UNUSED(device);
#endif
    return {};
}
} // namespace

QtSerialBackend::QtSerialBackend(QtClock* clock, std::function<QString(const std::string&)> resolve)
    : clock_(clock), resolve_(std::move(resolve)) {
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { OnReadyRead(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) { OnError(e); });
}

QtSerialBackend::~QtSerialBackend() {
    if (port_.isOpen()) port_.close();
}

bool QtSerialBackend::Open(const std::string& portName, const TLineSettings& line, std::string& error) {
    openFailureReason_.clear();
    QString target = QString::fromStdString(portName);
    if (!portName.empty() && portName[0] != '/' && resolve_) target = resolve_(portName);
    if (target.isEmpty()) {
        error = "no such port";
        openFailureReason_ = ReasonForOpenFailure(ENOENT, portName, {});
        return false;
    }
    port_.setPortName(target);
    Apply(line);
    if (!port_.open(QIODevice::ReadWrite)) {
        error = port_.errorString().toStdString();
        const QSerialPort::SerialPortError kind = port_.error();
        port_.clearError();
        openFailureReason_ =
            ReasonForOpenFailure(SystemErrorOfFailedOpen(target, kind), target.toStdString(), DeviceGroup(target));
        return false;
    }
    // Settings made before the open are applied by QSerialPort on open; make
    // sure they hold.
    Apply(line);
    return true;
}

void QtSerialBackend::Close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialBackend::IsOpen() const { return port_.isOpen(); }

void QtSerialBackend::Apply(const TLineSettings& line) {
    port_.setBaudRate(qint32(line.baud));
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    switch (line.parity) {
    case TParityBits::prOdd: port_.setParity(QSerialPort::OddParity); break;
    case TParityBits::prEven: port_.setParity(QSerialPort::EvenParity); break;
    case TParityBits::prMark: port_.setParity(QSerialPort::MarkParity); break;
    case TParityBits::prSpace: port_.setParity(QSerialPort::SpaceParity); break;
    default: port_.setParity(QSerialPort::NoParity); break;
    }
    switch (line.flow) {
    case TFlowControl::fcHardware: port_.setFlowControl(QSerialPort::HardwareControl); break;
    case TFlowControl::fcSoftware: port_.setFlowControl(QSerialPort::SoftwareControl); break;
    default: port_.setFlowControl(QSerialPort::NoFlowControl); break;
    }
}

int QtSerialBackend::Write(const uint8_t* data, int count) {
    const qint64 n = port_.write(reinterpret_cast<const char*>(data), count);
    // The frame leaves now rather than at the next event-loop pass.
    port_.flush();
    return n < 0 ? 0 : int(n);
}

int QtSerialBackend::Read(uint8_t* data, int count) {
    const qint64 n = port_.read(reinterpret_cast<char*>(data), count);
    return n < 0 ? 0 : int(n);
}

int QtSerialBackend::InputCount() const { return int(port_.bytesAvailable()); }

// Pseudo-terminals refuse the modem lines (ENOTTY); that is not a failed open.
void QtSerialBackend::SetRTS(bool on) {
    if (port_.flowControl() != QSerialPort::HardwareControl) port_.setRequestToSend(on);
    port_.clearError();
}

void QtSerialBackend::SetDTR(bool on) {
    port_.setDataTerminalReady(on);
    port_.clearError();
}

void QtSerialBackend::OnReadyRead() {
    const qint64 n = port_.bytesAvailable();
    if (n > 0 && rxChar) rxChar(int(n));
    if (clock_) clock_->NotifyInput();
}

void QtSerialBackend::OnError(QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) {
        // The device vanished. QSerialPort would report this on every pass of
        // the event loop: close at once and report once. Its text is the last
        // system error of whatever call noticed, often unrelated ("File
        // exists", "Inappropriate ioctl for device"): it only goes to the
        // debug display.
        const std::string why = port_.errorString().toStdString();
        if (lost)
            lost(why);
        else
            port_.close();
        if (clock_) clock_->NotifyInput();
        return;
    }
    if (e == QSerialPort::WriteError && error) error(ceIO);
}

#include "UpdateRecordFile.h"

#include "UpdateRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Enough of the file's end to hold a torn row.
constexpr long long TailBytes = 4096;

QString RecordFolderBase() {
    // AppDataLocation ends in the program's own name; both programs share
    // one record, so the folder is named after the tool instead.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (own.isEmpty()) return QDir::homePath();
    return QFileInfo(own).absolutePath();
}

#ifdef Q_OS_WIN
std::string LastError(const char* what) {
    return std::string(what) + ": " + std::system_category().message(int(::GetLastError()));
}

bool AppendLocked(const QString& path, const TUpdateRecord& record, std::string& error) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastError("cannot open");
        return false;
    }
    OVERLAPPED whole{};
    bool ok = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    if (!ok) error = LastError("cannot lock");
    std::string out;
    if (ok) {
        LARGE_INTEGER size{};
        ok = ::GetFileSizeEx(h, &size) != 0;
        if (!ok) error = LastError("cannot read the size");
        // The file's first and last bytes: its header, and a row an earlier crash may have torn.
        std::string head, tail;
        const auto readAt = [&](long long from, long long n, std::string& into) {
            into.assign(size_t(n), '\0');
            OVERLAPPED at{};
            at.Offset = DWORD(from & 0xFFFFFFFF);
            at.OffsetHigh = DWORD(from >> 32);
            DWORD got = 0;
            const bool read = n == 0 || ::ReadFile(h, into.data(), DWORD(n), &got, &at) != 0;
            into.resize(read ? got : 0);
            return read;
        };
        if (ok) {
            const long long n = size.QuadPart < TailBytes ? size.QuadPart : TailBytes;
            ok = readAt(0, n, head) && readAt(size.QuadPart - n, n, tail);
            if (!ok) error = LastError("cannot read");
        }
        if (ok) out = UpdateRecordAppendText(head, tail, record);
    }
    if (ok) {
        DWORD written = 0;
        ok = ::WriteFile(h, out.data(), DWORD(out.size()), &written, nullptr) != 0 && written == out.size();
        if (!ok) error = LastError("cannot write");
    }
    if (ok && !::FlushFileBuffers(h)) {
        ok = false;
        error = LastError("cannot flush");
    }
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(h);
    return ok;
}
#else
std::string LastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool AppendLocked(const QString& path, const TUpdateRecord& record, std::string& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = LastError("cannot open");
        return false;
    }
    // The lock ends with the descriptor, also when the program dies holding it.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    bool ok = locked == 0;
    if (!ok) error = LastError("cannot lock");
    std::string out;
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        ok = false;
        error = LastError("cannot read the size");
    }
    if (ok) {
        // The file's first and last bytes: its header, and a row an earlier crash may have torn.
        const long long n = st.st_size < TailBytes ? st.st_size : TailBytes;
        std::string head(size_t(n), '\0'), tail(size_t(n), '\0');
        const ssize_t gotHead = n ? ::pread(fd, head.data(), size_t(n), 0) : 0;
        const ssize_t gotTail = n ? ::pread(fd, tail.data(), size_t(n), off_t(st.st_size - n)) : 0;
        if (gotHead < 0 || gotTail < 0) {
            ok = false;
            error = LastError("cannot read");
        } else {
            head.resize(size_t(gotHead));
            tail.resize(size_t(gotTail));
            out = UpdateRecordAppendText(head, tail, record);
        }
    }
    if (ok) {
        ok = WriteAll(fd, out);
        if (!ok) error = LastError("cannot write");
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = LastError("cannot flush");
    }
    ::close(fd);
    return ok;
}
#endif
} // namespace

QString DefaultUpdateRecordPath() {
    return QDir(RecordFolderBase()).filePath(QStringLiteral("zk4update/zk4update-record.csv"));
}

std::string CurrentRecordTimestamp() {
    const QDateTime now = QDateTime::currentDateTime();
    return IsoTimestamp(now.toSecsSinceEpoch(), now.offsetFromUtc());
}

bool AppendUpdateRecord(const QString& path, const TUpdateRecord& record, std::string& error) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        error = "cannot create the folder " + QDir::toNativeSeparators(info.absolutePath()).toStdString();
        return false;
    }
    if (!AppendLocked(info.absoluteFilePath(), record, error)) {
        error = QDir::toNativeSeparators(info.absoluteFilePath()).toStdString() + ": " + error;
        return false;
    }
    return true;
}

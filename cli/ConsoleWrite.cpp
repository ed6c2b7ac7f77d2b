#include "ConsoleWrite.h"

#include "ProgramEnvironment.h"

#include <mutex>
#include <set>

namespace {
std::mutex g_mutex;
std::set<std::FILE*>& Dropped() {
    static std::set<std::FILE*> dropped;
    return dropped;
}
} // namespace

bool ConsoleDropped(std::FILE* stream) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Dropped().count(stream) != 0;
}

bool ConsoleWrite(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Dropped().count(stream)) return false;
    // A Windows console gets wide characters; anything else the UTF-8 bytes.
    if (WriteText(stream, text)) return true;
    // The first failure is the last write: the error is not worth a retry
    // per line, and a stream half-written stays as its reader last saw it.
    Dropped().insert(stream);
    std::clearerr(stream);
    return false;
}

void ConsoleFlushOut() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Dropped().count(stdout)) std::fflush(stdout);
}

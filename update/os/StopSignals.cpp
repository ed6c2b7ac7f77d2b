#include "StopSignals.h"

#include <atomic>

#ifdef _WIN32
#include <cstdlib>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {
std::atomic<TStopRequests*> g_requests{nullptr};
static_assert(std::atomic<TStopRequests*>::is_always_lock_free, "read from a signal handler");

#ifdef _WIN32
HANDLE g_ended = nullptr; // set when the program ends
std::atomic<bool> g_coordinated{false};

void ProgramEnded() {
    if (g_ended) SetEvent(g_ended);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    TStopRequests* requests = g_requests.load();
    if (!requests) return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A worker hears these from its coordinator, once.
        if (!g_coordinated.load()) requests->Request(TStopCause::Interrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        requests->Request(TStopCause::Terminate);
        // Returning would let Windows end the process at once; waiting keeps
        // the run going for as long as Windows grants.
        if (g_ended) WaitForSingleObject(g_ended, INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
void OnSignal(int signal) {
    const int saved = errno;
    if (TStopRequests* requests = g_requests.load())
        requests->Request(signal == SIGTERM ? TStopCause::Terminate : TStopCause::Interrupt);
    errno = saved;
}
#endif
} // namespace

void InstallStopSignals(TStopRequests& requests) {
    g_requests.store(&requests);
#ifdef _WIN32
    if (!g_ended) {
        g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atexit(ProgramEnded);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
    // SA_RESTART: a read or write under way when the request comes goes on;
    // the waits of the update look at the request within milliseconds.
    struct sigaction ask {};
    ask.sa_handler = OnSignal;
    sigemptyset(&ask.sa_mask);
    ask.sa_flags = SA_RESTART;
    sigaction(SIGINT, &ask, nullptr);
    sigaction(SIGTERM, &ask, nullptr);
#endif
}

void LeaveConsoleStopsToCoordinator() {
#ifdef _WIN32
    g_coordinated.store(true);
#endif
}

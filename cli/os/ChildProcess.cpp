/*
 * Runs child programs with pipes on their standard input, output and error, and turns what they
 * print and how they end into events the caller collects. Start gives back an index that names the
 * child in later calls and events, even when the start failed; that failure arrives as an Ended
 * event too. On POSIX one thread does it all: Wait polls the pipes, reads them and reaps. On
 * Windows two reader threads per child fill a locked queue that Wait empties. In both, a child's
 * Ended event follows its last output, so callers can loop on Wait while Running holds.
 */
#include "ChildProcess.h"
#include "ProgramEnvironment.h"

#include <algorithm>
#include <deque>

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Start hands it to posix_spawn, so children get
// this process's environment as it stands at that moment.
extern char** environ;
#endif

// Joins arguments so that the usual Windows argument parsing splits them back unchanged: {x, a b}
// becomes x "a b".
std::wstring WindowsCommandLine(const std::vector<std::wstring>& args) {
    std::wstring line;
    for (const std::wstring& a : args) {
        // Only the first argument finds the line empty, since even an empty argument leaves a pair
        // of quotes behind.
        if (!line.empty()) line += L' ';
        // Backslashes alone need no quoting: C:\x goes in bare. An empty argument must be quoted,
        // or it would vanish from the child's list.
        if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line += a;
            continue;
        }
        // Backslashes are literal except before a quote, where they are
        // doubled; the quote itself is escaped; the closing quote gets its
        // backslashes doubled too.
        line += L'"';
        size_t slashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            // One backslash before a quote gives 1 * 2 + 1 = 3: two stand for the backslash, the
            // third escapes the quote. Before other characters the pending run is written as it
            // was.
            if (c == L'"') line.append(slashes * 2 + 1, L'\\');
            else line.append(slashes, L'\\');
            slashes = 0;
            line += c;
        }
        // A run at the very end would otherwise escape the closing quote: with one trailing
        // backslash, two are written.
        line.append(slashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

#ifndef _WIN32

namespace {
// Takes the descriptor by reference and sets it to -1, so a second close does nothing and cannot
// hit a number the system has since given to another file.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
} // namespace

struct TChildGroup::Impl {
    struct Child {
        pid_t pid = -1;
        // This process's ends of the pipes: in is written, out and err are read. -1 means closed,
        // and both out and err at -1 is the sign that the child may be reaped.
        int in = -1, out = -1, err = -1;
        // Set once the child is reaped or failed to start. From then on its pid must not be used,
        // as the system may give it to another process.
        bool ended = false;
    };
    std::vector<Child> children;
    std::deque<Event> ready; // events known before any wait (a child that never started)

    // Reads what one pipe has; at its end closes it.
    void Drain(size_t index, int& fd, Event::Kind kind, std::vector<Event>& events) {
        // One read per call, so a chatty child cannot hold up the others; whatever exceeds the
        // buffer stays in the pipe and the next poll reports it again.
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            events.push_back({kind, index, std::string(buffer, size_t(n))});
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // errno counts only when read returned -1. EINTR and EAGAIN leave the pipe open for
            // the next Wait; other errors are treated like its end.
            CloseFd(fd);
        }
    }

    // Reaps a child whose pipes have both ended; true when it had exited.
    bool Reap(size_t index, bool block, std::vector<Event>& events) {
        Child& c = children[index];
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(c.pid, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        // Zero comes back only with WNOHANG: the child still runs, and a later Wait asks again.
        if (got == 0) return false;
        Event e;
        e.kind = Event::Ended;
        e.index = index;
        // No status could be had. The child is still marked as ended below, or Running would stay
        // true for ever.
        if (got < 0) {
            e.crashed = true;
        } else if (WIFEXITED(status)) {
            e.exitCode = WEXITSTATUS(status);
        } else {
            e.crashed = true;
            // Here exitCode carries the signal number: a child killed by SIGKILL gives 9, with
            // crashed set to tell it from a plain exit code 9.
            e.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        c.ended = true;
        CloseFd(c.in);
        events.push_back(std::move(e));
        return true;
    }
};

TChildGroup::TChildGroup() : impl_(std::make_unique<Impl>()) {}

TChildGroup::~TChildGroup() {
    for (auto& c : impl_->children) {
        CloseFd(c.in);
        CloseFd(c.out);
        CloseFd(c.err);
        // An ended child's pid may belong to someone else by now, and kill with -1 would signal
        // every process this one may reach.
        if (c.ended || c.pid <= 0) continue;
        // Its process group with it (each child leads one): a fixture's
        // script that hangs takes the programs it started along.
        ::kill(-c.pid, SIGKILL);
        ::kill(c.pid, SIGKILL);
        // Collects the killed child so that no zombie stays behind; a wait broken by a signal is
        // repeated.
        while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

size_t TChildGroup::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    const size_t index = impl_->children.size();
    impl_->children.emplace_back();
    Impl::Child& c = impl_->children.back();
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Shared exit for failed starts. The reason is already a string when this runs, so the closes
    // cannot change errno under it. The child keeps its slot, marked as ended, so indexes stay in
    // step with the list.
    auto fail = [&](const std::string& why) {
        for (int* p : {in, out, err}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        error = why;
        c.ended = true;
        Event e;
        e.kind = Event::Ended;
        e.index = index;
        e.started = false;
        impl_->ready.push_back(std::move(e));
        return index;
    };
    // Close-on-exec keeps these ends out of children started later; a sibling holding a write end
    // would keep the pipe from ever reaching its end. The copies made by dup2 below don't carry
    // the flag, so the child keeps 0, 1 and 2.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    // Blocked and ignored signals survive exec. The empty mask and the defaults keep the child
    // from inheriting this process's ignored SIGPIPE, for one.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A process group of its own: a Ctrl+C typed in the terminal reaches
    // this process alone, which passes it on once (cli/StopForwarding.h).
    posix_spawnattr_setpgroup(&attr, 0);
    // The attributes set above take effect only when their flags are named here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&c.pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        c.pid = -1;
        return fail(std::strerror(spawned));
    }
    // The child has its own copies. Were the write ends of out and err kept open here, Drain would
    // never see the end of either pipe.
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    c.in = in[1];
    c.out = out[0];
    c.err = err[0];
    // Reads must not block the single thread that serves all children. The input end stays
    // blocking, so WriteInput waits for room in the pipe.
    for (int fd : {c.out, c.err}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return index;
}

// A write may take only part of the text, so it loops until all is gone. On false, some of the
// text may already have reached the child.
bool TChildGroup::WriteInput(size_t index, std::string_view text) {
    if (index >= impl_->children.size()) return false;
    int fd = impl_->children[index].in;
    size_t done = 0;
    while (fd >= 0 && done < text.size()) {
        // The coordinator ignores SIGPIPE: a child that has gone is EPIPE here.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return fd >= 0;
}

// The child reads end of file once it has taken what was written. Repeated calls and unknown
// indexes do nothing.
void TChildGroup::CloseInput(size_t index) {
    if (index < impl_->children.size()) CloseFd(impl_->children[index].in);
}

// Also true while a failed start has not been reported yet, so a loop on Running still gets that
// event.
bool TChildGroup::Running() const {
    for (const auto& c : impl_->children)
        if (!c.ended) return true;
    return !impl_->ready.empty();
}

std::vector<TChildGroup::Event> TChildGroup::Wait(uint32_t ms) {
    std::vector<Event> events(impl_->ready.begin(), impl_->ready.end());
    impl_->ready.clear();
    std::vector<pollfd> fds;
    struct Source {
        size_t index;
        bool error;
    };
    // Runs parallel to fds: sources[k] names the child and the stream behind fds[k].
    std::vector<Source> sources;
    bool unreaped = false;
    for (size_t i = 0; i < impl_->children.size(); ++i) {
        auto& c = impl_->children[i];
        if (c.ended) continue;
        if (c.out < 0 && c.err < 0) {
            unreaped = true;
            continue;
        }
        if (c.out >= 0) {
            fds.push_back({c.out, POLLIN, 0});
            sources.push_back({i, false});
        }
        if (c.err >= 0) {
            fds.push_back({c.err, POLLIN, 0});
            sources.push_back({i, true});
        }
    }
    // A child that closed its output without exiting yet is looked at again soon.
    int timeout = events.empty() ? int(ms) : 0;
    // Such a child has no descriptor to wake poll, so its exit is found by asking. With ms at 500
    // the wait becomes 20; with events in hand it stays 0.
    if (unreaped) timeout = std::min(timeout, 20);
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n > 0) {
        for (size_t k = 0; k < fds.size(); ++k) {
            // Any bit counts, not just POLLIN: a hang-up must reach Drain too, whose read then
            // finds the end and closes the pipe.
            if (!fds[k].revents) continue;
            auto& c = impl_->children[sources[k].index];
            int& fd = sources[k].error ? c.err : c.out;
            impl_->Drain(sources[k].index, fd, sources[k].error ? Event::Error : Event::Output, events);
        }
    }
    // Comes after the reads, so a child's Ended event is placed behind its last output.
    for (size_t i = 0; i < impl_->children.size(); ++i) {
        auto& c = impl_->children[i];
        if (!c.ended && c.out < 0 && c.err < 0) impl_->Reap(i, false, events);
    }
    return events;
}

#else // _WIN32

namespace {
void CloseHandleOnce(HANDLE& h) {
    if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
}
} // namespace

struct TChildGroup::Impl {
    struct Child {
        HANDLE process = nullptr;
        HANDLE in = nullptr;
        // Reader threads that have not finished yet; guarded by the mutex once they run.
        int openPipes = 0;
        // Touched by the caller's thread only, in Start and Wait, never by the readers.
        bool ended = false;
        std::thread out, err;
    };
    // Held by pointer so that a child's address stays put when the vector grows, as its threads
    // keep that address.
    std::vector<std::unique_ptr<Child>> children;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Event> queue;

    void Post(Event e) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(e));
        }
        arrived.notify_one();
    }

    // One pipe of one child, read to its end; the last pipe to end waits for
    // the child and tells how it ended.
    void Read(size_t index, Child& c, HANDLE pipe, Event::Kind kind) {
        char buffer[65536];
        DWORD got = 0;
        // ReadFile fails once the last write end is closed, which is how the loop normally
        // finishes.
        while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
            Post({kind, index, std::string(buffer, got)});
        ::CloseHandle(pipe);
        bool last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted under the lock, so 2 goes to 1 and then 0 and exactly one thread sees the 0.
            // Both have posted their output by then, which makes Ended the child's last event.
            last = --c.openPipes == 0;
        }
        if (!last) return;
        ::WaitForSingleObject(c.process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(c.process, &code);
        Event e;
        e.kind = Event::Ended;
        e.index = index;
        e.exitCode = int(code);
        // Windows ends a process with its exception code when it crashes: an access violation is
        // 0xC0000005, which exitCode shows as -1073741819.
        e.crashed = code >= 0xC0000000u;
        Post(std::move(e));
    }
};

TChildGroup::TChildGroup() : impl_(std::make_unique<Impl>()) {}

TChildGroup::~TChildGroup() {
    // Stops every child before joining any thread, since a reader returns only after its pipe has
    // ended. The zero wait merely asks whether the process still runs.
    for (auto& c : impl_->children) {
        CloseHandleOnce(c->in);
        if (c->process && !c->ended && ::WaitForSingleObject(c->process, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(c->process, 1);
    }
    for (auto& c : impl_->children) {
        if (c->out.joinable()) c->out.join();
        if (c->err.joinable()) c->err.join();
        // Closed after the joins, because the last reader waits on this handle.
        CloseHandleOnce(c->process);
    }
}

size_t TChildGroup::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    // A child that crashes must end with its exception code. Left to the
    // default, Windows shows its error-reporting box and the child waits on
    // it (Wine starts its debugger and a desktop process, which inherits
    // the child's pipes and holds them open): an unattended coordinator would
    // wait for ever. Children inherit this mode; the bits already set stay.
    ::SetErrorMode(::SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
    const size_t index = impl_->children.size();
    impl_->children.push_back(std::make_unique<Impl::Child>());
    Impl::Child& c = *impl_->children.back();
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
           errWrite = nullptr;
    // The error code is passed in, fetched before the closes below can overwrite it.
    auto fail = [&](DWORD code) {
        for (HANDLE* h : {&inRead, &inWrite, &outRead, &outWrite, &errRead, &errWrite}) CloseHandleOnce(*h);
        error = std::system_category().message(int(code));
        c.ended = true;
        Event e;
        e.kind = Event::Ended;
        e.index = index;
        e.started = false;
        impl_->Post(std::move(e));
        return index;
    };
    // Not inheritable: only the child's own ends are made so, just before it
    // is created, and closed here right after.
    if (!::CreatePipe(&inRead, &inWrite, nullptr, 0) || !::CreatePipe(&outRead, &outWrite, nullptr, 0) ||
        !::CreatePipe(&errRead, &errWrite, nullptr, 0))
        return fail(::GetLastError());
    for (HANDLE h : {inRead, outWrite, errWrite}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    std::vector<std::wstring> wide{WideText(program)};
    for (const std::string& a : args) wide.push_back(WideText(a));
    // Not const: CreateProcessW may write into the command line it is given. The program comes
    // first, as the child's argument zero.
    std::wstring line = WindowsCommandLine(wide);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    const std::wstring path = WideText(program);
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                          nullptr, &si, &pi))
        return fail(::GetLastError());
    ::CloseHandle(pi.hThread);
    // With the child's write ends still open here, the readers would never come to an end.
    CloseHandleOnce(inRead);
    CloseHandleOnce(outWrite);
    CloseHandleOnce(errWrite);
    c.process = pi.hProcess;
    c.in = inWrite;
    // Must be set before the threads start, or a quick reader would count down from 0 and no
    // thread would ever post Ended.
    c.openPipes = 2;
    // The threads hold the child itself: the list may grow meanwhile.
    Impl::Child* child = &c;
    c.out = std::thread([this, index, child, outRead] { impl_->Read(index, *child, outRead, Event::Output); });
    c.err = std::thread([this, index, child, errRead] { impl_->Read(index, *child, errRead, Event::Error); });
    return index;
}

bool TChildGroup::WriteInput(size_t index, std::string_view text) {
    if (index >= impl_->children.size() || !impl_->children[index]->in) return false;
    DWORD written = 0;
    return ::WriteFile(impl_->children[index]->in, text.data(), DWORD(text.size()), &written, nullptr) &&
           written == text.size();
}

void TChildGroup::CloseInput(size_t index) {
    if (index < impl_->children.size()) CloseHandleOnce(impl_->children[index]->in);
}

// A child counts as running until Wait has handed out its Ended event, even if the process is
// gone. The queue is checked for failed starts, which are marked as ended at once.
bool TChildGroup::Running() const {
    for (const auto& c : impl_->children)
        if (!c->ended) return true;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return !impl_->queue.empty();
}

std::vector<TChildGroup::Event> TChildGroup::Wait(uint32_t ms) {
    std::vector<Event> events;
    {
        std::unique_lock<std::mutex> lock(impl_->mutex);
        // The condition is tested before sleeping and after each wake-up, so an event posted
        // earlier is not missed. When the time runs out the result is empty.
        impl_->arrived.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !impl_->queue.empty(); });
        events.assign(impl_->queue.begin(), impl_->queue.end());
        impl_->queue.clear();
    }
    for (const Event& e : events)
        if (e.kind == Event::Ended) {
            auto& c = *impl_->children[e.index];
            // Neither reader posts anything after Ended, so the joins are short. A failed start
            // has no threads, hence the joinable tests.
            c.ended = true;
            CloseHandleOnce(c.in);
            if (c.out.joinable()) c.out.join();
            if (c.err.joinable()) c.err.join();
        }
    return events;
}

#endif

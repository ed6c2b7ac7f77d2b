// Child processes with their standard input, output and error on pipes,
// without Qt: the workers of a multi-port run.
//
// POSIX: posix_spawn with the three pipes (close-on-exec in this process, so
// that no worker holds another's pipes open), the child's signal mask empty,
// SIGPIPE, SIGINT, SIGTERM and SIGHUP at their default actions, and a process
// group of its own (a terminal's Ctrl+C reaches the parent alone); poll()
// waits for output of any child. A child killed by a signal has "crashed".
// Windows: CreateProcessW with the pipes (only the child's own ends
// inheritable, and only while it is created), the arguments quoted as
// CommandLineToArgvW reads them back; a reader thread per pipe hands the
// output to the waiting thread. An exit code of 0xC0000000 and above (an
// unhandled exception, a Ctrl+C the child did not take) is a crash.
//
//   TChildGroup group;
//   size_t i = group.Start(program, args, error);
//   for (;;) for (const auto& e : group.Wait(200)) ...
//
// A child's Ended event comes after all of its output, once it has exited.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TChildGroup {
  public:
    TChildGroup();
    // Children still running are killed and reaped.
    ~TChildGroup();
    TChildGroup(const TChildGroup&) = delete;
    TChildGroup& operator=(const TChildGroup&) = delete;

    // Starts `program` (UTF-8 path) with `args` (UTF-8, without the program
    // itself). Returns its index; on failure the index of a child that has
    // already ended (an Ended event with started = false follows) and
    // `error` says why.
    size_t Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

    // Writes to the child's standard input; false when it has gone.
    bool WriteInput(size_t index, std::string_view text);
    // Closes the child's standard input (it reads the end of its input).
    void CloseInput(size_t index);

    struct Event {
        enum Kind { Output, Error, Ended } kind = Output;
        size_t index = 0;
        std::string data;     // Output, Error: the bytes as they came
        bool started = true;  // Ended: false when the child never ran
        bool crashed = false; // Ended: killed by a signal or an exception
        int exitCode = -1;    // Ended: the exit status when it exited, else the signal (POSIX)
    };

    // Waits up to `ms` for output of any child or for one to end, and
    // returns what came (nothing after `ms`, or earlier when a signal
    // interrupts the wait on POSIX).
    std::vector<Event> Wait(uint32_t ms);

    // True while any child has not had its Ended event.
    bool Running() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The command line CreateProcessW gets for `args` (program first): each
// argument quoted so that CommandLineToArgvW, and the C runtime's argv, read
// back exactly those arguments. Here for its tests on every platform.
std::wstring WindowsCommandLine(const std::vector<std::wstring>& args);

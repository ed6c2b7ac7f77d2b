// A small child for the child-process tests: it does what its first
// argument says.
//   echo       reads a line, writes "out:<line>" and "err:<line>", exits 3
//   args       writes each further argument on a line of its own
//   big N      writes N KiB to standard output and to standard error, mixed
//   crash      dies of an access violation / SIGSEGV
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo") {
        std::string line;
        std::getline(std::cin, line);
        std::printf("out:%s\n", line.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "err:%s\n", line.c_str());
        return 3;
    }
    if (mode == "args") {
#ifdef _WIN32
        // The arguments as the program got them, in UTF-8 whatever the code page.
        int n = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
        for (int i = 2; i < n; ++i) {
            char text[4096];
            const int len = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, sizeof text, nullptr, nullptr);
            std::printf("%s\n", len > 0 ? text : "");
        }
#else
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
#endif
        return 0;
    }
    if (mode == "big" && argc > 2) {
        const std::string block(1024, 'x');
        for (int k = 0; k < std::atoi(argv[2]); ++k) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            std::fwrite(block.data(), 1, block.size(), stderr);
        }
        return 0;
    }
    if (mode == "crash") {
        std::fflush(stdout);
#ifdef _WIN32
        volatile int* nowhere = nullptr;
        *nowhere = 1;
#else
        // Killed by the signal itself: under the sanitizers a null store
        // would be reported and end the helper with an exit status instead.
        std::signal(SIGSEGV, SIG_DFL);
#endif
        std::raise(SIGSEGV);
    }
    return 64;
}

// Linked into every test program built for Windows: standard output and
// error are written straight through, so that a program that dies (under
// Wine, say) leaves every line it wrote, and its output tells how far it
// came. Nothing at all means it never reached main.
#include <cstdio>

namespace {
const bool kUnbuffered = [] {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}();
} // namespace

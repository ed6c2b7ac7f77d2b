// zk4_fuzz_seeds OUTDIR: writes each fuzz target's seed inputs to
// OUTDIR/<target>/, the reply scripts taken from the simulated devices.
// fuzz/corpus holds what it wrote; the fuzz smoke run adds a fresh set.
#include "FuzzTargets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    for (const FuzzTarget& t : AllFuzzTargets()) {
        const fs::path dir = fs::path(argv[1]) / t.name;
        fs::create_directories(dir);
        for (const auto& [name, content] : t.seeds()) {
            std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
            if (!f) {
                std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
                return 1;
            }
        }
        std::printf("%s: %zu seeds\n", t.name, t.seeds().size());
    }
    return 0;
}

// A stand-in for the tools the tests run through the command interpreter:
//   zk4_args_to_file OUT CODE [ARG...]
// writes each ARG on a line of its own into OUT and exits with CODE.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 65;
    for (int i = 3; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::atoi(argv[2]);
}

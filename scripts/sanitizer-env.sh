# Sourced by the sanitizer and fuzz scripts: installs clang with its
# sanitizer and libFuzzer runtimes when missing, and sets the sanitizers'
# run-time options so that any report ends the program with a failure.
zk4_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$zk4_root/scripts/install-packages.sh" --no-recommends clang libclang-rt-14-dev llvm

# Reports name source lines (llvm-symbolizer comes with llvm).
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$zk4_root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The compile and link flags of an instrumented build.
zk4_sanitize_flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

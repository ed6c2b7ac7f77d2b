// Writing to standard output and standard error when their reader may have
// gone: a pipe closed by head or a pager quit early, a tee that died, a
// terminal or SSH session hung up, a full disk. The update must not depend
// on them: a stream whose write failed once is written no more (what it
// would have shown is lost; the update goes on, writes its record and ends
// with its own exit status).
#pragma once

#include <cstdio>
#include <string_view>

// Writes `text` and flushes the stream. False when the stream had failed
// before or failed now (nothing more goes to it from then on).
bool ConsoleWrite(std::FILE* stream, std::string_view text);

// True once a write to `stream` failed.
bool ConsoleDropped(std::FILE* stream);

// Flushes standard output before something goes to standard error, so that
// the two keep their order on a shared terminal (nothing when it has failed).
void ConsoleFlushOut();

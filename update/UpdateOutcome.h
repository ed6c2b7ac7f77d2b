// How the last run ended, for the update record and the command line's
// summary: which reader/writer, which firmware before and after, which step
// said NG and how long it took.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TUpdateOutcome {
    bool ran = false; // false: no run since the last reset (or only the no-image guard line)
    bool ok = false;
    std::string failedStep; // the step that ended the run NG; empty after OK
    std::string port;       // the port as the person named it (its COM name, or the device path given)
    int32_t bitRate = 0;    // the reader/writer's bit rate when the run began
    std::string romBefore;  // the ROM version known when the run began
    std::string romAfter;   // the ROM version read after the write; empty when none was read
    uint32_t durationMs = 0;
    std::string backupFile; // the file that holds the firmware from before the erase; empty without one
    std::string readBack;   // "OK" or "NG" when the written units were read back; empty when they were not
    // The device already held the image: nothing was erased or written.
    bool same = false;
    std::string logFile; // the run's log file; empty without one
    // The CRC the run compared with the device's (four hexadecimal digits)
    // and the range it covers, the device's CRC range ("FFFC0000-FFFFBFFF");
    // both empty when no CRC was compared.
    std::string crcCompared;
    std::string crcRange;
    // The backup read an erased user area (every byte 0xFF): its file holds no firmware.
    bool backupBlank = false;
};

// The run's result in one word, as the update record, the log file's name and
// the summary of several runs give it: "OK", "NG", or "same" for an OK run
// that found the image already in place.
std::string UpdateResultText(const TUpdateOutcome& o);

// What the log tells a person after a run that ended NG, by the step that
// failed (its FailCode, FirmwareUpdate.h): what to check and how to try again.
std::vector<std::string> FailureAdvice(int32_t failCode, bool readOnly);
// The same advice as one stable English word for a program that reads the
// run (the command line's event stream): "check_connection_and_settings",
// "power_cycle_then_retry", "power_cycle_then_rewrite" or
// "check_backup_folder".
const char* FailureAdviceKey(int32_t failCode);

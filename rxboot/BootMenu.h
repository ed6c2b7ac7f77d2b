// The boot-mode command menu of the main window, without its widgets: each
// handler sends one boot-mode command and logs its outcome. Success and
// detail lines are debug lines; the failure line (the success line with "NG"
// for "OK") is always shown.
#pragma once

#include "MainWindowCore.h"

#include <cstdint>
#include <string>
#include <vector>

// Detail lines of the replies. `reply` holds the whole reply (code, size,
// data, SUM) and `length` its length; decoding never looks past the data the
// reply holds, so a short reply shows only what it carries.
std::vector<std::string> BootDecodeSupportedDevices(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeClockModes(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeRatios(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeFrequencies(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeAreas(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeDataArea(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeProgramSize(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeDataAreaAvailability(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeStatus(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeSum(const uint8_t* reply, int length);
std::vector<std::string> BootDecodeLockBit(uint8_t status);

// "###.00" of a value in 0.01 MHz, without a leading zero ("8.00", ".50").
std::string BootFormatFrequency(uint16_t value100);

void MnBitRateClick(TMainWindowCore& w);
void MnSupportDeviceClick(TMainWindowCore& w);
void MnDeviceSelectClick(TMainWindowCore& w);
void MnClockInfoClick(TMainWindowCore& w);
void MnSelectClockModeClick(TMainWindowCore& w);
void MnTeibaiInfoClick(TMainWindowCore& w);
void MnGetClockInfoClick(TMainWindowCore& w);
void MnBootAreaInfoClick(TMainWindowCore& w);
void MnUserAreaInfoClick(TMainWindowCore& w);
void MnEraseBlockInfoClick(TMainWindowCore& w);
void MnWriteSizeinfoClick(TMainWindowCore& w);
void MnDataAreaChkClick(TMainWindowCore& w);
void MnDataAreaInfoClick(TMainWindowCore& w);
void MnSelectBitRateClick(TMainWindowCore& w);
void MnEraseStatusSetClick(TMainWindowCore& w);
void MnBootProgInfoClick(TMainWindowCore& w);
void MnRX210_IDCheckClick(TMainWindowCore& w);
void MnSelUserBootAreaClick(TMainWindowCore& w);
void MnSelUSerAreaClick(TMainWindowCore& w);
void MnWrite256BytesClick(TMainWindowCore& w);
void MnSelEraseClick(TMainWindowCore& w);
void MnBlockEraseClick(TMainWindowCore& w);
void MnMemReadClick(TMainWindowCore& w);
void MnUserBootSumCheckClick(TMainWindowCore& w);
void MnUserAreaSumCheckClick(TMainWindowCore& w);
void MnDataSumCheckClick(TMainWindowCore& w);
void MnUserBootBlankCheckClick(TMainWindowCore& w);
void MnUserAreaBlankCheckClick(TMainWindowCore& w);
void MnReadLockBitStatusClick(TMainWindowCore& w);
void MnProgLockBitClick(TMainWindowCore& w);
void MnEnLockBitClick(TMainWindowCore& w);
void MnDisaLockBitClick(TMainWindowCore& w);
// Runs fifteen of the above in a fixed order, each whatever the previous one
// did: matching, the inquiries and selections up to the state transition.
void MnCmdCheckClick(TMainWindowCore& w);

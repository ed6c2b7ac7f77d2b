/*
 * Reads, writes and initialises the reader/writer's EEPROM by sending a frame, waiting for an
 * acknowledgement of the expected length and, for reads, taking the rest of the reply in order.
 * The restore chains these operations on local images and stops at the first failure, and the
 * power routine reuses the block write for a single word. The operations return 1 for success and
 * 0 for failure.
 */
#include "RwEeprom.h"

#include "RwCommands.h"
#include "RwTimings.h"

#include <algorithm>

void TakeRenewedPositions(const EepromImage& renewed, EepromImage& image) {
    // `last` is inclusive, so the end iterator needs the + 1: {50, 51} copies two bytes, and {78,
    // 123} runs to the final byte of the 124-byte image.
    for (const ByteRange& r : RenewedRanges)
        std::copy(renewed.begin() + r.first, renewed.begin() + r.last + 1, image.begin() + r.first);
}

uint16_t AcceptedPowerReference(uint16_t measured) {
    return measured < PowerRefMin || measured > PowerRefMax ? PowerRefDefault : measured;
}

const char* EepromReadTraceName(uint8_t block) {
    switch (block) {
    case 0: return "EEPROM_RDWR_CMD RX: ";
    case 1: return "EEPROM_RDWR_CMD2 RX: ";
    case 2: return "EEPROM_RDWR_CMD3 RX: ";
    case 3: return "EEPROM_RDWR_CMD4 RX: ";
    case 254: return "Read Factory Init Data RX: ";
    case 255: return "Read All EEPROM RX: ";
    default: return "RC663_EEPROM_RDWR RX: ";
    }
}

const char* EepromWriteTraceName(uint8_t block) {
    switch (block) {
    case 0: return "EEPROM_RDWR_CMD TX: ";
    case 1: return "EEPROM_RDWR_CMD2 TX: ";
    case 2: return "EEPROM_RDWR_CMD3 TX: ";
    case 3: return "EEPROM_RDWR_CMD4 TX: ";
    case 255: return "EEPROM_ALLDATA TX: ";
    default: return "??????? TX: ";
    }
}

int InitEeprom(TFlashWrRXCont& c, bool scanMode) {
    SendRwFrame(c, "EEPROM_INIT_CMD: ", InitEepromFrame(scanMode));
    return AwaitAck(c, RwInitEepromReplyLength) ? 1 : 0;
}

int ReadEepromBlock(TFlashWrRXCont& c, uint8_t block, uint8_t start, std::span<uint8_t> buffer, uint8_t words) {
    const size_t bytes = size_t(2) * words;
    if (buffer.size() < bytes) return 0;
    const uint8_t sub = EepromReadSubCommand(block);
    SendRwFrame(c, EepromReadTraceName(block), EepromReadFrame(block, start, words));
    // For 62 words the reply is 134 bytes: 3 head bytes, 4 echo bytes, 124 data bytes and 3
    // closing bytes. The two takes below depend on this order.
    if (!AwaitAck(c, EepromReadReplyLength(words))) return 0;
    if (!EepromEchoMatches(TakeReply(c, RwEepromEchoLength), sub, start, words)) return 0;
    const RwBytes data = TakeReply(c, int(bytes));
    std::copy(data.begin(), data.end(), buffer.begin());
    return 1;
}

int WriteEepromBlock(TFlashWrRXCont& c, uint8_t block, uint8_t start, std::span<const uint8_t> data, uint8_t words) {
    const size_t bytes = size_t(2) * words;
    // 125 words make 254 data bytes with the four leading ones; 126 would make 256, which the
    // one-byte N cannot hold.
    if (words > RwMaxEepromWriteWords || data.size() < bytes) return 0;
    SendRwFrame(c, EepromWriteTraceName(block), EepromWriteFrame(block, start, data.first(bytes)));
    return AwaitAck(c, RwEepromWriteReplyLength) ? 1 : 0;
}

int SetPowerReference(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    if (!SetTransmitter(c, 1)) return 0;
    RwBytes reply;
    int length = RwPowerReplyLength;
    if (!PassThroughCommand(c, RwCmdQuery, RwPowerQueryData, reply, length)) return 0;
    const TPowerValues v = ReadPowerReply(reply);
    w.AddLog("POWER       : " + std::to_string(v.power), false);
    w.AddLog("REF POWER   : " + std::to_string(v.reference), false);
    // The log shows the measured value, the EEPROM gets the accepted one: 180 is logged as 180 but
    // stored as 250, bytes FA 00.
    const uint16_t ref = AcceptedPowerReference(v.reference);
    const uint8_t word[2] = {uint8_t(ref & 0xFF), uint8_t(ref >> 8)};
    // The transmitter stays on.
    return WriteEepromBlock(c, PowerRefBlock, PowerRefStart, word, 1);
}

int RestoreEepromSettings(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    EepromImage factory{}, alldata{}, check{};
    auto readImage = [&](uint8_t block, EepromImage& into) {
        return ReadEepromBlock(c, block, EepromImageStart, into, EepromImageWords) != 0;
    };

    // Both images must be in memory before the initialisation; a failure up to here has written
    // nothing.
    if (!readImage(FactoryReadBlock, factory)) return 0;
    if (!readImage(AllDataReadBlock, alldata)) return 0;
    if (!InitEeprom(c, w.State.Loose.fInitScanMode != 0)) return 0;
    if (!readImage(FactoryReadBlock, check)) return 0;
    // `check` holds the factory image as the initialisation left it. Without this step the
    // write-back would put the old bytes over the renewed ones.
    TakeRenewedPositions(check, factory);
    TakeRenewedPositions(check, alldata);

    if (!WriteEepromBlock(c, FactoryWriteBlock, EepromImageStart, factory, EepromImageWords)) return 0;
    // The parts join without gaps: 20, 10, 8 and 24 words begin at bytes 0, 40, 60 and 76 and
    // cover all 124 bytes.
    for (const EepromPart& p : AllDataParts) {
        const auto part = std::span<const uint8_t>(alldata).subspan(size_t(p.offset), size_t(2 * p.words));
        if (!WriteEepromBlock(c, p.block, EepromImageStart, part, uint8_t(p.words))) return 0;
    }

    // The images now include the renewed bytes, so they equal what was written, not what was first
    // read.
    if (!readImage(FactoryReadBlock, check) || check != factory) return 0;
    if (!readImage(AllDataReadBlock, check) || check != alldata) return 0;
    return 1;
}

// The EEPROM of the simulated reader/writer: the factory image and the
// all-data image (124 bytes each, read and written in 16-bit words, the
// all-data image also in four blocks), the reads and writes of its commands,
// and the initialisation that measures some values afresh and resets the
// rest to the factory values.
#pragma once

#include "SimRwFrame.h"

#include <array>
#include <cstdint>

using SimEepromImage = std::array<uint8_t, 124>;

// Default EEPROM content (distinct, recognisable patterns).
SimEepromImage SimDefaultFactoryImage();
SimEepromImage SimDefaultAllDataImage();

class SimRwEeprom {
  public:
    SimRwEeprom(const SimEepromImage& factory, const SimEepromImage& allData) : factory(factory), allData(allData) {}

    // The answers to a read and a write command (a write takes effect
    // through the answer's action, so that a lost write can be modelled).
    SimRwAnswer Read(const SimRwFrame& f);
    SimRwAnswer Write(const SimRwFrame& f);
    // Fresh values at the measured positions (different in scan mode); the
    // rest of the settings go back to the factory values.
    void Initialise(bool scanMode);

    SimEepromImage factory;
    SimEepromImage allData;
};

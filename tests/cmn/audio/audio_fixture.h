// A match's and the front end's audio files written by our own writers into
// a fresh install folder (the 248-name module, an empty program, banks
// without entries, a reverb file without units, two ditties), the null sound device and
// recording listeners on every interface name.
#pragma once

#include "lib/sound/plin.h"
#include "support/temp_dir.h"
#include "sys/sound_null.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall {
    int name;                       // index into the game's names
    std::vector<std::int32_t> args; // event arguments, or the parameter's value
};

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the files; `omit` leaves one name out of the module.
    void WriteFiles(const std::string& omit = "");
    // The ditty archive, index and texts (part of WriteFiles): two tunes at
    // dittyOffsets; GENERIC has both, FIGHT the second, club 0's tune the first.
    void WriteDitties();
    std::vector<std::int32_t> dittyOffsets;
    // Overwrites the file of a row with these bytes.
    void WriteRow(int row, const std::vector<std::uint8_t>& bytes);
    // Subscribes the recorder to every bound name; the calls so far are forgotten.
    void Listen();
    void Forget() { calls.clear(); }
    // The recorded starts of one event (by name).
    std::vector<RecordedCall> Starts(const char* name) const;
    // The last value set on a parameter; -1 when never set.
    std::int32_t LastValue(const char* name) const;

    std::vector<RecordedCall> calls;
    sys::sound::NullDeviceFactory& null() { return null_; }

private:
    testsupport::TempDir user_;
    testsupport::TempDir install_;
    sys::sound::NullDeviceFactory null_;
    sys::sound::DeviceFactory* previous_ = nullptr;
    std::vector<PlinListener> nodes_;
    int range_ = -1;
};

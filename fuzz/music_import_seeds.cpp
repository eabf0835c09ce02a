// Seeds of the music-import fuzz target: our writer's WAV files (mono and
// stereo) and silent MP3 frames.
#include "seed_file.h"
#include "sndwrite/sndwrite.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const std::vector<std::int16_t> ramp{0, 1000, 2000, 3000, 2000, 1000, 0, -1000};
    SEED_Write(dir + "/seed_wav_mono", sndwrite::Wav16(22050, {ramp}), 0);
    SEED_Write(dir + "/seed_wav_stereo", sndwrite::Wav16(44100, {ramp, ramp}), 0);
    std::vector<std::uint8_t> mp3;
    for (int f = 0; f < 3; ++f) {
        mp3.insert(mp3.end(), {0xFF, 0xFB, 0x90, 0xC0});
        mp3.resize(mp3.size() + 413, 0);
    }
    SEED_Write(dir + "/seed_mp3_silence", mp3, 1);
    return 0;
}

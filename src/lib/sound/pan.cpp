/*
 * Turns a pan angle into one gain per front speaker. PAN_buildtables reads the layout and speaker
 * angles from the run configuration and fills 256 byte gains per speaker; PAN_gains then only
 * looks them up, and gives zeros while no tables exist. PAN_angle and PAN_placement use constant
 * tables and need no build, but PAN_placement reads the layout afresh on each call, so the gain
 * tables must be rebuilt when the layout changes.
 */
#include "lib/sound/pan.h"

#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"

#include <cmath>

namespace {

std::uint8_t* gTables = nullptr; // speakers x 256
int gSpeakers = 0;

// Angles are 16-bit fractions of a turn, 65536 being 360 degrees: 49152 is -90 degrees and 16383
// just short of +90.
constexpr std::uint16_t kPan[128] = {
    49152, 49159, 49174, 49199, 49234, 49278, 49333, 49397, 49471, 49554, 49647, 49750, 49862,
    49984, 50115, 50255, 50404, 50563, 50730, 50907, 51092, 51286, 51489, 51700, 51919, 52147,
    52382, 52626, 52877, 53136, 53402, 53676, 53957, 54244, 54539, 54840, 55148, 55462, 55781,
    56107, 56439, 56776, 57118, 57465, 57817, 58174, 58535, 58901, 59270, 59643, 60020, 60400,
    60783, 61169, 61558, 61949, 62342, 62737, 63134, 63532, 63931, 64332, 64733, 65135, 0,
    408,   816,   1223,  1630,  2036,  2440,  2843,  3244,  3643,  4040,  4434,  4826,  5215,
    5600,  5982,  6360,  6734,  7104,  7470,  7831,  8187,  8538,  8884,  9224,  9559,  9887,
    10210, 10526, 10835, 11138, 11434, 11723, 12004, 12279, 12545, 12804, 13054, 13297, 13531,
    13757, 13975, 14183, 14383, 14574, 14756, 14929, 15092, 15246, 15391, 15526, 15652, 15767,
    15873, 15969, 16055, 16132, 16198, 16254, 16300, 16336, 16362, 16377, 16383};

// One column per sub-channel. Offset 0x2000 turns a sub-channel by 45 degrees and 0xE000 by -45;
// level 0 silences it.
constexpr PanPlacement kRows[6][6] = {
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}},
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 0}},
    {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 0}},
    {{0xE000, 32767}, {0, 32767}, {0x2000, 32767}, {0x2000, 32767}, {0xE000, 32767}, {0, 0}},
    {{0x2000, 32767}, {0, 32767}, {0xE000, 32767}, {0x6000, 32767}, {0xA000, 32767}, {0, 0}},
    {{0xE000, 32767},
     {0x2000, 32767},
     {0x2000, 32767},
     {0xE000, 32767},
     {0x2000, 32767},
     {0xE000, 32767}}};

constexpr double kPi = 3.14159265358979323846;

// Keeps the top byte of a 16-bit gain: 1.0 gives 255 and 0.7071 gives 181. m must lie in 0..1.
std::uint8_t gain(double m) {
    return std::uint8_t(int(std::nearbyint(65535.0 * m)) >> 8);
}

int frontSpeakers(int layout) {
    return layout >= 5 ? 5 : layout < 1 ? 1 : layout;
}

} // namespace

int PAN_buildtables() {
    // Freeing first allows a rebuild, and a failed allocation then leaves no tables rather than
    // old ones.
    PAN_freetables();
    const SndRunConfig& run = SND_runconfig();
    const int layout = run.c.speaker_layout;
    const int f = frontSpeakers(layout);
    gTables = static_cast<std::uint8_t*>(SNDHEAP_alloc(std::uint32_t(f) * 256));
    if (!gTables)
        return SND_ERR_NOSLOT;
    gSpeakers = f;
    // A single speaker gets 127 / 255, about half, at every angle.
    if (f == 1) {
        for (int i = 0; i < 256; ++i)
            gTables[i] = 127;
        return SND_OK;
    }
    const std::uint16_t* a = run.c.angles[(layout < 1 ? 1 : layout > 6 ? 6 : layout) - 1];
    const double unit = 2.0 * kPi / 65536.0;
    for (int i = 0; i < 256; ++i) {
        const double d = i * 256.0;
        const double theta = d * unit;
        auto put = [&](int sine, int cosine, double m) {
            gTables[sine * 256 + i] = gain(std::sin(m));
            gTables[cosine * 256 + i] = gain(std::cos(m));
        };
        if (a[0] < d && d < a[f - 1]) {
            // m is pi/2 at speaker j and 0 at speaker j + 1, so each speaker is full at its own
            // angle. The search needs the angles in ascending order.
            for (int j = 0; j + 1 < f; ++j)
                if (a[j] <= d && d <= a[j + 1])
                    put(j, j + 1, (theta - a[j + 1] * unit) / ((a[j] - a[j + 1]) * unit) * kPi / 2);
        } else if (d >= a[f - 1]) {
            // Past the last speaker the arc runs through the end of the turn to speaker 0, so
            // angles here are taken as negative. With speakers at 0x2000 and 0xE000, d = 0xF000
            // lies a quarter of the way: m = pi/8, bytes 97 for speaker 0 and 236 for the last.
            const double h = (a[f - 1] - 65535.0) * unit;
            put(0, f - 1, (((d - 65535.0) * unit) - h) / (a[0] * unit - h) * kPi / 2);
        } else if (f < 5) {
            const double h = (a[f - 1] - 65535.0) * unit;
            put(0, f - 1, (theta - h) / (a[0] * unit - h) * kPi / 2);
        } else {
            const double g = a[1] * unit;
            put(0, 1, (theta - g) / (a[0] * unit - g) * kPi / 2);
        }
    }
    return SND_OK;
}

void PAN_freetables() {
    SNDHEAP_free(gTables);
    gTables = nullptr;
    gSpeakers = 0;
}

bool PAN_tablesbuilt() {
    return gTables != nullptr;
}

int PAN_speakers() {
    return gSpeakers;
}

void PAN_gains(std::uint32_t angle, float* gains) {
    // Six floats are written whatever the layout, so the caller's array must hold six.
    for (int j = 0; j < 6; ++j)
        gains[j] = 0.0f;
    if (!gTables)
        return;
    // Bits above 16 are dropped, so an angle plus a placement offset simply wraps round the turn:
    // 0x12345 gives index 0x23.
    const int index = int((angle & 0xFFFF) >> 8);
    for (int j = 0; j < gSpeakers; ++j)
        gains[j] = float(gTables[j * 256 + index]) / 255.0f;
}

std::uint16_t PAN_angle(int pan) {
    return kPan[pan < 0 ? 0 : pan > 127 ? 127 : pan];
}

PanPlacement PAN_placement(int n, int i) {
    const SndRunConfig& run = SND_runconfig();
    const int f = frontSpeakers(run.c.speaker_layout);
    int row = 0;
    if (f == 5 && !run.c.lfe && n == 6)
        row = 1;
    else if (f == 4 && (n == 5 || n == 6))
        row = 2;
    else if (f == 2 && n == 4)
        row = 5;
    else if (f == 2 && (n == 5 || n == 6))
        row = 3;
    // For a four-channel sound on two speakers, sub-channel 0 takes row 5 and is turned by 0xE000.
    // An index outside 0..5 takes the nearest column.
    return kRows[row][i < 0 ? 0 : i > 5 ? 5 : i];
}

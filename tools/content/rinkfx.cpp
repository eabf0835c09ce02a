#include "content/rinkfx.h"

namespace sndc {
namespace {

using sndwrite::FxUnitRecord;

// Format version above 10: a tap may feed two speakers.
constexpr int kVersion = 11;
// All-pass coefficient byte: g = value / 2 / 127, so 90 is about 0.35.
constexpr int kDiffusion = 90;

sndwrite::Bytes AllPass(int routing, int ms) {
    return FxUnitRecord(7, routing, {{2, kDiffusion}, {4, ms}});
}

// Input, low-pass at 4 kHz (unit gain), two all-passes of 37 and 53 ms:
// units 0..3, each feeding the next.
sndwrite::FxLayout Diffuser(int lastRouting) {
    sndwrite::FxLayout l;
    l.units = {FxUnitRecord(0, 0), FxUnitRecord(1, 0, {{4, 4000}, {6, 256}}), AllPass(0, 37),
               AllPass(lastRouting, 53)};
    l.links = {{0, 1, 1, 1}, {1, 2, 1, 1}, {2, 3, 1, 1}};
    return l;
}

} // namespace

sndwrite::Bytes RinkFx() {
    sndwrite::FxLayout stereo = Diffuser(0);
    // A tap (unit 4) after the chain feeds the left all-pass (unit 5, 23 ms)
    // through its first link and the right one (unit 6, 31 ms) through its second.
    stereo.units.push_back(FxUnitRecord(9, 0));
    stereo.units.push_back(AllPass(1, 23));
    stereo.units.push_back(AllPass(2, 31));
    stereo.links.push_back({3, 4, 1, 1});
    stereo.links.push_back({4, 5, 1, 1});
    stereo.links.push_back({4, 6, 2, 1});
    return sndwrite::FxFile(kVersion, {sndwrite::FxLayout{}, stereo});
}

sndwrite::Bytes MonoRinkFx() {
    return sndwrite::FxFile(kVersion, {Diffuser(1)});
}

} // namespace sndc

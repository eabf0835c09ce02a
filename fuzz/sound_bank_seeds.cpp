// Writes seed files for the sample bank fuzz target: a bank of PCM, XA and
// speech-codec regions with envelopes and curves, and a looping two-region program.
#include "bytewrite/bytewrite.h"
#include "sndwrite/sndwrite.h"

#include <cmath>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using sndwrite::TagList;
    sndwrite::Bank bank;
    std::vector<std::int16_t> wave(200);
    // A sine of about 21 samples per cycle, peaking near 9000, well within 16 bits.
    for (int k = 0; k < 200; ++k)
        wave[std::size_t(k)] = std::int16_t(9000.0 * std::sin(k * 0.3));
    // The value returned for each piece of data is kept, because the regions below use it to say
    // where their data is.
    const std::uint32_t pcm = sndwrite::AddData(bank, sndwrite::Pcm16(wave));
    const std::uint32_t xa = sndwrite::AddData(bank, sndwrite::XaEncode(wave));
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {1, 4, 2, 7});
    const int index[12] = {40, 30, 33, 28, 20, 40, 16, 18, 30, 33, 32, 32};
    sndwrite::PutReflection(w, index);
    // Four passes of the same fields. In each, 6 of the 54 codes are the long one (k = 0, 9, up to
    // 45) and 48 the short one. The stream is packed bit by bit, so a changed width shifts
    // everything after it.
    for (int s = 0; s < 4; ++s) {
        w.Put(40, 8);
        w.Put(7, 4);
        w.Put(3, 6);
        w.Put(0, 1);
        w.Put(0, 1);
        for (int k = 0; k < 54; ++k)
            w.Code(k % 9 == 0 ? "1101" : "00");
    }
    const std::uint32_t speech = sndwrite::AddData(bank, w.Finish());
    // The Pointer calls below refer to these by index, 0 to 2, so their order matters. The first
    // is 128 bytes of value 90: round brackets give a count and a value, braces a list.
    bank.blobs = {sndwrite::Bytes(128, 90),
                  sndwrite::Bytes{0, 0, 0, 4, 0, 0, 0, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
                  sndwrite::Bytes{64, 80, 100, 80, 64, 48, 30, 48}};
    auto region = [](int codec, std::uint32_t at, int frames) {
        TagList l;
        l.Int(0xA0, codec, 1).Int(0x84, 22050, 2).Int(0x85, frames, 4).Int(0x88, at, 4);
        return l;
    };
    TagList a = region(8, pcm, 200);
    a.Pointer(18, 0).Pointer(25, 1).Int(9, 2, 1).Pointer(32, 2).Int(33, 8, 1).Int(34, 50, 2);
    TagList b = region(10, xa, 200);
    // 30 and 150 both lie within the region's 200 frames.
    b.Int(0x86, 30, 4).Int(0x87, 150, 4).Int(3, 0, 1).Int(4, 80, 1).Filler();
    TagList c = region(4, speech, 432);
    c.Int(12, 10, 1).Int(13, 20, 1).Int(17, 300, 2).Pointer(29, 2).Int(30, 8, 1);
    // The lists are copied in here, so tags must be added before this point. Region c serves both
    // as the second region of one program and alone in another.
    bank.programs = {{a}, {b, c}, {c}};
    bytewrite::WriteFile(dir + "/seed_bank", sndwrite::WriteBank(bank));
    sndwrite::Bank small;
    // The data is set directly, so its only region starts at 0 and covers the six samples.
    small.data = sndwrite::Pcm8({1, 2, 3, 4, -5, -6});
    small.programs = {{region(9, 0, 6)}};
    bytewrite::WriteFile(dir + "/seed_small", sndwrite::WriteBank(small));
    return 0;
}

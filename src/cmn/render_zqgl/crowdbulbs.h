// The crowd camera flashes: a render object hung right after the glass
// group that lights short flashes at random seats while a burst runs. The
// rate (flashes a tenth of a second, 0 ends the burst) is set through the
// render interface. Seats are drawn from a generator of the scene's own.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CTimeSource;

class CHRCrowdBulbs : public CRenderObj {
public:
    static constexpr int kType = 1016;
    static constexpr int kFlashes = 50;

    struct Flash {
        float x = 0, y = 0, z = 0;
        std::uint8_t active = 0;
        std::int32_t start = 0;
    };

    // Timed by the 120-unit clock (the game timer's tick count) unless a
    // clock is given; the burst lasts 20 seconds, a flash a tenth of one.
    explicit CHRCrowdBulbs(CTimeSource* clock = nullptr);
    static void SetFlashRate(float rate);
    static float GetFlashRate();
    void Update() override;
    // Each lit flash as a grey quad at its seat, turned and sized by its
    // depth, while the flash texture exists.
    void Render() override;
    // A random seat of the lower bowl or the upper deck into the record.
    static void PlaceFlash(Flash& flash);
    // The seat generator's state (1 at start-up).
    static void SeedSeats(std::uint32_t seed);
    // Lit flashes.
    int Count() const { return count_; }
    const Flash& Get(int i) const { return flashes_[i]; }

private:
    void AllOff();

    Flash flashes_[kFlashes];
    std::int32_t count_ = 0;
    std::int32_t burstStart_ = 0;
    std::int32_t burstLast_ = 0;
    bool running_ = false; // a flash has been lit in this burst
    CTimeSource* clock_ = nullptr;
    std::int32_t burstLength_ = 0;
    std::int32_t flashLength_ = 0;
};

// A player bank for the reception solver: the animation ids it holds and the
// contact offset each one's sampling gives. Installed while it lives.
#pragma once

#include "cmn/ai/core/aisolver.h"

#include <map>

class FakeSolverBank : public ISolverBank {
public:
    FakeSolverBank() { AISOLVER_SetBank(this); }
    ~FakeSolverBank() override { AISOLVER_SetBank(nullptr); }
    bool Has(std::int32_t animation) const override { return contacts.count(animation) != 0; }
    bool SampleContact(std::int32_t animation, std::int32_t, float frame, CFVector3* out) override {
        const auto it = contacts.find(animation);
        if (it == contacts.end())
            return false;
        frames[animation] = frame;
        *out = it->second;
        return true;
    }
    std::map<std::int32_t, CFVector3> contacts;
    std::map<std::int32_t, float> frames; // the frame each was sampled at
};

// Records the penalties the rules record (event 47); the referee's, the foul
// code's and the injury code's cues are the pending ones (CUE_Current).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class RefereeFake {
public:
    RefereeFake();
    ~RefereeFake();
    RefereeFake(const RefereeFake&) = delete;
    RefereeFake& operator=(const RefereeFake&) = delete;
    void Clear(); // forgets what was recorded

    std::vector<std::array<std::int32_t, 3>> signals; // event 47: handle, reason, flags
};

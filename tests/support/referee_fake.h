// Records the referee's, the foul code's and the injury code's calls to the
// AI's least forms (through the AI trace sink) and the penalties the rules
// record (event 47); their cues are the pending ones (CUE_Current).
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
    void Clear(); // forgets every recorded call

    std::vector<std::array<std::int32_t, 3>> signals; // event 47: handle, reason, flags
    std::vector<int> penaltyshots;                    // team
    std::vector<std::int32_t> substituted;
    std::vector<std::int32_t> sentoff;
};

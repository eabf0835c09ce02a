// Records the referee's, the foul code's and the injury code's cues to
// presentation and the penalties the rules record (event 47).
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
    // The pending presentation cues of a kind: injury scenes (victim,
    // location, checker, severity) and reports (team, index, location, result).
    std::vector<std::array<std::int32_t, 4>> Cues(std::int32_t kind) const;
};

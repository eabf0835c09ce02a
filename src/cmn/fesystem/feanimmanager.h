// The front-end animation script: which preview animations exist (a fixed
// list of name hashes), which events each fires at which frame, and which
// follows which. The preview feeds it its actor's frame every update; it
// fires the events through its event operation and, with auto-play, picks
// the next animation at random (the presentation generator) when one ends.
#pragma once

#include <cstdint>

class CParser;
class FEActor;

struct FEAnimEvent {
    std::int32_t hash;  // FEHashUpper of the event's name
    std::int16_t frame; // fires once the frame passes it
    std::int16_t fired;
};

struct FEAnimEntry {
    static constexpr int kEvents = 4;
    std::int32_t eventCount = 0;
    FEAnimEvent events[kEvents] = {};
    std::int32_t chain = -1; // the entry named by "Chain:", -1 none (kept, not followed)
};

class CFEAnimScriptManager {
public:
    // Reads `file` of the archive ("db/tuning.viv", "playeranims.txt").
    CFEAnimScriptManager(const char* archive, const char* file, const std::uint32_t* ids,
                         int count);
    // From a parsed script (tests, and the constructor above).
    CFEAnimScriptManager(CParser& script, const std::uint32_t* ids, int count);
    virtual ~CFEAnimScriptManager();
    CFEAnimScriptManager(const CFEAnimScriptManager&) = delete;
    CFEAnimScriptManager& operator=(const CFEAnimScriptManager&) = delete;

    // An event of the playing entry passed its frame.
    virtual void OnEvent(std::uint32_t /*hash*/) {}

    // FEANIM_Start: plays the entry (one past the list plays entry 0).
    void Start(int entry);
    // FEANIM_Update: the actor's frame and its animation's length.
    void Update(float frame, float length);
    // FEANIM_Restart.
    void Restart();

    int Count() const { return count_; }
    int Current() const { return current_; }
    const FEAnimEntry* Entry(int i) const { return i >= 0 && i < count_ ? &entries_[i] : nullptr; }

    bool autoPlay = false;
    FEActor* actor = nullptr;
    float speed = 1.0f;
    bool enabled = true;

private:
    void Read(CParser& script, const std::uint32_t* ids);

    FEAnimEntry* entries_ = nullptr;
    int count_ = 0;
    int current_ = -1;
};

// The preview's animation list: entry 0 never matches, then "PSKP04_F2180RFP2",
// "PSKP04_TRANSP_T3" and "PSKP04_TRANSP_T4".
constexpr int kPreviewAnimations = 4;
const std::uint32_t* FEANIM_PreviewList();

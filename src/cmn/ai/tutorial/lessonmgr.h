// The tutorial lesson manager: owns the fifteen lessons of a match, unlocks
// them in stages and presents at most one of their steps at a time (a tip, a
// completion waiting behind a tip, or a hint at a stoppage). It runs only at
// difficulty 0 with at most two human controllers.
#pragma once

#include <cstdint>

class CLesson;
class CPcldStep;
struct MatchEvent;

constexpr int LESSON_COUNT = 15;
constexpr int LESSON_SLOTS = 12; // controller slots, side x 6 + position

enum LessonStepKind : std::int32_t {
    STEP_TIP = 0,
    STEP_COMPLETION = 1,
    STEP_HINT = 2,
};

struct LessonSubscription {
    std::int32_t id = -1; // event id, -1 empty
    void (*callback)(const MatchEvent*) = nullptr;
};

struct LessonManager {
    std::uint8_t enabled = 0;
    std::int32_t cooldownend = 0; // game second before which no tip starts
    std::int32_t
        slottimes[LESSON_SLOTS]; // game second a tip for the slot last ran to its end, -1 never
    LessonSubscription subscriptions[5];
    CPcldStep* current = nullptr;
    std::int32_t currentkind = 0;
    CPcldStep* waiting = nullptr; // a completion waiting behind the current tip
    std::int32_t waitingkind = 0;
    CLesson* lessons[LESSON_COUNT] = {};
};

// Null when no manager exists.
extern LessonManager* g_LessonManager;
// The lessons' switch, kept equal to the manager's enabled byte.
extern std::uint8_t g_TutorialSwitch;

bool LESSONMGR_Create();
bool LESSONMGR_Destroy();
bool LESSONMGR_UpdateEnabled();
void LESSONMGR_Update();
bool LESSONMGR_PickHint();
bool LESSONMGR_OfferTip(CPcldStep* step);
bool LESSONMGR_OfferCompletion(CPcldStep* step);
bool LESSONMGR_OfferHint(CPcldStep* step);
std::int32_t LESSONMGR_GetSlotTime(int slot);
// Elapsed playing time in 20-minute periods: (periods played + 1) x 1200 - seconds left.
std::int32_t LESSONMGR_GetGameSeconds();
void LESSONMGR_OnEvent(const MatchEvent* event);

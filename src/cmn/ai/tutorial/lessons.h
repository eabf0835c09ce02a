// Tutorial lessons: each lesson listens, once enabled, to a trigger event that
// starts its tip for the human controller slots it concerns, and to a
// completion event that praises the slot whose player then did the move.
#pragma once

#include <cstdint>

struct LessonManager;
struct MatchEvent;

// A tutorial step as the display presents it. state: 0 ready, 1 present,
// 2 presenting, 3 presented to its end; non-zero counts as done.
struct CPcldStep {
    const char* name = "";      // text key
    std::int32_t kind = 0;      // LessonStepKind
    std::uint32_t bit = 0;      // lesson bit
    std::int32_t buttons = -1;  // controller button mask; -1 none, 0x80000000 the stick
    std::int32_t cooldown = 80; // tips: game seconds without another tip after it ran
    std::int32_t value = 0;     // the lesson's id
    std::int32_t line = 0;      // line index 0 or 1
    std::int32_t slot = -1;
    std::int32_t state = 0;

    bool Done() const { return state != 0; }
    // Presents the step: raises event 11, 12 or 13 and moves to state 2.
    void Execute();
    // 0 while presented, 1 presented to its end, 2 or 3 ended early (the stream
    // hold failed or was released).
    static std::int32_t Update(CPcldStep* step);
};

// Payloads raised by Execute.
struct TutorialTipRecord { // events 11 and 13
    std::int32_t slot;
    std::uint32_t bit;
    std::int32_t buttons;
    std::int32_t value;
    std::int32_t line;
};
static_assert(sizeof(TutorialTipRecord) == 20);
struct TutorialCompletionRecord { // event 12
    std::int32_t slot;
    std::uint32_t bit;
    std::int32_t value;
    std::int32_t line;
};
static_assert(sizeof(TutorialCompletionRecord) == 16);

class CLesson {
public:
    CLesson(LessonManager* manager, std::int32_t id);
    ~CLesson();
    CLesson(const CLesson&) = delete;
    CLesson& operator=(const CLesson&) = delete;

    void Enable();                    // subscribes its events, once
    void Disable();                   // unsubscribes them
    bool Start();                     // LESSON_Start
    bool Complete(std::int32_t slot); // LESSON_Complete
    std::int32_t ChooseSlot() const;
    std::int32_t ChooseHintSlot() const;
    void MarkTeamSlots(int team);
    void ClearSlotMarks();
    bool HintReady() const;
    bool OfferHint();

    LessonManager* manager;
    std::int32_t value; // id 0..14
    std::int32_t pendingslot = -1;
    std::int32_t starttick = 0;
    std::uint8_t enabled = 0;
    std::uint8_t marks[12] = {};
    struct Subscription {
        std::int32_t id = -1;
        void (*callback)(const MatchEvent*) = nullptr;
    } subscriptions[2];
    CPcldStep* tips[2] = {};
    CPcldStep* completions[2] = {};
    CPcldStep* hints[5] = {};
    // Stopping: the slot and frame of the latest event 9.
    std::int32_t lastslot = -1;
    std::int32_t lastframe = -1;
    bool subscribed = false;
};

bool LESSON_Start(CLesson* lesson);
bool LESSON_Complete(CLesson* lesson, std::int32_t slot);
std::int32_t LESSON_ChooseSlot(const CLesson* lesson);
void LESSON_MarkTeamSlots(CLesson* lesson, int team);
bool LESSON_HintReady(const CLesson* lesson);

// How the tutorial reads the player and the condition words of the gameplay
// events it listens to (events 2..10, 15, 16, 29, 57, 90, 91). By default an
// event's arguments (or its payload) are read as 32-bit words: `argument`
// n (1-based) is word n - 1; the player is word 0, except for events 3, 10 and 91
// whose word 0 is a condition and word 1 the player; event 29's record names
// the passer and its lifted byte is the flag (saucer pass); the successful
// hit's flag is byte 32 of the hit record.
struct LessonEventReader {
    std::int32_t (*player)(const MatchEvent* event);
    std::int32_t (*argument)(const MatchEvent* event, int n);
    bool (*flag)(const MatchEvent* event);
};
void LESSON_SetEventReader(const LessonEventReader* reader); // null restores the default

// Tutorial lessons: each lesson listens, once enabled, to a trigger event that
// starts its tip for the human controller slots it concerns, and to a
// completion event that praises the slot whose player then did the move.
#pragma once

#include <cstdint>

struct LessonManager;
struct MatchEvent;

// A lesson step: it arms the stream hold, has the commentary speak one line
// and then follows the hold until the line counts as heard (the hold runs on
// the match's ticks; its released and given-up ends are never set now, and
// are still taken as the step's results 3 and 2).
// state: 0 idle, 1 to be executed, 2 waiting for the speech, 3 done; a lesson
// counts a step with a non-zero state as done.
class CPcldStep {
public:
    explicit CPcldStep(const char* stepname = "") : name(stepname) {}
    virtual ~CPcldStep() = default;
    CPcldStep(const CPcldStep&) = delete;
    CPcldStep& operator=(const CPcldStep&) = delete;

    // Each kind arms the hold and dispatches its event first; the base only
    // moves to state 2.
    virtual void Execute() { state = 2; }
    // State 1: executes, 0. State 2: 0 while the line plays, 1 finished (state
    // 3), 2 given up or 3 released (back to idle, the hold cleared).
    std::int32_t Poll();
    static std::int32_t Update(CPcldStep* step) { return step ? step->Poll() : 0; }
    bool Done() const { return state != 0; }

    const char* name; // text key
    std::int32_t state = 0;
    std::int32_t slot = -1;    // controller slot the line is for (its target); -1 none
    std::int32_t cooldown = 0; // tips: game seconds without another tip after it ran
};

// Event 11, a tip: payload (slot, line, w2, w5, w6); w4 is not sent.
class CPcldLineStep final : public CPcldStep {
public:
    CPcldLineStep(std::int32_t line_, std::int32_t w2_, std::int32_t w4_, std::int32_t w5_,
                  std::int32_t w6_, const char* stepname)
        : CPcldStep(stepname), line(line_), w2(w2_), w4(w4_), w5(w5_), w6(w6_) {}
    void Execute() override;
    std::int32_t line, w2, w4, w5, w6;
};

// Event 12, a completion: payload (slot, line, 0, 0); the step never sets
// its target itself.
class CPcldEventStep final : public CPcldStep {
public:
    CPcldEventStep(std::int32_t line_, std::int32_t value_, std::int32_t extra_,
                   const char* stepname)
        : CPcldStep(stepname), line(line_), value(value_), extra(extra_) {}
    void Execute() override;
    std::int32_t line, value, extra;
};

// Event 13, a hint: payload (target, line, value, extra, w5). The target is
// set for one presentation: executing clears it again.
class CPcldPairStep final : public CPcldStep {
public:
    CPcldPairStep(std::int32_t line_, std::int32_t value_, std::int32_t extra_, std::int32_t w5_,
                  const char* stepname)
        : CPcldStep(stepname), line(line_), value(value_), extra(extra_), w5(w5_) {}
    void SetValue(std::int32_t target) { slot = target; }
    void Execute() override;
    std::int32_t line, value, extra, w5;
};

// Payloads raised by the steps. A lesson's tip and hint name the slot, the
// lesson bit, the button mask, the lesson id and the line index 0 or 1.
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
    std::int32_t unused[2]; // zero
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
    CPcldLineStep* tips[2] = {};
    CPcldEventStep* completions[2] = {};
    CPcldPairStep* hints[5] = {};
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

/*
 * Runs the tutorial lessons during a match and decides which step is shown. Match events enable
 * lessons by period or by tip; steps are then offered as tips, completions or hints, and at most
 * one is current, with one more able to wait behind a tip. The update drives the current step
 * until it reports an end, then brings up the waiting one or frees the place. All of it hangs on
 * one global manager, which must be created before offers are accepted and which subscribes to the
 * events while it lives.
 */
#include "cmn/ai/tutorial/lessonmgr.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/lessons.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/math/random.h"

#include <initializer_list>
#include <new>

LessonManager* g_LessonManager = nullptr;
std::uint8_t g_TutorialSwitch = 0;

namespace {

bool FightActive() {
    return FIGHT_IsActive();
}

// The manager is used unchecked here, so callers test it first, as the event handler does. A
// lesson whose allocation failed is null and is passed over.
void EnableLessons(std::initializer_list<int> ids) {
    for (int id : ids)
        if (CLesson* lesson = g_LessonManager->lessons[id])
            lesson->Enable();
}

void Present(LessonManager& m, CPcldStep* step, std::int32_t kind) {
    m.current = step;
    step->state = 1;
    m.currentkind = kind;
}

void Build(LessonManager& m) {
    m.enabled = 0;
    m.current = m.waiting = nullptr;
    m.currentkind = m.waitingkind = 0;
    m.cooldownend = 0;
    // -1 stands for a slot whose tip has not yet run to its end; 0 would be a real game time.
    for (std::int32_t& t : m.slottimes)
        t = -1;
    for (LessonSubscription& s : m.subscriptions)
        s = LessonSubscription();
    for (std::int32_t id : {EV_PERIOD_START, EV_LESSON_TIP, EV_STOPPAGE_SUMMARY}) {
        for (LessonSubscription& s : m.subscriptions) {
            if (s.id == -1) {
                s.id = id;
                s.callback = LESSONMGR_OnEvent;
                break;
            }
        }
    }
    for (const LessonSubscription& s : m.subscriptions)
        if (s.id != -1)
            ZRVBC_Subscribe(s.id, s.callback, 0);
    for (CLesson*& lesson : m.lessons)
        lesson = nullptr;
    for (int id = 0; id < LESSON_COUNT; ++id)
        if (!m.lessons[id])
            m.lessons[id] = new (std::nothrow) CLesson(&m, id);
}

// Events are unsubscribed before the lessons are deleted, so no callback can reach a deleted
// lesson. The current and waiting steps are only forgotten here, not deleted.
void Release(LessonManager& m) {
    for (LessonSubscription& s : m.subscriptions) {
        if (s.id != -1)
            ZRVBC_Unsubscribe(s.id, s.callback);
        s = LessonSubscription();
    }
    for (CLesson*& lesson : m.lessons) {
        delete lesson;
        lesson = nullptr;
    }
    m.current = m.waiting = nullptr;
}
} // namespace

bool LESSONMGR_Create() {
    if (g_LessonManager)
        return false;
    g_LessonManager = new (std::nothrow) LessonManager();
    if (g_LessonManager)
        Build(*g_LessonManager);
    return true;
}

bool LESSONMGR_Destroy() {
    if (!g_LessonManager)
        return false;
    Release(*g_LessonManager);
    delete g_LessonManager;
    g_LessonManager = nullptr;
    g_TutorialSwitch = 0;
    return true;
}

bool LESSONMGR_UpdateEnabled() {
    std::int32_t humans = 0;
    for (int side = 1; side >= 0; --side)
        humans += CTRL_GetSideControllerCount(side);
    // The two low bits of the option word must be clear: 4 passes, 5 does not. Controllers of both
    // sides are added up, so three people switch the lessons off however they are split.
    const bool on = (GAMEOPT_GetWord() & 3u) == 0 && humans <= 2;
    if (!g_LessonManager)
        return on;
    LessonManager& m = *g_LessonManager;
    if (on && m.enabled == 0) {
        m.enabled = 1;
        g_TutorialSwitch = 1;
    } else if (!on && m.enabled == 1) {
        m.enabled = 0;
        g_TutorialSwitch = 0;
    }
    return on;
}

std::int32_t LESSONMGR_GetGameSeconds() {
    const MatchState& s = MATCH();
    // Time counts up across periods of 1200 seconds: with 900 left, the first period gives 300 and
    // the second 1500.
    return (s.periodsplayed + 1) * 1200 - s.secondsleft;
}

std::int32_t LESSONMGR_GetSlotTime(int slot) {
    if (!g_LessonManager || slot < 0 || slot >= LESSON_SLOTS)
        return -1;
    return g_LessonManager->slottimes[slot];
}

bool LESSONMGR_OfferTip(CPcldStep* step) {
    if (!g_LessonManager || !step)
        return false;
    LessonManager& m = *g_LessonManager;
    // A tip is refused late in a period: 60 seconds left in the first gives 1140 and passes, 59
    // gives 1141 and does not. A fight, a current step or a running cooldown refuses it too.
    const std::int32_t g = LESSONMGR_GetGameSeconds();
    // Whether the commentary is speaking is not asked: the lessons' flow is
    // the match's, the same heard or silent.
    if (g % 1200 > 1140 || FightActive() || m.current || g < m.cooldownend)
        return false;
    Present(m, step, STEP_TIP);
    return true;
}

bool LESSONMGR_OfferCompletion(CPcldStep* step) {
    if (!g_LessonManager || !step)
        return false;
    LessonManager& m = *g_LessonManager;
    if (!m.current) {
        Present(m, step, STEP_COMPLETION);
        return true;
    }
    // A completion may queue behind a tip, once; behind another completion or a hint it is
    // refused.
    if (m.currentkind == STEP_TIP && !m.waiting) {
        m.waiting = step;
        m.waitingkind = STEP_COMPLETION;
        return true;
    }
    return false;
}

bool LESSONMGR_OfferHint(CPcldStep* step) {
    if (!g_LessonManager || !step || g_LessonManager->current)
        return false;
    Present(*g_LessonManager, step, STEP_HINT);
    return true;
}

void LESSONMGR_Update() {
    // Ticks even without a manager or during a fight, while the current step below stands still in
    // both cases and when the lessons are off.
    CStreamHold::Tick();
    LessonManager* m = g_LessonManager;
    if (!m || FightActive() || m->enabled != 1 || !m->current)
        return;
    CPcldStep* step = m->current;
    const std::int32_t r = CPcldStep::Update(step);
    if (r == 0)
        return;
    // Result 1 starts the cooldown and stamps the slot; another nonzero result ends the tip
    // without either. A tip ending at 300 with a cooldown of 60 holds further tips back until 360.
    if (m->currentkind == STEP_TIP && r == 1) {
        const std::int32_t g = LESSONMGR_GetGameSeconds();
        m->cooldownend = g + step->cooldown;
        if (step->slot >= 0 && step->slot < LESSON_SLOTS)
            m->slottimes[step->slot] = g;
    }
    if (m->waiting) {
        Present(*m, m->waiting, m->waitingkind);
        m->waiting = nullptr;
    } else {
        m->current = nullptr;
    }
}

bool LESSONMGR_PickHint() {
    LessonManager* m = g_LessonManager;
    if (!m || m->enabled != 1 || CStreamHold::IsBusy())
        return false;
    std::int32_t n = 0;
    for (const CLesson* lesson : m->lessons)
        if (lesson && LESSON_HintReady(lesson))
            ++n;
    if (n < 1)
        return false;
    // The count above is at least 1, so the remainder is defined. With three lessons ready and a
    // random 7, k is 1: the first ready lesson is skipped and the second offers its hint. Both
    // passes must use the same readiness test for k to fit.
    std::uint32_t k = MATH_random() % static_cast<std::uint32_t>(n);
    for (CLesson* lesson : m->lessons) {
        if (!lesson || !LESSON_HintReady(lesson))
            continue;
        if (k == 0)
            return lesson->OfferHint();
        --k;
    }
    return false;
}

void LESSONMGR_OnEvent(const MatchEvent* event) {
    LessonManager* m = g_LessonManager;
    if (!m || !event)
        return;
    const auto* words = static_cast<const std::int32_t*>(event->args);
    switch (event->id) {
    case 25:
        for (CLesson* lesson : m->lessons)
            if (lesson)
                lesson->ClearSlotMarks();
        break;
    case 14: {
        // Missing arguments give -1, which enables no lessons but still drops the waiting step
        // below.
        const std::int32_t played = words ? words[1] : -1;
        if (played == 0)
            EnableLessons({0, 1});
        else if (played == 1)
            EnableLessons({7, 8, 9, 10});
        else if (played == 2)
            EnableLessons({11, 12, 13, 14});
        // A step queued before this event is not carried past it; the current one goes on.
        m->waiting = nullptr;
        break;
    }
    case 11: {
        if (!event->args)
            break;
        const auto* tip = static_cast<const TutorialTipRecord*>(event->args);
        if (tip->line != 0)
            break;
        switch (tip->value) {
        case 1:
            EnableLessons({2});
            break;
        case 2:
            EnableLessons({3, 4});
            break;
        case 3:
            EnableLessons({5});
            break;
        case 4:
            EnableLessons({6});
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

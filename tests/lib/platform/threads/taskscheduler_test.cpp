/*
 * Tests a priority-ordered task scheduler, the stopwatch, lists of jobs stepped until they finish,
 * and the queue that runs such lists as a scheduler task. Run calls the active tasks, and the job
 * queue's own task passes that on to the jobs. Tasks and jobs log their names, and a job also logs
 * its destruction, which shows when ownership ends. Time comes from a virtual clock, so elapsed
 * values are exact enough to compare.
 */
#include "lib/platform/threads/joblist.h"
#include "lib/platform/threads/taskscheduler.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_ran;
std::vector<float> g_elapsed;
// The task that killer removes. It must be set before Run.
CTask* g_victim = nullptr;

void logtask(CTask* task, float, float elapsed) {
    g_ran.push_back(task->name);
    g_elapsed.push_back(elapsed);
}

void killer(CTask* task, float now, float elapsed) {
    logtask(task, now, elapsed);
    CTaskScheduler::Get()->RemoveTask(g_victim);
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        g_elapsed.clear();
    }
    // A fixture member, so it exists before the scheduler that a test creates locally and outlives
    // it.
    VirtualClock clock;
};

} // namespace

TEST_F(SchedulerTest, PriorityOrderWithEqualPrioritiesInAddingOrder) {
    CTaskScheduler s(1);
    // Constructing a scheduler makes it the current one, through which killer reaches it.
    EXPECT_EQ(CTaskScheduler::Get(), &s);
    s.AddTask(logtask, "Event Manager", 15, 0xFFFFFFFF);
    s.AddTask(logtask, "TASKSCHEDULER", 12, 0xFFFFFFFF);
    s.AddTask(logtask, "FE DrawEnd", 11, 1);
    s.AddTask(logtask, "second 12", 12, 1);
    s.Run();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"FE DrawEnd", "TASKSCHEDULER", "second 12",
                                               "Event Manager"}));
    EXPECT_EQ(s.m_frames, 1u);
}

TEST_F(SchedulerTest, TaskRemovedDuringRunIsSkippedAndUnlinkedAfterThePass) {
    CTaskScheduler s(1);
    s.AddTask(killer, "killer", 1, 1);
    g_victim = s.AddTask(logtask, "victim", 2, 1);
    s.AddTask(logtask, "after", 3, 1);
    // Three tasks leave 13 of the 16 slots free. The removed task's slot is returned once Run has
    // finished, which makes 14.
    EXPECT_EQ(s.m_freecount, 13);
    s.Run();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"killer", "after"}));
    EXPECT_EQ(s.m_active.count, 2);
    EXPECT_EQ(s.m_freecount, 14);
    // The freed slot is taken again.
    EXPECT_EQ(s.AddTask(logtask, "new", 0, 1), g_victim);
}

TEST_F(SchedulerTest, ElapsedFloorsByMode) {
    CTaskScheduler s(1);
    s.AddTask(logtask, "t", 0, 0xFFFFFFFF);
    clock.advance_ms(50);
    s.Run();
    s.Run(); // same stopwatch reading
    EXPECT_NEAR(g_elapsed[0], 0.05f, 1e-4f);
    // The clock has not moved since the first Run, so the measured time of zero is raised to the
    // minimum of 0.0001.
    EXPECT_FLOAT_EQ(g_elapsed[1], 0.0001f);
    s.SetMode(4);
    clock.advance_ms(2);
    s.Run();
    // In mode 4 the minimum is larger: the 2 ms that passed are reported as 0.008333334 seconds.
    EXPECT_FLOAT_EQ(g_elapsed[2], 0.008333334f);
}

TEST_F(SchedulerTest, ModeMaskMovesTasksAndRequestedModeTakesEffectAfterThePass) {
    CTaskScheduler s(1);
    s.AddTask(logtask, "every", 5, 0xFFFFFFFF);
    s.AddTask(logtask, "fe", 1, 0x1 | 0x8);
    s.AddTask(logtask, "game", 2, 0x2);
    // A task is active when its mask shares a bit with the mode. In mode 1 that holds for "every"
    // (all bits) and "fe" (0x1 | 0x8), but not for "game" (0x2).
    EXPECT_EQ(s.m_active.count, 2);
    EXPECT_EQ(s.m_inactive.count, 1);
    // The request does not affect the pass about to run, which still uses mode 1. Only the second
    // Run sees "game" in place of "fe".
    s.m_requestedmode = 2;
    s.Run();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"fe", "every"}));
    EXPECT_EQ(s.m_mode, 2u);
    g_ran.clear();
    s.Run();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"game", "every"}));
    // The index is the bit position of the mode: entry 0 belongs to mode 1, now paused, and entry
    // 1 to mode 2.
    EXPECT_TRUE(s.m_modes[0].m_paused);
    EXPECT_FALSE(s.m_modes[1].m_paused);
}

TEST_F(SchedulerTest, AllSlotsTakenGivesNull) {
    CTaskScheduler s(1);
    for (int i = 0; i < CTaskScheduler::kSlots; ++i)
        ASSERT_NE(s.AddTask(logtask, "x", i, 1), nullptr);
    EXPECT_EQ(s.AddTask(logtask, "x", 0, 1), nullptr);
}

TEST(Stopwatch, CountsOnlyWhileRunning) {
    VirtualClock clock;
    CStopwatch w;
    clock.advance_ms(100);
    w.Tick();
    EXPECT_FLOAT_EQ(w.m_seconds, 0.0f);
    w.Start();
    clock.advance_ms(250);
    w.Tick();
    EXPECT_FLOAT_EQ(w.m_seconds, 0.25f);
    w.Pause();
    clock.advance_ms(1000);
    w.Tick();
    EXPECT_FLOAT_EQ(w.m_seconds, 0.25f);
    // After a tick while paused the previous reading equals the current one, so the difference
    // between them is zero.
    EXPECT_FLOAT_EQ(w.m_previous, 0.25f);
}

namespace {

std::vector<std::string> g_jobs;

class StepJob : public CJob {
public:
    StepJob(std::string name, std::vector<float> progress)
        : name_(std::move(name)), progress_(std::move(progress)) {}
    ~StepJob() override { g_jobs.push_back("~" + name_); }
    void Step(float) override {
        g_jobs.push_back(name_);
        ++steps_;
    }
    // Valid only after a Step, since steps_ - 1 would be negative before it. The first step reads
    // entry 0, and the list of values must cover each step taken.
    float Progress() override { return progress_[std::size_t(steps_ - 1)]; }

private:
    std::string name_;
    std::vector<float> progress_;
    int steps_ = 0;
};

std::vector<std::uint32_t> g_posted;
void recordpost(std::uint32_t id, bool immediate) {
    g_posted.push_back(id);
    EXPECT_FALSE(immediate);
}

} // namespace

TEST(JobList, StepsUntilProgressReachesOne) {
    MEM_reset();
    g_jobs.clear();
    CJobList list(3);
    EXPECT_EQ(list.Push(new StepJob("a", {0.5f, 0.99f, 1.0f})), 0);
    EXPECT_EQ(list.Push(nullptr), 1); // an empty entry is skipped
    EXPECT_EQ(list.Push(new StepJob("b", {1.5f})), 2);
    StepJob extra("x", {1.0f});
    // A refused job still belongs to the caller. This one is a local object, so the list must not
    // delete it.
    EXPECT_EQ(list.Push(&extra), -1); // full: stays ours
    // Job a takes three frames and is deleted when it reaches 1.0. The empty entry costs no frame,
    // so b runs in the fourth, where 1.5 counts as finished too.
    for (int frame = 0; frame < 4; ++frame)
        list.Step(0.1f);
    EXPECT_EQ(g_jobs, (std::vector<std::string>{"a", "a", "a", "~a", "b", "~b"}));
    EXPECT_TRUE(list.IsDone());
    list.Step(0.1f); // nothing left
    EXPECT_EQ(g_jobs.size(), 6u);
}

TEST(JobList, ClearDeletesRemainingJobs) {
    MEM_reset();
    g_jobs.clear();
    auto* list = new CJobList(2);
    list->Push(new StepJob("a", {0.1f}));
    list->Push(new StepJob("b", {0.1f}));
    list->Step(0.1f);
    // Deletes both the job already started and the one never stepped, in list order.
    list->Clear();
    EXPECT_EQ(g_jobs, (std::vector<std::string>{"a", "~a", "~b"}));
    delete list;
}

TEST(JobQueue, RunsListsAndPostsMessage39OnceWhenEmpty) {
    VirtualClock clock;
    MEM_reset();
    g_jobs.clear();
    g_posted.clear();
    // Must exist before JOBQUEUE_init, which registers the queue's task with the current
    // scheduler.
    CTaskScheduler s(1);
    JOBQUEUE_setpostroutine(recordpost);
    JOBQUEUE_init();
    ASSERT_NE(JOBQUEUE_get(), nullptr);
    ASSERT_NE(JOBQUEUE_get()->task, nullptr);
    EXPECT_STREQ(JOBQUEUE_get()->task->name, "TASKSCHEDULER");
    EXPECT_EQ(JOBQUEUE_get()->task->priority, 12);

    auto* first = new CJobList(1);
    first->Push(new StepJob("a", {1.0f}));
    auto* second = new CJobList(2);
    second->Push(new StepJob("b", {0.2f, 1.0f}));
    // The queue takes over the lists: the test never deletes them.
    JOBQUEUE_add(first);
    JOBQUEUE_add(second);
    s.Run();
    EXPECT_EQ(JOBQUEUE_get()->count, 1);
    EXPECT_TRUE(g_posted.empty());
    s.Run();
    s.Run();
    EXPECT_EQ(JOBQUEUE_get()->count, 0);
    // Job a needs one step and b two, so three runs empty the queue. The message is posted once,
    // and not when the first list ends while the second is still waiting.
    EXPECT_EQ(g_posted, (std::vector<std::uint32_t>{39}));
    EXPECT_EQ(g_jobs, (std::vector<std::string>{"a", "~a", "b", "b", "~b"}));

    auto* left = new CJobList(1);
    // With a progress of 0.0 this job never finishes, so it is still queued when the shutdown has
    // to delete it.
    left->Push(new StepJob("c", {0.0f}));
    JOBQUEUE_add(left);
    JOBQUEUE_shutdown(); // clears and frees what is left
    EXPECT_EQ(JOBQUEUE_get(), nullptr);
    EXPECT_EQ(g_jobs.back(), "~c");
    EXPECT_EQ(s.m_active.count, 0);
    // The routine is a global setting, so it is cleared to keep later tests from calling
    // recordpost.
    JOBQUEUE_setpostroutine(nullptr);
}

#include "cmn/storyteller2/storyteller.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"

#include <cstring>

namespace {
CStoryteller gStoryteller;

class StoryAnswers final : public MatchStory {
public:
    bool Idle() override { return gStoryteller.IsIdle(); }
    bool Presenting() override { return gStoryteller.presenting != 0; }
};
StoryAnswers gAnswers;
} // namespace

static_assert(CStoryteller::kSaveSize == GAMEFILE_STORYSIZE);

CStoryteller& CStoryteller::Get() {
    return gStoryteller;
}

void CStoryteller::Create() {
    gStoryteller = CStoryteller();
    MATCH_SetStory(&gAnswers);
}

void CStoryteller::Destroy() {
    MATCH_SetStory(nullptr);
    gStoryteller = CStoryteller();
}

// Without story scripts a play has no story to start or end.
void CStoryteller::BeginPlay() {
    ++plays;
}
void CStoryteller::EndPlay() {}
void CStoryteller::FaceoffIntro() {}
void CStoryteller::PlayStart() {}
void CStoryteller::StopStory() {
    active = 0;
}
void CStoryteller::PresentStep() {}
void CStoryteller::FinishPresentation() {
    presenting = 0;
}
void CStoryteller::Tick() {}

void CStoryteller::Restart() {
    active = presenting = 0;
}

bool CStoryteller::IsIdle() const {
    return !active || !presenting;
}

void CStoryteller::PrepareSave(std::uint8_t* state) const {
    std::memcpy(state, saved, kSaveSize);
}

void CStoryteller::RestoreSave(const std::uint8_t* state) {
    std::memcpy(saved, state, kSaveSize);
}

void STORY_TakeCues(const TickCues& cues) {
    CStoryteller& s = CStoryteller::Get();
    for (const CueStoryCall& c : cues.Of<CueStoryCall>()) {
        switch (c.call) {
        case StoryCall::BeginPlay:
            s.BeginPlay();
            break;
        case StoryCall::EndPlay:
            s.EndPlay();
            break;
        case StoryCall::FaceoffIntro:
            s.FaceoffIntro();
            break;
        case StoryCall::PlayStart:
            s.PlayStart();
            break;
        case StoryCall::Stop:
            s.StopStory();
            break;
        case StoryCall::PresentStep:
            s.PresentStep();
            break;
        case StoryCall::FinishPresentation:
            s.FinishPresentation();
            break;
        }
    }
    s.cues += static_cast<std::int32_t>(cues.Of<CueStory>().size());
    for (const CueSnapshot& c : cues.Of<CueSnapshot>())
        if (c.call == MSC_STORY_RESET)
            s.Restart();
}

bool STORY_SaveGame(const char* path) {
    CMilestone* milestone = CMilestone::Get();
    if (!milestone)
        return false;
    std::uint8_t state[CStoryteller::kSaveSize];
    CStoryteller::Get().PrepareSave(state);
    return milestone->SaveGame(path, state);
}

bool STORY_LoadGame(const char* path) {
    CMilestone* milestone = CMilestone::Get();
    std::uint8_t state[CStoryteller::kSaveSize];
    if (!milestone || !milestone->LoadGame(path, state))
        return false;
    CStoryteller::Get().RestoreSave(state);
    return true;
}

/*
 * Records engine calls and questions by name while installed as the service object. Call, Ask and
 * the two Clear methods share one trace, which keeps their relative order; Queue and Set prepare
 * what Ask returns.
 */
#include "support/engine_recorder.h"

namespace testsupport {

EngineRecorder::EngineRecorder() {
    ENGINE_SetServices(this);
}

EngineRecorder::~EngineRecorder() {
    ENGINE_SetServices(nullptr);
}

void EngineRecorder::Call(EngineOp op) {
    calls.push_back(ENGINE_OpName(op));
    trace.push_back(ENGINE_OpName(op));
    if (onCall)
        onCall(op);
}

std::int32_t EngineRecorder::Ask(EngineAsk question) {
    trace.push_back(std::string("?") + ENGINE_AskName(question));
    auto it = queued_.find(question);
    if (it != queued_.end() && !it->second.empty()) {
        // Each queued answer serves one ask; an emptied queue falls through to the standing
        // answer.
        std::int32_t answer = it->second.front();
        it->second.pop_front();
        return answer;
    }
    auto standing = standing_.find(question);
    return standing == standing_.end() ? 0 : standing->second;
}

void EngineRecorder::ClearClockHold() {
    ++clockHoldClears;
    trace.push_back("ClearClockHold");
}

void EngineRecorder::ClearActorQueue() {
    ++actorQueueClears;
    trace.push_back("ClearActorQueue");
}

void EngineRecorder::Queue(EngineAsk question, std::vector<std::int32_t> answers) {
    auto& q = queued_[question];
    // Appends, so repeated Queue calls extend the script.
    q.insert(q.end(), answers.begin(), answers.end());
}

void EngineRecorder::Set(EngineAsk question, std::int32_t answer) {
    standing_[question] = answer;
}

} // namespace testsupport

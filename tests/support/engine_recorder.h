// A recording stand-in for the engine's services: every call and every
// question is kept by name, and each question answers from a script.
#pragma once

#include "cmn/shell/engine_services.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class EngineRecorder : public IEngineServices {
public:
    EngineRecorder();           // installs itself
    ~EngineRecorder() override; // restores the built-in services

    void Call(EngineOp op) override;
    std::int32_t Ask(EngineAsk question) override;
    void ClearClockHold() override;
    void ClearActorQueue() override;

    // Answers queued for a question are used up first, one per ask; then
    // the standing answer (0 unless set).
    void Queue(EngineAsk question, std::vector<std::int32_t> answers);
    void Set(EngineAsk question, std::int32_t answer);
    // Runs after a call is recorded.
    std::function<void(EngineOp)> onCall;

    // The calls only, by name.
    std::vector<std::string> calls;
    // Calls and questions ("?Name") in order, when questions are kept.
    std::vector<std::string> trace;
    int clockHoldClears = 0;
    int actorQueueClears = 0;

private:
    std::map<EngineAsk, std::deque<std::int32_t>> queued_;
    std::map<EngineAsk, std::int32_t> standing_;
};

} // namespace testsupport

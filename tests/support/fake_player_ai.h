// Records the calls the puck play makes into the player AI's least forms, one
// line each, from the AI trace and the orders left on the actor. Answers are
// set on the actors' and the coaches' records (pickupDelay, receiving, the
// one-timer request).
#pragma once

#include <string>
#include <vector>

class FakePlayerAI {
public:
    FakePlayerAI();  // takes the AI trace sink
    ~FakePlayerAI(); // and gives it back

    std::vector<std::string> calls;
};

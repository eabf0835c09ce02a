// What the puck play asked of the player AI, one line each, in handle order:
// a reception as the actor's reception order shows it, a shot as the
// current shot record names its shooter with the order he was given, and
// the pickups and shot follow-ups, whose least forms leave nothing to see
// yet, from the AI trace. Answers are set on the actors' and the coaches'
// records (pickupDelay, receiving, the one-timer request).
#pragma once

#include <string>
#include <vector>

class FakePlayerAI {
public:
    FakePlayerAI();  // takes the AI trace sink, clears
    ~FakePlayerAI(); // and gives it back

    std::vector<std::string> Calls() const;
    // Forgets what was asked so far (the actors' order records included).
    void Clear();

    std::vector<int> pickups, followups; // handles, as called
};

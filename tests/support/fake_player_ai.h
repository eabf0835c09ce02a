// A recording fake of the player AI calls that the puck play makes: every
// call is noted as one line, and the answers are scripted per handle.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakePlayerAI {
public:
    FakePlayerAI();  // installs itself
    ~FakePlayerAI(); // and removes itself

    std::vector<std::string> calls;
    std::map<std::int32_t, std::int32_t> receptionkind; // by handle; 0 when absent
    std::set<std::int32_t> unreachable;                 // handles that cannot reach the puck
    std::set<std::int32_t> receiving;                   // handles receiving the puck
    bool startresult = true;                            // what a started reception reports
};

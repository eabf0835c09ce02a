// The program's animation content in an AI test world, as the match's loading
// steps make it: the file layer on the content tree the build writes, the
// figures' skeletons, the player banks, the request sets on the match's clocks
// and the actors with their state machines. With it the players' and the
// referee's animations play their frames, so a face-off lines up, drops and
// draws as in a match. Everything is released at destruction.
#pragma once

#include <string>

class AIContent {
public:
    // The content tree at `root` (the build's by default).
    explicit AIContent(const std::string& root = DefaultRoot());
    ~AIContent();
    AIContent(const AIContent&) = delete;
    AIContent& operator=(const AIContent&) = delete;

    bool Loaded() const { return m_loaded; }
    static std::string DefaultRoot();
    // A loading step of the match by its name; false when it failed or is unknown.
    static bool RunStep(const char* name);

private:
    bool m_loaded = false;
};

/*
 * Checks the text logged for an engine start-up step and the table of step names behind it: the
 * log line's padding and number columns, the names at chosen indexes, and the trace names that
 * must stay unique where log names repeat.
 */
#include "cmn/shell/loop/engine_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

std::string line(const char* name, int used) {
    char out[200];
    ENGINE_FormatInitStep(out, sizeof out, name, used, 1000, 900, 7);
    return out;
}

TEST(InitStepLogTest, NamesAreDottedToTwentySixCharacters) {
    EXPECT_EQ(line("EVInit", 12),
              "** EVInit" + std::string(20, '.') +
                  "\tUsed =       12\tFree =     1000\tblock =      900\ttime = 7\n");
    // The name has 24 characters, so two dots fill it to 26; with the leading "** " that makes the
    // 29 compared.
    EXPECT_EQ(line("GEOMLIB::GeomLib()->Init", 0).substr(0, 29), "** GEOMLIB::GeomLib()->Init..");
    // 25 characters and more: exactly one dot.
    EXPECT_EQ(line("_InitLoop_LoadingComplete", 0).substr(0, 30),
              "** _InitLoop_LoadingComplete.\t");
    std::string longName(40, 'x');
    EXPECT_EQ(line(longName.c_str(), 0).substr(0, 45), "** " + longName + ".\t");
}

TEST(InitStepLogTest, AStepThatFreedMemoryShowsNegativeUse) {
    // Numbers are right-aligned in eight columns, and the minus sign takes one of them.
    EXPECT_NE(line("RMLoad", -4096).find("\tUsed =    -4096\t"), std::string::npos);
}

TEST(InitStepLogTest, SeventyOneStepsFromMemoryToComms) {
    EXPECT_STREQ(ENGINE_InitStepName(0), "CNSMem::Get");
    EXPECT_STREQ(ENGINE_InitStepName(3), "CRender::Init");
    EXPECT_STREQ(ENGINE_InitStepName(8), "CRender::Init");
    EXPECT_STREQ(ENGINE_InitStepName(63), "CTRL_StartGame");
    EXPECT_STREQ(ENGINE_InitStepName(70), "_InitLoop_Comms");
    // Valid indexes run from 0 to 70; one past the end gives an empty string, not null.
    EXPECT_STREQ(ENGINE_InitStepName(71), "");
}

// The log keeps every name as it is; the step trace tells repeated ones apart.
TEST(InitStepLogTest, EveryStepHasATraceNameOfItsOwn) {
    std::set<std::string> traces;
    for (int i = 0; i < ENGINE_INITSTEPS; ++i) {
        const std::string name = ENGINE_InitStepName(i), trace = ENGINE_InitStepTraceName(i);
        // The trace name must begin with the whole log name, so only a suffix may differ.
        EXPECT_EQ(trace.compare(0, name.size(), name), 0) << i;
        EXPECT_TRUE(traces.insert(trace).second) << "step " << i << " traced as " << trace;
    }
    EXPECT_STREQ(ENGINE_InitStepTraceName(3), "CRender::Init");
    EXPECT_STREQ(ENGINE_InitStepTraceName(8), "CRender::Init#2");
    EXPECT_STREQ(ENGINE_InitStepTraceName(71), "");
}

} // namespace

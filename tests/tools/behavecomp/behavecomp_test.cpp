/*
 * Feeds short library texts to the behaviour compiler and checks what it refuses and how many
 * libraries it yields. Bad texts must raise std::runtime_error with a message containing the
 * expected fragment; good ones are checked through the result's size or a number read back from
 * the image.
 */
#include "behavecomp/behavecomp.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BehaviourCompilerTest, BadTextNamesItsLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"behaviour 5\n", "line 1: declaration before the first library"},
        {"library 1 2\n widget 3\n", "line 2: unknown line: widget"},
        {"library 1 x\n", "line 1: not a number: x"},
        {"library 1 2\n behaviour 1 in\n", "line 2: expected key=value: in"},
        {"library 1 2\n behaviour 1\n graph 1\n node a 1\n", "line 4: graph without end"},
        {"library 1 2\n behaviour 1\n graph 1\n on b.0 none\n end\n", "line 4: no node b above"},
        {"library 1 2\n behaviour 1 in=1\n graph 1\n start 0 activate c.0\n end\n",
         "line 4: no node c"},
        {"library 1 2\n behaviour 1 in=1\n graph 1\n start 0 jump 3\n end\n",
         "line 4: unknown action: jump"},
        {"library 1 2\n behaviour 1\n graph 1\n const s text \"open\n end\n",
         "line 4: unterminated text"},
        {"library 1 2\n graph 1\n end\n", "implements an undeclared behaviour"},
        {"library 1 2\n behaviour 1\n graph 1\n node a 9\n end\n", "uses an undeclared behaviour"},
        {"library 1 2\n behaviour 1\n graph 1\n call f 9\n end\n", "uses an undeclared function"},
        {"library 1 2\n behaviour 5\n graph 5\n end\n", "lies outside its library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            behavecomp::CompileLibrary(c.text);
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "compiled";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The same two-library text is refused by the single-library call, gives two results from the
// plural one, and makes a graph image whose 32-bit value at byte 4 is 2.
TEST(BehaviourCompilerTest, LibraryImageHoldsOneLibrary) {
    EXPECT_THROW(behavecomp::CompileLibrary("library 1 2\nlibrary 3 4\n"), std::runtime_error);
    EXPECT_EQ(behavecomp::CompileLibraries("library 1 2\nlibrary 3 4\n").size(), 2u);
    const bytewrite::Bytes image = behavecomp::CompileGraphImage("library 1 2\nlibrary 3 4\n");
    EXPECT_EQ(bytewrite::Get32(image, 4), 2u);
}

} // namespace

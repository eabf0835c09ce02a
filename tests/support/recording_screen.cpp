/*
 * Turns the calls a screen gets into entries of its calls list, numbered by slot so that a test
 * can compare the order through Slots. The hook hands such screens out for listed names and passes
 * on its journal, where a screen leaves a line when it is destroyed.
 */
#include "support/recording_screen.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

RecordingScreen::~RecordingScreen() {
    Note("deleted");
}

void RecordingScreen::Note(const char* what) {
    // A screen named "a" leaves "a deleted". The destructor writes here, so the journal must
    // outlive the screen.
    if (journal_)
        journal_->push_back(std::string(name) + " " + what);
}

void RecordingScreen::Update(float) {
    calls.push_back({2, 0, nullptr});
}

void RecordingScreen::OnMessage(std::uint32_t hash, FEObject*, std::uint32_t, FEPackage* package) {
    calls.push_back({3, hash, package});
}

void RecordingScreen::OnOwnPackageMessage(std::uint32_t hash, FEObject*, std::uint32_t,
                                          FEPackage* package) {
    calls.push_back({4, hash, package});
}

void RecordingScreen::OnScreensMessage(std::uint32_t hash, FEObject*, std::uint32_t,
                                       FEPackage* package) {
    calls.push_back({5, hash, package});
}

bool RecordingScreen::OnListCell(FEListBox*, std::uint32_t, std::uint32_t) {
    calls.push_back({7, 0, nullptr});
    // The test picks the answer through takesListCells.
    return takesListCells;
}

std::vector<int> RecordingScreen::Slots() const {
    std::vector<int> slots;
    for (const Call& c : calls)
        slots.push_back(c.slot);
    return slots;
}

CFEScreen* RecordingScreenHook::CreateScreen(const char* name, std::uint32_t argument) {
    std::string lower = name ? name : "";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Noted before the lookup and in the caller's spelling, so refused names show up too; asked
    // and arguments stay in step, entry for entry.
    asked.push_back(name ? name : "");
    arguments.push_back(argument);
    if (!names.count(lower))
        return nullptr;
    return new RecordingScreen(name, journal);
}

} // namespace testsupport

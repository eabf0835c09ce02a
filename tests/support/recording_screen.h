// A front-end screen that records every call the registry makes, for the
// registry's and the game interface's tests; a creation hook that makes one
// for the package names it is given.
#pragma once

#include "cmn/feng_support/fescreen.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class RecordingScreen : public CFEScreen {
public:
    struct Call {
        int slot; // 2 update, 3, 4, 5 messages, 7 list cell
        std::uint32_t hash;
        FEPackage* package;
    };

    explicit RecordingScreen(const char* name, std::vector<std::string>* journal = nullptr)
        : CFEScreen(name), journal_(journal) {}
    ~RecordingScreen() override;

    void Update(float seconds) override;
    void OnMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                   FEPackage* package) override;
    void OnOwnPackageMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                             FEPackage* package) override;
    void OnScreensMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                          FEPackage* package) override;
    bool OnListCell(FEListBox* list, std::uint32_t column, std::uint32_t row) override;

    // Slots called, in order.
    std::vector<int> Slots() const;

    std::vector<Call> calls;
    bool takesListCells = false;

private:
    void Note(const char* what);
    std::vector<std::string>* journal_;
};

// Makes a RecordingScreen for every name in `names` (compared exactly as
// given in lower case); records the names asked for.
class RecordingScreenHook : public IFEScreenCreateHook {
public:
    CFEScreen* CreateScreen(const char* name, std::uint32_t argument) override;

    std::set<std::string> names;
    std::vector<std::string> asked;
    std::vector<std::uint32_t> arguments;
    std::vector<std::string>* journal = nullptr; // given to the screens made
};

} // namespace testsupport

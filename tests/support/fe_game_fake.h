// A recording front-end game interface: serves package images by name and
// records every call the engine makes.
#pragma once

#include "lib/cmn/feng/fegame.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FakeFEGame : public FEGameInterface {
public:
    struct Message {
        std::uint32_t hash;
        FEObject* object;
        std::uint32_t mask;
        FEPackage* package;
    };
    struct Notice {
        std::string kind; // "queued" or "delivered"
        std::uint32_t hash;
        std::int32_t target;
        FEObject* targetObject;
    };

    // Images served by LoadFile, by exact name.
    std::map<std::string, std::vector<std::uint8_t>> files;
    bool resourcesAnswer = true;
    // LoadResources writes these handles into every record (plus its index).
    std::uintptr_t handleBase = 0x1000;

    std::vector<std::string> loadedFiles; // names asked of LoadFile
    std::vector<FEPackage*> packagesLoaded;
    std::vector<std::uint32_t> resourceCounts;
    std::vector<Message> toGame;
    std::vector<Message> toScreens;
    std::vector<Notice> notices;

    const std::uint8_t* LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                 std::uint32_t* size) override;
    bool LoadResources(FEPackage* package, std::uint32_t count, FEResource* records) override;
    void PackageLoaded(FEPackage* package) override;
    void MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                       FEPackage* package) override;
    void MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                          FEPackage* package) override;
    void OnMessageQueued(std::uint32_t message, FEObject* object, FEPackage* package,
                         std::int32_t target, FEObject* targetObject, std::uint32_t mask) override;
    void OnMessageDelivered(std::uint32_t message, std::int32_t target, FEObject* targetObject,
                            FEObject* object, FEPackage* package, std::uint32_t mask) override;

    std::vector<std::uint32_t> GameHashes() const;
    std::vector<std::uint32_t> ScreenHashes() const;
};

} // namespace testsupport

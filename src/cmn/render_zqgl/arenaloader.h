// The arena file loader: reads the tables of the components it is given,
// opens "gamedata/arena.viv", loads every file of every component in one
// pass over its nested archives, builds textures, models, data and render
// objects, and calls each component's hooks between the steps.
#pragma once

#include "cmn/render_zqgl/arenacomponent.h"

#include <cstddef>
#include <cstdint>

class CHRScene;
class CMultipleFileLoader;
class CTextureLibrary;

class ArenaFileLoader {
public:
    static constexpr int kSlots = ArenaComponents::kCount;
    // The two fixed archives and five team archives; more distinct team
    // numbers grow the count (no team archive is ever skipped).
    static constexpr int kArchives = 7;
    static constexpr const char* kArenaFile = "gamedata/arena.viv";

    ArenaFileLoader() = default;
    ~ArenaFileLoader();
    ArenaFileLoader(const ArenaFileLoader&) = delete;
    ArenaFileLoader& operator=(const ArenaFileLoader&) = delete;

    // Into the first empty slot; ignored when all nine are used.
    void AddComponent(ArenaComponent* component);
    ArenaComponent* GetComponent(int slot) const {
        return slot >= 0 && slot < kSlots ? slots_[slot] : nullptr;
    }

    // The whole load. scene null: the render objects are made, not placed.
    void Load(const ArenaSettings& settings, CHRScene* scene);

    int CountModels() const;
    int CountTextures() const;
    int CountData() const;

    // pattern as it is (settingsIndex -1) or formatted with that short, then
    // the extension; the text is cut to the buffer. Returns buffer.
    static char* BuildName(char* buffer, std::size_t size, const char* pattern, int settingsIndex,
                           const char* extension, const ArenaSettings& settings);

    // The archives a load adds, in order: "|common.viv", the rink's archive,
    // then "team_%02d.viv" for each distinct team number of shorts 6, 7,
    // 16, 19, 2 and 0 in first-seen order. Returns the count written.
    static int ArchiveNames(const ArenaSettings& settings, char (*names)[32], int max);

    // The load-time note of the last load (built, never printed).
    const char* GetLoadNote() const { return note_; }

private:
    void Build(const ArenaSettings& settings, CHRScene* scene, CMultipleFileLoader& files);

    ArenaComponent* slots_[kSlots] = {};
    CTextureLibrary* library_ = nullptr; // during a load only
    std::uint8_t** orl_ = nullptr;       // kept .orl buffers, during a load only
    char note_[96] = {};
};

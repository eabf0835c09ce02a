// Highlight files: a 76-byte head (the 48-byte save header and three body
// offsets) and a packed body holding the match settings, the provider table
// and the replay-data image. The offsets count from the file's start, as if
// the body lay unpacked behind the head.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/savegame.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "sys/diskfile.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

void REPLAY_AdoptHighlight(DataManager& store, const HighlightProviderRecord* providers);

namespace {

struct HighlightHead {
    SaveGameHeader save;
    std::uint32_t settings;  // offset of the match settings (10164 bytes)
    std::uint32_t providers; // offset of the provider table (20 x 28 bytes)
    std::uint32_t image;     // offset of the replay-data image
    std::uint8_t unused[16];
};
static_assert(sizeof(HighlightHead) == 76);
static_assert(offsetof(HighlightHead, settings) == 48);

constexpr std::size_t kHead = sizeof(HighlightHead);
constexpr std::size_t kProviderTable =
    sizeof(HighlightProviderRecord) * DataProviderManager::kCapacity;
// The largest image a store can make: 2046 descriptors and 32 full buffers.
constexpr std::size_t kMostImage = 24 + 2046 * 16 + 4 + REPLAY_MAXBUFFERS * (4 + 65536);
constexpr std::size_t kMostBody = sizeof(GameData) + kProviderTable + kMostImage;

// A file name in the highlights folder: no folder, no "..", bounded.
bool HighlightPath(const char* name, std::string* path) {
    if (!name || !*name || std::strlen(name) > 64 || std::strstr(name, ".."))
        return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    if (folder.empty())
        return false;
    *path = folder + name;
    return true;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* out) {
    const int fd = sys::file_open(path.c_str(), {false, sys::FileCreate::OpenExisting, true});
    if (fd < 0)
        return false;
    const std::int64_t size = sys::file_size(fd);
    bool ok =
        size >= std::int64_t(kHead) && size <= std::int64_t(kHead + PACK_maxpackedsize(kMostBody));
    if (ok) {
        out->resize(std::size_t(size));
        ok = sys::file_pread(fd, out->data(), out->size(), 0) == size;
    }
    sys::file_close(fd);
    return ok;
}

bool Refuse(const char* name, const char* why) {
    PRINT(PRINT_ALERT, "CReplay::LoadHighlight - %s: %s\n", name ? name : "(none)", why);
    return false;
}

} // namespace

bool CReplay::SaveHighlight(const char* name, const char* title) {
    std::string path;
    if (!HighlightPath(name, &path) || !Store().Exists() || Store().Empty() ||
        Store().BufferCount() == 0)
        return false;
    std::vector<std::uint8_t> body(sizeof(GameData) + kProviderTable + Store().ImageSize());
    GameData settings = g_GameData;
    settings.fieldTableHandle = settings.statsTableHandle = 0; // run-time only
    std::memcpy(body.data(), &settings, sizeof settings);
    HighlightProviderRecord table[DataProviderManager::kCapacity];
    Providers().WriteProviders(table);
    std::memcpy(body.data() + sizeof(GameData), table, sizeof table);
    Store().WriteImage(body.data() + sizeof(GameData) + kProviderTable);

    std::vector<std::uint8_t> file(kHead + PACK_maxpackedsize(body.size()));
    const std::uint32_t packed =
        PACK_packbuffer(body.data(), std::uint32_t(body.size()), file.data() + kHead);
    if (packed == 0)
        return false;
    file.resize(kHead + packed);
    HighlightHead head{};
    head.save.magic = SAVEGAME_MAGIC_HLIT;
    head.save.version = SAVEGAME_VERSION;
    if (title) // a full-width title keeps no terminator
        std::memcpy(head.save.title, title, strnlen(title, sizeof head.save.title));
    head.settings = std::uint32_t(kHead);
    head.providers = std::uint32_t(kHead + sizeof(GameData));
    head.image = std::uint32_t(kHead + sizeof(GameData) + kProviderTable);
    std::memcpy(file.data(), &head, sizeof head);

    const int fd = sys::file_open(path.c_str(), {true, sys::FileCreate::CreateAlways, true});
    if (fd < 0)
        return false;
    const bool ok = sys::file_pwrite(fd, file.data(), file.size(), 0) == std::int64_t(file.size());
    sys::file_close(fd);
    return ok;
}

bool CReplay::DeleteHighlight(const char* name) {
    std::string path;
    return HighlightPath(name, &path) && sys::file_delete(path.c_str());
}

bool CReplay::LoadHighlight(const char* name) {
    std::string path;
    if (!HighlightPath(name, &path))
        return Refuse(name, "not a file name in the highlights folder");
    std::vector<std::uint8_t> file;
    if (!ReadWhole(path, &file))
        return Refuse(name, "cannot be read");
    HighlightHead head;
    std::memcpy(&head, file.data(), sizeof head);
    if (head.save.magic != SAVEGAME_MAGIC_HLIT || head.save.version != SAVEGAME_VERSION)
        return Refuse(name, "not a highlight");
    const std::uint32_t unpacked = PACK_unpackedsize(file.data() + kHead, file.size() - kHead);
    if (unpacked == 0 || unpacked > kMostBody)
        return Refuse(name, "the packed body states no usable size");
    // Left unfilled: a body that unpacks writes every byte, and one that
    // states a size it does not hold is refused before any is read.
    const std::size_t total = kHead + unpacked;
    const auto image = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    std::memcpy(image.get(), file.data(), kHead);
    if (PACK_unpack(file.data() + kHead, file.size() - kHead, image.get() + kHead, unpacked) !=
        unpacked)
        return Refuse(name, "the packed body is damaged");
    auto inside = [&](std::uint32_t at, std::size_t size) {
        return at >= kHead && at <= total && total - at >= size;
    };
    if (!inside(head.settings, sizeof(GameData)) || !inside(head.providers, kProviderTable) ||
        !inside(head.image, 1))
        return Refuse(name, "an offset lies outside the file");

    // The settings' set-up bytes must pass the checks a peer's set-up passes.
    auto settings = std::make_unique<GameData>(g_GameData);
    GameData received;
    std::memcpy(&received, image.get() + head.settings, sizeof received);
    received.savedGameMode = 0;
    if (!GAMEDATA_ApplySetup(settings.get(), &received, kGameSetupBytes))
        return Refuse(name, "the match settings are not a usable set-up");

    HighlightProviderRecord table[DataProviderManager::kCapacity];
    std::memcpy(table, image.get() + head.providers, sizeof table);
    DataManager store;
    const DataManager::Image loaded = store.Load(image.get(), total, head.image);
    if (loaded == DataManager::Image::NoMemory)
        return Refuse(name, "no replay memory for its data");
    if (loaded != DataManager::Image::Loaded)
        return Refuse(name, "the replay data is damaged");

    g_GameData = *settings;
    REPLAY_AdoptHighlight(store, table);
    return true;
}

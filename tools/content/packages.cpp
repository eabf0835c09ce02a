/*
 * Turns the committed package texts into built packages and the archive that holds them. Data runs
 * through three steps, each calling the one before: ReadPackage parses a text into a writer,
 * BuildPackage turns the writer into bytes, and BuildPackageArchive does that for each name in
 * kAllPackages. The first failure stops the run and its message goes up unchanged.
 */
#include "content/packages.h"

#include "cmn/overlays/overlaysetup.h"
#include "content/fngjson.h"
#include "ovartwrite/ovartwrite.h"
#include "vivwrite/archive_writer.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace content {

namespace {

// The packages the match loads on first use, after the permanent ones.
constexpr const char* kOnFirstUse[] = {
    "GAME_STAR.fng",      "TEAM_STAT.fng",      "PLAYER_STAT.fng",   "SHOOTOUT_SCORE.fng",
    "SHOOTOUT_LINES.fng", "ZQ_Zumo_Ingame.fng", "FATIGUED_HOME.fng", "FATIGUED_AWAY.fng",
    "BIG_HIT_HOME.fng",   "BIG_HIT_AWAY.fng",   "PENALTY_KILL.fng",
};

// Joined at compile time, so the array's size follows both lists; the loops fill it exactly, and
// their order is the archive's member order.
constexpr auto kAllPackages = [] {
    std::array<const char*, std::size(kOverlayPermanentPackages) + std::size(kOnFirstUse)> all{};
    std::size_t n = 0;
    for (const char* f : kOverlayPermanentPackages)
        all[n++] = f;
    for (const char* f : kOnFirstUse)
        all[n++] = f;
    return all;
}();

} // namespace

const char* const* const kOverlayPackageFiles = kAllPackages.data();
const int kOverlayPackageCount = int(kAllPackages.size());

std::string DefaultDataDir() {
#ifdef HOCKEY_CONTENT_DATA
    return HOCKEY_CONTENT_DATA;
#else
    return "tools/content/data";
#endif
}

std::string DefaultPackageDir() {
    return DefaultDataDir() + "/" + kPackageFolder;
}

bool ReadPackage(const std::string& packageDir, const std::string& file,
                 fngwrite::PackageWriter* out, std::string* error) {
    // `Clock.fng` becomes `Clock.json`; a name without a dot keeps its whole length, as rfind
    // gives npos.
    const std::string text = file.substr(0, file.rfind('.')) + ".json";
    std::ifstream in(packageDir + "/" + text, std::ios::binary);
    if (!in) {
        *error = packageDir + "/" + text + ": cannot be read";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *out = fngwrite::PackageWriter{};
    if (!PackageFromJson(text, s.str(), out, error))
        return false;
    // A text copied to another stem would otherwise be archived under the wrong name.
    if (out->fileName != file) {
        *error = text + ": describes '" + out->fileName + "', not '" + file + "'";
        return false;
    }
    return true;
}

bool BuildPackage(const std::string& packageDir, const std::string& file,
                  std::vector<std::uint8_t>* bytes, std::string* error) {
    fngwrite::PackageWriter p;
    if (!ReadPackage(packageDir, file, &p, error))
        return false;
    *bytes = p.Build();
    return true;
}

bool BuildPackageArchive(const std::string& packageDir, std::vector<std::uint8_t>* bytes,
                         std::string* error) {
    // bytes is assigned only after the last package, so a failure leaves it as it was.
    vivwrite::ArchiveWriter packages;
    for (const char* file : kAllPackages) {
        std::vector<std::uint8_t> package;
        if (!BuildPackage(packageDir, file, &package, error))
            return false;
        packages.add(file, ovartwrite::Packed(package));
    }
    *bytes = packages.build();
    return true;
}

} // namespace content

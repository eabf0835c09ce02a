/*
 * Turns start-up failures into a message box and an exit, and supplies the disc prompt, the
 * disk-space check and the side markers. The language comes from the settings record whenever a
 * text is shown, so that record has to be filled first. The fatal calls go through showFatal,
 * which fetches title and text and shows the box; then they run the exit functions and leave with
 * _exit. Disk space takes two calls: one measures, the other judges the figure.
 */
#include "cmn/shell/startup.h"

#include "cmn/shell/settings.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/files/fileloc.h"
#include "sys/diagnostic.h"
#include "sys/msgbox.h"
#include "sys/volume.h"
#include "sys/winmsg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr const char* kTitle = "ZRV\xAE 2004";

constexpr const char* kNoAudio[5] = {
    "ZRV\xAE 2004 could not initialize a\n required audio device",
    "ZRV\xAE 2004 kunde inte hitta ljudkortet\n",
    "ZRV\xAE 2004 konnte ein ben\xF6tigtes\n Audioger\xE4t nicht initialisieren",
    "ZRV\xAE 2004 ei l\xF6yt\xE4nyt \xE4\xE4nikorttia\n",
    "ZRV\xAE 2004 ne peut pas initialiser un\n p\xE9r\xE9ph\xE9rique de son",
};

constexpr const char* kNo3DCard[5] = {
    "Your 3D accelerator card and/or your video card could not be initialized properly.  Please "
    "update the drivers for your 3D and/or video card.  Contact your manufacturer to obtain the "
    "latest drivers.\n",
    "Din 3D accelerator och/eller grafikkort kunde inte initieras korrekt. Var god uppdatera "
    "drivrutinerna f\xF6r dessa enheter. Kontakta tillverkarna av enheterna f\xF6r att f\xE5 tag i "
    "de senaste drivrutinerna.\n",
    "Ihre 3D-Beschleuniger-Karte und/oder Ihre Grafikkarte konnten nicht korrekt initialisiert "
    "werden. Bitte installieren Sie die neuesten Treiber - kontaktieren Sie Ihren H\xE4ndler, um "
    "die neuesten Treiber zu bekommen.\n",
    "3D-korttisi ja/tai n\xE4yt\xF6nohjaimesi alustus ei onnistunut. P\xE4ivit\xE4 3D-kortin "
    "ja/tai n\xE4yt\xF6nohjaimen ajurit. Ota yhteytt\xE4 valmistajaan saadaksesi uusimmat "
    "ajurit.\n",
    "Votre carte acc\xE9l\xE9ratrice 3D et/ou votre carte vid\xE9o ne peut \xEAtre initialis\xE9"
    "e correctement. Veuillez mettre \xE0 jour les drivers de votre carte acc\xE9l\xE9ratrice "
    "et/ou votre carte vid\xE9o. Contactez votre distributeur afin d'obtenir les derniers "
    "drivers\n",
};

constexpr const char* kNoDiskSpace[5] = {
    "There is not enough space on your hard drive to run\nthe game.  Please free some space and "
    "try again.\n\n",
    "Det finns inte tillr\xE4"
    "ckligt med plats p\xE5 din h\xE5rddisk\nf\xF6r att kunna k\xF6ra spelet. Frig\xF6r plats och "
    "f\xF6rs\xF6k igen.\n\n",
    "Sie haben nicht genug freien Speicher auf Ihrer Festplatte um das Spiel\nzu spielen. Bitte "
    "verschaffen Sie sich mehr Platz, und versuchen Sie es erneut.\n\n",
    "Kovalevyasemallasi ei ole tarpeeksi tilaa voidaksesi\npelata peli\xE4. Vapauta v\xE4h\xE4n "
    "tilaa ja yrit\xE4 uudelleen.\n\n",
    "Il n'y a pas assez d'espace disponible sur le disque\ndur pour lancer le jeu. Veuillez "
    "lib\xE9rer de l'espace et r\xE9"
    "essayer.\n\n",
};

// Entries 1 and 4 are format strings with one %c for the accented letter, the others plain text.
// SHELL_FatalText branches on exactly that split, so the two must change together.
constexpr const char* kGraphics[5] = {
    "Graphics Hardware initialization problem.\n",         "Initieringsproblem f%cr grafikkort.\n",
    "Probleme beim Initialisieren der Grafik-Hardware.\n", "Grafiikkalaitteen alustusongelma.\n",
    "Probl%cme d'initialisation de la carte graphique.\n",
};

constexpr const char* kDiscPrompt[5] = {
    "Please insert the ZRV 2004 Disk 2 CDROM into drive %s and try again.\n",
    "Var v\xE4nlig och s\xE4tt in ZRV 2004 CD 2 i CD/DVD-ROM-enheten %s och f\xF6rs\xF6k igen.\n",
    "Bitte die ZRV 2004 CD 2 ins Laufwerk %s legen und erneut versuchen.\n",
    "Aseta ZRV 2004 pelilevy 2 CDROM-asemaan %s ja yrit\xE4 uudelleen.\n",
    // Split so that the escape does not swallow the following "e".
    ("Ins\xE9rez le CD 2 de ZRV 2004 dans le lecteur %s et r\xE9"
     "essayez.\n"),
};

constexpr const char* kPlainTitle = "ZRV 2004";

constexpr const char* kHome[5] = {"(H)", "(H)", "(H)", "(K)", "(D)"};
constexpr const char* kAway[5] = {"(A)", "(B)", "(A)", "(V)", "(E)"};

// The language tables above all have five entries in the same order, and the id is unsigned, so
// one upper bound keeps the index inside: a stored 7 reads as 0.
std::uint32_t language() {
    std::uint32_t id = SHELL_Settings()->languageId;
    return id <= 4 ? id : 0;
}

void showFatal(ShellFatal which) {
    char text[512];
    SHELL_FatalText(which, language(), text, sizeof text);
    sys::message_box(SHELL_FatalTitle(which), text, sys::MessageBoxButtons::Ok);
}

} // namespace

const char* SHELL_FatalTitle(ShellFatal which) {
    return which == ShellFatal::NoDiskSpace ? kPlainTitle : kTitle;
}

void SHELL_FatalText(ShellFatal which, std::uint32_t lang, char* out, int size) {
    // Checked again because the language is the caller's own argument and need not have gone
    // through language().
    if (lang > 4)
        lang = 0;
    switch (which) {
    case ShellFatal::NoAudio:
        std::snprintf(out, size_t(size), "%s", kNoAudio[lang]);
        break;
    case ShellFatal::NoDiskSpace:
        std::snprintf(out, size_t(size), "%s", kNoDiskSpace[lang]);
        break;
    case ShellFatal::No3DCard:
        std::snprintf(out, size_t(size), "%s", kNo3DCard[lang]);
        break;
    case ShellFatal::RenderDevice:
        // In Windows-1252, 246 (F6) is the o with two dots of the Swedish text and 232 (E8) the e
        // with a grave accent of the French one.
        if (lang == 1)
            std::snprintf(out, size_t(size), kGraphics[1], 246);
        else if (lang == 4)
            std::snprintf(out, size_t(size), kGraphics[4], 232);
        else
            std::snprintf(out, size_t(size), "%s", kGraphics[lang]);
        break;
    }
}

void SHELL_FatalNoAudio() {
    showFatal(ShellFatal::NoAudio);
    // Gives the single-instance claim up (all that is registered this early).
    EXITFUNC_runall();
    // _exit runs no atexit handlers and flushes no stdio buffers, so the clean-up has to be done
    // by the call just above.
    _exit(1);
}

void SHELL_FatalNoDiskSpace() {
    showFatal(ShellFatal::NoDiskSpace);
    // Gives the single-instance claim up (all that is registered this early).
    EXITFUNC_runall();
    _exit(1);
}

void SHELL_FatalNo3DCard() {
    showFatal(ShellFatal::No3DCard);
    EXITFUNC_runall();
    // Status 0, unlike the other two fatal exits: a parent process cannot tell this from a normal
    // end.
    _exit(0);
}

std::uint32_t SHELL_GetFreeDiskSpaceKB(char) {
    std::uint32_t kind = 0, version = 0;
    if (!SHELL_GetOSVersion(&kind, &version) || (kind != 3 && kind != 4))
        return 0;
    // Where the user's files go decides, not a drive letter; before the user
    // folder is made, the nearest folder above it that exists.
    const char* root = FILELOC_getuserroot();
    std::string folder = root && *root ? root : ".";
    struct stat st;
    // Climbs until a folder exists: "/home/u/game/" with only "/home" present becomes "/home/u",
    // then "/home". A relative name without a slash ends as "." and a top-level one as "/"; both
    // have length 1, which stops the loop even if stat still fails.
    while (stat(folder.c_str(), &st) != 0 && folder.size() > 1) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    }
    std::uint64_t bytes = sys::volume_freespace(folder.c_str());
    // Clamped before the division: 2147483647 / 1024 gives 2097151, the figure for every larger
    // volume.
    if (bytes > 0x7FFFFFFF)
        bytes = 0x7FFFFFFF;
    return std::uint32_t(bytes / 1024);
}

// 102399 fails and 102400 passes. 0 passes too; SHELL_GetFreeDiskSpaceKB also returns it when the
// system version cannot be read.
bool SHELL_EnoughDiskSpace(std::uint32_t freeKB) {
    return !(freeKB >= 1 && freeKB < 102400);
}

bool SHELL_GetOSVersion(std::uint32_t* kind, std::uint32_t* version) {
    utsname name;
    if (uname(&name) != 0)
        return false;
    // Only the first two numbers of the release are used: "6.8.0-generic" gives 6 << 16 | 8 =
    // 0x60008. A number that does not parse stays 0 and the call still succeeds.
    unsigned major = 0, minor = 0;
    std::sscanf(name.release, "%u.%u", &major, &minor);
    *kind = 4;
    *version = (major & 0xFFFF) << 16 | (minor & 0xFFFF);
    return true;
}

void SHELL_DiscDriveText(const char* installedFrom, char* out, int size) {
    const char* from = installedFrom ? installedFrom : "";
    // isalpha and toupper need an unsigned char value, as a plain char above 7F may be negative.
    // from[1] is read only once from[0] is a letter, so an empty text is not read past its
    // terminator.
    if (std::isalpha(static_cast<unsigned char>(from[0])) && from[1] == ':')
        std::snprintf(out, size_t(size), "%c:\\",
                      std::toupper(static_cast<unsigned char>(from[0])));
    else
        std::snprintf(out, size_t(size), "%s", from);
}

bool SHELL_PromptForDisc(const char* path) {
    // The prompt's own text names only the drive; the log names the file.
    sys::diagnostic("SHELL_PromptForDisc - \"%s\" cannot be loaded", path ? path : "");
    if (sys::video_headless()) {
        // Nobody can insert a disc: the load gives up at once, and the run's
        // own output (not only the log) names the file.
        std::fprintf(stderr, "SHELL_PromptForDisc - \"%s\" cannot be loaded\n", path ? path : "");
        return false;
    }
    char drive[264];
    SHELL_DiscDriveText(SHELL_Settings()->installedFrom, drive, sizeof drive);
    char text[600];
    std::snprintf(text, sizeof text, kDiscPrompt[language()], drive);
    // Any answer but Ok counts as giving up.
    return sys::message_box(kPlainTitle, text, sys::MessageBoxButtons::OkCancel) ==
           sys::MessageBoxResult::Ok;
}

// Unlike language(), this does not turn an unknown id into English: the caller gets null and must
// check for it. The strings are static and must not be freed.
const char* SHELL_GetSideMarker(int side) {
    std::uint32_t id = SHELL_Settings()->languageId;
    if (id > 4 || side < 0 || side > 1)
        return nullptr;
    return side == 0 ? kHome[id] : kAway[id];
}

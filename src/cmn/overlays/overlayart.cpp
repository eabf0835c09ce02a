#include "cmn/overlays/overlayart.h"

#include "cmn/feng_support/fegameinterface.h"
#include "lib/platform/memory/mem.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

CTexture** OVART = nullptr;

namespace {

// Ours: the logo files the content writes carry these codes. Ids 0-29 the
// main league, 30-33 all-star and world teams, 34-53 national teams, 54-69,
// 70-81 and 82-94 the three European leagues.
const char* const kTeamCodes[kOverlayTeamCodes] = {
    // main league
    "ANV",
    "BRK",
    "CAL",
    "DUN",
    "ELM",
    "FAL",
    "GRN",
    "HAR",
    "IRV",
    "JAS",
    "KEN",
    "LAK",
    "MAR",
    "NOR",
    "OAK",
    "PIN",
    "QUA",
    "RIV",
    "SAL",
    "TOR",
    "UPL",
    "VAL",
    "WES",
    "XEN",
    "YOR",
    "ZEN",
    "ARC",
    "BAY",
    "CED",
    "DAL",
    // all-star and world
    "ASE",
    "ASW",
    "WLD",
    "ALL",
    // national
    "NAA",
    "NAB",
    "NAC",
    "NAD",
    "NAE",
    "NAF",
    "NAG",
    "NAH",
    "NAI",
    "NAJ",
    "NAK",
    "NAL",
    "NAM",
    "NAN",
    "NAO",
    "NAP",
    "NAQ",
    "NAR",
    "NAS",
    "NAT",
    // first European league
    "EAA",
    "EAB",
    "EAC",
    "EAD",
    "EAE",
    "EAF",
    "EAG",
    "EAH",
    "EAI",
    "EAJ",
    "EAK",
    "EAL",
    "EAM",
    "EAN",
    "EAO",
    "EAP",
    // second
    "EBA",
    "EBB",
    "EBC",
    "EBD",
    "EBE",
    "EBF",
    "EBG",
    "EBH",
    "EBI",
    "EBJ",
    "EBK",
    "EBL",
    // third
    "ECA",
    "ECB",
    "ECC",
    "ECD",
    "ECE",
    "ECF",
    "ECG",
    "ECH",
    "ECI",
    "ECJ",
    "ECK",
    "ECL",
    "ECM",
};

constexpr int kFallbackLogo = 2;

// Code page 1252: no-break space and the accented capitals.
char PlainLetter(unsigned char c) {
    static const unsigned char kFrom[] = {0xA0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8,
                                          0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2,
                                          0xD3, 0xD4, 0xD5, 0xD6, 0xD9, 0xDA, 0xDB, 0xDC};
    static const char kTo[] = "_AAAAAAEEEEIIIIOOOOOUUUU";
    for (std::size_t i = 0; i < sizeof kFrom; ++i)
        if (kFrom[i] == c)
            return kTo[i];
    return char(c);
}

} // namespace

void OVERLAYART_Load() {
    OVERLAYART_Free();
    void* table = MEM_alloc("OVART", sizeof(CTexture*) * kOverlayArtSlots, 11);
    if (!table)
        return;
    OVART = static_cast<CTexture**>(table);
    for (int i = 0; i < kOverlayArtSlots; ++i)
        OVART[i] = nullptr;
}

void OVERLAYART_Free() {
    if (OVART)
        MEM_freebuffer(OVART);
    OVART = nullptr;
}

CTexture* OVERLAYART_Get(int slot) {
    return OVART && slot >= 0 && slot < kOverlayArtSlots ? OVART[slot] : nullptr;
}

const char* OVERLAYART_TeamCode(int id) {
    return id >= 0 && id < kOverlayTeamCodes ? kTeamCodes[id] : nullptr;
}

void OVERLAYART_LogoFileName(int id, char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    if (id >= kOverlayTeamCodes)
        std::snprintf(out, size, "LOGO_SML_%d%s", id, ".fsh");
    else
        std::snprintf(out, size, "LOGO_SML_%s.fsh", kTeamCodes[id >= 0 ? id : kFallbackLogo]);
}

bool OVERLAYART_PortraitFileName(const char* lastName, const char* firstName, std::int32_t id,
                                 char* out, std::size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (!lastName || id < 0 || id >= kNoPortrait)
        return false;
    char folded[64];
    std::snprintf(folded, sizeof folded, "%s", lastName);
    FE_FoldFileName(folded);
    if (!folded[0])
        return false;
    const char initial = firstName && firstName[0] ? firstName[0] : '_';
    const int n = std::snprintf(out, size, "%s_%c_%04d.fsh", folded, initial, int(id));
    if (n < 0 || std::size_t(n) >= size) {
        out[0] = 0;
        return false;
    }
    for (char* c = out; *c; ++c)
        *c = PlainLetter(static_cast<unsigned char>(*c));
    return true;
}

int OVERLAYART_ComparePortraits(const PortraitLoadEntry& a, const char* aLast,
                                const PortraitLoadEntry& b, const char* bLast) {
    if (a.id == b.id)
        return 0;
    if (a.id == kNoPortrait)
        return strncasecmp("Default", bLast ? bLast : "", 7);
    if (b.id == kNoPortrait)
        return strncasecmp(aLast ? aLast : "", "Default", 7);
    return strcasecmp(aLast ? aLast : "", bLast ? bLast : "");
}

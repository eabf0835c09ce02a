// The front end's localized string set in the five languages, written into
// an install's "FE/local.viv" with the texts keyed by the name hash of their
// names, and loaded into slot 0.
#pragma once

#include "bytewrite/bytewrite.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace leaguestrings {

inline const char* const kExtensions[] = {"eng", "swe", "ger", "fin", "fre"};

// Texts by name; a language's own text overrides the common one.
struct Texts {
    std::map<std::string, std::string> common;
    std::map<std::string, std::string> byLanguage[5];
};

inline void Write(const std::filesystem::path& install, const Texts& texts) {
    vivwrite::ArchiveWriter local;
    for (int language = 0; language < 5; ++language) {
        std::map<std::string, std::string> merged = texts.common;
        for (const auto& [name, text] : texts.byLanguage[language])
            merged[name] = text;
        std::vector<strtabwrite::StringEntry> entries;
        for (const auto& [name, text] : merged)
            entries.push_back({FEHashUpper(name.c_str()), text});
        local.add(std::string("front.") + kExtensions[language],
                  strtabwrite::string_table(entries));
    }
    std::filesystem::create_directories(install / "FE");
    ASSERT_TRUE(bytewrite::WriteFile(install / "FE/local.viv", local.build()));
}

// After the install's locator is up.
inline void Load(int language) {
    WORDAPI_create();
    WORDAPI_setslot(0, 0);
    WORDAPI_setlanguage(language);
}

inline void Unload() {
    WORDAPI_destroy();
    WORDAPI_setlanguage(0);
    WORDAPI_destroy();
}

} // namespace leaguestrings

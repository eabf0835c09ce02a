// An installed program for the automation tests: the league database, the
// tuning archive with credits and the front end's localized string sets in
// English and German, and a root object.
#pragma once

#include "bytewrite/bytewrite.h"
#include "cmn/automation/control.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "support/league_testdb.h"
#include "vivwrite/archive_writer.h"

#include <filesystem>
#include <string>
#include <vector>

// Copies the text by its stored length, so a zero character inside does not end it. A variant of
// another type, or a null string, gives an empty text.
inline std::u16string wide(const sys::Variant& v) {
    return v.type == sys::Variant::String && v.text
               ? std::u16string(v.text, sys::bstr_length(v.text))
               : std::u16string();
}

// An installed program: the tuning archive with credits and the front end's
// localized string sets.
class Installed : public LeagueTestDb {
protected:
    // Writes the archive and the credits before Start, and creates the root object last, when the
    // program it works on is up.
    void SetUp() override {
        LeagueTestDb::SetUp();
        vivwrite::ArchiveWriter local;
        for (const char* language : {"eng", "ger"}) {
            const std::string tag = language;
            // Front-end texts by index, with the position names and "none".
            std::vector<strtabwrite::StringEntry> front;
            // Entry i sits at place i of the vector, so the lines below can replace a text by its
            // index. The hashed keys must therefore be added after them.
            for (std::uint32_t i = 0; i < 1666; ++i)
                front.push_back({i, "front-" + tag + "-" + std::to_string(i)});
            // Holds a character above ASCII as the single byte 0xE9, and a doubled percent sign.
            front[1].text = "MacDonald caf\xE9 %% " + tag;
            front[22].text = "none";
            front[143].text = "C";
            front[144].text = "LW";
            front[145].text = "RW";
            front[148].text = "D";
            front[149].text = "G";
            // The draft-pick label's format, with a conversion the label must not run.
            front[1665].text = "%s pick %d of %x %s";
            // Team texts by their keys' hashes.
            front.push_back({FEHashUpper("T_CANADA_FULLTEAM_NAME"), "Kanada " + tag});
            front.push_back({FEHashUpper("EAS_SHORTTEAM_NAME"), "Ost " + tag});
            front.push_back({FEHashUpper("CAN_ABBRTEAM_NAME"), "KAN"});
            // The front-end table goes in packed and the smaller one as it is, so the archive
            // holds both forms.
            local.add("front." + tag, strtabwrite::packed(strtabwrite::string_table(front)));
            local.add("plat." + tag, strtabwrite::string_table({{0, "plat-" + tag}}));
        }
        const std::vector<std::uint8_t> image = local.build();
        std::filesystem::create_directories(install / "FE");
        ASSERT_TRUE(bytewrite::WriteFile(install / "FE/local.viv", image));
        const std::string text = "<T>Team<C>\nLead<I>Name<C>\n<H>End<C>";
        // The buffer is made for the worst case and then cut to the size that PACK_packto returns;
        // a size of 0 would mean that nothing was packed.
        std::vector<std::uint8_t> packed(PACK_maxpackedsize(text.size()));
        packed.resize(PACK_packto(text.data(), std::uint32_t(text.size()), packed.data(), true));
        ASSERT_GT(packed.size(), 0u);
        data.tuning["credits_qa.txt"] = std::string(packed.begin(), packed.end());
        // Credits that were never packed, as the counterpart to the entry above.
        data.tuning["credits_audio.txt"] = "<T>not packed";
        Start();
        control = static_cast<CZRVControlObject*>(CZRVControlObject::Create());
    }
    // The tests change the language, and the word tables and settings outlive the fixture. Both
    // are put back to language 0 so that the next test starts in English.
    void TearDown() override {
        control->Release();
        WORDAPI_destroy();
        WORDAPI_setlanguage(0);
        WORDAPI_destroy();
        SHELL_Settings()->languageId = 0;
        LeagueTestDb::TearDown();
    }
    // Asks the root object by name and returns the text as a copy, because clearing the result
    // frees the string it came from.
    std::u16string localized(std::int32_t map, std::int32_t id, std::int32_t upper) {
        sys::Variant args[3] = {sys::Variant::Int(map), sys::Variant::Int(id),
                                sys::Variant::Int(upper)};
        sys::Variant result;
        EXPECT_EQ(sys::dispatch_call(control, "GetLocalizedText", sys::InvokeKind::Method, args, 3,
                                     &result),
                  sys::S_OK);
        const std::u16string out = wide(result);
        sys::variant_clear(&result);
        return out;
    }
    // Returns the HRESULT instead of checking it, so that a test can also expect a failure. The
    // text is copied to out before the result is cleared and is empty when no string came back.
    sys::HRESULT credits(std::int32_t area, std::u16string* out) {
        sys::Variant arg = sys::Variant::Int(area), result;
        const sys::HRESULT hr = sys::dispatch_call(control, "GetCreditsText",
                                                   sys::InvokeKind::Method, &arg, 1, &result);
        *out = wide(result);
        sys::variant_clear(&result);
        return hr;
    }
    // Holds the one reference from Create, which TearDown releases.
    CZRVControlObject* control = nullptr;
};

/*
 * These tests check the JSON form of a package from both sides: good text must give the right
 * bytes, and bad text must fail with a message that says where. One small package is written
 * twice, as JSON and as C++ calls, and the two builds are compared. The same JSON, with one piece
 * replaced at a time, then feeds the error cases, so an edit to it can shift the line numbers and
 * search strings they expect. The remaining tests read the real package folder and try a missing
 * and a misnamed text.
 */
#include "content/content.h"
#include "content/fngjson.h"
#include "content/packages.h"
#include "fngwrite/fngwrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// A package with every part of the form: resources, a parent, properties
// with texture corners, a response, keyed tracks, an event and a target list.
const char* const kSmall = R"({
 "name": "Small", "file": "small.fng",
 "resources": [{"id": 4, "name": "FILL", "words": [1, 0, 0, 0]}],
 "objects": [
  {"type": 5, "id": 1, "name": "Box"},
  {"type": 2, "id": 2, "name": "Label", "parent": 1, "flags": 1, "resource": 0, "text": "Å1",
   "properties": {"size": [2, 3, 1], "colour": [1, 2, 3, 4], "pivot": [0, 0, 0],
                  "position": [-10.5, 20, 1], "rotation": [0, 0, 0, 1], "uv": [0, 0, 1, 1]},
   "responses": [{"message": "SHOW", "commands": [{"code": 3, "param": 7, "target": 1, "text": "Go"}]}],
   "scripts": [{"name": "APPEAR", "length": 60, "flags": 2,
                "events": [{"message": "SLEEP_PACKAGE", "target": 1, "time": 60}],
                "tracks": [{"type": 6, "size": 16, "length": 60, "base": [0, 0, 0, 0],
                            "keys": [{"time": 30, "value": [9, 9, 9, 9]}, {"time": 60, "value": [1, 2, 3, 4]}]}]}]}
 ],
 "responses": [{"message": 77, "commands": [{"code": 1}]}],
 "targets": [{"message": "SHOW", "ids": [1, 2]}]
})";

// Builds by hand what the reader should make of kSmall, so a change to either one needs the same
// change in the other. Names and their hashes are separate fields here and both must be filled in.
fngwrite::PackageWriter SmallDescribed() {
    fngwrite::PackageWriter p;
    p.name = "Small";
    p.fileName = "small.fng";
    p.resources = {{4, "FILL", {1, 0, 0, 0}}};
    fngwrite::Object box;
    box.type = 5;
    box.id = 1;
    box.name = "Box";
    box.nameHash = fngwrite::Hash("Box");
    fngwrite::Object label;
    label.type = 2;
    label.id = 2;
    label.name = "Label";
    label.nameHash = fngwrite::Hash("Label");
    label.parent = 1;
    label.flags = 1;
    // An index into the resources list, not a resource id: 0 picks FILL, whose id is 4.
    label.resourceIndex = 0;
    label.text = u"\u00C51";
    // Properties are one flat run of 21 words in a fixed order: four integer colour words, then
    // the floats of pivot, position, rotation, size and uv (3+3+4+3+4 = 17). The JSON puts size
    // first, so the match also shows that the order of its members doesn't matter.
    label.properties = {1, 2, 3, 4};
    for (float f : {0.0f, 0.0f, 0.0f, -10.5f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 1.0f,
                    0.0f, 0.0f, 1.0f, 1.0f})
        label.properties.push_back(fngwrite::Word(f));
    label.responses = {{fngwrite::Hash("SHOW"), {{3, 7, 1, "Go"}}}};
    fngwrite::Script s;
    s.name = "APPEAR";
    s.hash = fngwrite::Hash("APPEAR");
    s.length = 60;
    s.flags = 2;
    s.events = {{fngwrite::Hash("SLEEP_PACKAGE"), 1, 60}};
    fngwrite::Track t;
    t.dataType = 6;
    // Bytes, not words: 16 bytes are the four words that the base and each key hold.
    t.valueSize = 16;
    t.length = 60;
    t.base.value = {0, 0, 0, 0};
    t.keys = {{30, {9, 9, 9, 9}}, {60, {1, 2, 3, 4}}};
    s.tracks = {t};
    label.scripts = {s};
    p.objects = {box, label};
    // A numeric message is kept as it stands, whereas a named one such as SHOW is hashed. The JSON
    // command gives only its code, so param, target and text must come out as 0, 0 and empty.
    p.packageResponses = {{77, {{1, 0, 0, ""}}}};
    p.targets = {{fngwrite::Hash("SHOW"), {1, 2}}};
    return p;
}

TEST(PackageText, WritesTheBytesOfTheSameDescriptionInCpp) {
    fngwrite::PackageWriter read;
    std::string error;
    // An ASSERT, since comparing a package that failed to read would only bury the reader's own
    // message.
    ASSERT_TRUE(content::PackageFromJson("small.json", kSmall, &read, &error)) << error;
    EXPECT_EQ(read.Build(), SmallDescribed().Build());
}

// A text in the folder that the package list leaves out would never reach
// the archive: the folder holds the listed packages and nothing else, and
// each reads as its own file.
TEST(PackageText, TheFolderHoldsEveryListedPackageAndNoOther) {
    std::set<std::string> listed;
    for (int i = 0; i < content::kOverlayPackageCount; ++i) {
        const std::string file = content::kOverlayPackageFiles[i];
        fngwrite::PackageWriter p;
        std::string error;
        EXPECT_TRUE(content::ReadPackage(content::DefaultPackageDir(), file, &p, &error)) << error;
        EXPECT_FALSE(p.objects.empty()) << file;
        // Swaps the extension, as the folder holds .json texts while the list names the built
        // files.
        listed.insert(file.substr(0, file.rfind('.')) + ".json");
    }
    // A set drops repeats, so a file listed twice makes the count fall short; adding or removing a
    // package means changing this number.
    EXPECT_EQ(listed.size(), 18u);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(content::DefaultPackageDir()))
        present.insert(entry.path().filename().string());
    // Comparing whole sets catches both a listed text that is absent and a stray entry in the
    // folder.
    EXPECT_EQ(present, listed);
}

// Each bad text is the small package with one thing broken.
std::string Broken(const std::string& from, const std::string& to) {
    // Only the first match is replaced, so the search string must be long enough to hit the
    // intended place. A string that isn't found fails the test instead of quietly passing on the
    // intact package.
    std::string s = kSmall;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(PackageText, BadTextsStopWithAMessageNamingWhere) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", Broken("\"objects\": [", "\"objects\" ["), "small.json:4: "},
        {"unknown property", Broken("\"pivot\"", "\"pivto\""),
         "small.json:7: object 'Label', unknown property member 'pivto'"},
        {"unknown object member", Broken("\"flags\": 1,", "\"flag\": 1,"),
         "object 'Label', unknown object member 'flag'"},
        {"key past its track", Broken("{\"time\": 30", "{\"time\": 61"),
         "object 'Label', script 'APPEAR', key at 61 outside its track (0..60)"},
        {"key before its track", Broken("{\"time\": 30", "{\"time\": -1"),
         "script 'APPEAR', key at -1 outside its track"},
        {"key of another size", Broken("[9, 9, 9, 9]", "[9, 9]"),
         "script 'APPEAR', key value of 2 words, track of 4"},
        {"event aimed at no object", Broken("\"target\": 1, \"time\"", "\"target\": 5, \"time\""),
         "object 'Label', script 'APPEAR', target 5 is no object"},
        {"target list id of no object", Broken("\"ids\": [1, 2]", "\"ids\": [1, 3]"),
         "small.json:16: target 3 is no object"},
        {"parent of no object", Broken("\"parent\": 1", "\"parent\": 9"),
         "object 'Label', target 9 is no object"},
        {"two objects of one id", Broken("\"id\": 2", "\"id\": 1"), "object id 1 used twice"},
        {"missing property", Broken("\"rotation\": [0, 0, 0, 1], ", ""),
         "object 'Label', 'rotation' missing"},
        {"missing script length", Broken("\"length\": 60, \"flags\"", "\"flags\""),
         "script 'APPEAR', 'length' missing"},
    };
    for (const Case& c : cases) {
        fngwrite::PackageWriter p;
        std::string error;
        EXPECT_FALSE(content::PackageFromJson("small.json", c.text, &p, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // Searching backwards from position 0 can only match at the start, so this requires every
        // message to begin with the file name.
        EXPECT_EQ(error.rfind("small.json:", 0), 0u) << c.what << ": " << error;
    }
}

TEST(PackageText, AMissingOrMisnamedPackageTextStopsTheBuild) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(
        content::BuildPackage(content::DefaultPackageDir(), "NO_SUCH.fng", &bytes, &error));
    EXPECT_NE(error.find("NO_SUCH.json: cannot be read"), std::string::npos) << error;
    // A text that describes another file than its name says.
    const std::string dir = ::testing::TempDir() + "/misnamed";
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before BuildPackage reads it. The text itself is valid, leaving the file name as the
    // only mismatch.
    std::ofstream(dir + "/Clock.json") << kSmall;
    EXPECT_FALSE(content::BuildPackage(dir, "Clock.fng", &bytes, &error));
    EXPECT_NE(error.find("Clock.json: describes 'small.fng', not 'Clock.fng'"), std::string::npos)
        << error;
}

} // namespace

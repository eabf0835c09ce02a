/*
 * Feeds package images to the reader and checks both the object tree it builds and the images it
 * refuses. PackageWriter describes a package, Build turns it into bytes, and Read returns a
 * package the test must delete, or null with the reason in LastProblem. The fixture's game object
 * stands in for the host: it serves library files by name, hands out resource handles and records
 * what it was asked. Libraries belong to the engine, not to the package that names them, and stay
 * loaded until ReleasePackages.
 */
#include "feng_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace fngwrite;
using FEReaderTest = FengTest;

// The index counts 4-byte words, so word 7 is byte 28, the x of the position. Copying the bytes
// avoids reading them through a pointer of the wrong type.
float prop_float(const FEObject* o, std::uint32_t word) {
    float f;
    std::memcpy(&f, o->data + 4 * word, 4);
    return f;
}

std::int32_t prop_int(const FEObject* o, std::uint32_t word) {
    std::int32_t v;
    std::memcpy(&v, o->data + 4 * word, 4);
    return v;
}

TEST_F(FEReaderTest, SamplePackageReadsBackWhole) {
    FEPackage* p = Read(SamplePackage());
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    EXPECT_STREQ(p->name, "Sample");
    EXPECT_EQ(p->nameHash, Hash("Sample"));
    EXPECT_STREQ(p->fileName, "sample.fng");

    // The image is a child of the group with id 7, not at the top.
    ASSERT_EQ(p->objects.count, 2u);
    // The top level holds just the group and the string. The image has to be reached through the
    // group's children or by a search of the whole package.
    auto* group = static_cast<FEGroup*>(p->objects.head);
    EXPECT_EQ(group->type, FE_Group);
    EXPECT_EQ(group->id, 7u);
    ASSERT_EQ(group->children.count, 1u);
    auto* image = static_cast<FEImage*>(group->children.head);
    EXPECT_EQ(image->id, 8u);
    EXPECT_STREQ(image->name, "Image");
    EXPECT_EQ(image->imageFlags, 0x40u);
    EXPECT_EQ(image->dataSize, 84u);
    EXPECT_EQ(p->FindObjectById(8), image);
    EXPECT_EQ(p->FindObjectByHash(Hash("Image")), image);

    // Resources: records with names into the package's copy, handles from the game.
    ASSERT_EQ(p->resourceCount, 2u);
    EXPECT_EQ(p->resources[0].id, 7u);
    EXPECT_STREQ(p->resources[0].name, "ball.tga");
    EXPECT_STREQ(p->resources[1].name, "font");
    EXPECT_EQ(p->resources[0].word2, 1u);
    EXPECT_EQ(image->resourceHandle, game.handleBase);
    EXPECT_EQ(image->resourceHandle2, game.handleBase + 0x100);
    // The game was asked once, with both resources in that one call.
    EXPECT_EQ(game.resourceCounts, std::vector<std::uint32_t>{2});

    // Button map, responses with a package name, package response, target list.
    ASSERT_EQ(p->buttonMap.count, 1u);
    EXPECT_EQ(p->buttonMap.objects[0], image);
    const FEMessageResponse* go = image->FindResponse(Hash("Go"));
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(go->commandCount, 2u);
    EXPECT_EQ(go->commands[0].param, Hash("Fade"));
    EXPECT_EQ(go->commands[1].code, 516u);
    EXPECT_STREQ(go->commands[1].text, "child.fng");
    ASSERT_NE(p->FindResponse(Hash("Show")), nullptr);
    const FEMsgTargetList* targets = p->FindTargetList(Hash("Go"));
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->count, 1u);
    EXPECT_EQ(targets->objects[0], image);

    // Scripts: Init current at time 0, chained hash resolved, events kept,
    // Ti inserted the position track after the colour track.
    ASSERT_NE(image->currentScript, nullptr);
    EXPECT_EQ(image->currentScript->nameHash, FE_InitHash);
    EXPECT_EQ(image->currentScript->time, 0);
    ASSERT_EQ(image->currentScript->trackCount, 2u);
    EXPECT_EQ(image->currentScript->tracks[0].wordOffset, 0u);
    EXPECT_EQ(image->currentScript->tracks[1].wordOffset, 7u);
    EXPECT_EQ(image->currentScript->tracks[1].trackLength, 100);
    ASSERT_EQ(image->currentScript->eventCount, 1u);
    FEScript* fade = image->FindScript(Hash("Fade"));
    ASSERT_NE(fade, nullptr);
    // The file stores the chained script as a hash, and the reader turns it into a pointer to the
    // script of that name in the same object.
    EXPECT_EQ(fade->chained, image->currentScript);
    // The Init tracks were evaluated at time 0 into the block.
    EXPECT_EQ(prop_int(image, 0), 255);
    EXPECT_EQ(prop_int(image, 3), 255);
    EXPECT_FLOAT_EQ(prop_float(image, 7), 0.0f);

    // String fields.
    auto* text = static_cast<FEString*>(p->objects.tail);
    EXPECT_EQ(text->type, FE_String);
    EXPECT_STREQ(text->label, "LABEL");
    EXPECT_EQ(text->labelHash, Hash("LABEL"));
    EXPECT_EQ(std::u16string(text->text.text), u"Hi");
    EXPECT_EQ(text->text.capacity, 32u);
    EXPECT_EQ(text->justification, 1u);
    EXPECT_EQ(text->lineGap, 2u);
    EXPECT_EQ(text->maxWidth, 300u);
    delete p;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEReaderTest, VersionBoundary) {
    PackageWriter w = SamplePackage();
    // 0x20000 is the lowest version accepted, and the value just below it is refused.
    w.version = 0x1FFFF;
    EXPECT_EQ(Read(w), nullptr);
    w.version = 0x20000;
    FEPackage* p = Read(w);
    EXPECT_NE(p, nullptr);
    delete p;
}

TEST_F(FEReaderTest, EmptyResourceListLoadsWithoutRecords) {
    PackageWriter w = SamplePackage();
    w.resources.clear();
    // The image must stop naming a resource once the list is empty, since index 0 would no longer
    // exist. 0xFFFF stands for no resource.
    w.objects[1].resourceIndex = 0xFFFF;
    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    EXPECT_EQ(p->resourceCount, 0u);
    EXPECT_EQ(p->resources, nullptr);
    delete p;
}

TEST_F(FEReaderTest, NameSwitchesOffKeepHashesOnly) {
    // The switches must be set before Read, because they decide what is kept while loading.
    // Lookups by hash go on working, but the name pointers are null.
    engine->keepNames = 0;
    engine->keepScriptNames = 0;
    FEPackage* p = Read(SamplePackage());
    ASSERT_NE(p, nullptr);
    FEObject* image = p->FindObjectById(8);
    EXPECT_EQ(image->name, nullptr);
    EXPECT_EQ(image->nameHash, Hash("Image"));
    auto* text = static_cast<FEString*>(p->FindObjectById(9));
    EXPECT_EQ(text->label, nullptr);
    EXPECT_EQ(text->labelHash, Hash("LABEL"));
    EXPECT_EQ(image->currentScript->name, nullptr);
    EXPECT_EQ(image->currentScript->nameHash, FE_InitHash);
    delete p;
}

TEST_F(FEReaderTest, FilledTracksTakeRunningWordOffsets) {
    PackageWriter w;
    Object o = SimpleObject(3, 1, "o");
    // No word offset is given for this track, so it follows the one before. SimpleObject's track
    // fills words 0 to 3, which puts the three pivot floats in words 4 to 6.
    Track pivot;
    pivot.dataType = 4;
    pivot.valueSize = 12;
    pivot.base.value = {Word(1), Word(2), Word(3)};
    o.scripts[0].tracks.push_back(pivot);
    w.objects = {o};
    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    auto* obj = static_cast<FEObject*>(p->objects.head);
    ASSERT_EQ(obj->currentScript->trackCount, 2u);
    EXPECT_EQ(obj->currentScript->tracks[0].wordOffset, 0u);
    EXPECT_EQ(obj->currentScript->tracks[1].wordOffset, 4u);
    EXPECT_FLOAT_EQ(prop_float(obj, 4), 1.0f); // the pivot's base at time 0
    EXPECT_FLOAT_EQ(prop_float(obj, 6), 3.0f);
    delete p;
}

// Object 5 of the package is an instance of object 40 in the library. It starts from the
// template's flags, resource handles, scripts and responses, and its own chunks then change the
// copy without touching the template.
TEST_F(FEReaderTest, LibraryInstanceBorrowsTheTemplate) {
    PackageWriter lib;
    lib.name = "Lib";
    lib.fileName = "f:lib.fng"; // known by the name after its first two characters
    lib.resources = {{1, "a.tga", {0, 0, 0, 0}}};
    Object tmpl = SimpleObject(1, 40, "Button");
    tmpl.flags = 0x80;
    tmpl.resourceIndex = 0;
    // One key in the template's track gives the instance something to share, so the First
    // comparison further down has a real key to point at.
    tmpl.scripts[0].tracks[0].keys = {{50, {0, 0, 0, 0}}};
    Script press;
    press.name = "Press";
    press.hash = Hash("Press");
    press.length = 10;
    press.chained = Hash("Init");
    tmpl.scripts.push_back(press);
    tmpl.responses = {{Hash("Hit"), {{3, Hash("Old"), 0, ""}}}};
    lib.objects = {tmpl};
    game.files["lib.fng"] = lib.Build();

    PackageWriter w;
    w.libraries = {"lib.fng"};
    // Reads as instance id, hash of the library name, id of the template object. The reader needs
    // this record to resolve the instance.
    w.libraryRefs = {{5, Hash("lib.fng"), 40}};
    Object inst;
    inst.type = 1;
    inst.id = 5;
    inst.name = "Mine";
    inst.nameHash = Hash("Mine");
    // 0x100000 marks the object as a library instance. The template's 0x80 is added on reading, so
    // the final flags are 0x100081.
    inst.flags = 0x100000 | 0x1;
    inst.responses = {{Hash("Hit"), {{3, Hash("New"), 0, ""}}}};
    Script changed; // changes the borrowed Init
    changed.select = FE_InitHash;
    changed.length = 77;
    inst.scripts = {changed};
    // A script chunk built by hand: SI selects the existing Init by hash and Sl sets its length to
    // 77. Selecting adds no script, so the instance still has two.
    Bytes sl = FieldU32("SI", FE_InitHash);
    for (std::uint8_t b : FieldU32("Sl", 77))
        sl.push_back(b);
    inst.extraChunks = Chunk(Tag4("Scrp"), sl);
    w.objects = {inst};

    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    ASSERT_EQ(engine->libraries.count, 1u);
    auto* library = static_cast<FEPackage*>(engine->libraries.head);
    EXPECT_TRUE(library->flags & FEPK_Library);
    EXPECT_EQ(game.loadedFiles, std::vector<std::string>{"lib.fng"});
    EXPECT_EQ(game.packagesLoaded, std::vector<FEPackage*>{library});
    EXPECT_EQ(engine->FindLibrary(Hash("lib.fng")), library);

    auto* o = static_cast<FEImage*>(p->objects.head);
    EXPECT_EQ(o->id, 5u);
    EXPECT_STREQ(o->name, "Mine");
    EXPECT_EQ(o->flags, 0x100000u | 0x1 | 0x80);
    // No resource of its own: the template's handles.
    FEObject* t = library->FindObjectById(40);
    EXPECT_EQ(o->resourceHandle, t->resourceHandle);
    EXPECT_NE(o->resourceHandle, 0u);
    // The borrowed Init keeps its keys shared; the response was rewritten in place.
    ASSERT_EQ(o->scripts.count, 2u);
    FEScript* init = o->FindScript(FE_InitHash);
    EXPECT_EQ(o->currentScript, init);
    EXPECT_EQ(init->length, 77);
    EXPECT_EQ(t->currentScript->length, 100); // the template's own script is untouched
    EXPECT_TRUE(init->tracks[0].keys.borrowed);
    // The same address on both sides shows that the keys stay in the library's memory. The library
    // must therefore outlive the instances that borrow from it.
    EXPECT_EQ(init->tracks[0].keys.First(), t->currentScript->tracks[0].keys.First());
    ASSERT_EQ(o->responses.count, 1u);
    EXPECT_EQ(o->FindResponse(Hash("Hit"))->commands[0].param, Hash("New"));
    // Press came from the template, but its chain leads to the instance's own Init and not to the
    // template's.
    EXPECT_EQ(o->FindScript(Hash("Press"))->chained, init);
    // A second package using the library does not load it again.
    FEPackage* q = Read(w);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(game.loadedFiles.size(), 1u);
    // Both packages go before ReleasePackages frees the library, because their tracks still point
    // at its keys.
    delete q;
    delete p;
    engine->ReleasePackages();
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEReaderTest, LibraryRefsRequiredWhenLibrariesNamed) {
    PackageWriter lib;
    lib.fileName = "x:lib.fng";
    lib.objects = {SimpleObject(3, 1, "a")};
    game.files["lib.fng"] = lib.Build();
    PackageWriter w = SamplePackage();
    w.libraries = {"lib.fng"};
    // A library is named but no LibR chunk is written, which is enough to refuse the package.
    EXPECT_EQ(Read(w), nullptr);
    w.writeLibraryRefs = true; // an empty LibR is enough
    FEPackage* p = Read(w);
    EXPECT_NE(p, nullptr) << FEPackageReader::LastProblem();
    delete p;
    // And without any library the LibR may be missing.
    EXPECT_NE(nullptr, p = Read(SamplePackage()));
    delete p;
}

TEST_F(FEReaderTest, UnresolvedInstancesFail) {
    PackageWriter lib;
    lib.fileName = "x:lib.fng";
    lib.objects = {SimpleObject(3, 1, "a")};
    game.files["lib.fng"] = lib.Build();
    PackageWriter w;
    w.libraries = {"lib.fng"};
    Object inst = SimpleObject(3, 5, "i");
    inst.flags = 0x100000;
    w.objects = {inst};
    const struct {
        const char* what;
        std::vector<LibraryRef> refs;
    } cases[] = {
        {"no record", {}},
        {"unknown library", {{5, Hash("other.fng"), 1}}},
        {"unknown object", {{5, Hash("lib.fng"), 99}}},
    };
    for (const auto& c : cases) {
        w.libraryRefs = c.refs;
        w.writeLibraryRefs = true;
        EXPECT_EQ(Read(w), nullptr) << c.what;
    }
}

TEST_F(FEReaderTest, LibrariesNestAtMostFourDeepAndNeverInACycle) {
    // lib0 names lib1, ... : a chain of n libraries under the package.
    auto chain = [&](int n, bool cycle) {
        game.files.clear();
        for (int i = 0; i < n; ++i) {
            PackageWriter lib;
            lib.fileName = "x:lib" + std::to_string(i);
            lib.objects = {SimpleObject(3, 1, "a")};
            if (i + 1 < n || cycle) {
                lib.libraries = {"lib" + std::to_string(cycle && i + 1 == n ? 0 : i + 1)};
                // An empty reference chunk is still required wherever a library is named. Without
                // it the read would fail for that reason and not for the depth or the cycle.
                lib.writeLibraryRefs = true;
            }
            game.files["lib" + std::to_string(i)] = lib.Build();
        }
        PackageWriter w;
        w.libraries = {"lib0"};
        w.writeLibraryRefs = true;
        w.objects = {SimpleObject(3, 1, "a")};
        FEPackage* p = Read(w);
        const bool ok = p != nullptr;
        delete p;
        // The next chain uses the same library names, so the loaded ones must go. A kept lib0
        // would be found again and its new file not read.
        engine->ReleasePackages();
        return ok;
    };
    EXPECT_TRUE(chain(4, false));
    EXPECT_FALSE(chain(5, false));
    EXPECT_FALSE(chain(2, true));
    EXPECT_FALSE(chain(1, true)); // a library naming itself
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEReaderTest, GameRejectingResourcesRejectsThePackage) {
    // The game turns down the resources during the read. The reader must then free what it has
    // built so far and return null.
    game.resourcesAnswer = false;
    EXPECT_EQ(Read(SamplePackage()), nullptr);
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEReaderTest, ObjectsWithoutTypeSizesGetAZeroedBlockOfTheirType) {
    PackageWriter w;
    Object cbv = SimpleObject(9, 1, "cbv");
    // With no tracks nothing writes to the block after it is zeroed, so word 3, the alpha, stays
    // 0.
    cbv.scripts[0].tracks.clear();
    w.objects = {cbv, SimpleObject(300, 2, "odd")};
    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    auto* o = static_cast<FEObject*>(p->objects.head);
    EXPECT_EQ(o->dataSize, 148u);
    EXPECT_EQ(prop_int(o, 3), 0); // alpha 0: never drawn
    // Type 300 has no larger layout of its own and gets the common 68 bytes, while type 9 above
    // gets the full 148.
    EXPECT_EQ(static_cast<FEObject*>(p->objects.tail)->dataSize, 68u);
    delete p;
}

TEST_F(FEReaderTest, EveryMalformedVariantIsRefusedWithoutLeaks) {
    // Serve a library in case a variant names one.
    PackageWriter lib;
    lib.fileName = "x:lib.fng";
    lib.objects = {SimpleObject(3, 1, "a")};
    game.files["lib.fng"] = lib.Build();
    for (const Variant& v : MalformedVariants()) {
        FEPackage* p = Read(v.image);
        EXPECT_EQ(p, nullptr) << v.name;
        EXPECT_STRNE(FEPackageReader::LastProblem(), "") << v.name;
        // Deleting null does nothing. Should a variant load after all, this keeps it from
        // upsetting the leak check and the variants that follow.
        delete p;
        engine->ReleasePackages();
        EXPECT_TRUE(NothingLeaked()) << v.name;
    }
}

TEST_F(FEReaderTest, EveryTruncationOfASoundImageIsRefused) {
    const PackageWriter whole = SamplePackage();
    const Bytes image = whole.Build();
    // Cuts right after the objects chunk or the package responses leave a
    // sound package: only the optional chunks are missing.
    PackageWriter part = whole;
    // The writer puts the package responses and then the targets last. Removing them in turn and
    // measuring the result gives the two lengths at which a cut still leaves a complete package.
    part.targets.clear();
    const std::size_t withResponses = part.Build().size();
    part.packageResponses.clear();
    const std::size_t withObjects = part.Build().size();
    for (std::size_t n = 0; n < image.size(); ++n) {
        if (n == withResponses || n == withObjects)
            continue;
        Bytes cut(image.begin(), image.begin() + std::ptrdiff_t(n));
        if (cut.size() >= 8) {
            // The outer chunk's size at byte 4 counts what follows the 8-byte header, so a cut of
            // 100 bytes gets 92. With the size made to fit, the reader has to notice the damage
            // further inside. Shorter cuts lack a full header and go in as they are.
            const std::uint32_t body = std::uint32_t(cut.size() - 8);
            std::memcpy(cut.data() + 4, &body, 4);
        }
        FEPackage* p = Read(cut);
        EXPECT_EQ(p, nullptr) << n;
        delete p;
    }
    EXPECT_TRUE(NothingLeaked());
}

} // namespace

namespace {

using namespace fngwrite;

struct Hooks : FEObjectHook, FEStringHook {
    std::vector<std::uint32_t> deleted;
    std::vector<std::uint32_t> labels;
    void ObjectDeleted(FEObject* o) override { deleted.push_back(o->id); }
    void LabelChanged(FEString* s) override { labels.push_back(s->labelHash); }
};

// The hooks are local to the test and already gone when TearDown runs. Clearing the pointers
// before the base class cleans up keeps later deletions from calling into a dead object.
class FEReaderHookTest : public FengTest {
protected:
    void TearDown() override {
        FENG_SetObjectHook(nullptr);
        FENG_SetStringHook(nullptr);
        FengTest::TearDown();
    }
};

TEST_F(FEReaderHookTest, StringLabelsAndDeletionsReachTheGameHooks) {
    Hooks hooks;
    FENG_SetObjectHook(&hooks);
    FENG_SetStringHook(&hooks);
    FEPackage* p = Read(SamplePackage());
    ASSERT_NE(p, nullptr);
    // SH, then SL: the hook hears both.
    EXPECT_EQ(hooks.labels, (std::vector<std::uint32_t>{Hash("LABEL"), Hash("LABEL")}));
    delete p;
    // Sorted because the test only asks that each object is reported once, not in which order they
    // are deleted.
    std::sort(hooks.deleted.begin(), hooks.deleted.end());
    EXPECT_EQ(hooks.deleted, (std::vector<std::uint32_t>{7, 8, 9}));
}

TEST_F(FengTest, BaseKeyFieldAndWordOffsetFieldPlaceATrack) {
    PackageWriter w;
    Object o = SimpleObject(3, 1, "o");
    Track size;
    size.dataType = 4;
    size.valueSize = 12;
    // Without this the track would get the running offset 4, right after SimpleObject's track, and
    // would land on the pivot.
    size.wordOffset = 14; // moved onto the size after the fill
    size.writeTb = true;
    // With no key data written, the value can only reach the track through the base key field.
    size.writeKd = false;
    size.base = {0, {Word(2), Word(3), Word(4)}};
    o.scripts[0].tracks.push_back(size);
    w.objects = {o};
    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    auto* obj = static_cast<FEObject*>(p->objects.head);
    EXPECT_EQ(obj->currentScript->tracks[1].wordOffset, 14u);
    float z;
    // Size starts at word 14, so its third float is word 16, byte 64. The base (2, 3, 4) puts 4
    // there.
    std::memcpy(&z, obj->data + 4 * 16, 4);
    EXPECT_FLOAT_EQ(z, 4.0f);
    delete p;
}

} // namespace

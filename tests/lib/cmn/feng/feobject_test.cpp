/*
 * Exercises the object model in memory, from colour arithmetic and block layout to script
 * switching, cloning and whole-package walks. Except for the colour test, the tests use the
 * FengTest fixture, whose engine holds the type library. They build objects over a common block,
 * change them through the setters or by attaching scripts and responses, then check the block,
 * flags and lists. An object owns what is added to it, so the outermost owner is deleted first and
 * NothingLeaked is asked afterwards.
 */
#include "feng_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using FEObjectTest = FengTest;

// Creation and AllocData are separate steps, and the setters under test write into the block
// allocated here. The caller owns the object and must delete it.
FEObject* object_with_block(std::uint32_t type = FE_Model) {
    FEObject* o = FENG_CreateObject(type);
    o->AllocData(FE_CommonBlockSize);
    return o;
}

TEST(FEColorPacking, ClampsChannelsAndBuildsFromBytes) {
    // Channels are given as blue, green, red, alpha, and Pack puts alpha in the top byte. 300
    // clamps to FF, -5 and -1 to 00, and 128 stays 80, giving 00 80 00 FF.
    EXPECT_EQ((FEColor{300, -5, 128, -1}).Pack(), 0x008000FFu);
    const FEColor c = FEColor::FromPacked(0x80FF4020);
    EXPECT_EQ(c.b, 0x20);
    EXPECT_EQ(c.g, 0x40);
    EXPECT_EQ(c.r, 0xFF);
    EXPECT_EQ(c.a, 0x80);
    EXPECT_EQ(c.Pack(), 0x80FF4020u);
    const FEColor sum = FEColor{250, 0, 0, 0} + FEColor{10, -3, 0, 0};
    EXPECT_EQ(sum.b, 260); // no clamping while adding
    EXPECT_EQ(sum.g, -3);
    // Channels read from files wrap at 32 bits, as they did in the 32-bit engine.
    const FEColor edge = FEColor{INT32_MAX, INT32_MIN, 0, 0} + FEColor{1, 0, 0, 0};
    EXPECT_EQ(edge.b, INT32_MIN);
    EXPECT_EQ((FEColor{INT32_MIN, 0, 0, 0} - FEColor{1, 0, 0, 0}).b, INT32_MAX);
    // Modulate treats 255 as one: 255 by 128 gives 128, and 128 by 128 is 16384 / 255, about
    // 64.25, so 64. The outer channels end at the limits, 300 at 255 and -7 at 0.
    const FEColor m = FEColor{255, 128, 300, -7}.Modulate(FEColor{128, 128, 255, 255});
    EXPECT_EQ(m.b, 128);
    EXPECT_EQ(m.g, 64);
    EXPECT_EQ(m.r, 255);
    EXPECT_EQ(m.a, 0);
}

TEST_F(FEObjectTest, TypeLibraryLaysOutTheBlocks) {
    // The common block is 17 words of 4 bytes, 68 in all: colour from word 0, pivot from 4,
    // position from 7, rotation from 10, size from 14. FE_Image adds 16 bytes to that, and
    // FE_AnimImage 4 more.
    const struct {
        std::uint32_t type;
        std::uint32_t size;
    } sizes[] = {{FE_Image, 84}, {FE_CBVImage, 148},   {FE_AnimImage, 88}, {FE_String, 68},
                 {FE_Group, 68}, {FE_SimpleImage, 68}, {FE_CodeList, 68}};
    for (const auto& s : sizes)
        EXPECT_EQ(engine->FindType(s.type)->BlockSize(), s.size) << s.type;
    EXPECT_EQ(engine->types.count, 11u);
    EXPECT_STREQ(static_cast<FEObjectType*>(engine->types.head)->name, "Image");
    EXPECT_STREQ(engine->FindType(FE_CBVImage)->Property(7)->name, "Top Left");
    EXPECT_STREQ(engine->FindType(FE_AnimImage)->Property(7)->name, "Frame Number");
    const FETypeNode* br = engine->FindType(FE_CBVImage)->Property(FEP_BottomRight);
    // The corner colours follow the 84 bytes of a plain image at 16 bytes each, so the third one
    // starts at 84 + 2 * 16 = 116.
    EXPECT_EQ(br->offset, 116u);
    EXPECT_EQ(br->offset, FEPropertyOffset(FEP_BottomRight));
    const FETypeNode* rot = engine->FindType(FE_Model)->Property(FEP_Rotation);
    float w;
    std::memcpy(&w, rot->defaultValue + 12, 4);
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_EQ(FEPropertyOffset(11), 0u);
}

TEST_F(FEObjectTest, SettersMarkChangesBeyondTheirTolerance) {
    FEObject* o = object_with_block();
    // The cases run in order on one object, so values carry over: x becomes 1e-7, stays there,
    // then gains 0.5. The checks after the loop depend on this order.
    const struct {
        const char* what;
        void (*apply)(FEObject*);
        bool changed;
    } cases[] = {
        {"same position", [](FEObject* x) { x->SetPosition(1e-7f, 0, 0, false); }, false},
        {"add nothing", [](FEObject* x) { x->SetPosition(0, 0, 0, true); }, false},
        {"add half", [](FEObject* x) { x->SetPosition(0.5f, 0, 0, true); }, true},
        {"size", [](FEObject* x) { x->SetSize(0, 0, 2, false); }, true},
        {"colour within one",
         [](FEObject* x) {
             x->SetColor(FEColor{1, -1, 1, 0}, false);
         },
         false},
        {"colour by two",
         [](FEObject* x) {
             x->SetColor(FEColor{0, 0, 0, 2}, false);
         },
         true},
    };
    for (const auto& c : cases) {
        // FEO_CodeChanged would otherwise stay set from an earlier case and spoil those that
        // expect no change.
        o->flags = 0;
        c.apply(o);
        EXPECT_EQ((o->flags & FEO_CodeChanged) != 0, c.changed) << c.what;
    }
    float x;
    std::memcpy(&x, o->data + FEPropertyOffset(FEP_Position), 4);
    EXPECT_FLOAT_EQ(x, 0.5f + 1e-7f);
    EXPECT_EQ(o->Color().a, 2);
    delete o;

    // For type 300 the setters have no effect, whether they set or add: flags stay 0 and the block
    // keeps the zeros AllocData left.
    FEObject* frozen = object_with_block(300);
    frozen->SetPosition(5, 5, 5, false);
    frozen->SetSize(5, 5, 5, true);
    frozen->SetColor(FEColor{9, 9, 9, 9}, false);
    EXPECT_EQ(frozen->flags, 0u);
    for (std::uint32_t i = 0; i < frozen->dataSize; ++i)
        ASSERT_EQ(frozen->data[i], 0) << i;
    delete frozen;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEObjectTest, CodeMovesShiftTheScriptedAnimation) {
    FEObject* o = object_with_block();
    FEScript* s = FENG_NewScript();
    s->SetTrackCount(1);
    s->tracks[0].dataType = FE_Vector3;
    // Word 7 is where the position starts, which ties this track to FEP_Position. The script is
    // only put in the list, not made current, and its track is shifted all the same.
    s->tracks[0].valueSize = 12;
    s->tracks[0].wordOffset = 7;
    s->tracks[0].trackFlags = FETrack_Finished;
    o->scripts.AddTail(s);
    const float v[3] = {1, 2, 3};
    // The first call moves the block from 0 to (1, 2, 3) and the second adds the same again. The
    // base key follows to (2, 4, 6), so the animation carries on from the moved position.
    o->SetVectorProperty(FEP_Position, v, false);
    o->SetVectorProperty(FEP_Position, v, true);
    float base[3];
    std::memcpy(base, s->tracks[0].baseKey.value, 12);
    EXPECT_FLOAT_EQ(base[0], 2);
    EXPECT_FLOAT_EQ(base[2], 6);
    EXPECT_EQ(s->tracks[0].trackFlags & FETrack_Finished, 0);
    o->SetColorProperty(FEP_Color, FEColor{1, 2, 3, 4}, false); // no colour track: block only
    EXPECT_EQ(o->Color().r, 3);
    delete o;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEObjectTest, SetScriptRestartsOnlyWhenAskedOrChanged) {
    FEObject* o = object_with_block();
    FEScript* a = FENG_NewScript();
    a->SetName("A");
    FEScript* b = FENG_NewScript();
    b->SetName("B");
    o->scripts.AddTail(a);
    o->scripts.AddTail(b);
    EXPECT_EQ(o->SetScript(FEHashUpper("A"), false), a);
    // A time of 40 marks an undisturbed script. It survives a request for the current script
    // without restart, and later an unknown hash, even though that call asks for a restart.
    a->time = 40;
    o->SetScript(FEHashUpper("A"), false);
    EXPECT_EQ(a->time, 40);
    o->SetScript(FEHashUpper("A"), true);
    EXPECT_EQ(a->time, 0);
    a->time = 40;
    EXPECT_EQ(o->SetScript(FEHashUpper("Missing"), true), a); // keeps the current one
    EXPECT_EQ(a->time, 40);
    EXPECT_EQ(o->SetScript(FEHashUpper("B"), false), b);
    delete o;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEObjectTest, ClonesCopyClassExtrasScriptsAndResponses) {
    auto* s = static_cast<FEString*>(object_with_block(FE_String));
    s->SetName("Title");
    s->SetLabel("HELLO");
    s->text.Assign("Hi");
    s->maxWidth = 40;
    s->resourceIndex = 3;
    s->resourceHandle = 0x77;
    s->resourceHandle2 = 0x88;
    FEScript* init = FENG_NewScript();
    init->SetName("Init");
    FEScript* next = FENG_NewScript();
    next->SetName("Next");
    // Links two scripts of one object. The clone must point at its own copy of Next, because the
    // original's scripts die with the original.
    init->chained = next;
    s->scripts.AddTail(init);
    s->scripts.AddTail(next);
    s->currentScript = next;
    FEMessageResponse* r = FENG_NewResponse();
    r->messageHash = 5;
    r->SetCommandCount(1);
    r->commands[0].code = FEC_PushChild;
    r->SetText(0, "child");
    s->responses.AddTail(r);

    auto* copy = static_cast<FEString*>(s->Clone(false));
    EXPECT_NE(copy->id, s->id);
    EXPECT_STREQ(copy->name, "Title");
    EXPECT_STREQ(copy->label, "HELLO");
    EXPECT_EQ(std::u16string(copy->text.text), u"Hi");
    EXPECT_EQ(copy->maxWidth, 40u);
    EXPECT_EQ(copy->resourceIndex, 3u);
    EXPECT_EQ(copy->resourceHandle, 0x77u);
    EXPECT_EQ(copy->resourceHandle2, 0u); // only the first handle is copied
    EXPECT_EQ(copy->dataSize, s->dataSize);
    EXPECT_NE(copy->data, s->data);
    ASSERT_EQ(copy->scripts.count, 2u);
    EXPECT_EQ(copy->currentScript, copy->FindScript(FEHashUpper("Next")));
    EXPECT_EQ(copy->FindScript(FE_InitHash)->chained, copy->currentScript);
    const FEMessageResponse* cr = copy->FindResponse(5);
    ASSERT_NE(cr, nullptr);
    EXPECT_NE(cr->commands[0].text, r->commands[0].text); // a deep copy
    EXPECT_STREQ(cr->commands[0].text, "child");

    auto* group = static_cast<FEGroup*>(object_with_block(FE_Group));
    // The group now owns copy and frees it, so deleting copy as well would be a double free.
    group->children.AddTail(copy);
    auto* g2 = static_cast<FEGroup*>(group->Clone(true));
    EXPECT_EQ(g2->children.count, 1u);
    auto* g3 = static_cast<FEGroup*>(group->Clone(true, false));
    EXPECT_EQ(g3->children.count, 0u);
    delete g3;
    delete g2;
    delete group;
    delete s;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEObjectTest, PackageWalksCollectsNamesAndRebuildsMaps) {
    fngwrite::PackageWriter w = fngwrite::SamplePackage();
    w.objects[2].flags |= FEO_InButtonMap;
    w.buttons = 2;
    FEPackage* p = Read(w);
    ASSERT_NE(p, nullptr) << FEPackageReader::LastProblem();
    // Walk order: group, its child, then the string.
    struct Ids : FEObjectVisitor {
        std::vector<std::uint32_t> ids;
        std::uint32_t stopAt = 0;
        bool Visit(FEObject* o) override {
            ids.push_back(o->id);
            return o->id != stopAt;
        }
    } all, stopped;
    EXPECT_TRUE(p->ForEachObject(all));
    EXPECT_EQ(all.ids, (std::vector<std::uint32_t>{7, 8, 9}));
    stopped.stopAt = 8;
    EXPECT_FALSE(p->ForEachObject(stopped));
    EXPECT_EQ(stopped.ids, (std::vector<std::uint32_t>{7, 8}));

    p->BuildButtonMap();
    ASSERT_EQ(p->buttonMap.count, 2u);
    EXPECT_EQ(p->buttonMap.objects[1]->id, 9u);
    // Drops the lists read from the file, so the one found below must come from BuildTargetLists,
    // which picks up the image for its response to Go.
    p->SetTargetListCount(0);
    p->BuildTargetLists();
    ASSERT_EQ(p->targetListCount, 1u);
    EXPECT_EQ(p->FindTargetList(fngwrite::Hash("Go"))->objects[0]->id, 8u);

    FEPackageNameTable* names = p->CollectPackageNames();
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count, 1u);
    EXPECT_STREQ(names->entries[0].name, "child.fng");
    EXPECT_EQ(names->entries[0].command, 516u);
    MEM_freebuffer(names);

    // Resetting makes Init current, restarted and the object changed.
    FEObject* image = p->FindObjectById(8);
    image->SetScript(fngwrite::Hash("Fade"), true);
    p->ResetScripts();
    EXPECT_EQ(image->currentScript->nameHash, FE_InitHash);
    EXPECT_EQ(image->flags & FEO_StickyBits, FEO_StickyBits);
    delete p;
    EXPECT_TRUE(NothingLeaked());
}

} // namespace

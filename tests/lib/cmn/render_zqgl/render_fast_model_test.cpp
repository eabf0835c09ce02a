/*
 * Builds small method objects in memory, loads them as fast models and checks what their render
 * objects do to a logging graphics system. The triangle count of each item doubles as its name: a
 * test adds models of 1, 2, 3 triangles and reads from the draw calls which of them were drawn,
 * and in what order. Objects take their variation from a counter in the model, so the order in
 * which they are made matters throughout. The later fixture adds texture slots on top of the first
 * one, and a last test follows the pose requests of a skin.
 */
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_layer_fixture.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/tar.h"
#include "rmwrite/rmwrite.h"
#include "shapewrite/shape_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests add models to `object`, call Load to write and load it, and make render objects from the
// result. A test that needs a second, unrelated set of models calls Fresh in between.
class FastModelTest : public RenderLayerTest {
protected:
    rmwrite::MethodObject object;
    uint32_t method = 0;
    // Raised before each use, so the first item gets 101. Fresh does not set it back, so no two
    // items of one test share a number.
    uint32_t version = 100;
    // Load passes a model a raw pointer into its image, so every image is kept until TearDown.
    // Holding them by unique_ptr keeps each one in place when the vector grows.
    std::vector<std::unique_ptr<ArenaBytes>> images;

    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        // The counters belong to the class, not to an object, so they would otherwise carry over
        // from one test to the next.
        CRenderObjGroup::ResetUpdateCounters();
        Fresh();
    }
    // A new object holding only the method the items draw with.
    void Fresh() {
        object = rmwrite::MethodObject();
        rmwrite::Effect effect;
        rmwrite::Technique t;
        t.slotKey = 1;
        t.passes.push_back({{rmwrite::FixedFunction(66)}});
        effect.techniques = {t};
        rmwrite::Program p;
        p.Add(0);
        p.Add(1);
        p.Draw(16);
        p.End();
        method = object.AddMethod("plain", &p, rmwrite::Serialise(effect));
        // Drops earlier output, so a later Printed() holds just what came after this object was
        // begun.
        ClearPrinted();
    }
    void TearDown() override {
        // Models local to a test body are gone by now, so nothing still points into the images. A
        // derived fixture that keeps a model as a member has to drop it before calling this.
        images.clear();
        RenderLayerTest::TearDown();
    }
    // An item drawing `primitives` triangles, which names it in the log.
    rmwrite::ModelItem Item(uint32_t primitives) {
        // The header holds the vertex count and then the triangle count: two triangles give {0, 6,
        // 2, 0}.
        const uint32_t header = object.AddWords({0, 3 * primitives, primitives, 0});
        // The 3 is the number of pairs passed to AddItem and has to change with them.
        return {object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, ++version), 3};
    }
    // A one-part model drawing `primitives`, with its state and light block.
    rmwrite::ModelSpec Spec(uint32_t primitives) {
        rmwrite::ModelSpec spec;
        spec.parts = {{"body", true, {Item(primitives)}}};
        const std::vector<uint8_t> zeros(112, 0);
        // The suffix after the dot ties a block to the part "body"; FindPartSymbol is later asked
        // for the name without it. Both blocks start as zeros, so values found in them afterwards
        // were put there by the render object.
        spec.variables = {{"GeoPrimState.body", 68, object.AddData(zeros.data(), 68)},
                          {"Light.body", 112, object.AddData(zeros.data(), 112)}};
        return spec;
    }
    std::unique_ptr<CRenderFastModel> Load(const char* name) {
        // Writes the object as it stands at this moment, so models added later are not in the
        // image. The name selects the model together with its ".variationN" companions; a name
        // that is absent gives a model with no bounds and no first model.
        images.push_back(std::make_unique<ArenaBytes>(object.Write()));
        return std::make_unique<CRenderFastModel>(name, images.back()->data(),
                                                  int(images.back()->size()), false);
    }
    std::vector<int> Drawn(CRenderObj& o) {
        // Clearing first means the result covers this one render. The parameter is the base class,
        // so a whole scene can be passed as well as a single object.
        gfx->log.clear();
        o.Render();
        std::vector<int> primitives;
        // The prefix is 18 characters long, so what follows it is the triangle count:
        // "DrawPrimitive 4 0 3" gives 3. Other device calls in the log are passed over.
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitive 4 0 ", 0) == 0)
                primitives.push_back(std::stoi(line.substr(18)));
        return primitives;
    }
};

TEST_F(FastModelTest, EachObjectDrawsTheNextVariation) {
    // Variation 2 is added before variation 1 on purpose. The objects still draw 1, 2 and 3
    // triangles in turn, so the order follows the number in the name and not the place in the
    // object.
    object.AddModel("stick", Spec(1));
    object.AddModel("stick.variation2", Spec(3));
    object.AddModel("stick.variation1", Spec(2));
    auto model = Load("stick");
    ASSERT_NE(model->GetData(), nullptr);
    // This counts the models that share one name, not the parts listed inside a ModelSpec: a spec
    // listing several parts still counts as one here.
    EXPECT_EQ(model->GetData()->parts, 1);
    EXPECT_EQ(model->GetData()->variations, 3);
    std::vector<std::unique_ptr<CRenderObjFastModel>> objs;
    // Each constructor moves the model on to its next variation, so object k gets variation k.
    // With three variations, the object with k = 3 is one too many.
    for (int k = 0; k < 4; ++k)
        objs.push_back(std::make_unique<CRenderObjFastModel>(model.get()));
    EXPECT_EQ(Drawn(*objs[0]), std::vector<int>{1});
    EXPECT_EQ(Drawn(*objs[1]), std::vector<int>{2});
    EXPECT_EQ(Drawn(*objs[2]), std::vector<int>{3});
    // Beyond the last variation: no parts, one message naming the model.
    EXPECT_EQ(objs[3]->partCount, 0);
    EXPECT_TRUE(Drawn(*objs[3]).empty());
    EXPECT_NE(Printed().find("CRenderFastModel::AssignVariation - stick"), std::string::npos)
        << Printed();
    // The blocks go back to the pool with their objects.
    const int free = RENDER_FreeFastModelBlocks();
    // The count was taken while all four objects were alive. Four blocks come back, so the object
    // without parts had taken one too.
    objs.clear();
    EXPECT_EQ(RENDER_FreeFastModelBlocks(), free + 4);
}

// A variation is usable if it has as many models as variation 0. One that falls short or exceeds
// that keeps its number but yields objects without parts, while trouble in variation 0 itself
// leaves the model empty.
TEST_F(FastModelTest, InconsistentVariationsAreLeftOut) {
    struct Case {
        const char* what;
        // Model name and triangle count, in the order they are added. Repeating a name adds
        // another part to the same variation.
        std::vector<std::pair<std::string, uint32_t>> models;
        int parts, variations;
        std::vector<bool> usable; // per variation
    };
    // In the third case "m" occurs twice, which sets two parts; variation 1 has one and drops out,
    // while variation 2 has two and stays. In the gap case variation 2 alone raises the count to
    // 3, and variation 1 counts as present but unusable.
    const Case cases[] = {
        {"above 64", {{"m", 1}, {"m.variation65", 2}}, 1, 1, {true}},
        {"three in variation 1",
         {{"m", 1}, {"m.variation1", 2}, {"m.variation1", 3}, {"m.variation1", 4}},
         1,
         2,
         {true, false}},
        {"fewer than variation 0",
         {{"m", 1}, {"m", 2}, {"m.variation1", 3}, {"m.variation2", 4}, {"m.variation2", 5}},
         2,
         3,
         {true, false, true}},
        {"a gap", {{"m", 1}, {"m.variation2", 2}}, 1, 3, {true, false, true}},
        {"three in variation 0", {{"m", 1}, {"m", 2}, {"m", 3}}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Without a new object the models called "m" from earlier cases would pile up, and their
        // messages would satisfy the check for this case.
        Fresh();
        for (const auto& [name, primitives] : c.models)
            object.AddModel(name, Spec(primitives));
        auto model = Load("m");
        // GetData is not null even when variation 0 is refused; the record then holds zero parts
        // and zero variations.
        EXPECT_EQ(model->GetData()->parts, c.parts) << c.what;
        EXPECT_EQ(model->GetData()->variations, c.variations) << c.what;
        EXPECT_NE(Printed().find("CRenderFastModel::LoadModelData - m:"), std::string::npos)
            << c.what << ": " << Printed();
        // The counter lives in the model and survives each short-lived object, so the object made
        // in round v lands on variation v. With an empty list the loop does nothing.
        for (std::size_t v = 0; v < c.usable.size(); ++v) {
            CRenderObjFastModel o(model.get());
            EXPECT_EQ(o.partCount, c.usable[v] ? c.parts : 0) << c.what << " " << v;
        }
    }
}

TEST_F(FastModelTest, BoundsCoverVariationZerosParts) {
    rmwrite::ModelSpec a = Spec(1), b = Spec(2);
    // The first sphere spans 8 to 12 in x and -2 to 2 in y, the second -1 to 1 in x and -6 to -4
    // in y. Together that is -1 to 12 and -6 to 2, the values expected below.
    a.sphere[0] = 10;
    a.radius = 2;
    b.sphere[1] = -5;
    b.radius = 1;
    object.AddModel("m", a);
    object.AddModel("m", b);
    auto model = Load("m");
    CFVector3 min, max;
    ASSERT_TRUE(model->GetBounds(min, max));
    EXPECT_FLOAT_EQ(min.x, -1);
    EXPECT_FLOAT_EQ(max.x, 12);
    EXPECT_FLOAT_EQ(min.y, -6);
    EXPECT_FLOAT_EQ(max.y, 2);

    Fresh();
    // min and max still hold the earlier bounds here, with min.x at -1. Finding zeros afterwards
    // shows that GetBounds writes its outputs even when it returns false.
    auto empty = Load("empty");
    EXPECT_FALSE(empty->GetBounds(min, max));
    EXPECT_EQ(min.x, 0);
    EXPECT_EQ(max.z, 0);
    EXPECT_EQ(empty->GetFirstModel(), nullptr);
}

TEST_F(FastModelTest, HidePartsMatchesSubstringsCaseSensitively) {
    rmwrite::ModelSpec spec;
    // No variables are given, so these parts have neither a state nor a light block, and they must
    // draw all the same.
    spec.parts = {
        {"arm_left", true, {Item(1)}}, {"leg", true, {Item(2)}}, {"arm_right", true, {Item(3)}}};
    object.AddModel("m", spec);
    auto model = Load("m");
    CRenderObjFastModel o(model.get());
    EXPECT_EQ(o.GetNameCount(), 3);
    EXPECT_STREQ(o.GetNamedItem(2), "arm_right");
    EXPECT_EQ(o.GetNamedItem(3), nullptr);
    // The capital letter matches no part, so all three still draw.
    o.HideParts("Arm");
    EXPECT_EQ(Drawn(o), (std::vector<int>{1, 2, 3}));
    o.HideParts("arm");
    EXPECT_EQ(Drawn(o), (std::vector<int>{2}));
    // Showing works on the same kind of substring and undoes hiding part by part: "arm_right"
    // returns while "arm_left" stays hidden.
    o.ShowParts("_right");
    EXPECT_EQ(Drawn(o), (std::vector<int>{2, 3}));
    ASSERT_NE(o.FindNamedItem("leg"), nullptr);
    // Looking up a name needs the whole of it, unlike hiding: "le" is contained in "leg" and still
    // finds nothing.
    EXPECT_EQ(o.FindNamedItem("le"), nullptr);
}

TEST_F(FastModelTest, StatesLightsAndColoursGoToThePartsOwnBlocks) {
    object.AddModel("m", Spec(1));
    auto model = Load("m");
    CRenderObjFastModel o(model.get());
    // The pointers lead straight into the part's blocks, so the checks below see each setter's
    // effect without a render.
    auto* state = static_cast<ZQGL::GeoPrimState*>(o.FindPartSymbol("GeoPrimState"));
    auto* light = static_cast<float*>(o.FindPartSymbol("Light"));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(light, nullptr);
    // Spec gives the part no such block, and a missing one is reported as null.
    EXPECT_EQ(o.FindPartSymbol("IrradLight"), nullptr);
    // The defaults were applied: depth test 1 maps to method 4.
    EXPECT_EQ(state->depthTestMethod, 4u);
    // Values are translated on their way into the block: 2 becomes method 1, just as the default 1
    // becomes method 4.
    o.SetRenderState(1, 2);
    EXPECT_EQ(state->depthTestMethod, 1u);
    o.SetRenderState(3, 1); // not a part state: nothing changes
    EXPECT_EQ(state->depthTestMethod, 1u);
    o.ResetRenderStates();
    EXPECT_EQ(state->depthTestMethod, 4u);
    // The argument is alpha, red, green, blue from the top byte down, while the block holds red,
    // green, blue, alpha as floats from index 24. Alpha 0x80 is 128, stored as 128/255, about
    // 0.502.
    o.SetColour(0, 0x80FF0000);
    EXPECT_FLOAT_EQ(light[24], 1.0f);
    EXPECT_FLOAT_EQ(light[25], 0.0f);
    EXPECT_NEAR(light[27], 128.0f / 255, 1e-6);
    // The x, y and z of light 1 lie four floats apart, at 1, 5 and 9, with its colour at 16 to 19.
    // The colour passed in has alpha 0, yet 1 is stored.
    o.SetLight(1, CFVector3(0.5f, -1, 2), 0x0000FF00);
    EXPECT_FLOAT_EQ(light[1], 0.5f);
    EXPECT_FLOAT_EQ(light[5], -1);
    EXPECT_FLOAT_EQ(light[9], 2);
    EXPECT_FLOAT_EQ(light[17], 1.0f);
    EXPECT_FLOAT_EQ(light[19], 1.0f); // alpha 1
    o.SetShadowStates();
    EXPECT_TRUE(state->depthTestMethod == 8u || state->depthTestMethod == 5u);
    EXPECT_EQ(state->transparencyMethod, 1u);
}

TEST_F(FastModelTest, SceneUpdateDrawsItsModels) {
    object.AddModel("m", Spec(4));
    object.AddModel("m.variation1", Spec(5));
    auto model = Load("m");
    // a gets variation 0 with 4 triangles and b variation 1 with 5, so the log tells them apart.
    CRenderObjFastModel a(model.get()), b(model.get());
    // Declared after the objects, so it is destroyed before them and is not left holding pointers
    // to dead ones.
    CRenderScene scene("arena");
    scene.Append(&a);
    scene.Append(&b);
    // Hiding an object stops its drawing but not the visit: the visitor still counts two.
    b.visible = false;
    struct Count : CRenderObjVisitor {
        int n = 0;
        void Visit(CRenderObj*) override { ++n; }
    } count;
    scene.Accept(&count);
    EXPECT_EQ(count.n, 2);
    gfx->log.clear();
    scene.Update();
    EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 4"), 1);
    EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 5"), 0);
    // While the device is lost nothing draws.
    CRender::OnDeviceLostWait();
    EXPECT_TRUE(Drawn(scene).empty());
    CRender::OnDeviceRestored();
    EXPECT_EQ(Drawn(scene), std::vector<int>{4});
}

TEST_F(FastModelTest, DrawModelPlacesTheSlotsObjectAndLeavesStatesAsTheyWere) {
    object.AddModel("m", Spec(6));
    auto model = Load("m");
    CRenderObjFastModel o(model.get());
    // The slot refers to a local object, so it is emptied at the end of the test before that
    // object goes.
    CRender::SetModelSlot(3, &o);
    // Read before the draw, to show that DrawModel puts back both the state and the material
    // colour it was given as 0xFF00FF00.
    const int cull = RENDERSTATE_Get(5);
    const std::uint32_t material = CRender::GetColour(0);
    const CFVector3 at(1, 2, 3);
    gfx->log.clear();
    CRender::DrawModel(3, &at, 2, 0xFF00FF00, nullptr);
    EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 6"), 1);
    // Scale 2 lands on the diagonal and the position in row 3, where m[3][1] is the y of `at`. The
    // corner element stays 1 and is not scaled.
    EXPECT_FLOAT_EQ(o.transform.m[0][0], 2);
    EXPECT_FLOAT_EQ(o.transform.m[2][2], 2);
    EXPECT_FLOAT_EQ(o.transform.m[3][1], 2);
    EXPECT_FLOAT_EQ(o.transform.m[3][3], 1);
    EXPECT_EQ(RENDERSTATE_Get(5), cull);
    // A depth of 1 means no pushed value was left behind on this state's stack.
    EXPECT_EQ(RENDERSTATE_Depth(5), 1);
    EXPECT_EQ(CRender::GetColour(0), material);

    // A turned object keeps its turn, scaled, at the new place.
    const CFMatrix4 turn{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 7, 7, 1};
    // The turn's own position (7, 7, 7) is replaced by `at`, so m[3][0] is 1. Its entries 1 and -1
    // become 3 and -3 under scale 3.
    CRender::DrawModel(3, &at, 3, 0xFFFFFFFF, &turn);
    EXPECT_FLOAT_EQ(o.transform.m[0][1], 3);
    EXPECT_FLOAT_EQ(o.transform.m[1][0], -3);
    EXPECT_FLOAT_EQ(o.transform.m[3][0], 1);

    // Empty and outside slots draw nothing.
    gfx->log.clear();
    CRender::DrawModel(4, &at, 1, 0xFFFFFFFF, nullptr);
    CRender::DrawModel(11, &at, 1, 0xFFFFFFFF, nullptr);
    CRender::DrawModel(-1, &at, 1, 0xFFFFFFFF, nullptr);
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 0);
    CRender::SetModelSlot(3, nullptr);
}

TEST_F(FastModelTest, AnExhaustedPoolGivesObjectsWithoutParts) {
    object.AddModel("m", Spec(1));
    auto model = Load("m");
    std::vector<FastModelPartArrays*> taken;
    // Drains the pool until it answers null. The count below also requires that it was full, so
    // any object still holding a block would make this test fail.
    while (FastModelPartArrays* block = RENDER_TakeFastModelBlock())
        taken.push_back(block);
    EXPECT_EQ(taken.size(), std::size_t(kFastModelPoolBlocks));
    CRenderObjFastModel o(model.get());
    // Without a block the object has nowhere to keep per-part data, so drawing and symbol lookup
    // have to cope with a null `arrays`.
    EXPECT_EQ(o.arrays, nullptr);
    EXPECT_TRUE(Drawn(o).empty());
    EXPECT_EQ(o.FindPartSymbol("Light"), nullptr);
    // The pool is shared by the whole process, so later tests depend on these going back.
    for (FastModelPartArrays* block : taken)
        RENDER_GiveFastModelBlock(block);
}

} // namespace

namespace {

// Adds a model with two named parts and two texture slots. One slot has two records and the other
// one, which lets a test tell binding a slot from binding a single record.
class FastModelTextureTest : public FastModelTest {
protected:
    std::vector<ZQGL::TAR*> records; // slot "abcd": 0 and 1; slot "wxyz": 2
    std::unique_ptr<CRenderFastModel> model;

    void SetUp() override {
        FastModelTest::SetUp();
        std::vector<uint8_t> tar(48, 0);
        // Each record is 48 zero bytes apart from these four characters, and no image is bound to
        // it yet.
        std::memcpy(&tar[4], "fail", 4);
        uint32_t tars[3];
        for (int i = 0; i < 3; ++i) {
            tars[i] = object.AddData(tar.data(), tar.size());
            object.AddTyped("ZQGL::TAR", "tar" + std::to_string(i), tars[i], 48);
        }
        rmwrite::ModelSpec spec = Spec(1);
        spec.parts = {{"net_frame", true, {Item(1)}}, {"net_mesh", true, {Item(2)}}};
        spec.textureSlots = {{"abcd", {tars[0], tars[1]}}, {"wxyz", {tars[2]}}};
        object.AddModel("net", spec);
        model = Load("net");
        ASSERT_EQ(model->GetPartCount(), 1) << Printed();
        // The loader has let go of its tables: find the records by their slots.
        CRenderObjFastModel probe(model.get());
        ZQGL::TAR* const* found = nullptr;
        int count = 0;
        ASSERT_EQ(probe.FindTextureSlot("abcd", &count, &found), 0);
        ASSERT_EQ(count, 2);
        // Copied out at once, because the next FindTextureSlot call overwrites `found` and
        // `count`.
        records = {found[0], found[1]};
        ASSERT_EQ(probe.FindTextureSlot("wxyz", &count, &found), 0);
        records.push_back(found[0]);
        // The probe used up variation 0, the only one. Without this the first object of a test
        // would be beyond the last variation and have no parts.
        model->nextVariation = 0;
    }
    void TearDown() override {
        // The model points into an image that the base TearDown frees, so it has to go first.
        model.reset();
        FastModelTest::TearDown();
    }
    static std::vector<uint8_t> Archive(const char* name) {
        shapewrite::ShapeImage image;
        image.code = 0x7D;
        image.width = image.height = 2;
        // Four pixels of four bytes, all 0xFF, so the first byte of the texture has a known value
        // to compare with.
        image.pixels.assign(16, 0xFF);
        image.name = name;
        shapewrite::ShapeArchiveWriter writer;
        writer.add(name, image);
        return writer.build();
    }
};

TEST_F(FastModelTextureTest, ALibraryBindsTheSlotsNamedLikeItsTextures) {
    CRenderObjFastModel o(model.get());
    int count = 0;
    ZQGL::TAR* const* tars = nullptr;
    // A name that is not found also clears both outputs, so nothing from an earlier lookup
    // lingers.
    EXPECT_EQ(o.FindTextureSlot("none", &count, &tars), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tars, nullptr);

    ArenaBytes archive(Archive("abcd"));
    const SHAPE* image = ZQGL::FindShapeInFile(archive.data(), archive.size(), "abcd");
    ASSERT_NE(image, nullptr);
    const SHAPE* before = records[2]->GetShape();
    CTextureLibrary library(1, 0);
    // Nothing here deletes the texture file, which is handed to the library. The archive is
    // declared before the library and so outlives it.
    library.SetTextureFile(0, new CTextureFile(archive.data(), archive.size(), false), true);
    library.ForEach(&o, CTextureLibrary::ApplyTextureToModel, CTextureLibrary::ApplyFileToModel);
    EXPECT_EQ(records[0]->GetShape(), image);
    EXPECT_EQ(records[1]->GetShape(), image);
    EXPECT_EQ(records[2]->GetShape(), before);

    // Takes the image of one record and gives it to the records of every slot, including "wxyz",
    // which the library left alone.
    o.BindAllTextures(records[0]);
    EXPECT_EQ(records[2]->GetShape(), image);

    // Samplers clamp only for parts whose names hold the text.
    for (ZQGL::TAR* tar : records)
        tar->clampU = tar->clampV = 1;
    // Neither "net_frame" nor "net_mesh" contains "goal", so the samplers keep their 1. "_mesh"
    // matches one part, and then the records of both slots change to 3.
    o.SetPartSamplers("goal");
    EXPECT_NE(records[0]->clampU, 3u);
    o.SetPartSamplers("_mesh");
    EXPECT_EQ(records[0]->clampU, 3u);
    EXPECT_EQ(records[2]->clampV, 3u);
}

TEST_F(FastModelTextureTest, ARestoreReloadsTheTexturesOnce) {
    ArenaBytes archive(Archive("abcd"));
    CRenderObjFastModel o(model.get());
    CTextureFile file(archive.data(), archive.size(), false);
    o.ApplyTextureFile(&file);
    sys::GfxTexture* texture = records[0]->GetTexture();
    ASSERT_NE(texture, nullptr);
    // The device texture's first byte: scribbled over, then refilled by a reload.
    auto firstByte = [&](const uint8_t* write) {
        sys::GfxLockedRect locked{};
        EXPECT_GE(texture->LockRect(0, &locked, nullptr, 0), 0);
        // Read before the overwrite, so one call both checks the old byte and leaves a mark for
        // the next check.
        const uint8_t value = *static_cast<uint8_t*>(locked.pBits);
        if (write != nullptr)
            *static_cast<uint8_t*>(locked.pBits) = *write;
        texture->UnlockRect(0);
        return value;
    };
    const uint8_t zero = 0;
    // The zero written here is the marker: as long as it survives, the texture has not been
    // reloaded.
    EXPECT_EQ(firstByte(&zero), 0xFF);
    o.Render();
    EXPECT_EQ(firstByte(nullptr), 0) << "no reload without a restore";
    // Loss and restore touch no texel by themselves in this check; the reload is looked for after
    // the next Render.
    CRender::OnDeviceLostWait();
    CRender::OnDeviceRestored();
    o.Render();
    EXPECT_EQ(firstByte(&zero), 0xFF) << "reloaded after the restore";
    o.Render();
    EXPECT_EQ(firstByte(nullptr), 0) << "only once";
}

} // namespace

namespace {

// Records the pose requests a skeleton passes on.
struct PoseLog : ISkeletonClient {
    // Each entry reads part:type:argument, so "7:0:1" is part 7, type 0, argument 1.
    std::vector<std::string> asked;
    CFMatrix4 matrices[4] = {};
    CFMatrix4* GetPose(int part, int type, int argument) override {
        asked.push_back(std::to_string(part) + ":" + std::to_string(type) + ":" +
                        std::to_string(argument));
        return matrices;
    }
    int GetPartProperty(int, int) override { return 0; }
    void SetPartProperty(int, int, int) override {}
};

TEST_F(FastModelTest, SkinsAskForTheirPoseOncePerRenderInTheFlagsOrder) {
    object.AddModel("skater", Spec(1));
    auto model = Load("skater");
    CSkeleton skeleton;
    PoseLog log;
    skeleton.SetCallbacks(&log);
    // The 7 is the part number that comes back in each logged request.
    RenderSkin skin(model.get(), &skeleton, 7);
    EXPECT_TRUE(skin.IsModel());
    struct Case {
        bool mode3, mode4;
        std::vector<std::string> asked;
    };
    // Type 3 is asked for before the plain request and type 4 after it, whichever flags are set.
    // The plain request is there in all four cases.
    const Case cases[] = {{false, false, {"7:0:1"}},
                          {true, false, {"7:3:0", "7:0:1"}},
                          {true, true, {"7:3:0", "7:0:1", "7:4:1"}},
                          {false, true, {"7:0:1", "7:4:1"}}};
    for (const Case& c : cases) {
        // One skin serves all cases, so the flags must take effect at the next render and not at
        // construction.
        skin.poseMode3 = c.mode3;
        skin.poseMode4 = c.mode4;
        log.asked.clear();
        EXPECT_EQ(Drawn(skin), std::vector<int>{1});
        EXPECT_EQ(log.asked, c.asked) << c.mode3 << c.mode4;
    }
    // The log is declared after the skeleton and is destroyed first, so the skeleton must let go
    // of it here.
    skeleton.SetCallbacks(nullptr);
}

} // namespace

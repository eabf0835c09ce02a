/*
 * Checks the front end's drawing by its geometry and bookkeeping instead of by pixels. The fixture
 * sets up a draw context and a small hand-made font; a test prepares front-end objects, hands them
 * to the context, then reads the vertices waiting in the batch, the records in the context's
 * caches or its count of builds. Objects are cached by address, and their change flags decide
 * whether a draw lays them out again, recolours the stored quads or replays them. The last test
 * takes the same path from a written package through the engine's update and render.
 */
#include "cmn/fesystem/feplayermanager.h"
#include "feng_support_fixture.h"
#include "fontwrite/font_writer.h"
#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A drawn quad in front-end units: its top-left corner and right edge,
// relative to the screen centre.
struct Quad {
    float left, top, right;
    // Orders quads by row, then from left to right, so expected lists do not depend on the order
    // of drawing. In "AB" the "B" comes first, because its top is 0 and that of "A" is 1.
    bool operator<(const Quad& o) const { return std::tie(top, left) < std::tie(o.top, o.left); }
};

// Gives each test a fresh context and font, so build counts and cache records start from nothing.
class FEDrawTest : public FEngSupportTest {
protected:
    void SetUp() override {
        FEngSupportTest::SetUp();
        FEDRAW_CreateContext();
        context = FEDRAW_GetContext();
        ASSERT_NE(context, nullptr);
        context->Setup(1);
        context->enabled = 1;
        // "A": 6 x 8 one unit down, advance 7; "B": 4 x 8 one unit right,
        // advance 5, 2 closer after "A"; " ": 2 x 1, advance 3. Lines of 10.
        fontData = fontwrite::FontWriter()
                       .glyph({32, 2, 1, 20, 0, 3, 0, 0})
                       .glyph({65, 6, 8, 0, 0, 7, 0, 1})
                       .glyph({66, 4, 8, 8, 0, 5, 1, 0})
                       .kern(65, 66, -2)
                       .lineheight(8, 2)
                       .sheet(64, 32)
                       .build();
        font = new CRenderFont(fontData.data(), std::uint32_t(fontData.size()), false);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetFont(), nullptr);
        // One front-end unit is one pixel from the centre.
        FE_LayoutScales() = FELayoutScales{0.8f, 0.8f, 0.8f, 0.8f};
    }
    // Undoes SetUp in reverse: the context with its cached text goes before the font it was laid
    // out from, and the base fixture goes last.
    void TearDown() override {
        FE_DeleteDrawContext();
        delete font;
        FEngSupportTest::TearDown();
    }

    // Allocates the object's data before the setters write into it, then makes it opaque white and
    // of unit size. The sizes passed in are bytes: 68 is the 17 common words (colour, pivot,
    // position, rotation, size), 84 adds four texture coordinates, and 148 adds four corner
    // colours of four words each.
    static void Prepare(FEObject& o, std::uint32_t size) {
        o.AllocData(size);
        o.SetColor(FEColor{255, 255, 255, 255}, false);
        o.SetSize(1, 1, 1, false);
    }
    // The batch's quads since the last flush (texture changes flush).
    std::vector<Quad> Quads() const {
        std::vector<Quad> out;
        const CFEQuadBatch& b = context->batch;
        // Four vertices make a quad, the first being its top-left corner and the second its
        // top-right. Testing v + 3 keeps an empty batch or an incomplete quad out without
        // subtracting from an unsigned count. Taking off 400 and 300 moves the origin to the
        // centre of the 800 x 600 screen.
        for (std::uint32_t v = 0; v + 3 < b.vertexCount; v += 4)
            out.push_back(
                {b.positions[v][0] - 400, b.positions[v][1] - 300, b.positions[v + 1][0] - 400});
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<Quad> DrawText(const char16_t* text, std::uint32_t justification = 0,
                               std::uint32_t maxWidth = 0) {
        FEString s;
        Prepare(s, 68);
        s.text.Assign(text);
        s.justification = justification;
        s.maxWidth = maxWidth;
        // Marks the string as changed so that it is laid out and not replayed from a cache record.
        s.flags = FEO_Changed;
        s.resourceHandle = reinterpret_cast<std::uintptr_t>(font);
        // Empties the batch first, so that Quads() sees this string alone.
        context->batch.Flush();
        context->DrawString(&s);
        std::vector<Quad> quads = Quads();
        // The cache knows the string by its address, and this one is a local about to go. Without
        // the release, the next call's string could sit at the same address and find the old
        // record.
        FEDRAW_ReleaseObjectCache(&s);
        return quads;
    }

    CFEDrawContext* context = nullptr;
    std::vector<std::uint8_t> fontData;
    CRenderFont* font = nullptr;
};

TEST_F(FEDrawTest, TextIsLaidOutGlyphByGlyph) {
    // "A" at pen 0 (left edge 0), "B" at 7 - 2 = 5 plus its offset of 1.
    const Quad a{0, 1, 6}, b{6, 0, 10};
    // The line "AB" is 7 - 2 + 5 = 10 wide, so centring moves it by -5 and right alignment by -10.
    // Justification is a set of bits: 1 centre, 2 right, 4 middle, 8 bottom. A maximum width of 5
    // halves advances and glyph widths but not offsets: "B" starts at 5 / 2 + 1 = 3.5 and is 2
    // wide, while "A" keeps its top at 1. A skipped character still parts the kerning pair, so "B"
    // then starts at 7 + 1 = 8.
    const struct {
        const char16_t* text;
        std::uint32_t justification, maxWidth;
        std::vector<Quad> quads; // sorted by top, then left
        const char* why;
    } cases[] = {
        {u"AB", 0, 0, {b, a}, "kerning after the first character"},
        {u"AB", 1, 0, {{1, 0, 5}, {-5, 1, 1}}, "centred on the line width of 10"},
        {u"AB", 2, 0, {{-4, 0, 0}, {-10, 1, -4}}, "right"},
        {u"AB", 3, 0, {{-4, 0, 0}, {-10, 1, -4}}, "right wins over centre"},
        {u"AB", 4, 0, {{6, -5, 10}, {0, -4, 6}}, "middle of the height of 10"},
        {u"AB", 12, 0, {{6, -10, 10}, {0, -9, 6}}, "bottom wins over middle"},
        {u"AB", 0, 5, {{3.5f, 0, 5.5f}, {0, 1, 3}}, "squeezed to half its width"},
        {u"AB", 0, 10, {b, a}, "a width the line fits is no squeeze"},
        {u"A\nB", 0, 0, {a, {1, 10, 5}}, "second line, no kerning after the break"},
        {u"A^B", 0, 0, {a, {1, 10, 5}}, "the caret breaks too"},
        {u"A\rB", 0, 0, {{8, 0, 12}, a}, "a carriage return draws nothing and does not advance"},
        {u"AxB", 0, 0, {{8, 0, 12}, a}, "a character without a glyph is skipped"},
        {u"", 0, 0, {}, "nothing"},
    };
    for (const auto& c : cases) {
        const std::vector<Quad> quads = DrawText(c.text, c.justification, c.maxWidth);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(quads.size(), c.quads.size()) << c.why;
        for (std::size_t i = 0; i < quads.size(); ++i) {
            EXPECT_FLOAT_EQ(quads[i].left, c.quads[i].left) << c.why << " #" << i;
            EXPECT_FLOAT_EQ(quads[i].top, c.quads[i].top) << c.why << " #" << i;
            EXPECT_FLOAT_EQ(quads[i].right, c.quads[i].right) << c.why << " #" << i;
        }
    }
    // Only the first line is measured: "AAA" after the break would give 21.
    EXPECT_FLOAT_EQ(FEDRAW_LineWidth(font, u"AB\nAAA"), 10);
    // Two lines of 10 with the extra 3 between them. The break itself adds 10 + 3 to the next
    // line's start, but a last line without glyphs adds no height, hence 13 below.
    EXPECT_FLOAT_EQ(FEDRAW_TextHeight(font, u"A\nB", 3), 23);
    EXPECT_FLOAT_EQ(FEDRAW_TextHeight(font, u"A\n", 3), 13) << "no glyph after the break";
    EXPECT_FLOAT_EQ(FEDRAW_TextHeight(font, u"", 3), 10);
    EXPECT_EQ(FEDRAW_TextHeight(font, nullptr, 3), 0);
}

TEST_F(FEDrawTest, LongTextsAndAFullCacheDrawUncached) {
    FEString s;
    Prepare(s, 68);
    s.resourceHandle = reinterpret_cast<std::uintptr_t>(font);
    s.flags = FEO_Changed;
    // 1023 glyphs is the longest text that still gets a record; one more goes straight to the
    // batch.
    s.text.Assign(std::u16string(1023, u'A').c_str());
    context->DrawString(&s);
    EXPECT_NE(context->textCache.FindRecord(&s), nullptr);
    s.text.Assign(std::u16string(1024, u'A').c_str());
    context->DrawString(&s);
    EXPECT_EQ(context->textCache.FindRecord(&s), nullptr) << "never cached";
    // The record of the shorter text must go as well, with its nodes, or a later replay would show
    // the old text.
    EXPECT_EQ(context->textCache.NodesInUse(), 0u);

    // With 255 records in use a new object goes uncached; one with a record keeps it.
    FEImage kept, fresh;
    Prepare(kept, 84);
    Prepare(fresh, 84);
    kept.flags = fresh.flags = FEO_Changed;
    context->DrawImage(&kept, 0, 0, 1, 1);
    // Each char lends a distinct address to serve as a record's key; no real object stands behind
    // it, so the cache may compare these pointers but not read through them. With the record of
    // "kept" they make 1 + 254 = 255.
    char others[254];
    for (char& o : others)
        ASSERT_NE(context->textCache.AllocRecord(reinterpret_cast<FEObject*>(&o), 1), nullptr);
    EXPECT_EQ(context->textCache.RecordsInUse(), 255u);
    context->DrawImage(&fresh, 0, 0, 1, 1);
    EXPECT_EQ(context->textCache.FindRecord(&fresh), nullptr);
    // Still flagged as changed, the moved image is laid out again although the cache is full, and
    // must end up with a record.
    kept.SetPosition(5, 5, 0, false);
    context->DrawImage(&kept, 0, 0, 1, 1);
    EXPECT_NE(context->textCache.FindRecord(&kept), nullptr);
}

TEST_F(FEDrawTest, UnchangedObjectsReplayAndAColourTrackOnlyRecolours) {
    FEImage image;
    Prepare(image, 84);
    image.SetSize(10, 10, 1, false);
    image.resourceHandle = reinterpret_cast<std::uintptr_t>(font->GetTexture());
    image.flags = FEO_Changed;
    context->DrawImage(&image, 0, 0, 1, 1);
    EXPECT_EQ(context->builds, 1u);
    const CFEDrawCache::Record* r = context->textCache.FindRecord(&image);
    ASSERT_NE(r, nullptr);
    // 10 wide about the centre at 400, so the left edge is at 400 - 5 = 395.
    EXPECT_FLOAT_EQ(r->head->corners[0][0], 395);

    // The move is made without raising a change flag. The cached corner therefore stays at 395
    // through the replay and the recolouring, and shows only at the rebuild, as 400 + 50 - 5 =
    // 445.
    image.SetPosition(50, 0, 0, false);
    image.flags = 0; // the engine saw no change: replayed
    context->DrawImage(&image, 0, 0, 1, 1);
    EXPECT_EQ(context->builds, 1u);
    EXPECT_FLOAT_EQ(r->head->corners[0][0], 395);

    image.SetColor(FEColor{0, 0, 255, 128}, false);
    image.flags = FEO_Changed | FEO_ColorRunning; // colour only: rewritten in place
    context->DrawImage(&image, 0, 0, 1, 1);
    EXPECT_EQ(context->builds, 1u);
    // FEColor lists blue, green, red, alpha, while the vertex colour is packed as alpha, red,
    // green, blue: {0, 0, 255, 128} becomes 0x80FF0000.
    EXPECT_EQ(r->head->colours[0], 0x80FF0000u);
    EXPECT_FLOAT_EQ(r->head->corners[0][0], 395);

    image.flags = FEO_Changed | FEO_ColorRunning | FEO_CommonRunning; // moved: rebuilt
    context->DrawImage(&image, 0, 0, 1, 1);
    EXPECT_EQ(context->builds, 2u);
    EXPECT_FLOAT_EQ(r->head->corners[0][0], 445);
    FEDRAW_ReleaseObjectData(&image);
    EXPECT_EQ(context->textCache.FindRecord(&image), nullptr);
}

TEST_F(FEDrawTest, GroupsPassTranslationOrTheirWholeMatrix) {
    // Unit size without a turn gives kind 1, a zero size kind 2, and any scaling or rotation kind
    // 3, which needs the whole matrix.
    const struct {
        float size[3];
        float turn; // quaternion z for a half turn: 1
        std::uint32_t kind;
    } cases[] = {{{1, 1, 1}, 0, 1}, {{2, 2, 1}, 0, 3}, {{0, 0, 0}, 0, 2}, {{1, 1, 1}, 1, 3}};
    for (const auto& c : cases) {
        FEGroup group;
        Prepare(group, 68);
        group.SetSize(c.size[0], c.size[1], c.size[2], false);
        group.SetPosition(10, 20, 0, false);
        if (c.turn != 0) {
            const float q[4] = {0, 0, c.turn, 0};
            group.SetVectorProperty(FEP_Rotation, q, false);
        }
        // Writes the group's transform into slot 5, replacing the previous case. Children find it
        // through their groupIndex, so a group has to begin before its children are transformed.
        context->BeginGroup(5, &group);
        EXPECT_EQ(context->groups[5].kind, c.kind) << c.size[0] << " " << c.turn;
    }
    // Kind 1: a child at (3, 4) moves by the group's translation only.
    FEGroup group;
    Prepare(group, 68);
    group.SetPosition(10, 20, 0, false);
    context->BeginGroup(5, &group);
    FEImage child;
    Prepare(child, 84);
    child.SetPosition(3, 4, 0, false);
    child.groupIndex = 5;
    float out[3];
    context->ObjectTransform(&child).Transform(0, 0, 0, out);
    // Centre plus group plus child: 400 + 10 + 3, and 300 + 20 + 4 below.
    EXPECT_FLOAT_EQ(out[0], 413);
    EXPECT_FLOAT_EQ(out[1], 324);
    // A nested group of kind 3 (size 2) scales its child's position too.
    FEGroup inner;
    Prepare(inner, 68);
    inner.SetSize(2, 2, 1, false);
    inner.groupIndex = 5;
    context->BeginGroup(6, &inner);
    child.groupIndex = 6;
    context->ObjectTransform(&child).Transform(0, 0, 0, out);
    // The inner group doubles the child's position and inherits the outer translation: 400 + 10 +
    // 2 * 3 = 416 and 300 + 20 + 2 * 4 = 328.
    EXPECT_FLOAT_EQ(out[0], 416);
    EXPECT_FLOAT_EQ(out[1], 328);
    // Past the table: nothing is written.
    context->BeginGroup(192, &inner);
    EXPECT_TRUE(context->groupOverflowReported);

    // At 800 x 600 with unit scales the front end's (0, 0) is the centre and
    // (320, 240) the bottom-right corner.
    FE_LayoutScales() = FELayoutScales{};
    // Index 0 takes the child out of both groups. A unit now covers 800 / 640 = 1.25 pixels, which
    // is why the fixture's scale of 0.8 makes it exactly one.
    child.groupIndex = 0;
    child.SetPosition(320, 240, 0, false);
    context->ObjectTransform(&child).Transform(0, 0, 0, out);
    EXPECT_FLOAT_EQ(out[0], 800);
    EXPECT_FLOAT_EQ(out[1], 600);
    child.SetPosition(0, 0, 0, false);
    context->ObjectTransform(&child).Transform(0, 0, 0, out);
    EXPECT_FLOAT_EQ(out[0], 400);
    EXPECT_FLOAT_EQ(out[1], 300);
}

TEST_F(FEDrawTest, RenderObjectsDrawsFarthestFirstAndOnlyInsideAFrame) {
    FEImage near, far, hidden;
    FEObject list(FE_List), group(FE_Group), effect(FE_Effect), anim(FE_AnimImage);
    for (FEObject* o : {static_cast<FEObject*>(&near), static_cast<FEObject*>(&far),
                        static_cast<FEObject*>(&hidden), &list, &group, &effect, &anim}) {
        Prepare(*o, 84);
        // Every object is flagged as changed, so one that leaves the build count alone was passed
        // over by its type or its hidden flag, not replayed.
        o->flags |= FEO_Changed;
    }
    hidden.flags |= FEO_Hidden;
    const FERenderItem items[] = {{&near, 1},   {&hidden, 2}, {&list, 3}, {&group, 4},
                                  {&effect, 5}, {&anim, 6},   {&far, 7}};
    context->RenderObjects(items, 7);
    EXPECT_EQ(context->builds, 0u) << "no frame open";

    const int depth = RENDERSTATE_Depth(4);
    FEDRAW_Begin();
    FEDRAW_Begin(); // never nests
    EXPECT_EQ(RENDERSTATE_Depth(4), depth + 1);
    context->RenderObjects(items, 7);
    EXPECT_EQ(context->builds, 2u);
    // New records go to the head of the list, so it reads backwards in drawing order: "far", at
    // depth 7, was drawn before "near", at depth 1.
    const CFEDrawCache::Record* head = context->textCache.Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->object, &near) << "drawn last";
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->object, &far);
    EXPECT_EQ(head->next->next, nullptr);
    FEDRAW_End();
    // The second end finds no open frame and must not pop the render state again.
    FEDRAW_End();
    EXPECT_EQ(RENDERSTATE_Depth(4), depth);
    EXPECT_FALSE(context->frameOpen);

    // Without a context nothing draws and nothing fails.
    FE_DeleteDrawContext();
    context = nullptr;
    FEDRAW_Begin();
    game->RenderObjects(items, 7);
    FEDRAW_End();
    EXPECT_EQ(RENDERSTATE_Depth(4), depth);
}

TEST_F(FEDrawTest, CodeListCellsAlignInsideTheirRectangles) {
    FECodeListBox list;
    Prepare(list, 68);
    list.SetGridSize(3, 1);
    list.SetTextPool(3, 8);
    list.SetTotalColumns(3);
    list.SetTotalRows(1);
    // The three columns start at -75, -25 and 25.
    list.widthBasis = 150; // cells of 50 x 20 from (-75, -10)
    list.heightBasis = 20;
    const auto fontHandle = reinterpret_cast<std::uintptr_t>(font);
    list.grid[0] = FEListCell{};
    list.grid[0].kind = FELC_Text;
    list.grid[0].text = list.PoolText(0);
    list.grid[0].text[0] = u'A';
    list.grid[0].handle = fontHandle;
    list.grid[1] = list.grid[0];
    // The copied cell still points at the text of cell 0; without its own pool text, writing "B"
    // would overwrite "A".
    list.grid[1].text = list.PoolText(1);
    list.grid[1].text[0] = u'B';
    list.grid[1].layout = 2; // right
    list.grid[2].kind = FELC_Image;
    // The image borrows the font's own texture. Another texture would flush the batch between
    // cells, and Quads() would miss the glyphs drawn before it.
    list.grid[2].handle = reinterpret_cast<std::uintptr_t>(font->GetTexture());
    list.grid[2].scaleX = 16;
    list.grid[2].scaleY = 8;
    list.grid[2].layout = 1 | 8; // centred, bottom
    context->batch.Flush();
    context->DrawCodeList(&list);
    const std::vector<Quad> quads = Quads();
    // Sorted by top, the quads do not follow the cells: "B" at -10, "A" at -9, then the image at
    // 10 - 8 = 2.
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].left, 21); // "B": right edge 100 - 5, plus its offset
    EXPECT_FLOAT_EQ(quads[0].top, -10);
    EXPECT_FLOAT_EQ(quads[1].left, -75); // "A": one unit down
    EXPECT_FLOAT_EQ(quads[1].top, -9);
    EXPECT_FLOAT_EQ(quads[2].left, 42); // the image: 16 wide about x 125, 8 high at the bottom
    EXPECT_FLOAT_EQ(quads[2].right, 58);
    EXPECT_FLOAT_EQ(quads[2].top, 2);

    // An image cell without a texture and a text cell without text draw nothing.
    list.grid[2].handle = 0;
    list.grid[0].text = nullptr;
    context->batch.Flush();
    context->DrawCodeList(&list);
    EXPECT_EQ(Quads().size(), 1u);
}

TEST_F(FEDrawTest, ModelsAndThePreviewKeepTheRenderStatesBalanced) {
    FEObject preview(257), model(FE_Model), movie(FE_Movie);
    for (FEObject* o : {&preview, &model, &movie})
        Prepare(*o, 68);
    const std::uint32_t before = FEPlayerManager::RenderCount();
    // Both depths are read before the frame opens and compared after it closes, so a push left
    // behind by the frame or by one of the objects shows up.
    const int z = RENDERSTATE_Depth(0), colour = RENDERSTATE_Depth(4);
    FEDRAW_Begin();
    const FERenderItem items[] = {{&preview, 1}, {&model, 2}, {&movie, 3}};
    context->RenderObjects(items, 3);
    EXPECT_EQ(FEPlayerManager::RenderCount(), before) << "no preview in the handle";
    // The preview is rendered only once its handle is set; the same list then adds exactly one
    // render.
    preview.resourceHandle = 0x5000;
    context->RenderObjects(items, 3);
    EXPECT_EQ(FEPlayerManager::RenderCount(), before + 1);
    FEDRAW_End();
    EXPECT_EQ(RENDERSTATE_Depth(0), z);
    EXPECT_EQ(RENDERSTATE_Depth(4), colour);
}

TEST_F(FEDrawTest, ColouredImagesModulateEachCorner) {
    FEColoredImage image;
    Prepare(image, 148);
    image.SetColor(FEColor{255, 255, 255, 128}, false);
    const FEColor corners[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // Relies on the four corner properties having consecutive ids, in the order in which the
    // cached colours are stored.
    for (std::uint32_t i = 0; i < 4; ++i)
        image.SetColorProperty(FEP_TopLeft + i, corners[i], false);
    image.flags = FEO_Changed;
    context->DrawColoredImage(&image);
    // Coloured images are kept in a cache of their own, apart from text and plain images.
    const CFEDrawCache::Record* r = context->cbvCache.FindRecord(&image);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(context->textCache.FindRecord(&image), nullptr);
    // Blue, green, red and white, each at the image's half alpha.
    EXPECT_EQ(r->head->colours[0], 0x800000FFu);
    EXPECT_EQ(r->head->colours[1], 0x8000FF00u);
    EXPECT_EQ(r->head->colours[2], 0x80FF0000u);
    EXPECT_EQ(r->head->colours[3], 0x80FFFFFFu);
}

} // namespace

namespace {

TEST_F(FEDrawTest, APushedPackageDrawsThroughTheEngineAndReplaysOnTheNextFrame) {
    fngwrite::PackageWriter p = Package("Panel.fng");
    p.resources = {{1, "tex", {}}, {2, "font", {}}};
    using fngwrite::Word;
    // Colour, pivot, position (in front of the camera), rotation and size.
    const std::vector<std::uint32_t> common = {255, 255,     255,     255,     0,      0,
                                               0,   Word(0), Word(0), Word(1), 0,      0,
                                               0,   Word(1), Word(1), Word(1), Word(1)};
    fngwrite::Object image = fngwrite::SimpleObject(1, 1, "Image");
    // Indexes p.resources from zero: the image takes "tex" and the text below takes "font", names
    // that handles() maps to the real objects.
    image.resourceIndex = 0;
    image.properties = common;
    for (float f : {0.0f, 0.0f, 1.0f, 1.0f})
        image.properties.push_back(Word(f));
    fngwrite::Object text = fngwrite::SimpleObject(2, 2, "Text");
    text.resourceIndex = 1;
    text.properties = common;
    text.text = u"AB";
    text.flags = 1; // its own text, not a localized one
    p.objects = {image, text};
    WritePackages({p});
    handles()["tex"] = reinterpret_cast<std::uintptr_t>(font->GetTexture());
    handles()["font"] = reinterpret_cast<std::uintptr_t>(font);
    FEngine& engine = FEngine::Get();
    ASSERT_NE(CFEScreenManager::Get().PushPackage("Panel.fng"), nullptr);

    // Updates first, so that change flags are current, then renders between begin and end, since
    // nothing is drawn outside an open frame.
    auto frame = [&](std::int32_t ticks) {
        engine.Update(ticks);
        FEDRAW_Begin();
        engine.Render();
        FEDRAW_End();
    };
    frame(0);
    EXPECT_EQ(context->builds, 2u);
    EXPECT_EQ(context->textCache.RecordsInUse(), 2u);
    EXPECT_EQ(context->textCache.NodesInUse(), 3u) << "one image, two glyphs";
    frame(200); // the scripts end
    // Counted only after the scripts have ended, as frames before that may still build.
    const std::uint32_t builds = context->builds;
    const std::size_t drawn = gfx->log.size();
    frame(20);
    EXPECT_EQ(context->builds, builds) << "nothing changed: replayed";
    // The device log must grow all the same: a replay skips the layout, not the drawing.
    EXPECT_GT(gfx->log.size(), drawn);

    // Unloading releases the package's cached quads.
    CFEScreenManager::Get().UnloadPackage("Panel.fng");
    EXPECT_EQ(context->textCache.RecordsInUse(), 0u);
}

} // namespace

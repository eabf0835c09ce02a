/*
 * Feeds vertices to the immediate buffers on the null graphics system and checks the draws that
 * reach its text log. A buffer collects vertices, sends them by itself when a batch is full, and
 * otherwise sends on a type change, on Flush, or on End for strips and fans. The fixture sets a
 * display mode and empties the log first, so each test counts draws of its own. Tests that look at
 * draws clear the log again once their buffer is set up.
 */
#include "null_device_fixture.h"

#include "lib/zqgl/immediate_buffer.h"
#include "lib/zqgl/state_cache.h"

using namespace sys::gfx;

namespace {

class ImmediateBufferTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;
    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        gfx->log.clear();
    }
    // The primitive counts of the user-pointer draws so far.
    std::vector<int> Draws() const {
        std::vector<int> out;
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitiveUP ", 0) == 0) {
                // A logged line holds type, primitive count and stride in that order;
                // "DrawPrimitiveUP 4 1 24" yields 1.
                unsigned type = 0, primitives = 0, stride = 0;
                std::sscanf(line.c_str(), "DrawPrimitiveUP %u %u %u", &type, &primitives, &stride);
                out.push_back(int(primitives));
            }
        return out;
    }
};

TEST_F(ImmediateBufferTest, StripsAndFansContinueAcrossBatches) {
    // Each vertex's x is its index, so keptFirst names the vertex carried over: a strip goes on
    // from its last two, a fan from its centre and its last.
    struct Case {
        int32_t type;
        float keptFirst; // x of the first vertex of the next batch
    } cases[] = {{PT_TRIANGLESTRIP, float(ZQGL::kImmediateVertices - 2)}, {PT_TRIANGLEFAN, 0.0f}};
    for (const Case& c : cases) {
        ZQGL::ImmediateBuffer buffer;
        ASSERT_TRUE(buffer.Init());
        buffer.SetPrimitiveType(c.type);
        gfx->log.clear();
        for (int i = 0; i < ZQGL::kImmediateVertices; ++i)
            buffer.AddVertex(float(i), 0, 0, 1, 0xFFFFFFFF);
        EXPECT_EQ(Draws(), std::vector<int>{ZQGL::kImmediateVertices - 2}) << c.type;
        ASSERT_EQ(buffer.GetCount(), 2) << c.type;
        EXPECT_EQ(buffer.GetX(0), c.keptFirst) << c.type;
        EXPECT_EQ(buffer.GetX(1), float(ZQGL::kImmediateVertices - 1)) << c.type;
        // Two vertices were carried over, so a single new one completes one triangle, and End
        // sends exactly that.
        buffer.AddVertex(1e4f, 0, 0, 1, 0);
        buffer.End(); // strips and fans end their batch
        EXPECT_EQ(Draws(), (std::vector<int>{ZQGL::kImmediateVertices - 2, 1})) << c.type;
        EXPECT_EQ(buffer.GetCount(), 0);
    }
}

TEST_F(ImmediateBufferTest, ListsFlushOnlyWholePrimitives) {
    ZQGL::ImmediateBuffer buffer;
    ASSERT_TRUE(buffer.Init());
    buffer.SetPrimitiveType(PT_TRIANGLELIST);
    // With the batch size 0x4000, this leaves one vertex to go before 0x3FFF = 16383 = 3 x 5461,
    // the largest count that holds whole triangles only.
    for (int i = 0; i < ZQGL::kImmediateVertices - 2; ++i) {
        buffer.AddVertex(float(i), 0, 0, 2, 0);
        if ((i + 1) % 3 == 0)
            buffer.End(); // a list does not end its batch
    }
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(buffer.GetX(1), 0.5f); // divided by w
    buffer.AddVertex(0, 0, 0, 1, 0); // the 0x3FFF-th: a multiple of three
    EXPECT_EQ(Draws(), std::vector<int>{(ZQGL::kImmediateVertices - 1) / 3});
    EXPECT_EQ(buffer.GetCount(), 0);

    ZQGL::ImmediateBuffer lines;
    ASSERT_TRUE(lines.Init());
    lines.SetPrimitiveType(PT_LINELIST);
    gfx->log.clear();
    for (int i = 0; i < ZQGL::kImmediateVertices; ++i)
        lines.AddVertex(0, 0, 0, 1, 0);
    EXPECT_EQ(Draws(), std::vector<int>{ZQGL::kImmediateVertices / 2});

    ZQGL::ImmediateBuffer points;
    ASSERT_TRUE(points.Init());
    points.SetPrimitiveType(PT_POINTLIST);
    gfx->log.clear();
    for (int i = 0; i < 10; ++i)
        points.AddVertex(0, 0, 0, 1, 0);
    points.End();
    points.SetPrimitiveType(PT_POINTLIST); // the same type: no flush
    EXPECT_TRUE(Draws().empty());
    for (int i = 10; i < ZQGL::kImmediateVertices; ++i)
        points.AddVertex(0, 0, 0, 1, 0);
    EXPECT_EQ(Draws(), std::vector<int>{ZQGL::kImmediateVertices});
    // The full batch emptied the buffer, so this point is alone in it and the type change sends it
    // as a draw of one point.
    points.AddVertex(0, 0, 0, 1, 0);
    points.SetPrimitiveType(PT_LINESTRIP); // a change flushes
    EXPECT_EQ(Draws(), (std::vector<int>{ZQGL::kImmediateVertices, 1}));
}

TEST_F(ImmediateBufferTest, FlushSendsFormatStatesAndDividedTexCoords) {
    ZQGL::ImmediateTexBuffer buffer;
    ASSERT_TRUE(buffer.Init());
    EXPECT_EQ(buffer.GetState().textureEnable, 1u);
    EXPECT_EQ(buffer.GetState().alphaBlendMode, 0u);
    buffer.SetPrimitiveType(PT_TRIANGLELIST);
    gfx->log.clear();
    buffer.AddVertex(2, 4, 6, 2, 1, 1, 2, 0xFF00FF00);
    buffer.AddVertex(0, 0, 0, 1, 0, 0, 1, 0);
    buffer.AddVertex(0, 0, 0, 1, 0, 0, 1, 0);
    EXPECT_EQ(buffer.GetX(0), 1.0f);
    EXPECT_EQ(buffer.Flush(), 0);
    // FindPrefix gives -1 when nothing matches. Format 322 is 0x142, XYZ | DIFFUSE | TEX1: three
    // floats, a colour and two floats make the stride of 24.
    EXPECT_GE(FindPrefix("SetVertexShader 322"), 0);
    EXPECT_GE(FindPrefix("SetTransform 256"), 0);
    EXPECT_GE(FindPrefix("DrawPrimitiveUP 4 1 24"), 0);
    EXPECT_EQ(buffer.Flush(), 0); // empty: nothing more
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 1);
}

} // namespace

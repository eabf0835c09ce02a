// The create-player screen's figure as the page gets it: the page hands
// InitHWND its picture object, the preview draws the edited player on Mesa
// (SDL's offscreen video) on the cooperative task list and shows each new
// frame in the picture as a PNG, telling the page "RenderedPlayerReady";
// an edit of the player's look changes the picture, a second start
// replaces the first, and Exit stops it.
#include "../fesystem/preview_content.h"
#include "charwrite/charwrite.h"
#include "cmn/automation/comutil.h"
#include "cmn/automation/control.h"
#include "cmn/automation/createplayer.h"
#include "cmn/automation/playerpreview.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "open_front_end.h"
#include "rmwrite/rmset.h"
#include "support/gl_driver.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "sys/browser_host.h"
#include "sys/gfx_gl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The page's picture: what its "Show" was last given.
class Picture final : public sys::IDispatch {
public:
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        if (!withShow || std::strcmp(name, "Show") != 0)
            return sys::DISP_E_UNKNOWNNAME;
        *id = 3;
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args, int count,
                        sys::Variant*) override {
        if (id != 3 || count != 1 || args[0].type != sys::Variant::String)
            return sys::DISP_E_MEMBERNOTFOUND;
        url = COMBSTR_ToText(args[0].text);
        ++shown;
        return sys::S_OK;
    }
    bool withShow = true;
    int refs = 1;
    int shown = 0;
    std::string url;
};

// The RGB pixels of a PNG data URL whose deflate blocks are stored, as the
// program writes them; empty for anything else.
std::vector<std::uint8_t> Pixels(const std::string& url, int* width, int* height) {
    const std::string head = "data:image/png;base64,";
    if (url.compare(0, head.size(), head) != 0)
        return {};
    std::vector<std::uint8_t> png;
    std::uint32_t bits = 0;
    int have = 0;
    for (std::size_t i = head.size(); i < url.size() && url[i] != '='; ++i) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, url[i]);
        if (at == nullptr)
            return {};
        bits = bits << 6 | std::uint32_t(at - digits);
        if ((have += 6) >= 8) {
            have -= 8;
            png.push_back(std::uint8_t(bits >> have));
        }
    }
    auto be = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    std::vector<std::uint8_t> z;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t n = be(at);
        if (at + 12 + n > png.size())
            return {};
        const std::string type(png.begin() + std::ptrdiff_t(at + 4),
                               png.begin() + std::ptrdiff_t(at + 8));
        if (type == "IHDR") {
            *width = int(be(at + 8));
            *height = int(be(at + 12));
        } else if (type == "IDAT") {
            z.insert(z.end(), png.begin() + std::ptrdiff_t(at + 8),
                     png.begin() + std::ptrdiff_t(at + 8 + n));
        }
        at += 12 + n;
    }
    std::vector<std::uint8_t> raw;
    for (std::size_t at = 2; at + 5 <= z.size();) {
        const std::size_t n = z[at + 1] | std::size_t(z[at + 2]) << 8;
        raw.insert(raw.end(), z.begin() + std::ptrdiff_t(at + 5),
                   z.begin() + std::ptrdiff_t(std::min(z.size(), at + 5 + n)));
        const bool last = z[at] & 1;
        at += 5 + n;
        if (last)
            break;
    }
    const std::size_t row = std::size_t(*width) * 3 + 1;
    if (*width <= 0 || raw.size() != row * std::size_t(*height))
        return {};
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < *height; ++y)
        rgb.insert(rgb.end(), raw.begin() + std::ptrdiff_t(row * std::size_t(y) + 1),
                   raw.begin() + std::ptrdiff_t(row * std::size_t(y + 1)));
    return rgb;
}

class PlayerPreview : public LeagueTestDb {
protected:
    void SetUp() override {
        MEM_setheapsize(96 << 20);
        LeagueTestDb::SetUp();
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        CRender::InstallSystem(gl.release());
        gamedbwrite::LeagueDbSize z;
        z.teams = 3; // teams 1 and 2 wear the two sound uniforms
        z.playersPerTeam = 20;
        Start(z);
        auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            const std::filesystem::path at = std::filesystem::path(install.path()) / name;
            std::filesystem::create_directories(at.parent_path());
            std::ofstream(at, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
        write("gamedata/zqglrm.o", rmwrite::BuildRenderMethodSet().Write());
        previewtest::WriteContent(write);
        // The program's start leaves the render tuning and the loader; the
        // animation module and the skeleton buffers are the preview's own.
        TUNING_Create();
        files.CreateSlots();
        std::snprintf(files.roots[0], sizeof files.roots[0], "%s/", install.path().c_str());
        FEPlayerManager::SetFileLoader(&files);
        started = true;
        // Ticks pass as the test waits for them.
        TIMER_setstepped(true);
        TIMER_init(120);

        saved = *SHELL_Settings();
        ASSERT_NO_FATAL_FAILURE(OpenScriptedFrontEnd(pages, &events));
        player = CZRVCreatePlayerObject::Create();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(Call("Enter", {}), sys::S_OK);
    }
    void TearDown() override {
        PREVIEW_Shutdown();
        if (player)
            player->Release();
        if (FEHOST_GetHost()) {
            FEHOST_GetHost()->CloseFrontEnd();
            FEHOST_GetHost()->Release();
        }
        sys::set_browser_host(nullptr);
        FEHOST_SetControlMaker(nullptr);
        if (started) {
            *SHELL_Settings() = saved;
            FEPlayerManager::Destroy();
            FEPlayerManager::SetFileLoader(nullptr);
            files.DestroySlots();
            TUNING_Destroy();
            TIMER_shutdown();
            TIMER_setstepped(false);
        }
        IgnoreGlDriverAllocations(false);
        LeagueTestDb::TearDown();
        MEM_setheapsize(HEAP_DEFAULTSIZE);
    }
    sys::HRESULT Call(const char* name, std::vector<sys::Variant> args,
                      sys::InvokeKind kind = sys::InvokeKind::Method) {
        return sys::dispatch_call(player, name, kind, args.data(), int(args.size()), nullptr);
    }
    sys::HRESULT Put(const char* name, std::int32_t value) {
        return Call(name, {sys::Variant::Int(value)}, sys::InvokeKind::PropertyPut);
    }
    // Passes ticks one by one, the cooperative tasks running at each (the
    // background loads need real time) until done holds; false when it never does.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            TIMER_wait(1);
            if (FEPlayerManager* m = PREVIEW_Model(); m && m->IsLoading())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The picture once the loads are in and two more frames were shown.
    std::vector<std::uint8_t> SettledPicture(int* width, int* height) {
        EXPECT_TRUE(RunUntil([] { return PREVIEW_Model() && !PREVIEW_Model()->IsLoading(); }));
        const std::uint32_t frames = PREVIEW_Frames();
        EXPECT_TRUE(RunUntil([&] { return PREVIEW_Frames() >= frames + 2; }));
        return Pixels(picture.url, width, height);
    }
    int Fired(const char* name) const {
        int n = 0;
        for (const std::string& e : events.fired)
            n += e == name;
        return n;
    }

    CAsyncFileLoader files;
    bool started = false;
    ShellSettings saved{};
    sys::ScriptedBrowserHost pages{{}};
    testsupport::PageObject events{{"RenderedPlayerReady", "PlayerInformationChanged"}};
    CZRVCreatePlayerObject* player = nullptr;
    // Pictures outlive the preview, which lets them go at the end.
    Picture picture, other;
};

TEST_F(PlayerPreview, ThePictureShowsTheEditedPlayerAndFollowsHisLook) {
    // A page object without the picture's member starts nothing.
    Picture blind;
    blind.withShow = false;
    EXPECT_EQ(Call("InitHWND", {sys::Variant::Object(&blind)}), sys::S_FALSE);
    EXPECT_EQ(Call("InitHWND", {}), sys::S_FALSE);
    EXPECT_EQ(PREVIEW_GetState(), PREVIEW_STOPPED);
    // An exit before the preview's first run leaves nothing starting.
    ASSERT_EQ(Call("InitHWND", {sys::Variant::Object(&other)}), sys::S_OK);
    EXPECT_EQ(other.refs, 2);
    ASSERT_EQ(Call("Exit", {}), sys::S_OK);
    EXPECT_EQ(PREVIEW_GetState(), PREVIEW_STOPPED);
    EXPECT_EQ(other.refs, 1);
    ASSERT_EQ(Call("Enter", {}), sys::S_OK);

    ASSERT_EQ(Call("InitHWND", {sys::Variant::Object(&picture)}), sys::S_OK);
    ASSERT_TRUE(RunUntil([] { return PREVIEW_GetState() == PREVIEW_RUNNING; }));
    ASSERT_NE(PREVIEW_Model(), nullptr);
    ASSERT_EQ(Call("UpdateModel", {}), sys::S_OK);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> skater = SettledPicture(&width, &height);
    ASSERT_EQ(width, PREVIEW_WIDTH);
    ASSERT_EQ(height, PREVIEW_HEIGHT);
    ASSERT_EQ(skater.size(), std::size_t(width * height * 3));
    EXPECT_GT(Fired("RenderedPlayerReady"), 1);
    // The backdrop fills the picture: its rows (each one colour) from the
    // dark stands at the top to the ice at the bottom, stretched to the
    // picture's height.
    auto pixel = [&](const std::vector<std::uint8_t>& rgb, int x, int y) {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return std::uint32_t(rgb[at]) << 16 | std::uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
    };
    for (int y : {2, height / 2, height - 3}) {
        const std::uint32_t want =
            charwrite::CreatePlayerBackdropRow(y * charwrite::kCreatePlayerBackdropHeight / height);
        const std::uint32_t got = pixel(skater, 0, y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 24)
                << "row " << y << ": " << std::hex << got << " for " << want;
    }
    // Not blank: the figure stands in front of the backdrop, unlike its rows.
    int figure = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 1; x < width; ++x)
            figure += pixel(skater, x, y) != pixel(skater, 0, y);
    EXPECT_GT(figure, 500) << "no figure in the picture";

    // A goalie instead: another figure, another picture.
    ASSERT_EQ(Put("position", 4), sys::S_OK);
    const std::vector<std::uint8_t> goalie = SettledPicture(&width, &height);
    ASSERT_EQ(goalie.size(), skater.size());
    int changed = 0;
    for (std::size_t i = 0; i < goalie.size(); i += 3)
        changed += std::memcmp(&goalie[i], &skater[i], 3) != 0;
    EXPECT_GT(changed, 200) << "the picture did not follow the position";

    // Another team's jersey colours dress the figure anew.
    ASSERT_EQ(Put("team", 1), sys::S_OK);
    const std::vector<std::uint8_t> home = SettledPicture(&width, &height);
    ASSERT_EQ(Put("team", 2), sys::S_OK);
    const std::vector<std::uint8_t> away = SettledPicture(&width, &height);
    ASSERT_EQ(away.size(), home.size());
    changed = 0;
    for (std::size_t i = 0; i < away.size(); i += 3)
        changed += std::memcmp(&away[i], &home[i], 3) != 0;
    EXPECT_GT(changed, 200) << "the picture did not follow the jersey";

    // A second start replaces the running preview: the first picture is
    // let go and its layer closed before the next opens.
    EXPECT_EQ(picture.refs, 2);
    ASSERT_EQ(Call("InitHWND", {sys::Variant::Object(&other)}), sys::S_OK);
    EXPECT_EQ(picture.refs, 1);
    EXPECT_FALSE(CRender::IsOpen());
    ASSERT_TRUE(RunUntil([&] { return other.shown > 0; }));
    EXPECT_EQ(PREVIEW_GetState(), PREVIEW_RUNNING);
    const int firstShown = picture.shown;

    // Exit stops the preview: the render layer is closed and nothing more
    // is shown or fired.
    ASSERT_EQ(Call("Exit", {}), sys::S_OK);
    ASSERT_TRUE(RunUntil([] { return PREVIEW_GetState() == PREVIEW_STOPPED; }));
    EXPECT_FALSE(CRender::IsOpen());
    EXPECT_EQ(PREVIEW_Model(), nullptr);
    const int shown = other.shown, fired = Fired("RenderedPlayerReady");
    TIMER_wait(30);
    EXPECT_EQ(other.shown, shown);
    EXPECT_EQ(picture.shown, firstShown);
    EXPECT_EQ(Fired("RenderedPlayerReady"), fired);
}

} // namespace

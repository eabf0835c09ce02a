// The browser host over a real headless chromium: pages of a small tree call
// a root object through the bridge, the program fires their handlers and
// photographs them, and a browser that misbehaves or goes away is reported,
// never waited on for ever. Skipped only where chromium is not installed.
#include "sys/browser_chromium.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sys::HRESULT;
using sys::Variant;

bool chromiumInstalled() {
    return access("/usr/bin/chromium", X_OK) == 0;
}

// The root the pages reach: "MainLoaded" counts loads, "Add" sums two integers
// (DISP_E_BADPARAMCOUNT otherwise), "Child" hands out a second object, and
// "SetTable" keeps the page's event table.
class Root final : public sys::IDispatch {
public:
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        static const sys::DispatchMember members[] = {
            {"MainLoaded", 0}, {"Add", 1}, {"Child", 2}, {"SetTable", 3}, {"Name", 4}};
        return sys::dispatch_find(members, 5, name, id);
    }
    HRESULT Invoke(std::int32_t id, sys::InvokeKind, const Variant* args, int count,
                   Variant* result) override {
        switch (id) {
        case 0:
            ++reports;
            return sys::S_OK;
        case 1:
            if (count != 2)
                return sys::DISP_E_BADPARAMCOUNT;
            if (args[0].type != Variant::I4 || args[1].type != Variant::I4)
                return sys::DISP_E_TYPEMISMATCH;
            *result = Variant::Int(args[0].value + args[1].value);
            return sys::S_OK;
        case 2:
            AddRef();
            *result = Variant::Object(this);
            return sys::S_OK;
        case 3:
            if (count != 1 || args[0].type != Variant::Dispatch)
                return sys::DISP_E_TYPEMISMATCH;
            if (table)
                table->Release();
            table = args[0].object;
            table->AddRef();
            return sys::S_OK;
        case 4:
            *result = Variant::Text(sys::bstr_alloc(u"Zamboni \u00e9", 9));
            return sys::S_OK;
        }
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    ~Root() {
        if (table)
            table->Release();
    }
    int refs = 1;
    int reports = 0;
    sys::IDispatch* table = nullptr;
};

const char* kPage = R"(<!DOCTYPE html><html><head><style>
html, body { margin: 0; background: rgb(10, 200, 30); }
#top { height: 20px; background: rgb(250, 0, 0); }
</style></head><body><div id="top"></div><script>
window.results = [];
const root = window.hockey.root;
const note = (p) => p.then((v) => results.push(String(v)),
                           (e) => results.push('error ' + e.code.toString(16)));
window.calls = () => {
  note(root.Add(2, 40));
  note(root.Add(2));
  note(root.Add(2, 1.5));
  note(root.NoSuchMember());
  note(root.Child().then((c) => c.Add(1, 1)));
  note(root.get('Name'));
};
window.pinged = 0;
root.SetTable({Ping() { window.pinged += 1; return 7; }, colour: 'blue'})
    .then(() => root.MainLoaded());
const probe = new Image();
probe.onerror = () => { window.outside = 'refused'; };
probe.onload = () => { window.outside = 'read'; };
probe.src = '../secret.png';
</script></body></html>)";

class ChromiumHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!chromiumInstalled())
            return;
        tree = new testsupport::TempDir;
        mkdir((*tree / "fe").c_str(), 0700);
        std::ofstream(*tree / "fe/page.html") << kPage;
        std::ofstream(*tree / "fe/silent.html") << "<html><body>nothing</body></html>";
        std::ofstream(*tree / "secret.png") << "not for pages";
        host = new sys::ChromiumBrowserHost(options(*tree / "profile", 60000));
        started = host->Connect();
    }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
        delete tree;
        tree = nullptr;
    }
    void SetUp() override {
        if (!chromiumInstalled())
            GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the browser "
                            "host's tests need it";
        ASSERT_TRUE(started) << "the headless browser did not start";
    }
    static sys::ChromiumOptions options(const std::string& profile, int loadMs) {
        sys::ChromiumOptions o;
        o.headless = true;
        o.pagesRoot = *tree / "fe";
        o.profile = profile;
        o.startMs = 30000;
        o.loadMs = loadMs;
        o.callMs = 10000;
        return o;
    }
    // Pumps until done holds or the bound passes.
    template <class Done>
    static bool pumpUntil(sys::ChromiumBrowserHost& h, Done done, int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            h.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static std::string eval(const std::string& browser, const std::string& script) {
        std::string json;
        EXPECT_TRUE(host->Evaluate(browser, script, &json)) << json;
        return json;
    }
    static testsupport::TempDir* tree;
    static sys::ChromiumBrowserHost* host;
    static bool started;
};

testsupport::TempDir* ChromiumHost::tree = nullptr;
sys::ChromiumBrowserHost* ChromiumHost::host = nullptr;
bool ChromiumHost::started = false;

// A page loads, reports through the binding, and its calls get the member's
// result or the object's own automation error back; objects the program hands
// out are called in turn, and texts cross as Unicode.
TEST_F(ChromiumHost, PagesCallMembersByNameAndGetResultsOrErrors) {
    Root root;
    host->SetRootObject(&root);
    ASSERT_TRUE(host->CreateBrowser("TitleBrowser", "fe\\page.html", 0, 0, 0, 320, 240));
    ASSERT_TRUE(pumpUntil(*host, [&] { return root.reports == 1; }));
    eval("TitleBrowser", "calls()");
    ASSERT_TRUE(pumpUntil(*host, [&] { return eval("TitleBrowser", "results.length") == "6"; }));
    std::string results = eval("TitleBrowser", "results.sort().join('|')");
    EXPECT_EQ(results, "\"2|42|Zamboni \u00e9|error 80020005|error 80020006|error 8002000e\"")
        << "the child's sum, the sum, the text; a number that is no integer, an unknown member, "
           "the object's own answer to a wrong count";
    host->DestroyBrowser("TitleBrowser");
    host->SetRootObject(nullptr);
    EXPECT_EQ(root.refs, 1) << "every reference the page held is given back";
}

// The page's event table is a page object: the program finds its handler by
// name and runs it at once; a name the table lacks is unknown; and once the
// page is gone the object only fails.
TEST_F(ChromiumHost, TheProgramRunsThePagesHandlersByName) {
    Root root;
    host->SetRootObject(&root);
    ASSERT_TRUE(host->CreateBrowser("MainBrowser", "fe\\page.html", 0, 0, 0, 320, 240));
    ASSERT_TRUE(pumpUntil(*host, [&] { return root.reports == 1; }));
    ASSERT_NE(root.table, nullptr);
    std::int32_t id = -1;
    ASSERT_EQ(root.table->GetIDsOfNames("ping", &id), sys::S_OK) << "found without regard to case";
    Variant result;
    ASSERT_EQ(root.table->Invoke(id, sys::InvokeKind::Method, nullptr, 0, &result), sys::S_OK);
    EXPECT_EQ(result.type, Variant::I4);
    EXPECT_EQ(result.value, 7);
    EXPECT_EQ(eval("MainBrowser", "window.pinged"), "1") << "the handler ran inside the call";
    ASSERT_EQ(root.table->GetIDsOfNames("colour", &id), sys::S_OK);
    ASSERT_EQ(root.table->Invoke(id, sys::InvokeKind::PropertyGet, nullptr, 0, &result), sys::S_OK);
    ASSERT_EQ(result.type, Variant::String);
    EXPECT_EQ(std::u16string(result.text, sys::bstr_length(result.text)), u"blue");
    sys::variant_clear(&result);
    EXPECT_EQ(root.table->GetIDsOfNames("NoSuchEvent", &id), sys::DISP_E_UNKNOWNNAME);
    host->DestroyBrowser("MainBrowser");
    EXPECT_NE(root.table->GetIDsOfNames("Ping", &id), sys::S_OK) << "its page is gone";
    host->SetRootObject(nullptr);
}

// A page's picture is its screenshot as a bottom-up BGR bitmap; a page reads
// only files under the pages' folder, and a page outside it is not opened.
TEST_F(ChromiumHost, PicturesAndTheFilesAPageMayRead) {
    Root root;
    host->SetRootObject(&root);
    EXPECT_FALSE(host->CreateBrowser("Load1Browser", "secret.png", 0, 0, 0, 320, 240));
    EXPECT_FALSE(host->CreateBrowser("Load1Browser", "fe\\..\\secret.png", 0, 0, 0, 320, 240));
    EXPECT_FALSE(host->CreateBrowser("Load1Browser", "/etc/hostname", 0, 0, 0, 320, 240));
    ASSERT_TRUE(
        host->CreateBrowser("Load1Browser", tree->path() + "\\fe\\page.html", 0, 0, 0, 320, 240))
        << "the program's back-slashed absolute path";
    ASSERT_TRUE(pumpUntil(*host, [&] { return root.reports == 1; }));
    ASSERT_TRUE(pumpUntil(*host, [&] { return eval("Load1Browser", "window.outside") != "null"; }));
    EXPECT_EQ(eval("Load1Browser", "window.outside"), "\"refused\"");
    sys::WindowPicture picture;
    ASSERT_TRUE(host->CaptureWindow(host->GetBrowserWindow("Load1Browser"), &picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    auto at = [&](int x, int rowFromBottom) {
        const std::size_t i = (std::size_t(rowFromBottom) * 320 + std::size_t(x)) * 4;
        return std::vector<int>{picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]};
    };
    EXPECT_EQ(at(100, 0), (std::vector<int>{30, 200, 10})) << "the page's bottom, green";
    EXPECT_EQ(at(100, 239), (std::vector<int>{0, 0, 250})) << "its top strip, red";
    EXPECT_FALSE(host->CaptureWindow(0x7777, &picture));
    // A page behind another (as the main menu lies under the title page)
    // gives its own picture, and the page in front stays in front.
    ASSERT_TRUE(
        host->CreateBrowser("Load2Browser", tree->path() + "\\fe\\page.html", 0, 0, 0, 160, 120));
    ASSERT_TRUE(pumpUntil(*host, [&] { return root.reports == 2; }));
    ASSERT_EQ(eval("Load1Browser", "document.visibilityState"), "\"hidden\"");
    picture = {};
    ASSERT_TRUE(host->CaptureWindow(host->GetBrowserWindow("Load1Browser"), &picture));
    ASSERT_EQ(picture.width, 320);
    EXPECT_EQ(at(100, 0), (std::vector<int>{30, 200, 10}));
    EXPECT_EQ(eval("Load2Browser", "document.visibilityState"), "\"visible\"");
    EXPECT_EQ(eval("Load1Browser", "document.visibilityState"), "\"hidden\"");
    host->DestroyBrowser("Load2Browser");
    host->DestroyBrowser("Load1Browser");
    host->SetRootObject(nullptr);
}

// A page that never reports its load fails the pages after the bound, with
// the page named; a browser killed mid-session is reported at the next pump
// and nothing of it is left after the host.
TEST_F(ChromiumHost, ASilentPageAndADeadBrowserAreReportedNotWaitedOn) {
    testsupport::TempDir profile;
    {
        sys::ChromiumBrowserHost silent(options(profile / "silent", 3000));
        ASSERT_TRUE(silent.Connect());
        Root root;
        silent.SetRootObject(&root);
        ASSERT_TRUE(silent.CreateBrowser("TitleBrowser", "fe\\silent.html", 0, 0, 0, 200, 100));
        ASSERT_TRUE(pumpUntil(silent, [&] { return silent.Failure() != nullptr; }));
        EXPECT_NE(std::string(silent.Failure()).find("TitleBrowser"), std::string::npos)
            << silent.Failure();
        EXPECT_NE(std::string(silent.Failure()).find("did not report its load"), std::string::npos);
        silent.SetRootObject(nullptr);
    }
    int pid = 0;
    {
        sys::ChromiumBrowserHost own(options(profile / "killed", 60000));
        ASSERT_TRUE(own.Connect());
        Root root;
        own.SetRootObject(&root);
        ASSERT_TRUE(own.CreateBrowser("MainBrowser", "fe\\page.html", 0, 0, 0, 200, 100));
        ASSERT_TRUE(pumpUntil(own, [&] { return root.reports == 1; }));
        pid = own.ProcessId();
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        ASSERT_TRUE(pumpUntil(
            own, [&] { return own.Failure() != nullptr; }, 10));
        EXPECT_NE(std::string(own.Failure()).find("went away"), std::string::npos) << own.Failure();
        // Calls on its page objects and its browsers fail at once.
        std::int32_t id = 0;
        EXPECT_NE(root.table->GetIDsOfNames("Ping", &id), sys::S_OK);
        sys::WindowPicture picture;
        EXPECT_FALSE(own.CaptureWindow(own.GetBrowserWindow("MainBrowser"), &picture));
        // The next opening of the front end starts a browser again.
        own.Disconnect();
        ASSERT_TRUE(own.Connect());
        EXPECT_EQ(own.Failure(), nullptr);
        EXPECT_NE(own.ProcessId(), pid);
        pid = own.ProcessId();
        own.SetRootObject(nullptr);
    }
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the browser was ended with the host";
}

TEST(ChromiumHostStart, ABrowserThatIsNotInstalledIsReportedWithItsCause) {
    testsupport::TempDir profile;
    sys::ChromiumOptions o;
    o.program = "no-such-browser-here";
    o.headless = true;
    o.profile = profile.path();
    sys::ChromiumBrowserHost host(o);
    EXPECT_FALSE(host.Connect());
    ASSERT_NE(host.Failure(), nullptr);
    EXPECT_NE(std::string(host.Failure()).find("is not installed"), std::string::npos)
        << host.Failure();
    EXPECT_FALSE(host.CreateBrowser("TitleBrowser", "fe\\page.html", 0, 0, 0, 10, 10));
}

} // namespace

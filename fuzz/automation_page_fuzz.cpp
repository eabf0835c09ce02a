// Page calls through the automation layer: the bytes are a script of
// GetIDsOfNames/Invoke calls on the root object, on every object the calls
// hand back (the executor server, the executors, what they return) and on a
// settings object, with any member name, dispatch id, argument count, Variant
// type and value, texts included. Nothing may crash, and every object
// reference and string handed out is given back at the end. Hosting, joining
// and the adverts run over a simulated network in memory: no input opens a
// socket of this machine or sends a datagram out of it.
#include "automation_page_script.h"
#include "cmn/automation/control.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/automation/settingsobject.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/net/netlib.h"
#include "support/sim_network.h"
#include "sys/automation.h"
#include "sys/settings_store.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A page's event table: knows every name and does nothing.
class Table final : public sys::IDispatch {
public:
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char*, std::int32_t* id) override {
        if (!id)
            return sys::E_POINTER;
        *id = 0;
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t, sys::InvokeKind, const sys::Variant*, int,
                        sys::Variant*) override {
        return sys::S_OK;
    }
    std::int32_t refs = 1;
};

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool more() const { return at < end; }
    std::uint8_t byte() { return at < end ? *at++ : 0; }
    std::int32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return std::int32_t(v);
    }
};

// The online session, the league's server and client and the game reporter
// are process-wide: what one script started would meet the next script's
// objects (a comm object listening on a session an earlier input made).
void EndOnlineState() {
    CZRVLeagueClient::Destroy();
    CZRVLeagueServer::Destroy();
    if (CZRVComm* session = CZRVComm::Get()) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    ZRVGameReporter::Delete();
    // A creation page's fantasy draft is program-wide too.
    CFantasyDraftBrain::Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    // Installed before any session starts, never removed; without the idle
    // thread nothing else reaches the network's tables.
    static SimNetwork* const network = [] {
        sys::settings_use_memory("", 0, "", 0); // the skin team is written there
        NETLIB_setidlethread(false);
        return new SimNetwork;
    }();
    // The settings the pages change start each input as the first found them.
    static const ShellSettings initial = *SHELL_Settings();
    *SHELL_Settings() = initial;
    g_SelectedGameIndex = 0;
    GAMEEXEC_ResetManager();
    IFrontEndControl* root = CZRVControlObject::Create();
    if (!root)
        return 0;
    CZRVSettingsObject* settings = CZRVSettingsObject::Create();
    if (!settings) {
        root->Release();
        return 0;
    }
    Table table;
    // Objects the script can call: the root first, then the results.
    std::vector<sys::IDispatch*> pool{root};
    Reader in{data, data + size};
    int calls = 0;
    while (in.more() && calls++ < 64) {
        const std::uint8_t op = in.byte();
        // Op bit 4 calls the settings object.
        sys::IDispatch* target = op & 0x10 ? settings : pool[in.byte() % pool.size()];
        std::string name;
        if (op & 1) {
            name = PAGESCRIPT_kNames[in.byte() % PAGESCRIPT_kNameCount];
        } else {
            for (std::uint8_t c = in.byte(); c != 0 && name.size() < 40; c = in.byte())
                name += char(c);
        }
        std::int32_t id = -1;
        const sys::HRESULT found = target->GetIDsOfNames(name.c_str(), &id);
        if (!sys::succeeded(found) || (op & 2))
            id = in.word(); // any id, also one no name gives
        const auto kind = static_cast<sys::InvokeKind>(in.byte() % 8);
        const int count = in.byte() % 5;
        sys::Variant args[4];
        std::u16string texts[4];
        for (int i = 0; i < count; ++i) {
            const std::uint8_t type = in.byte();
            args[i].type = static_cast<sys::Variant::Type>(type & 0x10 ? in.byte() : type & 0x0F);
            args[i].value = in.word();
            if (args[i].type == sys::Variant::String && (args[i].value & 1)) {
                // A text: a length, then 16-bit characters.
                for (int n = in.byte() % 48; n > 0; --n)
                    texts[i] += char16_t(in.byte() | in.byte() << 8);
                args[i].text = sys::bstr_alloc(texts[i].data(), std::uint32_t(texts[i].size()));
            }
            const std::uint8_t pick = in.byte();
            // The root is not handed to itself: a page's cycle would keep it.
            args[i].object = pick < 64                        ? nullptr
                             : pick < 128 || pool.size() == 1 ? static_cast<sys::IDispatch*>(&table)
                                                              : pool[1 + pick % (pool.size() - 1)];
        }
        sys::Variant result;
        result.type = sys::Variant::Empty;
        const bool noresult = op & 4;
        target->Invoke(id, kind, count ? args : (op & 8 ? nullptr : args), count,
                       noresult ? nullptr : &result);
        for (int i = 0; i < count; ++i)
            if (!texts[i].empty() || args[i].type == sys::Variant::String)
                sys::bstr_free(args[i].text);
        if (!noresult && result.type == sys::Variant::String)
            sys::variant_clear(&result);
        if (!noresult && result.type == sys::Variant::Dispatch && result.object) {
            if (pool.size() < 16)
                pool.push_back(result.object);
            else
                result.object->Release();
        }
    }
    // Results carry one reference each; the root is released last.
    for (std::size_t i = pool.size(); i-- > 1;)
        pool[i]->Release();
    // Event tables the root kept go back when it is destroyed.
    if (settings->Release() != 0 || root->Release() != 0 || table.refs != 1)
        std::abort();
    EndOnlineState();
    GAMEEXEC_ResetManager();
    if (network->openSockets() != 0)
        std::abort(); // a session's sockets outlived it
    return 0;
}

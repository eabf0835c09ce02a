// The root automation object the pages reach the program through: it hands
// out the system-service objects, keeps the pages' two event tables through
// which the program fires page events, and takes the pages' loading reports
// that move the front-end host on. Members whose objects or texts are not
// built yet answer E_NOTIMPL.
#pragma once

#include "cmn/shell/fehost.h"

#include <cstdint>

class CZRVExecutorServerObject;

class CZRVControlObject final : public IFrontEndControl {
public:
    // A new object holding one reference for the caller; null when it cannot
    // be made. The front-end host's maker.
    static IFrontEndControl* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Runs the local table's handler of that name, else the global table's;
    // a name neither knows is dropped, and nothing fires once closing.
    void FireEvent(const char* name) override;
    void SetExpectedLoadScreens(std::int32_t count) override;
    void ReleaseAudioObject() override {} // no audio object exists yet

    // The pages' members.
    void SetGlobalEventTable(sys::IDispatch* table) { setTable(&globalTable_, table); }
    void RemoveGlobalEventTable() { setTable(&globalTable_, nullptr, true); }
    void SetLocalEventTable(sys::IDispatch* table) { setTable(&localTable_, table); }
    void RemoveLocalEventTable() { setTable(&localTable_, nullptr, true); }
    void RestoreGameState();
    void Quit();
    void TitleComplete();
    void MainLoaded();
    void LoadScreenLoaded();
    bool IsMainLoaded() const { return mainLoaded_; }
    bool IsClosing() const { return closing_; }

private:
    CZRVControlObject() = default;
    ~CZRVControlObject();
    void startSequence();
    // Stores a table only when none is stored; replace clears it.
    static void setTable(sys::IDispatch** slot, sys::IDispatch* table, bool clear = false);

    std::int32_t refs_ = 1;
    CZRVExecutorServerObject* executorServer_ = nullptr;
    sys::IDispatch* globalTable_ = nullptr;
    sys::IDispatch* localTable_ = nullptr;
    bool mainLoaded_ = false;
    bool titleComplete_ = false;
    bool closing_ = false;
    std::int32_t expectedLoadScreens_ = 0;
    std::int32_t loadedLoadScreens_ = 0;
};

// The root automation object the pages reach the program through: it hands
// out the system-service objects, keeps the pages' two event tables through
// which the program fires page events, and takes the pages' loading reports
// that move the front-end host on, and answers the pages' questions for
// texts.
#pragma once

#include "cmn/shell/fehost.h"

#include <cstdint>
#include <string>

class CZRVAudioObject;
class CZRVCommObject;
class CZRVDeviceObject;
class CZRVExecutorServerObject;
class CZRVLeagueServerObject;

// Largest file GetTextFile hands a page.
constexpr std::int64_t CONTROL_TEXTFILELIMIT = 4 << 20;

// The texts that outlive one opening of the front end, back to their start
// values (tests; the program never resets them).
void CONTROL_ResetProcessTexts();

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
    // The music stops first as the front end closes.
    void ReleaseAudioObject() override;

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
    // The text of a front-end file named relative to the front-end tree;
    // false (text empty) for a name that leaves the tree, a missing or
    // oversized file or a short read.
    static bool GetTextFile(const std::string& name, std::string* text);
    // The credits text of area 0..6; false when the area or its member is
    // missing.
    static bool GetCreditsText(std::int32_t area, std::string* text);
    // "Notfound" for an unknown map or an id outside its range.
    static std::string GetLocalizedText(std::int32_t map, std::int32_t id, bool upper);
    // False (nothing changed) outside 0..5.
    static bool SetActiveLanguage(std::int32_t language);
    bool IsClosing() const { return closing_; }

private:
    CZRVControlObject() = default;
    ~CZRVControlObject();
    void startSequence();
    sys::HRESULT invokeText(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                            int count, sys::Variant* result);
    // Stores a table only when none is stored; replace clears it.
    static void setTable(sys::IDispatch** slot, sys::IDispatch* table, bool clear = false);

    std::int32_t refs_ = 1;
    CZRVExecutorServerObject* executorServer_ = nullptr;
    CZRVCommObject* comm_ = nullptr;
    CZRVLeagueServerObject* leagueServer_ = nullptr;
    CZRVAudioObject* audio_ = nullptr;
    CZRVDeviceObject* device_ = nullptr;
    sys::IDispatch* globalTable_ = nullptr;
    sys::IDispatch* localTable_ = nullptr;
    bool mainLoaded_ = false;
    bool titleComplete_ = false;
    bool closing_ = false;
    std::int32_t expectedLoadScreens_ = 0;
    std::int32_t loadedLoadScreens_ = 0;
};

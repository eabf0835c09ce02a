// What the pause pages ask of the world around them: the online session
// (which sits above the menus and installs its own answers; the default
// answers "not networked") and whether the scene shows a replay view.
#pragma once

#include <cstdint>

class GmenuOnline {
public:
    virtual ~GmenuOnline() = default;
    // An online-service game (the service's state bit 3): rules stay as
    // they are and the controller set-up asks both sides to accept.
    virtual bool OnlineServiceGame() { return false; }
    // An online-service game whose other player has left (not yet handled).
    virtual bool OpponentLeft() { return false; }
    // The leaving has been shown: the session's flag goes to 2.
    virtual void OpponentLeftShown() {}
    // 1 when no online menu request is pending, else 0.
    virtual std::int32_t CanSendMenuRequest(std::int32_t kind, std::int32_t side) {
        (void)kind, (void)side;
        return 1;
    }
    virtual bool MenuRequestPending() { return false; }
    virtual void ResetMenuRequest() {}
    virtual void ResetSlotTable() {}
    // The local player's name and a line to everybody in the session's chat.
    virtual const char* LocalName() { return ""; }
    virtual void SendChat(const char* line) { (void)line; }
    // Asks the remote input source to propose (or propose again) a resume
    // (1) or a restart (2).
    virtual void Propose(std::int32_t which) { (void)which; }
    virtual void ProposeAgain(std::int32_t which) { (void)which; }
    virtual void MenuClosed() {}
    // Whether a session runs and the terminal is the local player's.
    virtual bool SessionActive() { return false; }
    virtual bool IsLocalTerminal(std::int32_t terminal) {
        (void)terminal;
        return true;
    }
};
// nullptr restores the default.
void GMENU_SetOnline(GmenuOnline* online);
GmenuOnline& GMENU_Online();

// The set-up's network mode is not 0.
bool GMENU_IsNetworked();
// The scene shows a replay view: a user's replay is prepared or playing.
bool GMENU_IsReplayView();

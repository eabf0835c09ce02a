// The in-game input source of an online match and the requests a player makes
// through it: votes for the pause commands 15 and 17 and for a resync, the
// command-16 request, a controller-slot change and the end report. The link
// sends them one per pass; the host decides.
#pragma once

#include <cstdint>

// Commands the online layer posts (their effect is the controller queue's).
enum : int {
    LOCKCMD_PAUSE = 14,
    LOCKCMD_RESUMEA = 15,
    LOCKCMD_MENU = 16,
    LOCKCMD_RESUMEB = 17,
    LOCKCMD_SLOTCHANGE = 18,
    LOCKCMD_SLOTBLOCK = 23,
    LOCKCMD_RESYNC = 24,
};
// Whether a client may have put the command into its packet: the host's own
// commands are never forwarded from a client.
bool LOCKSTEP_IsClientCommand(int command);

// Control messages of the link (stream 7).
enum : int {
    LOCKMSG_READY = 0,
    LOCKMSG_DIRECTREADY = 1,
    LOCKMSG_DIRECTSTART = 2,
    LOCKMSG_RESYNC = 3,
    LOCKMSG_RESYNCCANCEL = 4,
    LOCKMSG_MENU = 5,
    LOCKMSG_VOTE15 = 6,
    LOCKMSG_VOTE17 = 7,
    LOCKMSG_SLOTCHANGE = 8,
    // Server to client: the match cannot go on. Out of step: the first
    // sampled tick whose states differed (4 bytes); silent: the terminal that
    // stopped answering (4 bytes).
    LOCKMSG_OUTOFSTEP = 9,
    LOCKMSG_SILENT = 10,
};
// Streams of the link.
constexpr int LOCKSTEP_STREAMIDLE = 6, LOCKSTEP_STREAMCONTROL = 7, LOCKSTEP_STREAMPACKETS = 8;

class CInputPeer {
public:
    virtual ~CInputPeer() = default;
    virtual void Start() = 0;
    void VoteResync() {
        m_resync = 1;
        m_cancel = 0;
    }
    void CancelResync() {
        if (m_resync)
            m_resync = 0;
        else
            m_cancel = 1;
    }
    void VoteCommand15() { m_vote15 = 1; }
    void RequestCommand16() { m_menu = 1; }
    void VoteCommand17() { m_vote17 = 1; }
    void ReportEnd() { m_end = 1; }
    // False while one is pending.
    bool RequestSlotChange(std::uint32_t value) {
        if (m_slot)
            return false;
        m_slotvalue = value;
        m_slot = 1;
        return true;
    }
    virtual void ResetLocalSync() = 0;
    virtual void GoLocal() = 0;

    // The next request to send by the link's priority (-1 none) and its value.
    int NextRequest(std::uint32_t* value) const;
    void ClearRequest(int message);

protected:
    std::uint8_t m_vote15 = 0, m_vote17 = 0, m_menu = 0, m_resync = 0, m_cancel = 0, m_end = 0,
                 m_slot = 0;
    std::uint32_t m_slotvalue = 0;
};

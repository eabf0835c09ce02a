// What the match asks of and tells the online session, which sits above it.
// The default is the offline match: no session runs and nothing is sent; the
// online layer installs its own at start-up.
#pragma once

class MatchOnline {
public:
    virtual ~MatchOnline() = default;
    virtual bool SessionActive() { return false; }
    // The face-off wait and a whistle are told to the peer.
    virtual void NotifyPeer() {}
    // The stoppage that decided the match: the executor's network side and
    // the input peer are told.
    virtual void NotifyDecided() {}
    // The session's own step after a snapshot request was served.
    virtual void ServiceSession() {}
};

MatchOnline& MATCH_Online();
void MATCH_SetOnline(MatchOnline* online); // nullptr restores the default

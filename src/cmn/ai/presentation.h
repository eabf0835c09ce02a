// The questions the match asks of presentation, which sits above it. The
// default answers as when nothing is presenting; presentation installs its
// own at start-up. Nothing the match computes from them may differ between
// the peers of an online match.
#pragma once

class MatchPresentation {
public:
    virtual ~MatchPresentation() = default;
    // A stream channel (0 commentary and tutorial speech) is playing.
    virtual bool StreamPlaying(int channel) {
        (void)channel;
        return false;
    }
};

MatchPresentation& MATCH_Presentation();
void MATCH_SetPresentation(MatchPresentation* presentation); // nullptr restores the default

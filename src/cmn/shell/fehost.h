// The front-end host in its least form: shows the title page in the browser
// host and waits for the pages to ask for a match or to quit.
#pragma once

class CFrontEndHost {
public:
    // 1 title, 2 front end running, 3 match requested, 4 loading pages
    // loaded, 5 quit.
    int m_state = 1;
    int m_matchFrames = 0; // frames the requested match lasts, 0 unbounded
};

// Creates the one host; false when it exists already.
bool SHELL_CreateFrontEndHost();
void SHELL_DestroyFrontEndHost();
CFrontEndHost* SHELL_FrontEndHost();

// Runs one session; non-zero when a match was requested, 0 to quit. Ends the
// process with a fatal report when there is no browser host: a match must
// never start from an empty set-up.
int SHELL_RunFrontEndSession(bool first);

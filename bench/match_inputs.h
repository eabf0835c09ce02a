// What a match benchmark plays from, made once per process: a temporary
// folder holding the user folders and the content tree, which becomes the
// working folder (the program loads from the folder it runs in), and a
// generated set-up. The folder goes with the object.
#pragma once

#include "cmn/gameinterface/gamedata.h"

#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct MatchInputs {
    std::string error; // empty when the inputs are ready
    std::string dir;
    std::shared_ptr<GameData> setup;
    // `folderTemplate` as for mkdtemp; `setupSeed` the set-up generator's seed.
    MatchInputs(const char* folderTemplate, int setupSeed);
    ~MatchInputs();
    MatchInputs(const MatchInputs&) = delete;
    MatchInputs& operator=(const MatchInputs&) = delete;
};

// Plays one measured match in a child process of its own, so that the
// process's figures are its alone: `play` runs in the child and returns the
// figures (plain bytes), which come back through a pipe. False when the child
// sent nothing; `usage` gets the child's resource use from fork to exit.
template <class Figures, class Play> bool PlayInChild(Play play, Figures* figures, rusage* usage) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Figures f = play();
        const bool sent = write(fds[1], &f, sizeof f) == ssize_t(sizeof f);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    const bool got =
        child > 0 && read(fds[0], figures, sizeof *figures) == ssize_t(sizeof *figures);
    close(fds[0]);
    int status = 0;
    if (child > 0)
        wait4(child, &status, 0, usage);
    return got;
}

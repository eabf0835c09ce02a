// A telephone exchange of fake AT modems, each on a pseudo-terminal: a
// program opens a modem's port like a serial device and drives it with AT
// commands. "ATDnumber" rings the modem with that number ("555000" and the
// line index); "ATA" there connects both, and the two ports then carry each
// other's bytes until one side closes its port. Unknown numbers give
// "NO CARRIER".
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class FakeModemExchange {
public:
    static constexpr int kLines = 2;
    FakeModemExchange();
    ~FakeModemExchange();

    bool ok() const { return ok_; }
    const char* port(int line) const { return line_[line].path; }
    // Commands each line has seen, "|"-separated.
    std::string commands(int line);

private:
    struct Line {
        int master = -1;
        char path[64] = {};
        std::string input; // the command being typed
        bool echo = true;
        bool hostseen = false; // the port has been opened since the last call
        int peer = -1;         // connected to this line
        int ringing = -1;      // a call from this line waits for ATA
        int ringcount = 0;
        std::string log;
    };
    void run();
    void say(int line, const char* text);
    void command(int line, const std::string& text);
    void drop(int line);

    Line line_[kLines];
    bool ok_ = false;
    std::mutex m_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

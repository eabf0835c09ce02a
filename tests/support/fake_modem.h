// A telephone exchange of fake AT modems, each on a pseudo-terminal: a
// program opens a modem's port like a serial device and drives it with AT
// commands. "ATDnumber" rings the modem with that number ("555000" and the
// line index); "ATA" there connects both, and the two ports then carry each
// other's bytes until one side closes its port. A modem whose program has
// not set it up yet (echo still on) rings once it has, within 5 s. Unknown
// numbers give "NO CARRIER".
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
    // Drops every call: both modems say "NO CARRIER" and take commands again.
    void hangup() { drops_ = true; }
    // Drops every call without a word: only the carrier detect falls.
    void hangupSilently() { quietdrops_ = true; }
    // The carrier detect of the lines: up while a call is connected.
    bool carrier() const { return carrier_; }
    // Calls connected so far.
    int connects() const { return connects_; }

private:
    struct Line {
        int master = -1;
        char path[64] = {};
        std::string input; // the command being typed
        bool echo = true;
        bool hostseen = false; // the port has been opened since the last call
        int peer = -1;         // connected to this line
        int ringing = -1;      // a call from this line waits for ATA
        int calling = -1;      // this line dialled that one, which is not ready yet
        int waited = 0;        // milliseconds of that wait
        std::string log;
    };
    void run();
    void say(int line, const char* text);
    void command(int line, const std::string& text);
    void drop(int line, bool quiet = false);
    void ring(int caller, int callee);

    Line line_[kLines];
    bool ok_ = false;
    std::mutex m_;
    std::atomic<bool> stop_{false}, drops_{false}, quietdrops_{false}, carrier_{false};
    std::atomic<int> connects_{0};
    std::thread thread_;
};

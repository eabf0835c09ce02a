/*
 * Runs a small telephone exchange on one thread that polls the pseudo-terminal masters. Each pass
 * handles hang-up requests, then pending dials, then incoming bytes, which are either command text
 * or data for the connected peer. The line state belongs to that thread; the test reaches it
 * through atomics, and reads the command log under the mutex.
 */
#include "support/fake_modem.h"

#include "sys/serialport.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

FakeModemExchange::FakeModemExchange() {
    ok_ = true;
    // After one failed open the remaining lines are not tried, and no thread starts.
    for (Line& l : line_)
        ok_ = ok_ && sys::pty_open(&l.master, l.path, sizeof l.path) == 0;
    if (ok_)
        thread_ = std::thread([this] { run(); });
}

FakeModemExchange::~FakeModemExchange() {
    // The thread must have ended before the masters are closed, because it polls, reads and writes
    // them.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (Line& l : line_)
        if (l.master >= 0)
            ::close(l.master);
}

std::string FakeModemExchange::commands(int line) {
    std::lock_guard<std::mutex> hold(m_);
    return line_[line].log;
}

void FakeModemExchange::say(int line, const char* text) {
    std::string s = std::string("\r\n") + text + "\r\n";
    // A write may take only part of the text, so the loop continues from there; an error or zero
    // drops the rest.
    for (std::size_t at = 0; at < s.size();) {
        long n = ::write(line_[line].master, s.data() + at, s.size() - at);
        if (n <= 0)
            return;
        at += std::size_t(n);
    }
}

// Ends the caller's wait; the callee remembers who is calling until it answers with ATA.
void FakeModemExchange::ring(int caller, int callee) {
    line_[caller].calling = -1;
    line_[callee].ringing = caller;
    say(callee, "RING");
}

// Frees both ends of a call but writes only to the other one; the line passed in hears nothing
// from here.
void FakeModemExchange::drop(int line, bool quiet) {
    Line& l = line_[line];
    if (l.peer >= 0) {
        Line& other = line_[l.peer];
        other.peer = -1;
        if (!quiet)
            say(int(&other - line_), "NO CARRIER");
        carrier_ = false;
    }
    l.peer = -1;
    // With echo back on, this line is not rung again until its program sends ATE0.
    l.echo = true;
    l.input.clear();
}

void FakeModemExchange::command(int line, const std::string& raw) {
    Line& l = line_[line];
    std::string text;
    for (char c : raw)
        text.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    {
        // Only the log needs the lock, as commands() copies it from another thread. An empty
        // command is logged too, as a bare "|".
        std::lock_guard<std::mutex> hold(m_);
        l.log += text + "|";
    }
    if (text.empty())
        return;
    if (text.compare(0, 2, "AT") != 0) {
        say(line, "ERROR");
        return;
    }
    std::string rest = text.substr(2);
    if (rest == "E0") {
        l.echo = false;
    } else if (rest.compare(0, 1, "D") == 0) {
        std::string digits;
        for (char c : rest)
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits.push_back(c);
        for (int other = 0; other < kLines; ++other) {
            if (other != line && digits == "555000" + std::to_string(other) &&
                line_[other].peer < 0) {
                // The caller hears CONNECT once it is answered.
                l.calling = other;
                l.waited = 0;
                return;
            }
        }
        say(line, "NO CARRIER");
        return;
    } else if (rest == "A") {
        int caller = l.ringing;
        l.ringing = -1;
        // Nobody is calling, or the caller has been connected meanwhile.
        if (caller < 0 || line_[caller].peer >= 0) {
            say(line, "NO CARRIER");
            return;
        }
        l.peer = caller;
        line_[caller].peer = line;
        say(line, "CONNECT 9600");
        say(caller, "CONNECT 9600");
        carrier_ = true;
        ++connects_;
        // Returns here because CONNECT takes the place of the closing OK.
        return;
    }
    say(line, "OK");
}

void FakeModemExchange::run() {
    char buffer[512];
    while (!stop_) {
        pollfd p[kLines];
        for (int i = 0; i < kLines; ++i)
            p[i] = {line_[i].master, POLLIN, 0};
        ::poll(p, kLines, 2);
        // exchange takes each request once. The first connected line is told here and its peer by
        // drop, which frees both, so each modem hears a single NO CARRIER.
        if (drops_.exchange(false))
            for (int i = 0; i < kLines; ++i)
                if (line_[i].peer >= 0) {
                    say(i, "NO CARRIER");
                    drop(i);
                }
        if (quietdrops_.exchange(false))
            for (int i = 0; i < kLines; ++i)
                if (line_[i].peer >= 0)
                    drop(i, true);
        for (int i = 0; i < kLines; ++i) {
            Line& l = line_[i];
            if (l.calling < 0)
                continue;
            Line& callee = line_[l.calling];
            // Ready means its program has written something, turned echo off and is not in a call.
            if (callee.hostseen && !callee.echo && callee.peer < 0)
                ring(i, l.calling);
            else if ((l.waited += 2) > 5000) {
                l.calling = -1;
                say(i, "NO ANSWER");
            }
        }
        bool idle = true;
        for (int i = 0; i < kLines; ++i) {
            Line& l = line_[i];
            // Each line is read whatever poll reported, so the masters must not block.
            long n = ::read(l.master, buffer, sizeof buffer);
            // On Linux, reading a pseudo-terminal master gives EIO while no program holds the
            // other side open.
            if (n < 0 && errno == EIO) {
                // Nobody has the port open: a call on it is over.
                if (l.hostseen)
                    drop(i);
                l.hostseen = false;
                continue;
            }
            if (n <= 0)
                continue;
            idle = false;
            l.hostseen = true;
            if (l.peer >= 0) {
                // Retries until the peer has taken the whole block, pausing 1 ms when it accepts
                // nothing.
                for (long at = 0; at < n;) {
                    long w = ::write(line_[l.peer].master, buffer + at, std::size_t(n - at));
                    if (w > 0)
                        at += w;
                    else
                        ::poll(nullptr, 0, 1);
                }
                continue;
            }
            for (long k = 0; k < n; ++k) {
                char c = buffer[k];
                if (l.echo)
                    (void)!::write(l.master, &c, 1);
                // A carriage return ends a command and line feeds are dropped, so "\r\n" makes one
                // command. Characters past 80 are discarded.
                if (c == '\r') {
                    std::string text = l.input;
                    l.input.clear();
                    command(i, text);
                } else if (c != '\n' && l.input.size() < 80) {
                    l.input.push_back(c);
                }
            }
        }
        // poll returns at once for a port that nobody has open, so without this pause the loop
        // would spin.
        if (idle)
            ::poll(nullptr, 0, 1);
    }
}

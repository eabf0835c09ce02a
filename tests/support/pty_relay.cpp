/*
 * Joins two pseudo-terminals by copying bytes between their master ends on a thread of its own.
 * The constructor starts that thread only once both are open; the destructor raises stop_, joins,
 * and closes the descriptors last, so that run never uses a closed one.
 */
#include "support/pty_relay.h"

#include "sys/serialport.h"

#include <poll.h>
#include <unistd.h>

PtyRelay::PtyRelay(double corruption, std::uint64_t seed) : corruption_(corruption), state_(seed) {
    ok_ = sys::pty_open(&master_[0], path_[0], sizeof path_[0]) == 0 &&
          sys::pty_open(&master_[1], path_[1], sizeof path_[1]) == 0;
    if (ok_)
        thread_ = std::thread([this] { run(); });
}

PtyRelay::~PtyRelay() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int fd : master_)
        if (fd >= 0)
            ::close(fd);
}

void PtyRelay::run() {
    std::uint8_t buffer[512];
    while (!stop_) {
        pollfd p[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
        // Waits at most 2 ms, so an idle loop still notices stop_.
        if (::poll(p, 2, 2) <= 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            if (!(p[side].revents & POLLIN))
                continue;
            long n = ::read(master_[side], buffer, sizeof buffer);
            // A cut line is still read, so dropped bytes do not turn up later.
            if (n <= 0 || cut_)
                continue;
            for (long i = 0; i < n; ++i) {
                // splitmix64
                std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                z ^= z >> 31;
                // The top 53 bits make a fraction below 1; a rate of 0 corrupts nothing.
                if (double(z >> 11) / double(1ull << 53) < corruption_) {
                    // The mask is odd, 1 to 255, so the byte does change: 0x41 with mask 0x07
                    // becomes 0x46.
                    buffer[i] ^= std::uint8_t(1 + (z & 0xFE));
                    ++corrupted_;
                }
            }
            relayed_ += std::uint64_t(n);
            for (long at = 0; at < n && !stop_;) {
                long w = ::write(master_[1 - side], buffer + at, std::size_t(n - at));
                if (w > 0)
                    at += w;
                else
                    ::poll(nullptr, 0, 1); // the other side is full: let it read
            }
        }
    }
}

// Two pseudo-terminals joined by a relay thread, standing for a serial cable
// between two ports: what one side writes to its port the other reads,
// with bytes corrupted at a seeded rate or the line cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class PtyRelay {
public:
    // corruption: chance that a byte is replaced by another.
    explicit PtyRelay(double corruption = 0, std::uint64_t seed = 1);
    ~PtyRelay();

    bool ok() const { return ok_; }
    // The two ports' device paths.
    const char* port(int side) const { return path_[side]; }
    // While cut, bytes are dropped in both directions.
    void cut(bool on) { cut_ = on; }
    std::uint64_t corrupted() const { return corrupted_; }
    std::uint64_t relayed() const { return relayed_; }

private:
    void run();

    int master_[2] = {-1, -1};
    char path_[2][64] = {};
    bool ok_ = false;
    double corruption_;
    std::uint64_t state_;
    std::atomic<bool> stop_{false}, cut_{false};
    std::atomic<std::uint64_t> corrupted_{0}, relayed_{0};
    std::thread thread_;
};

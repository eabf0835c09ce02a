// A lossy UDP relay on loopback for the two-process online tests: a joiner
// sends to the relay's port instead of the host's; each datagram either way
// is dropped, duplicated or delayed (which reorders) by chance, from a seed.
//
//   lossy_proxy LISTEN TARGET LOSS DUPLICATE MAXDELAY_MS SEED [SECONDS [SPOOF]]
//
// Datagrams from the joiner go to the address the host last answered from
// (first TARGET), so a host that moves the link to another port is followed.
// Runs for SECONDS (600 by default).
//
// With SPOOF, from the first SIGUSR1 on the relay also sends the host
// datagrams of its own from the address the joiner's come from, as a blind
// stranger spoofing the joiner's address would: "connect", a connect request
// under a new identity every 100 ms; "data", a data datagram with a random
// sequence word, acknowledgement and payload every 2 ms; "both", each 20th
// of the data datagrams a connect request instead.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    Clock::time_point due;
    bool toHost = false;
    std::vector<unsigned char> bytes;
};

volatile std::sig_atomic_t gSpoofing = 0;

void startSpoofing(int) {
    gSpoofing = 1;
}

void store32(unsigned char* at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<unsigned char>(v >> (8 * k));
}

int bound(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return -1;
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: lossy_proxy LISTEN TARGET LOSS DUPLICATE MAXDELAY SEED [S]\n");
        return 2;
    }
    const int listen = std::atoi(argv[1]), target = std::atoi(argv[2]);
    const double loss = std::atof(argv[3]), duplicate = std::atof(argv[4]);
    const int maxdelay = std::atoi(argv[5]);
    std::mt19937 chance(std::uint32_t(std::strtoul(argv[6], nullptr, 10)));
    const int seconds = argc > 7 ? std::atoi(argv[7]) : 600;
    const char* spoof = argc > 8 ? argv[8] : "";
    const bool both = std::strcmp(spoof, "both") == 0;
    const bool connects = both || std::strcmp(spoof, "connect") == 0;
    const bool data = both || std::strcmp(spoof, "data") == 0;
    if (*spoof && !connects && !data) {
        std::fprintf(stderr, "lossy_proxy - SPOOF is connect, data or both: %s\n", spoof);
        return 2;
    }
    std::signal(SIGUSR1, startSpoofing);
    const int outside = bound(listen), inside = bound(0);
    if (outside < 0 || inside < 0) {
        std::perror("lossy_proxy - bind");
        return 2;
    }
    sockaddr_in host{}, joiner{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host.sin_port = htons(std::uint16_t(target));
    bool joined = false;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Pending> pending;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    Clock::time_point nextSpoof = Clock::now();
    unsigned spoofs = 0;
    unsigned char buffer[65536];
    while (Clock::now() < end) {
        if (gSpoofing && (connects || data) && Clock::now() >= nextSpoof) {
            // From the signal on, not in a burst for the time before it.
            if (Clock::now() - nextSpoof > std::chrono::seconds(1))
                nextSpoof = Clock::now();
            unsigned char forged[8 + 64];
            std::size_t size = 8;
            if (connects && (!data || ++spoofs % 20 == 0)) {
                store32(forged, 1);
                store32(forged + 4, std::uint32_t(chance()) | 1u);
                nextSpoof += std::chrono::milliseconds(data ? 2 : 100);
            } else {
                std::uint32_t word = 0;
                while (word <= 5) // 1..5 are the control kinds
                    word = std::uint32_t(chance());
                store32(forged, word);
                store32(forged + 4, std::uint32_t(chance()));
                size += chance() % 65;
                for (std::size_t k = 8; k < size; ++k)
                    forged[k] = static_cast<unsigned char>(chance());
                nextSpoof += std::chrono::milliseconds(2);
            }
            ::sendto(inside, forged, size, 0, reinterpret_cast<const sockaddr*>(&host),
                     sizeof host);
        }
        pollfd fds[2] = {{outside, POLLIN, 0}, {inside, POLLIN, 0}};
        ::poll(fds, 2, 1);
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(fds[k].fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 0)
                continue;
            if (k == 0) {
                joiner = from;
                joined = true;
            } else {
                host = from;
            }
            if (unit(chance) < loss)
                continue;
            const int copies = unit(chance) < duplicate ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                const int delay = maxdelay > 0 ? int(chance() % unsigned(maxdelay + 1)) : 0;
                pending.push_back({Clock::now() + std::chrono::milliseconds(delay), k == 0,
                                   std::vector<unsigned char>(buffer, buffer + n)});
            }
        }
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < pending.size();) {
            if (pending[i].due > now) {
                ++i;
                continue;
            }
            const Pending& p = pending[i];
            if (p.toHost)
                ::sendto(inside, p.bytes.data(), p.bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&host), sizeof host);
            else if (joined)
                ::sendto(outside, p.bytes.data(), p.bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&joiner), sizeof joiner);
            pending[i] = std::move(pending.back());
            pending.pop_back();
        }
    }
    return 0;
}

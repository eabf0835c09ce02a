// Writes seed inputs for the terminal-manager fuzz target: a server whose two
// peers join and send chat, sync, echo and large-node packets, and a client
// welcomed by its server and told of another terminal.
#include "lib/platform/core/lebytes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void record(Bytes& out, std::uint8_t op, const Bytes& bytes) {
    out.push_back(op);
    out.push_back(std::uint8_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Index, address, port, then the name with its NUL.
Bytes info(std::uint32_t index, const char* name) {
    Bytes b(12);
    LE_store32(b.data(), index);
    LE_store32(b.data() + 4, 0x0A000002);
    LE_store32(b.data() + 8, 3658);
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    return b;
}

// A packet of the stream switches in one piece.
Bytes packet(int stream, int from, int to, int type, const Bytes& piece) {
    Bytes b = {std::uint8_t(stream | from << 4), std::uint8_t(to | (type & 15) << 4),
               std::uint8_t(type >> 4), std::uint8_t(piece.size())};
    b.insert(b.end(), piece.begin(), piece.end());
    return b;
}

void write(const char* folder, const char* name, const Bytes& seed) {
    if (FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    Bytes server = {0};
    for (std::uint8_t peer : {0, 1}) {
        Bytes hello = {1};
        Bytes i = info(0, peer ? "second" : "first");
        hello.insert(hello.end(), i.begin(), i.end());
        record(server, peer, hello);
    }
    record(server, 0, packet(1, 1, 15, 0, {'h', 'i', 0}));
    record(server, 1, packet(5, 2, 0, 0, {}));
    record(server, 0, packet(0, 1, 0, 6, {0, 0, 0, 0}));
    Bytes large = {0x12, 0x0F, 0x10, 250, 0, 0, 0, 200};
    large.resize(large.size() + 200, 'x');
    record(server, 1, {});
    record(server, 0, large);
    record(server, 2, {});
    record(server, 4, {});
    record(server, 6, {});
    write(argv[1], "seed_server", server);

    Bytes client = {1};
    Bytes welcome = {2, 2, 0, 0, 0};
    Bytes host = info(0, "host");
    welcome.insert(welcome.end(), host.begin(), host.end());
    record(client, 0, welcome);
    Bytes joined = {0, 0, 0, 0};
    Bytes other = info(1, "other");
    joined.insert(joined.end(), other.begin(), other.end());
    record(client, 0, packet(0, 0, 15, 3, joined));
    record(client, 0, packet(0, 0, 2, 5, {1, 2, 3, 4}));
    record(client, 0, packet(1, 1, 15, 0, {'y', 'o', 0}));
    record(client, 2, {});
    record(client, 0, packet(5, 0, 15, 3, {}));
    record(client, 1, {});
    record(client, 0, packet(0, 0, 15, 4, {1, 0, 0, 0}));
    write(argv[1], "seed_client", client);
    return 0;
}

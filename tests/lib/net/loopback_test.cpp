/*
 * Runs the network code end to end over real loopback sockets, with real threads and the real
 * clock. One test joins two game links through UDP modules and streams numbered records from one
 * to the other. The other connects a server and two clients and passes a chat line between them.
 * Both poll for a condition until a shared 20-second deadline, then take objects down from the top
 * layer to the bottom.
 */
#include "lib/net/commudp.h"
#include "lib/net/gamelink.h"
#include "lib/net/netlib.h"
#include "lib/net/nilchat.h"
#include "lib/net/socket.h"
#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A port on 127.0.0.1 that is free right now.
std::uint16_t FreePort() {
    // The port in the address is left zero, so bind lets the kernel choose one and getsockname
    // reads it back.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Two modules in one process over real sockets, serviced by the SDK's own
// idle thread on the real clock.
TEST(Loopback, GameLinksOverRealSockets) {
    SOCKET_create();
    std::uint16_t listenport = FreePort(), connectport = FreePort();
    char text[64];
    CommModule* l = COMMUDP_create(254, 32, 32);
    std::snprintf(text, sizeof text, "127.0.0.1:%u", listenport);
    ASSERT_EQ(l->listen(text), 0);
    CommModule* c = COMMUDP_create(254, 32, 32);
    // The connector's own port comes first, then the port of the listener.
    std::snprintf(text, sizeof text, "127.0.0.1:%u:%u", connectport, listenport);
    ASSERT_EQ(c->connect(text), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto waitfor = [&](auto done) {
        // After a success done() is asked once more for the result, so a condition must hold once
        // it has been met.
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(waitfor([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));

    GameLink* a = GAMELINK_create(l, true, 8192);
    GameLink* b = GAMELINK_create(c, true, 8192);
    constexpr int kRecords = 500;
    int sent = 0, received = 0;
    bool inorder = true;
    bool ok = waitfor([&] {
        // A refused send leaves the counter alone, so the next poll tries the same number again.
        while (sent < kRecords) {
            std::uint8_t record[GAMELINK_sendsize(8)] = {0, 0, GAMELINK_USER, 8};
            LE_store32(record + 4, std::uint32_t(sent));
            if (GAMELINK_send(a, record, 1) <= 0)
                break;
            ++sent;
        }
        std::uint8_t buffer[1024];
        int n = GAMELINK_recv(b, buffer, sizeof buffer);
        for (int off = 0; off < n; off += LE_load16(buffer + off)) {
            // Each record carries its number, which must equal the count received so far; a lost,
            // doubled or swapped record clears the flag for good.
            inorder = inorder && LE_load32(buffer + off + 4) == std::uint32_t(received);
            ++received;
        }
        return received == kRecords;
    });
    ASSERT_TRUE(ok) << "received " << received;
    EXPECT_TRUE(inorder);
    EXPECT_NE(b->peerclock, 0u) << "timing trailers arrived";
    // b goes first while a is still alive, so that the listener can be seen going idle. The
    // sockets are closed after both links.
    GAMELINK_destroy(b);
    EXPECT_TRUE(waitfor([&] { return l->status() == COMM_IDLE; })) << "destroy tells the peer";
    GAMELINK_destroy(a);
    SOCKET_destroy();
}

// A server and two clients of the network layer in one process over real
// loopback sockets: the SDK's idle thread services the sockets and a second
// thread runs the layer's idle task, while the test acts under the layer's lock.
TEST(Loopback, TerminalsConnectAndChat) {
    NIL_Startup();
    std::uint16_t port = FreePort();
    const std::uint32_t loopback[1] = {0x7F000001};
    auto server = std::make_unique<NILXTerminalManagerServer>("host", port, 4, 4, loopback, 1);
    auto hostchat = std::make_unique<NILXUtilChat>(server->GetStreamManager(), 1, 0, 32, 8);
    std::unique_ptr<NILXTerminalManagerClient> clients[2];
    std::unique_ptr<NILXUtilChat> chats[2];
    for (int i = 0; i < 2; ++i) {
        NILLock lock;
        clients[i] =
            std::make_unique<NILXTerminalManagerClient>("guest", "127.0.0.1", port, port, 4, 4);
        chats[i] = std::make_unique<NILXUtilChat>(clients[i]->GetStreamManager(), 1, 0, 32, 8);
    }
    std::atomic<bool> running{true};
    std::thread service([&] {
        while (running) {
            NIL_ServiceOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto waitfor = [&](auto done) {
        for (;;) {
            {
                // The lock is held just for the check and released before the sleep, or the
                // service thread could not get on with its work.
                NILLock lock;
                if (done())
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    EXPECT_TRUE(waitfor([&] {
        // The count includes the terminal itself: one server and two clients make 3 at each end.
        return server->ConnectedCount() == 3 && clients[0]->ConnectedCount() == 3 &&
               clients[1]->ConnectedCount() == 3;
    }));
    {
        NILLock lock;
        EXPECT_TRUE(chats[0]->SendText(NILX_ALL, "over loopback", 0));
    }
    EXPECT_TRUE(waitfor([&] {
        return hostchat->LineCount() == 1 && chats[0]->LineCount() == 1 &&
               chats[1]->LineCount() == 1;
    }));
    {
        NILLock lock;
        // The wait above does not end the test when it fails, so the line is read only if it
        // exists.
        if (chats[1]->LineCount() == 1) {
            EXPECT_STREQ(chats[1]->GetLine(0)->line, "over loopback");
        }
        // The chat is built on its client's stream manager and therefore has to go before the
        // client.
        chats[0].reset();
        clients[0].reset();
    }
    EXPECT_TRUE(waitfor([&] { return server->ConnectedCount() == 2; }));
    // The service thread is joined before the rest is torn down, which is why the resets below
    // take no lock. Chats still go before their terminals, and the layer shuts down last.
    running = false;
    service.join();
    chats[1].reset();
    clients[1].reset();
    hostchat.reset();
    server.reset();
    NIL_Shutdown();
}

} // namespace

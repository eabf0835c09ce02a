#include "sys/instance.h"

#include "sys/filelock.h"
#include "sys/thread.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sys {

namespace {

constexpr std::size_t kMaxName = 64;

struct Held {
    int lock = -1;
    int listener = -1;
    int wake[2] = {-1, -1}; // writing to wake[1] stops the listener thread
    pid_t owner = 0;
    std::string socket_path;
    std::thread thread;
    // A process that ends through exit() without a release still stops the
    // listener: a joinable thread at exit would abort the process.
    ~Held();
};

std::mutex g_mutex;
Held g_held;

bool fits_socket(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un socket_address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// Paths of name's lock and socket; false when there is no runtime folder or
// the socket path would not fit.
bool paths_of(const char* name, std::string& lock, std::string& sock) {
    if (!instance_name_valid(name))
        return false;
    std::string dir = runtime_dir();
    if (dir.empty())
        return false;
    lock = dir + "/" + name + ".lock";
    sock = dir + "/" + name + ".sock";
    return fits_socket(sock);
}

void listen_loop(int listener, int wake, InstanceRequestFn on_request) {
    sys::current_thread_set_name("hockey-instance");
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // Only our own user may bring the window forward.
        ucred cred{};
        socklen_t len = sizeof cred;
        bool ours =
            getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
        close(peer);
        if (ours && on_request)
            on_request();
    }
}

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void release(Held& held) {
    if (held.owner == getpid()) {
        if (held.wake[1] >= 0) {
            char stop = 1;
            (void)!write(held.wake[1], &stop, 1);
        }
        if (held.thread.joinable())
            held.thread.join();
        if (!held.socket_path.empty())
            unlink(held.socket_path.c_str());
    } else if (held.thread.joinable()) {
        // A forked child has no listener thread and must leave the parent's
        // socket alone.
        held.thread.detach();
    }
    close_fd(held.listener);
    close_fd(held.wake[0]);
    close_fd(held.wake[1]);
    close_fd(held.lock);
    held.socket_path.clear();
    held.owner = 0;
}

Held::~Held() {
    release(*this);
}

} // namespace

std::string runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/hockey-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // A shared temp folder: the folder must be a real one that only we can use.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}

bool instance_name_valid(const char* name) {
    if (!name)
        return false;
    std::size_t len = std::strlen(name);
    if (len == 0 || len > kMaxName || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

InstanceClaim instance_claim(const char* name, InstanceRequestFn on_request) {
    std::string lock_path, sock_path;
    if (!paths_of(name, lock_path, sock_path))
        return InstanceClaim::Failed;
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return InstanceClaim::Failed;
    if (!file_trylock(lock)) {
        bool busy = errno == EWOULDBLOCK;
        close(lock);
        return busy ? InstanceClaim::Running : InstanceClaim::Failed;
    }

    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_held.lock >= 0) { // a claim of another name is already held
        close(lock);
        return InstanceClaim::Failed;
    }
    // The lock is ours, so a socket left by an earlier run is stale.
    unlink(sock_path.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = socket_address(sock_path);
    int wake[2] = {-1, -1};
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 4) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
        // Still the first instance; only the request channel is missing.
        if (listener >= 0)
            close(listener);
        g_held.lock = lock;
        g_held.owner = getpid();
        return InstanceClaim::First;
    }
    g_held.lock = lock;
    g_held.listener = listener;
    g_held.wake[0] = wake[0];
    g_held.wake[1] = wake[1];
    g_held.owner = getpid();
    g_held.socket_path = sock_path;
    g_held.thread = std::thread(listen_loop, listener, wake[0], on_request);
    return InstanceClaim::First;
}

bool instance_request(const char* name) {
    std::string lock_path, sock_path;
    if (!paths_of(name, lock_path, sock_path))
        return false;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un addr = socket_address(sock_path);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

void instance_release() {
    std::lock_guard<std::mutex> guard(g_mutex);
    release(g_held);
}

} // namespace sys

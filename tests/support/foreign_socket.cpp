// A stand-in for another user's process on our socket path, run under a second uid (setpriv):
//   vertavo_foreign_socket listen PATH ANSWER   listens at PATH and answers every request with
//                                               "ok", a newline and ANSWER, as an instance would;
//                                               prints "listening" once it does
//   vertavo_foreign_socket ask PATH COMMAND     sends COMMAND and prints what came back
// Plain POSIX, so it needs nothing of the program.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool addressOf(const char* path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        return false;
    }
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return true;
}

int listenAt(const char* path, const std::string& answer) {
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !addressOf(path, address) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        std::perror("vertavo_foreign_socket: listen");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    const std::string reply = "ok\n" + answer + "\n";
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        char request[128];
        const ssize_t got = ::read(client, request, sizeof request);
        if (got > 0) {
            std::fwrite(request, 1, static_cast<std::size_t>(got), stderr);
            std::fflush(stderr);
        }
        [[maybe_unused]] const ssize_t put = ::write(client, reply.data(), reply.size());
        ::close(client);
    }
}

int ask(const char* path, const std::string& command) {
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !addressOf(path, address) ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("vertavo_foreign_socket: connect");
        return 1;
    }
    const std::string line = command + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, line.data(), line.size());
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "listen") == 0) {
        return listenAt(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "ask") == 0) {
        return ask(argv[2], argv[3]);
    }
    std::fputs("usage: vertavo_foreign_socket listen PATH ANSWER | ask PATH COMMAND\n", stderr);
    return 2;
}

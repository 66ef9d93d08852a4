// A second process for the platform tests. Modes:
//   acquire hold|exit [arg]    runs the single-instance rule with [arg] as its first argument
//                              and prints the role; with "hold", a First keeps the lock until
//                              its standard input closes
//   send <class> <code> <path> sends one copy-data message and prints the result
//   raw <socket path>          connects straight to a socket path (no folder checks), sends
//                              one message (code 2, path "raw") and prints answer/noanswer
//   repeat <class> <code> <path> <count>
//                              sends count messages one after another, each path with its
//                              number in place of '#', and prints how many were answered
//   idle <socket path> <count> opens count connections that never send, prints how many it
//                              opened ("open N") and holds them until its standard input closes
#include "platform/CopyDataWire.h"
#include "platform/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* RoleName(InstanceRole r) {
    switch (r) {
    case InstanceRole::First: return "First";
    case InstanceRole::Forwarded: return "Forwarded";
    case InstanceRole::NoWindow: return "NoWindow";
    case InstanceRole::Failed: return "Failed";
    }
    return "?";
}

const char* ResultName(CopyDataResult r) {
    switch (r) {
    case CopyDataResult::NoReceiver: return "NoReceiver";
    case CopyDataResult::NoAnswer: return "NoAnswer";
    case CopyDataResult::Answered: return "Answered";
    }
    return "?";
}

int Raw(const char* path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::printf("noconnect %s\n", std::strerror(errno));
        return 0;
    }
    const auto msg = EncodeCopyDataMessage(2, "raw");
    if (send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) {
        std::printf("noanswer\n");
        return 0;
    }
    pollfd p{fd, POLLIN, 0};
    unsigned char answer = 0;
    const bool got = poll(&p, 1, 20000) == 1 && recv(fd, &answer, 1, 0) == 1;
    std::printf(got ? "answer\n" : "noanswer\n");
    return 0;
}

int Repeat(const char* className, std::uint32_t code, const std::string& pattern, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        std::string path = pattern;
        if (const auto at = path.find('#'); at != std::string::npos) path.replace(at, 1, std::to_string(i));
        if (SendCopyData(className, code, path, 20000) == CopyDataResult::Answered) ++answered;
    }
    std::printf("%d\n", answered);
    return 0;
}

int Idle(const char* path, int count) {
    // As many descriptors as this user may have: the flood must not stop at our own limit.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    int opened = 0;
    int stalls = 0; // the receiver's backlog is full: give it a moment, but not forever
    while (opened < count && stalls < 2000) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            ++opened; // kept open, never written to
            continue;
        }
        close(fd);
        if (errno != EAGAIN) break;
        ++stalls;
        usleep(1000);
    }
    std::printf("open %d\n", opened);
    std::fflush(stdout);
    char buf[64];
    while (read(0, buf, sizeof(buf)) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "acquire" && argc >= 3) {
        TSingleInstanceLock lock;
        // argv[2] stands in for the program name, argv[3] (if any) is its first argument.
        const InstanceRole role = AcquireSingleInstance(argc - 2, argv + 2, lock);
        std::printf("%s\n", RoleName(role));
        std::fflush(stdout);
        if (role == InstanceRole::First && std::strcmp(argv[2], "hold") == 0) {
            char buf[64];
            while (read(0, buf, sizeof(buf)) > 0) {
            }
        }
        return 0;
    }
    if (mode == "send" && argc == 5) {
        const auto code = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const auto r = SendCopyData(argv[2], code, argv[4]);
        std::printf("%s\n", ResultName(r));
        return 0;
    }
    if (mode == "raw" && argc == 3) return Raw(argv[2]);
    if (mode == "repeat" && argc == 6)
        return Repeat(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4],
                      std::atoi(argv[5]));
    if (mode == "idle" && argc == 4) return Idle(argv[2], std::atoi(argv[3]));
    return 2;
}

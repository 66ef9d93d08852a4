#include "platform/GhostscriptRun.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A page larger than kGhostscriptMaxPagePoints on a side is drawn on the largest page that
// fits, scaled down (the page size policy 3 of the PostScript language, "nearest size, scaled
// to fit"): the only page size offered is a range up to that bound. Honest large pages (a
// poster, a long web page printed on one sheet) so keep their content and stay readable; a
// document that sets its own page sizes back is stopped by the output bound instead.
std::string pageSizePrelude() {
    const std::string max = std::to_string(kGhostscriptMaxPagePoints);
    return "mark /Policies << /PageSize 3 >> /InputAttributes currentpagedevice /InputAttributes get "
           "dup length dict exch { pop 1 index exch null put } forall "
           "dup 0 << /PageSize [0 0 " + max + " " + max + "] >> put >> setpagedevice";
}

// ---- Landlock: the kernel's own confinement, for an unprivileged process ----

int landlockAbi() {
#ifdef SYS_landlock_create_ruleset
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : static_cast<int>(abi);
#else
    return 0;
#endif
}

// The kernel's interface as of Landlock ABI 6; the system headers may be older. Each field
// and right is used only when the running kernel's ABI has it.
struct TRulesetAttr {
    __u64 HandledFs;
    __u64 HandledNet; // ABI 4
    __u64 Scoped;     // ABI 6
};
constexpr __u64 kFsRefer = 1ULL << 13;    // ABI 2
constexpr __u64 kFsTruncate = 1ULL << 14; // ABI 3
constexpr __u64 kFsIoctlDev = 1ULL << 15; // ABI 5
constexpr __u64 kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr __u64 kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;

// Everything prepared before fork: the child may only make system calls.
struct TLandlockPlan {
    int Abi = 0;
    TRulesetAttr Ruleset{};
    std::size_t RulesetSize = 0;
    __u64 FolderAccess = 0;
    __u64 NullAccess = 0;
};

TLandlockPlan planLandlock() {
    TLandlockPlan plan;
    plan.Abi = landlockAbi();
    if (plan.Abi <= 0) return plan;
    // Every right that changes the file system is handled (so denied unless a rule grants it);
    // reading and running programs stay free: Ghostscript reads the document, its fonts and
    // its libraries where they are.
    __u64 handled = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                    LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (plan.Abi >= 2) handled |= kFsRefer;
    if (plan.Abi >= 3) handled |= kFsTruncate;
    if (plan.Abi >= 5) handled |= kFsIoctlDev;
    plan.Ruleset.HandledFs = handled;
    plan.RulesetSize = sizeof(__u64);
    if (plan.Abi >= 4) {
        // No network at all: no rule grants a port.
        plan.Ruleset.HandledNet = kNetBindTcp | kNetConnectTcp;
        plan.RulesetSize = 2 * sizeof(__u64);
    }
    if (plan.Abi >= 6) {
        // No signals to processes outside, no abstract sockets of other programs.
        plan.Ruleset.Scoped = kScopeAbstractUnixSocket | kScopeSignal;
        plan.RulesetSize = 3 * sizeof(__u64);
    }
    // Inside its own folder: plain files only (its pages, its temporary files).
    plan.FolderAccess = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                        (plan.Abi >= 3 ? kFsTruncate : 0);
    plan.NullAccess = LANDLOCK_ACCESS_FS_WRITE_FILE | (plan.Abi >= 3 ? kFsTruncate : 0);
    return plan;
}

// In the child, after fork: true when the kernel now confines the process.
bool applyLandlock(const TLandlockPlan& plan, const char* folder) {
#ifdef SYS_landlock_create_ruleset
    if (plan.Abi <= 0) return false;
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &plan.Ruleset, plan.RulesetSize, 0));
    if (ruleset < 0) return false;
    bool ok = true;
    const auto allow = [&](const char* path, __u64 access) {
        landlock_path_beneath_attr rule{};
        rule.allowed_access = access;
        rule.parent_fd = open(path, O_PATH | O_CLOEXEC);
        if (rule.parent_fd < 0) return false;
        const bool added = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
        close(rule.parent_fd);
        return added;
    };
    ok = allow(folder, plan.FolderAccess);
    allow("/dev/null", plan.NullAccess); // not needed by every Ghostscript; fine to miss
    ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return ok;
#else
    (void)plan;
    (void)folder;
    return false;
#endif
}

int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP) rmdir(path);
    else unlink(path);
    return 0;
}

} // namespace

std::vector<std::string> GhostscriptTiffArguments(const std::string& input, const std::string& output) {
    std::string out;
    for (char c : output) {
        out += c;
        if (c == '%') out += '%';
    }
    return {"-q",
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-dNORANGEPAGESIZE",
            "-sDEVICE=tiff24nc",
            "-sCompression=lzw",
            "-r" + std::to_string(kGhostscriptDpi),
            "-dFirstPage=1",
            "-dLastPage=" + std::to_string(kGhostscriptMaxPages),
            "-sOutputFile=" + out,
            "-c",
            pageSizePrelude(),
            "-f",
            input};
}

std::string FindGhostscript() {
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/gs";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

TGhostscriptRun::~TGhostscriptRun() {
    Stop();
    RemoveFolder();
}

bool TGhostscriptRun::Start(const std::string& input, const std::string& parent, int seconds, std::string& error) {
    Stop();
    RemoveFolder();
    FEnd = TGhostscriptEnd::Running;
    FMessages.clear();
    FConfined = false;

    const std::string gs = FindGhostscript();
    if (gs.empty()) {
        error = "Ghostscript (the program \"gs\") is not installed";
        return false;
    }
    std::string pattern = absolutePath(parent) + "/.ghostscript-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        error = "cannot create a folder in " + parent + ": " + std::strerror(errno);
        return false;
    }
    FFolder = buf.data();
    FOutput = FFolder + "/pages.tif";
    const std::string messages = FFolder + "/messages.txt";

    std::vector<std::string> args = {gs};
    const std::vector<std::string> rest = GhostscriptTiffArguments(absolutePath(input), FOutput);
    args.insert(args.end(), rest.begin(), rest.end());
    const std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",          "HOME=" + FFolder,
        "TMPDIR=" + FFolder,                 "TEMP=" + FFolder,       "TMP=" + FFolder,
        "XDG_CACHE_HOME=" + FFolder,         "XDG_CONFIG_HOME=" + FFolder,
    };
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const TLandlockPlan plan = planLandlock();

    const int out = open(messages.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int report[2] = {-1, -1};
    if (out < 0 || pipe2(report, O_CLOEXEC) != 0) {
        error = "cannot prepare Ghostscript's folder: " + std::string(std::strerror(errno));
        if (out >= 0) close(out);
        RemoveFolder();
        return false;
    }
    const rlim_t bound = static_cast<rlim_t>(std::max(1LL, MaxOutputBytes));
    rlimit fileSize{bound, bound};
    rlimit noCore{0, 0};
    rlimit memory{static_cast<rlim_t>(kGhostscriptMaxMemoryBytes), static_cast<rlim_t>(kGhostscriptMaxMemoryBytes)};
    const char* folder = FFolder.c_str();

    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start Ghostscript: ") + std::strerror(errno);
        close(out);
        close(report[0]);
        close(report[1]);
        RemoveFolder();
        return false;
    }
    if (pid == 0) {
        // Only system calls from here on: the parent may have had other threads.
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
        dup2(report[1], 3);
        close_range(4, ~0U, 0); // nothing of the caller's: its locks, its job file, its sockets
        fcntl(3, F_SETFD, FD_CLOEXEC);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_AS, &memory);
        umask(077);
        if (chdir(folder) != 0) _exit(127);
        const char confined = applyLandlock(plan, folder) ? '1' : '0';
        if (write(3, &confined, 1) != 1) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(report[1]);
    char confined = '0';
    while (read(report[0], &confined, 1) < 0 && errno == EINTR) {
    }
    close(report[0]);
    FConfined = confined == '1';
    FPid = pid;
    FPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    FDeadlineMs = nowMs() + static_cast<long long>(std::max(1, seconds)) * 1000;
    return true;
}

long long TGhostscriptRun::FolderBytes() const {
    long long total = 0;
    DIR* dir = opendir(FFolder.c_str());
    if (!dir) return 0;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st{};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The larger of the length and the blocks: a file with holes still counts its length,
        // since whoever reads it reads that much.
        total += std::max<long long>(st.st_size, static_cast<long long>(st.st_blocks) * 512);
    }
    closedir(dir);
    return total;
}

TGhostscriptEnd TGhostscriptRun::Wait(int ms) {
    if (FEnd != TGhostscriptEnd::Running || FPid <= 0) return FEnd;
    const long long until = nowMs() + std::max(0, ms);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            FPid = -1;
            struct stat st{};
            const bool pages = stat(FOutput.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && pages;
            // A file that grew past the bound ends Ghostscript with SIGXFSZ (or, where that is
            // ignored, with an error when the write fails).
            const bool tooLarge = (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ||
                                  (!ok && FolderBytes() >= MaxOutputBytes);
            Finish(ok ? TGhostscriptEnd::Rendered : tooLarge ? TGhostscriptEnd::TooLarge : TGhostscriptEnd::Failed);
            return FEnd;
        }
        if (r < 0 && errno != EINTR) {
            FPid = -1;
            Finish(TGhostscriptEnd::Failed);
            return FEnd;
        }
        const long long now = nowMs();
        if (now >= FDeadlineMs) {
            Kill(TGhostscriptEnd::TimedOut);
            return FEnd;
        }
        if (FolderBytes() > MaxOutputBytes) {
            Kill(TGhostscriptEnd::TooLarge);
            return FEnd;
        }
        if (now >= until) return FEnd;
        // Wake for the end, and at least every 100 ms to keep the bounds.
        const int pause = static_cast<int>(std::min<long long>({until - now, FDeadlineMs - now, 100}));
        if (FPidFd >= 0) {
            pollfd p{FPidFd, POLLIN, 0};
            poll(&p, 1, pause);
        } else {
            const timespec t{0, std::min(pause, 20) * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
}

void TGhostscriptRun::Kill(TGhostscriptEnd end) {
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }
    Finish(end);
}

void TGhostscriptRun::Stop() {
    if (FEnd == TGhostscriptEnd::Running && FPid > 0) Kill(TGhostscriptEnd::Stopped);
    if (FPidFd >= 0) close(FPidFd);
    FPidFd = -1;
}

void TGhostscriptRun::Finish(TGhostscriptEnd end) {
    FEnd = end;
    FMessages.clear();
    const int fd = open((FFolder + "/messages.txt").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) FMessages.assign(buf, static_cast<std::size_t>(n));
        close(fd);
    }
}

std::string TGhostscriptRun::Messages() const { return FMessages; }

void TGhostscriptRun::RemoveFolder() {
    if (FFolder.empty()) return;
    nftw(FFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    rmdir(FFolder.c_str());
    FFolder.clear();
    FOutput.clear();
}

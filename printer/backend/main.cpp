// chalkon-printer: the CUPS backend of "Chalkon Vitual Printer".
//
// Every job becomes one multi-page TIFF in the job owner's "Imported" folder
// (~/.local/share/Chalkon/Imported), and the two relay programs tell the running program about
// it: `jobsignal` when the job begins, `pagerelay FILE` when the pages are ready.
//
// Called by CUPS as
//   chalkon-printer                                   -> prints the device discovery line
//   chalkon-printer job-id user title copies options [file]
// with DEVICE_URI=chalkon:/<folder holding jobsignal and pagerelay>[?name=value&...].
// The device URI is written by the administrator (lpadmin), so it is trusted. Its options:
//   imported=<folder>   pages go to this folder instead of ~/.local/share/Chalkon/Imported
//                       (the same checks apply: the job owner's own folder, no link)
//   allowroot=1         accept jobs of root (refused otherwise: see below)
//   seconds=<n>         a shorter time limit for rendering a job (never longer than the
//                       built-in 120 s), for a busy print server or a test
//   maxmb=<n>           a smaller largest job in MB (never larger than the built-in 512 MB)
//
// Running as root (mode 0700, owner root), the backend reads the job file and then becomes the
// job's user for everything else: the folder, Ghostscript and the relays never run with more
// rights than the user who printed. Jobs of root itself are refused by default. Run by an
// ordinary user's own cupsd, the backend accepts only that user's jobs (it cannot write
// anywhere else).
//
// The job's user is only trusted when CUPS authenticated it: the queue has the operation
// policy "authenticated" (scripts/install-printer), so CUPS asks every client who it is and a
// local client proves it by its socket's credentials; CUPS then tells the backend whom it
// authenticated (AUTH_UID, AUTH_USERNAME). A job without it (a queue without that policy, a user name claimed by the
// client) is refused: another local user could otherwise print "as you", with Ghostscript
// running as you and the pages landing in your Imported folder. A job larger than
// kMaxJobBytes is refused before it costs that much disk.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/GhostscriptRun.h"

namespace {

// CUPS's backend exit codes.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;

// Rendering: Ghostscript at 164 dpi, at most 200 pages, confined to a private folder of its own
// (platform/GhostscriptRun.h), the same run as the program's import without printing.
constexpr int kRenderSeconds = kGhostscriptSeconds;
constexpr int kRelaySeconds = 30;
// A document of 200 pages, pictures and fonts included, stays far below this.
constexpr long long kMaxJobBytes = 512LL << 20;

volatile sig_atomic_t g_cancelled = 0;

void onTerminate(int) { g_cancelled = 1; }

void logLine(const char* level, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", level, text.c_str());
    std::fflush(stderr);
}

int fail(const std::string& text) {
    logLine("ERROR", text);
    return kBackendFailed;
}

std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct DeviceUri {
    std::string relayFolder;
    std::string imported;
    bool allowRoot = false;
    int renderSeconds = 0; // 0: the built-in limit
    long long maxJobBytes = 0; // 0: the built-in limit
};

// "chalkon:/usr/bin", "chalkon:///usr/bin" and "chalkon://localhost/usr/bin" name the same folder.
bool parseDeviceUri(const char* text, DeviceUri& uri, std::string& error) {
    if (!text || !*text) {
        error = "no device URI";
        return false;
    }
    std::string s = text;
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) {
        error = "device URI without a scheme";
        return false;
    }
    s = s.substr(colon + 1);
    std::string query;
    if (const std::size_t q = s.find('?'); q != std::string::npos) {
        query = s.substr(q + 1);
        s = s.substr(0, q);
    }
    if (s.rfind("//", 0) == 0) {
        const std::size_t slash = s.find('/', 2);
        s = slash == std::string::npos ? std::string() : s.substr(slash);
    }
    uri.relayFolder = percentDecode(s);
    if (uri.relayFolder.empty() || uri.relayFolder[0] != '/') {
        error = "the device URI does not name the program folder";
        return false;
    }
    while (uri.relayFolder.size() > 1 && uri.relayFolder.back() == '/') uri.relayFolder.pop_back();
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (name == "imported") {
            if (value.empty() || value[0] != '/') {
                error = "the imported folder in the device URI is not an absolute path";
                return false;
            }
            uri.imported = value;
        } else if (name == "allowroot") {
            uri.allowRoot = value == "1" || value == "yes" || value == "true";
        } else if (name == "seconds") {
            const long n = std::strtol(value.c_str(), nullptr, 10);
            if (n > 0) uri.renderSeconds = int(std::min<long>(n, kRenderSeconds));
        } else if (name == "maxmb") {
            const long long n = std::strtoll(value.c_str(), nullptr, 10);
            if (n > 0) uri.maxJobBytes = std::min(n, kMaxJobBytes >> 20) << 20;
        }
        start = end + 1;
    }
    return true;
}

struct User {
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool becomeUser(const User& user, std::string& error) {
    if (geteuid() != 0) {
        if (geteuid() != user.uid) {
            error = "this print server runs as another user and cannot print for " + user.name;
            return false;
        }
        return true;
    }
    if (setgid(user.gid) != 0 || initgroups(user.name.c_str(), user.gid) != 0 ||
        setuid(user.uid) != 0) {
        error = "cannot change to user " + user.name + ": " + std::strerror(errno);
        return false;
    }
    if (user.uid != 0 && setuid(0) == 0) {
        error = "root rights could not be given up";
        return false;
    }
    return true;
}

// Makes `path` as a folder of mode 0700 when missing, then accepts it only as a real folder
// (no link) owned by `uid`.
bool ensureOwnFolder(const std::string& path, uid_t uid, std::string& error) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    if (st.st_uid != uid) {
        error = path + " belongs to another user";
        return false;
    }
    return true;
}

bool makeParents(const std::string& home, std::string& error) {
    // Only the folders below the home are made; the home itself must exist.
    for (const char* part : {"/.local", "/.local/share", "/.local/share/Chalkon"}) {
        const std::string p = home + part;
        if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + p + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::vector<std::string> childEnvironment(const User& user) {
    std::vector<std::string> env = {
        "HOME=" + user.home,
        "USER=" + user.name,
        "LOGNAME=" + user.name,
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    // The running program's socket lies in the user's runtime folder when the session has one
    // (the relays fall back to the same /tmp folder as the program otherwise).
    const std::string runtime = "/run/user/" + std::to_string(user.uid);
    struct stat st {};
    if (lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user.uid)
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
    return env;
}

// Runs a program with its output going to CUPS's log, waits at most `seconds` and kills it
// then (or when the job is cancelled). True when it ended by itself with exit code 0.
bool runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, int seconds,
                std::string& error) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(2, 1); // messages go to CUPS's log
        signal(SIGTERM, SIG_DFL);
        if (args[0].find('/') != std::string::npos)
            execve(args[0].c_str(), argv.data(), envp.data());
        else
            execvpe(args[0].c_str(), argv.data(), envp.data());
        _exit(127);
    }
    timespec startTime {};
    clock_gettime(CLOCK_MONOTONIC, &startTime);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            error = std::string("lost a process: ") + std::strerror(errno);
            return false;
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (g_cancelled || now.tv_sec - startTime.tv_sec >= seconds) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            error = g_cancelled ? std::string("the job was cancelled")
                                : args[0] + " did not finish within " + std::to_string(seconds) + " s";
            return false;
        }
        const timespec pause {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + (WIFEXITED(status) ? " failed with exit code " + std::to_string(WEXITSTATUS(status))
                                             : std::string(" was killed"));
        return false;
    }
    return true;
}

void runRelay(const std::string& program, const std::vector<std::string>& extra,
              const std::vector<std::string>& env) {
    if (access(program.c_str(), X_OK) != 0) {
        logLine("WARNING", program + " is missing: the program is not told about the job");
        return;
    }
    std::vector<std::string> args = {program};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    if (!runProgram(args, env, kRelaySeconds, error)) logLine("WARNING", error);
}

// Copies the job (the spool file or standard input) into the private file `to`, made by
// makeTemp.
bool copyJob(int from, const std::string& to, long long maxBytes, std::string& error) {
    const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        error = "cannot write " + to + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    long long total = 0;
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read the job: ") + std::strerror(errno);
            close(out);
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = "cannot write " + to + ": " + std::strerror(errno);
                close(out);
                return false;
            }
            done += w;
        }
        total += n;
        if (total > maxBytes) {
            error = "the job is larger than " + std::to_string(maxBytes >> 20) + " MB";
            close(out);
            return false;
        }
    }
    if (close(out) != 0) {
        error = "cannot write " + to + ": " + std::strerror(errno);
        return false;
    }
    if (total == 0) {
        error = "the job is empty";
        return false;
    }
    return true;
}

std::string makeTemp(const std::string& folder, const std::string& pattern, std::string& error) {
    std::string name = folder + "/" + pattern;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkstemps(buf.data(), static_cast<int>(pattern.size() - pattern.find("XXXXXX") - 6));
    if (fd < 0) {
        error = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return {};
    }
    close(fd);
    return std::string(buf.data());
}

// Gives the rendered file its final name <job>-<n>.tif with the first free n, never replacing
// a page file that is already there.
std::string publish(const std::string& temp, const std::string& folder, const std::string& job,
                    std::string& error) {
    for (int n = 1; n < 10000; ++n) {
        const std::string target = folder + "/" + job + "-" + std::to_string(n) + ".tif";
        if (link(temp.c_str(), target.c_str()) == 0) {
            unlink(temp.c_str());
            return target;
        }
        if (errno != EEXIST) {
            error = "cannot name " + target + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "too many page files for job " + job;
    return {};
}

// Whether CUPS authenticated the job's owner. AUTH_UID is the user id CUPS took from the
// client's socket (given for every user but root); AUTH_USERNAME the name of the user CUPS
// authenticated, root included, as long as the queue asks the client for no credentials of
// its own (AUTH_INFO_REQUIRED "none": otherwise the client could have written that name).
bool authenticatedAs(const User& user) {
    if (const char* uid = std::getenv("AUTH_UID"); uid && *uid) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(uid, &end, 10);
        return errno == 0 && end && *end == '\0' && n >= 0 && static_cast<uid_t>(n) == user.uid;
    }
    const char* name = std::getenv("AUTH_USERNAME");
    const char* required = std::getenv("AUTH_INFO_REQUIRED");
    return name && required && std::strcmp(required, "none") == 0 && user.name == name;
}

bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("direct chalkon \"Chalkon Vitual Printer\" \"Chalkon Vitual Printer\"\n");
        return kBackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    umask(077);
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const std::string job = argv[1];
    if (!allDigits(job)) return fail("the job id is not a number");

    DeviceUri uri;
    std::string error;
    if (!parseDeviceUri(std::getenv("DEVICE_URI"), uri, error)) return fail(error);

    const passwd* pw = getpwnam(argv[2]);
    if (!pw) return fail(std::string("unknown user ") + argv[2]);
    User user;
    user.name = pw->pw_name;
    user.home = pw->pw_dir ? pw->pw_dir : "";
    user.uid = pw->pw_uid;
    user.gid = pw->pw_gid;
    if (user.uid == 0 && !uri.allowRoot) return fail("jobs of root are not accepted");
    if (!authenticatedAs(user))
        return fail("the job's owner " + user.name + " was not authenticated by the print server (the queue needs "
                    "the operation policy \"authenticated\"): the job is refused");

    // The spool file is readable only by the scheduler's user: open it before giving up rights.
    int input = 0;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) return fail(std::string("cannot open the job file: ") + std::strerror(errno));
    }
    if (!becomeUser(user, error)) return fail(error);

    std::string folder = uri.imported;
    if (folder.empty()) {
        if (user.home.empty() || user.home[0] != '/') return fail("user " + user.name + " has no home folder");
        if (!makeParents(user.home, error)) return fail(error);
        folder = user.home + "/.local/share/Chalkon/Imported";
    }
    if (!ensureOwnFolder(folder, user.uid, error)) return fail(error);

    const std::vector<std::string> env = childEnvironment(user);
    runRelay(uri.relayFolder + "/jobsignal", {}, env);

    const std::string jobCopy = makeTemp(folder, "." + job + "-XXXXXX.job", error);
    if (jobCopy.empty()) return fail(error);
    const bool copied = copyJob(input, jobCopy, uri.maxJobBytes > 0 ? uri.maxJobBytes : kMaxJobBytes, error);
    if (input > 0) close(input);
    if (!copied) {
        unlink(jobCopy.c_str());
        return fail(error);
    }

    const int seconds = uri.renderSeconds > 0 ? uri.renderSeconds : kRenderSeconds;
    TGhostscriptRun gs;
    if (!gs.Start(jobCopy, folder, seconds, error)) {
        unlink(jobCopy.c_str());
        return fail("cannot render the job: " + error);
    }
    if (!gs.Confined()) logLine("DEBUG", "the kernel offers no Landlock: Ghostscript runs with -dSAFER only");
    TGhostscriptEnd end;
    while ((end = gs.Wait(200)) == TGhostscriptEnd::Running)
        if (g_cancelled) gs.Stop();
    unlink(jobCopy.c_str());
    for (std::string messages = gs.Messages(); !messages.empty();) {
        const std::size_t line = messages.find('\n');
        logLine("DEBUG", "Ghostscript: " + messages.substr(0, line));
        messages = line == std::string::npos ? std::string() : messages.substr(line + 1);
    }
    switch (end) {
    case TGhostscriptEnd::Rendered: break;
    case TGhostscriptEnd::TimedOut:
        return fail("cannot render the job: gs did not finish within " + std::to_string(seconds) + " s");
    case TGhostscriptEnd::TooLarge:
        return fail("cannot render the job: its pages are too large (stopped after " +
                    std::to_string(kGhostscriptMaxOutputBytes >> 20) + " MB)");
    case TGhostscriptEnd::Stopped: return fail("the job was cancelled");
    default: return fail("the job gave no page: Ghostscript cannot render it");
    }
    // The pages leave Ghostscript's folder (removed with `gs`) under their final name.
    const std::string page = publish(gs.Output(), folder, job, error);
    if (page.empty()) return fail(error);
    logLine("INFO", "pages written to " + page);
    runRelay(uri.relayFolder + "/pagerelay", {page}, env);
    return kBackendOk;
}

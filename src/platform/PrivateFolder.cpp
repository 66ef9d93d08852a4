/*
 * Gives the user a private folder with a random name inside a shared temporary folder and finds it
 * again on later starts. PrivateTempFolder picks the place of the record, locks the record file,
 * looks the temporary folder up and tests the recorded folder before using it again. When that
 * test fails it makes a folder and writes its name back under the same lock. Without create,
 * nothing is made or changed and a shared lock is enough. IsPrivateFolder is the test that both
 * the record's place and the recorded folder must pass.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "/tmp//" becomes "/tmp"; the size test keeps "/" itself from becoming empty.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An empty or relative HOME counts as unset, and the password database's entry for the
    // effective user is asked instead.
    if (home && home[0] == '/') return home;
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? std::string(pw->pw_dir) : std::string();
}

// Makes `path` with mode 0700 when missing; true when it is then a private folder of ours.
bool ensurePrivate(const std::string& path, std::string* error) {
    // The umask can take bits away from the mode given to mkdir, so a folder just made gets its
    // mode once more. One that was there already is left to the narrowing in IsPrivateFolder.
    if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
    return IsPrivateFolder(path, error, true);
}

// The folder that holds the record of the temporary folders; empty when there is none.
std::string recordFolder(bool create, std::string* error) {
    const std::string runtime = PrivateRuntimeFolder();
    if (!runtime.empty()) {
        // The socket folder: made private when missing, never narrowed (a wrong mode there
        // stops the start with a message, see CopyDataWire.h).
        const std::string dir = runtime + "/chalkon-4";
        if (create && mkdir(dir.c_str(), 0700) == 0) chmod(dir.c_str(), 0700);
        // Once the runtime folder is usable there is no falling back to the home folder: a bad
        // subfolder here ends the search with an empty result.
        return IsPrivateFolder(dir, error) ? dir : std::string();
    }
    const std::string home = homeFolder();
    if (home.empty()) {
        if (error) *error = "the user has no home folder and no runtime folder";
        return {};
    }
    if (create) {
        const std::string cache = home + "/.cache";
        // .cache is shared with other programs, so an existing one is taken as it is; only the
        // folder below it has to be private.
        if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = cache + ": " + std::strerror(errno);
            return {};
        }
    }
    const std::string dir = home + "/.cache/chalkon";
    if (create ? ensurePrivate(dir, error) : IsPrivateFolder(dir, error)) return dir;
    return {};
}

// The record: lines "<temporary folder>\t<private folder>".
struct TRecord {
    std::vector<std::pair<std::string, std::string>> Lines;

    void Read(int fd) {
        std::string text;
        char buf[4096];
        lseek(fd, 0, SEEK_SET);
        // A read error ends the loop like the end of the file, and the lines read so far count.
        // The size bound keeps an overgrown record from filling the memory: sixteen full buffers
        // of 4096 bytes reach it.
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && text.size() < (1 << 16);) text.append(buf, size_t(n));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos) Lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
            start = end + 1;
        }
    }
    std::string Find(const std::string& root) const {
        for (const auto& l : Lines)
            if (l.first == root) return l.second;
        return {};
    }
    void Set(const std::string& root, const std::string& folder) {
        // The new pair goes first and replaces an older one for the same root. Sixteen pairs are
        // kept at most, so a new root added to a full record pushes out the last one.
        std::vector<std::pair<std::string, std::string>> kept = {{root, folder}};
        for (const auto& l : Lines)
            if (l.first != root && kept.size() < 16) kept.push_back(l);
        Lines = kept;
    }
    bool Write(int fd) const {
        std::string text;
        for (const auto& l : Lines) text += l.first + "\t" + l.second + "\n";
        // Read has moved the file offset, so it must go back to 0, or the text would start behind
        // a gap of zero bytes. Rewriting in place also keeps the very file that other starts are
        // locking.
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
        return write(fd, text.data(), text.size()) == ssize_t(text.size());
    }
};

// The recorded folder is still ours, a direct child of the temporary folder.
bool usable(const std::string& root, const std::string& folder) {
    // For the root "/tmp", "/tmp/a" passes, while "/tmpx/a" and "/tmp/" do not. The empty string
    // that Find returns for an unknown root fails here too.
    if (folder.size() <= root.size() + 1 || folder.compare(0, root.size() + 1, root + "/") != 0) return false;
    if (folder.find('/', root.size() + 1) != std::string::npos) return false;
    return IsPrivateFolder(folder);
}

std::string makeFolder(const std::string& root, std::string* error) {
    std::string pattern = (root == "/" ? std::string() : root) + "/chalkon-" + std::to_string(geteuid()) + "-XXXXXX";
    // mkdtemp writes the random letters into its argument, so it needs a writable copy with a
    // closing zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        if (error) *error = "cannot create a folder in " + root + ": " + std::strerror(errno);
        return {};
    }
    return buf.data();
}

} // namespace

bool IsPrivateFolder(const std::string& path, std::string* error, bool narrow) {
    struct stat st {};
    // lstat looks at the name itself: a link fails the directory test below even when it points to
    // a folder of ours.
    if (lstat(path.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": not a directory";
        return false;
    }
    if (st.st_uid != geteuid()) {
        if (error) *error = path + ": owned by another user";
        return false;
    }
    // The mask includes the set-id and sticky bits, so 01700 is refused as well as 0755. The owner
    // has been checked by now, so chmod is tried only on our own folder.
    if ((st.st_mode & 07777) != 0700 && !(narrow && chmod(path.c_str(), 0700) == 0)) {
        if (error) *error = path + ": access mode is not 0700";
        return false;
    }
    return true;
}

std::string PrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is invalid and must be ignored.
    if (!runtime || runtime[0] != '/') return {};
    // The slash must go before lstat, because a path with a slash at its end is resolved through a
    // link.
    const std::string dir = withoutTrailingSlash(runtime);
    struct stat st {};
    // Nobody else may make anything in it; reading its list does no harm (the folders the
    // program makes there are 0700 themselves).
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return {};
    return dir;
}

std::string PrivateTempFolder(const std::string& tempRoot, bool create, std::string* error) {
    const std::string root = withoutTrailingSlash(tempRoot);
    if (root.empty() || root[0] != '/') {
        if (error) *error = "the temporary folder \"" + tempRoot + "\" is not an absolute path";
        return {};
    }
    const std::string records = recordFolder(create, error);
    if (records.empty()) {
        // Nowhere to keep a name: a folder for this run only.
        return create ? makeFolder(root, error) : std::string();
    }
    const std::string file = records + "/temp-folders";
    // O_NOFOLLOW makes the open fail when the record's name is a link. Without create, a record
    // that was never written fails here too.
    const int fd = open(file.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = file + ": " + std::strerror(errno);
        return create ? makeFolder(root, error) : std::string();
    }
    // One start at a time decides, so that two starts never record two folders.
    while (flock(fd, create ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
    TRecord record;
    record.Read(fd);
    std::string folder = record.Find(root);
    if (!usable(root, folder)) {
        folder.clear();
        if (create) {
            folder = makeFolder(root, error);
            if (!folder.empty()) {
                record.Set(root, folder);
                record.Write(fd);
            }
        } else if (error) {
            *error = "no private folder is recorded for " + root;
        }
    }
    // Closing also gives up the lock, so it has to come after the record is written.
    close(fd);
    return folder;
}

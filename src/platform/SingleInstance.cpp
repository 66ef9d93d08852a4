#include "platform/SingleInstance.h"

#include "platform/CopyDataWire.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstanceLock::~TSingleInstanceLock() { release(); }

std::string SingleInstanceLockPath(bool createDir) {
    const std::string dir = CopyDataSocketDir(createDir);
    if (dir.empty()) return {};
    return dir + "/Chalkon 4.lock";
}

bool TSingleInstanceLock::tryAcquire() {
    if (isHeld()) return true;
    error_.clear();
    heldElsewhere_ = false;
    std::string dirError;
    const std::string dir = CopyDataSocketDir(/*create=*/true, &dirError);
    if (dir.empty()) {
        error_ = dirError;
        return false;
    }
    path_ = dir + "/Chalkon 4.lock";
    // Close-on-exec: a program we start (a document's viewer, the player) must not inherit
    // the lock and keep "the instance" alive after we are gone.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        heldElsewhere_ = errno == EWOULDBLOCK;
        error_ = heldElsewhere_ ? "another instance is running" : path_ + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TSingleInstanceLock::release() {
    // The file stays: removing it would let a later start lock a new file while an older
    // process still holds the removed one.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

InstanceRole AcquireSingleInstance(int argc, char** argv, TSingleInstanceLock& lock) {
    if (lock.tryAcquire()) return InstanceRole::First;
    if (!lock.heldElsewhere()) return InstanceRole::Failed;
    // The argument goes to the running main window; a relative path is made absolute first,
    // because the running instance has another current folder.
    const std::string arg = (argc > 1 && argv && argv[1]) ? argv[1] : "";
    // "--import FILE" asks the running program to import the file's pages as notes.
    const bool import = arg == "--import" && argc > 2 && argv[2];
    const CopyDataResult r =
        import ? SendCopyData(kCanvasClassName, COPYDATA_IMPORT_FILE, AbsoluteArgumentPath(argv[2]))
               : SendCopyData(kCanvasClassName, COPYDATA_OPEN_FILE, AbsoluteArgumentPath(arg));
    return r == CopyDataResult::NoReceiver ? InstanceRole::NoWindow : InstanceRole::Forwarded;
}

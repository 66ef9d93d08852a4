#pragma once
// The single-instance rule of the main program.
//
// The first instance holds an exclusive lock (flock) on "Chalkon 4.lock" in the per-user
// copy-data folder for its whole life; the kernel drops it when the process ends, however it
// ends, so a crash never leaves a stale "instance". A later start that finds the lock taken
// forwards its first argument (code 1) to the running "TfrmCanvas" receiver and ends. The
// receiving side raises its own window: on X11 only the running program can do that well.
//
// Plain C++/POSIX, no Qt: it runs before the application object exists.
#include <string>

class TSingleInstanceLock {
public:
    TSingleInstanceLock() = default;
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Takes the lock without waiting. False when another process holds it or the lock file
    // cannot be made (errorString() tells which).
    bool tryAcquire();
    // Gives the lock back (also done by the destructor and by the process ending).
    void release();

    bool isHeld() const { return fd_ >= 0; }
    // The last tryAcquire failed because another process holds the lock (not because the
    // folder or the file is unusable).
    bool heldElsewhere() const { return heldElsewhere_; }
    const std::string& path() const { return path_; }
    const std::string& errorString() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
    bool heldElsewhere_ = false;
};

// Path of the lock file ("<copy-data folder>/Chalkon 4.lock"); empty when the folder is unusable.
std::string SingleInstanceLockPath(bool createDir = false);

enum class InstanceRole {
    First,     // this process holds the lock: go on and create the main window
    Forwarded, // another instance runs; argv[1] (or "") went to it as code 1: exit 0
    NoWindow,  // another instance holds the lock but has no "TfrmCanvas" receiver: exit 0
    Failed,    // the lock cannot be made at all (lock.errorString() says why): exit 1
};

// The program entry rule. When it returns First, lock holds the instance lock; keep lock alive
// for the whole run. A lock that cannot be made at all (an unsafe or unusable folder) is
// Failed, so the user is told why instead of the start ending without a word.
InstanceRole AcquireSingleInstance(int argc, char** argv, TSingleInstanceLock& lock);

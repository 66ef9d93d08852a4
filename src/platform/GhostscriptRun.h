#pragma once
// Every Ghostscript run of the program: the virtual printer's backend rendering a print job
// and the import of a PDF or PostScript file without printing. Both hand Ghostscript a
// document from outside, so both run it the same confined way, here:
//
// - a fresh private folder of its own (mode 0700, a random name made with mkdtemp inside the
//   folder the caller names), which is its temporary folder (TMPDIR, TEMP, TMP), its home and
//   its current folder, and where it writes its pages; the folder is removed afterwards.
//   -dSAFER lets a document read and write in Ghostscript's temporary folder: it finds an
//   empty folder nobody else uses.
// - nothing else writable: where the kernel offers Landlock, the process may create, write,
//   truncate or remove files only inside that folder (and write to /dev/null); it may make no
//   folder, link, socket or device anywhere, nor open network connections.
// - an environment of its own (no GS_OPTIONS or GS_LIB from the caller), no file descriptor
//   of the caller but its standard ones, no core file.
// - bounds: the time limit the caller gives, at most kGhostscriptMaxOutputBytes written in all
//   (a document of huge pages is stopped there), kGhostscriptMaxMemoryBytes of memory, at most
//   kGhostscriptMaxPages pages, and pages larger than kGhostscriptMaxPagePoints on a side
//   scaled down to fit (A0 still fits).
//
// Plain C++/POSIX on purpose: the printer's backend links this file without Qt.
#include <string>
#include <vector>

#include <sys/types.h>

// 164 dpi: an A4 page turned landscape is 1918 pixels wide (Letter: 1804), about the width of
// a full-HD screen, so a page fills the screen without being scaled up, and stays small.
constexpr int kGhostscriptDpi = 164;
constexpr int kGhostscriptMaxPages = 200;
constexpr int kGhostscriptSeconds = 120;
// Everything a run may write (its pages, its temporary files, its messages).
constexpr long long kGhostscriptMaxOutputBytes = 1536LL << 20;
// Its address space: its libraries and fonts, and room for a page of 60 megapixels in bands
// and for large pictures (a 6000 x 6000 photo renders in some 35 MB); a document that keeps
// allocating ends with Ghostscript's own VMerror there.
constexpr long long kGhostscriptMaxMemoryBytes = 512LL << 20;
// 3400 points (1.2 m) at 164 dpi are 7744 pixels: a page of at most 60 megapixels, which the
// page import can still read.
constexpr int kGhostscriptMaxPagePoints = 3400;

// The arguments after the program's name: 24-bit colour TIFF pages (LZW) into `output`, from
// `input`. "-f" ends the options, so a document whose name starts with "-" is only a file; a
// "%" in the output path is doubled, since Ghostscript reads "%d" there as the page number.
std::vector<std::string> GhostscriptTiffArguments(const std::string& input, const std::string& output);

// The Ghostscript program: "gs" found in /usr/local/bin, /usr/bin or /bin; empty when missing.
std::string FindGhostscript();

enum class TGhostscriptEnd {
    Running,
    Rendered,  // ended by itself with exit code 0 and wrote pages
    Failed,    // ended with an error, or wrote no page
    TimedOut,  // stopped at the time limit
    TooLarge,  // stopped when it had written kGhostscriptMaxOutputBytes
    Stopped,   // stopped by Stop()
};

class TGhostscriptRun {
public:
    TGhostscriptRun() = default;
    // Stops a Ghostscript still running and removes the private folder with all in it.
    ~TGhostscriptRun();
    TGhostscriptRun(const TGhostscriptRun&) = delete;
    TGhostscriptRun& operator=(const TGhostscriptRun&) = delete;

    // Makes the private folder inside `parent` and starts Ghostscript on `input` (made absolute
    // against the current folder). `seconds` is the time limit. False with *error when the
    // folder cannot be made or Ghostscript cannot be started; nothing is left behind then.
    bool Start(const std::string& input, const std::string& parent, int seconds, std::string& error);

    // Waits at most `ms` milliseconds (0: only looks) and enforces the time and size limits.
    // Returns the end, or Running.
    TGhostscriptEnd Wait(int ms);
    // Ends a running Ghostscript at once (SIGKILL) and reaps it.
    void Stop();

    TGhostscriptEnd End() const { return FEnd; }
    // Becomes readable when Ghostscript has ended (a pidfd); -1 where the kernel has none,
    // then call Wait(0) now and then.
    int EndNotifier() const { return FPidFd; }
    // Ghostscript's first lines of output (its error messages), at most about 1 KB.
    std::string Messages() const;
    // The rendered pages inside the private folder (valid until the object is gone); the caller
    // moves the file out before that.
    const std::string& Output() const { return FOutput; }
    const std::string& Folder() const { return FFolder; }
    // Whether the kernel confined the run to its folder (Landlock); false on older kernels,
    // where -dSAFER and the private temporary folder remain.
    bool Confined() const { return FConfined; }

    // Replaceable for tests of the bound only, before Start; the program keeps the default.
    long long MaxOutputBytes = kGhostscriptMaxOutputBytes;

private:
    void Finish(TGhostscriptEnd end);
    void Kill(TGhostscriptEnd end);
    long long FolderBytes() const;
    void RemoveFolder();

    pid_t FPid = -1;
    int FPidFd = -1;
    int FConfinedPipe = -1; // the child reports there whether Landlock took effect
    bool FConfined = false;
    TGhostscriptEnd FEnd = TGhostscriptEnd::Running;
    long long FDeadlineMs = 0;
    std::string FFolder, FOutput, FMessages;
};

#pragma once
// A private CUPS scheduler for the print tests. Only the system's CUPS programs and data are
// used; its configuration, queues and spool are never read or written, no system service is
// started, and the tests never see the machine's own printers.
//
// start() writes cupsd.conf and cups-files.conf into a fresh temporary folder (own ServerRoot,
// RequestRoot, TempDir, CacheDir, StateDir, logs and printcap; ServerBin is a folder of links
// to the system's CUPS programs beside our own backend/ folder) and runs `cupsd -f` there,
// listening only on FOLDER/run/cups.sock, with an open policy (no authentication, so an
// ordinary user may add queues) and CUPS's policy "authenticated" for queues that ask for
// it. The destructor stops it by its pid and removes the folder.
// Should the test process die, the scheduler gets SIGTERM from the kernel (parent-death
// signal of the thread that called start()).
//
// Queues print into the "keep" backend, a shell script that copies every job's document to
// FOLDER/jobs/<jobid>.pdf and writes what CUPS told it beside it (<jobid>.options: user,
// title, copies, options, and the user the backend ran as). It is installed with mode 0700:
// a root cupsd runs such a backend as root (a 0755 one would run as user lp, which can neither
// reach the test's private 0700 temporary folder nor write into it); a cupsd of an ordinary
// user runs every backend as that user. So the jobs are written by the test's own user in
// both cases.
//
// Queue names follow CUPS's rules: at most 127 characters, no spaces, '/', '#', '\\', quotes
// or control characters (lpadmin refuses "Chalkon Vitual Printer": "Printer name can only
// contain printable characters."). A name shown to the user with spaces goes into the queue's
// description (QPrinterInfo::description()); addQueue() returns false with lpadmin's message
// otherwise.
//
// Clients find the server through the environment variable CUPS_SERVER. libcups reads it
// once per thread and keeps the answer; exportEnvironment() therefore also makes libcups
// forget the server it knew, for the calling thread. Call it on the thread that asks for
// printers or prints (the GUI thread for QPrinterInfo and QPrinter). Programs started by the
// test inherit the variable. It is left set when the server stops: a socket nobody listens on
// reads as "no print server", never as the machine's own.
//
// What Qt sends (QPrinter, NativeFormat): a PDF whose pages already have the page layout's
// orientation (CUPS gets "nolandscape" so that nothing turns them again), grey unless the
// printer's colour mode is QPrinter::Color; PdfCheck.h reads such a job back.
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

class CupsServer {
public:
    // What the keep backend was told about one job (read back from <jobid>.options).
    struct KeptJob {
        QString document; // FOLDER/jobs/<jobid>.pdf
        int id = 0;
        QString user;
        QString title;
        int copies = 0;
        QString options; // CUPS's option string, e.g. "media=A4 sides=one-sided nolandscape ..."
        QString queue;   // the queue that printed it
        QString runAs;   // the user the backend ran as
        bool hasOption(const QString& nameOrPair) const; // "landscape" or "print-color-mode=color"
    };

    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd and waits until its socket answers (up to 20 s). False with lastError()
    // when cupsd is missing, refuses its configuration or does not come up.
    bool start();
    // A raw queue (the document reaches the backend unchanged), enabled and accepting jobs;
    // with makeDefault the server's default printer. It prints into the keep backend unless a
    // device URI names another installed backend ("scheme:/anything").
    bool addQueue(const QString& name, bool makeDefault, const QString& description = {},
                  const QString& deviceUri = {});
    // Copies `program` into the server's backend folder as the backend of `scheme`, mode 0700
    // like the keep backend (so it runs as the test's own user). Before addQueue() with that
    // scheme: CUPS refuses a device URI whose backend is missing.
    bool installBackend(const QString& program, const QString& scheme);
    // Sets CUPS_SERVER to this server's socket for this process and its children (see above).
    void exportEnvironment() const;
    // The same for any socket path: a path where nothing listens stands for "no print server".
    static void exportServer(const QString& socket);

    // Waits until at least `expected` jobs have been written completely (up to timeoutMs) and
    // returns the paths of all kept documents, by job id. Events are processed meanwhile.
    QStringList keptJobs(int expected, int timeoutMs) const;
    static KeptJob readJob(const QString& document);

    // Stops cupsd by its pid (SIGTERM, SIGKILL after 10 s). The folder with the kept jobs stays
    // until the next start() or the destructor.
    void stop();

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    QString serverSocket() const;
    QString folder() const { return m_dir; }
    QString jobsFolder() const;
    QString backendFolder() const;
    QString errorLog() const; // the scheduler's own log, for failure messages
    QString lastError() const { return m_error; }

private:
    bool fail(const QString& text);
    bool runAdmin(const QStringList& args);
    QString m_dir;
    pid_t m_pid = -1;
    QString m_error;
};

} // namespace testsupport

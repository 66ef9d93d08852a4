/*
 * Runs a private cupsd for tests and reads back what it printed. start() lays out a folder, writes
 * the configuration and the keep backend into it, forks the scheduler and polls its socket; queues
 * are then added by running lpadmin against that socket. Jobs come back through the jobs folder
 * alone: the backend script writes files there, keptJobs() waits for them and readJob() parses
 * them. The folder path and the pid are the shared state, and most paths and checks derive from
 * them. A failing step leaves its reason in the error text and returns false.
 */
#include "CupsServer.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// The system's CUPS program folders that the private ServerBin links to.
const char* const kLinkedFolders[] = {"filter",   "daemon",  "cgi-bin",
                                      "notifier", "monitor", "driver"};

// The first candidate that has a filter folder wins, so a leftover folder without CUPS programs in
// it is passed over. Empty when none fits, which start() reports.
QString systemServerBin() {
    for (const char* candidate : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"}) {
        if (QFileInfo(QString::fromLatin1(candidate) + "/filter").isDir())
            return QString::fromLatin1(candidate);
    }
    return {};
}

// PATH comes first. The sbin folders are searched separately because an ordinary user's PATH often
// leaves them out.
QString findCupsd() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                      QStringLiteral("/usr/local/sbin")});
    return found;
}

// Single quotes for the shell: 'it'\''s'.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The keep backend. Without arguments CUPS asks it which devices it offers. Files appear under
// their final names only when complete (written as .part, then renamed), the document last, so
// a waiting test never reads half a job.
QString keepBackend(const QString& jobs) {
    // CUPS passes five arguments when the document comes on standard input and six when it is in a
    // file, hence the test for 6 before cat. Each failed write or rename ends the script with 1,
    // so the job does not appear to be complete. The folder is filled in for the single %1; the
    // shell's own $1 is not touched by arg().
    return QStringLiteral(
               "#!/bin/sh\n"
               "# Keeps every job: <jobid>.pdf, and what CUPS said about it in <jobid>.options.\n"
               "jobs=%1\n"
               "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Keep jobs\"'; exit 0; fi\n"
               "if [ $# -lt 5 ]; then\n"
               "  echo 'Usage: keep job-id user title copies options [file]' >&2\n"
               "  exit 1\n"
               "fi\n"
               "{\n"
               "  echo \"user=$2\"\n"
               "  echo \"title=$3\"\n"
               "  echo \"copies=$4\"\n"
               "  echo \"options=$5\"\n"
               "  echo \"queue=$PRINTER\"\n"
               "  echo \"runas=$(id -un)\"\n"
               "} > \"$jobs/$1.options.part\" || exit 1\n"
               "mv \"$jobs/$1.options.part\" \"$jobs/$1.options\" || exit 1\n"
               "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$jobs/$1.pdf.part\" || exit 1\n"
               "mv \"$jobs/$1.pdf.part\" \"$jobs/$1.pdf\" || exit 1\n"
               "exit 0\n")
        .arg(shellQuoted(jobs));
}

// The mode is set explicitly after writing, so it does not depend on the umask of the test
// process. A short write counts as a failure.
bool writeFile(const QString& path, const QString& text, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) return false;
    file.close();
    return file.setPermissions(permissions);
}

// A connection that is accepted is proof enough; no request is sent. The socket file alone would
// not do, since it can exist while nobody listens on it.
bool socketAnswers(const QByteArray& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // start() has already refused a path that would fill sun_path, so the copy fits, and the
    // zeroed structure supplies the terminating null byte.
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// "/tmp/x/jobs/12.pdf" gives 12. A name that is not a number gives 0.
int jobId(const QString& document) {
    return QFileInfo(document).completeBaseName().toInt();
}

} // namespace

// Whole words are compared: with "media=A4 sides=one-sided", the argument "media=A4" is found but
// "media" alone is not. An option given without a value is found by its bare name.
bool CupsServer::KeptJob::hasOption(const QString& nameOrPair) const {
    return options.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(nameOrPair);
}

CupsServer::CupsServer() = default;

// The scheduler has to be gone before its folder is removed, or it could still be writing there.
CupsServer::~CupsServer() {
    stop();
    if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
}

QString CupsServer::serverSocket() const {
    return m_dir + QStringLiteral("/run/cups.sock");
}

QString CupsServer::jobsFolder() const {
    return m_dir + QStringLiteral("/jobs");
}

QString CupsServer::backendFolder() const {
    return m_dir + QStringLiteral("/bin/backend");
}

// The scheduler's captured output comes first, because complaints made before it opens its own log
// land there. A log that does not exist yet is left out.
QString CupsServer::errorLog() const {
    QString text;
    for (const char* name : {"/log/cupsd.out", "/log/error_log"}) {
        QFile file(m_dir + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Returns false so that a caller can record the reason and give up in one statement.
bool CupsServer::fail(const QString& text) {
    m_error = text;
    return false;
}

bool CupsServer::start() {
    if (running()) return true;
    m_error.clear();
    // The folder of an earlier run is kept until here, so its logs and jobs stay readable after
    // stop() or a failed start. Backends installed into it and queues added to it go with it, and
    // have to be set up again after a restart.
    if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
    m_dir = freshTempDir(QStringLiteral("cups"));

    const QByteArray socketPath = QFile::encodeName(serverSocket());
    // sun_path holds 108 bytes on Linux and one is needed for the terminating null, so 107 bytes
    // is the longest path accepted. A deep temporary folder can exceed this, and checking here
    // gives a clear message instead of a failed connection later.
    if (socketPath.size() >= int(sizeof(sockaddr_un{}.sun_path)))
        return fail(QStringLiteral("socket path too long for a local socket: ") + serverSocket());
    const QString cupsd = findCupsd();
    if (cupsd.isEmpty()) return fail(QStringLiteral("cupsd not found (package cups)"));
    const QString serverBin = systemServerBin();
    if (serverBin.isEmpty()) return fail(QStringLiteral("the CUPS program folder was not found"));

    QDir dir(m_dir);
    // mkpath() also creates the parents, so "bin/backend" provides the bin folder that the links
    // below are placed in.
    for (const char* sub :
         {"bin/backend", "run", "spool/tmp", "cache", "state", "log", "jobs", "ssl"}) {
        if (!dir.mkpath(QLatin1String(sub)))
            return fail(QStringLiteral("cannot create ") + m_dir + "/" + QLatin1String(sub));
    }
    // The backend folder is deliberately not among the links: it is a real folder here, so the
    // queues can use just the backends placed in it by the test. A folder that this installation
    // of CUPS does not have is skipped.
    for (const char* sub : kLinkedFolders) {
        const QString target = serverBin + "/" + QLatin1String(sub);
        if (QFileInfo(target).isDir()) QFile::link(target, m_dir + "/bin/" + QLatin1String(sub));
    }
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!writeFile(backendFolder() + "/keep", keepBackend(jobsFolder()), ownerOnly))
        return fail(QStringLiteral("cannot write the keep backend"));

    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Every folder and file the scheduler writes lies in the private folder: a printcap
    // left at its default would land in /etc.
    const QString files = QStringLiteral("ServerRoot %1\n"
                                         "RequestRoot %1/spool\n"
                                         "TempDir %1/spool/tmp\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "ServerBin %1/bin\n"
                                         "ServerKeychain %1/ssl\n"
                                         "AccessLog %1/log/access_log\n"
                                         "ErrorLog %1/log/error_log\n"
                                         "PageLog %1/log/page_log\n"
                                         "Printcap %1/printcap\n")
                              .arg(m_dir);
    // Only the local socket; no browsing or web pages; nobody has to authenticate, except on
    // queues with the operation policy "authenticated".
    const QString conf = QStringLiteral("Listen %1\n"
                                        "Browsing No\n"
                                        "WebInterface No\n"
                                        "LogLevel info\n"
                                        "DefaultAuthType None\n"
                                        // A location, as every real configuration has: CUPS
                                        // takes a client's socket credentials only there.
                                        "<Location />\n"
                                        "  Order deny,allow\n"
                                        "</Location>\n"
                                        "<Policy default>\n"
                                        "  JobPrivateAccess all\n"
                                        "  JobPrivateValues none\n"
                                        "  SubscriptionPrivateAccess all\n"
                                        "  SubscriptionPrivateValues none\n"
                                        "  <Limit All>\n"
                                        "    Order deny,allow\n"
                                        "  </Limit>\n"
                                        "</Policy>\n"
                                        // As in CUPS's own configuration: who prints is
                                        // checked (a local client by its socket's credentials).
                                        "<Policy authenticated>\n"
                                        "  JobPrivateAccess all\n"
                                        "  JobPrivateValues none\n"
                                        "  SubscriptionPrivateAccess all\n"
                                        "  SubscriptionPrivateValues none\n"
                                        "  <Limit Create-Job Print-Job Print-URI Validate-Job>\n"
                                        "    AuthType Basic\n"
                                        "    Order deny,allow\n"
                                        "  </Limit>\n"
                                        "  <Limit All>\n"
                                        "    Order deny,allow\n"
                                        "  </Limit>\n"
                                        "</Policy>\n")
                             .arg(serverSocket());
    if (!writeFile(m_dir + "/cups-files.conf", files, readable) ||
        !writeFile(m_dir + "/cupsd.conf", conf, readable))
        return fail(QStringLiteral("cannot write the scheduler's configuration"));

    // Everything the child needs is made before fork: after it only exec-safe calls.
    std::vector<QByteArray> store = {
        QFile::encodeName(cupsd), QByteArrayLiteral("-f"),
        QByteArrayLiteral("-c"),  QFile::encodeName(m_dir + "/cupsd.conf"),
        QByteArrayLiteral("-s"),  QFile::encodeName(m_dir + "/cups-files.conf")};
    // These pointers refer to the bytes held in store, so store must stay alive and unchanged
    // until execv. The list ends with a null pointer, as execv requires.
    std::vector<char*> argv;
    for (QByteArray& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray out = QFile::encodeName(m_dir + "/log/cupsd.out");
    // Taken before the fork, so that the child can compare it with its parent's pid.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        // A test that dies does not leave its scheduler behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal was missed and will not
        // come. The child then has a different parent and ends here.
        if (getppid() != parent) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int log = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) dup2(in, 0);
        // Both output streams go to the file that errorLog() reads, so what cupsd prints about a
        // bad configuration reaches the failure message.
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffers inherited from
        // the test process; the parent notices the end through waitpid below.
        _exit(127);
    }
    if (pid < 0) return fail(QStringLiteral("cannot fork"));
    m_pid = pid;

    QDeadlineTimer deadline(20000);
    // The socket is tried before the process is checked, every 20 ms, so a scheduler that comes up
    // quickly costs little waiting.
    while (!socketAnswers(socketPath)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has collected the process, so its pid may be given to another one.
            // Forgetting it keeps stop() from signalling a stranger.
            m_pid = -1;
            return fail(QStringLiteral("cupsd ended at start:\n") + errorLog());
        }
        if (deadline.hasExpired()) {
            // Stopping first lets the scheduler finish its log; stop() leaves the folder in place,
            // so the log can still be read for the message.
            stop();
            return fail(QStringLiteral("cupsd did not answer on its socket:\n") + errorLog());
        }
        QThread::msleep(20);
    }
    return true;
}

// The server is named in the environment of lpadmin alone, so queues can be added before or
// without exportEnvironment(), and the test's own variable stays as it was.
bool CupsServer::runAdmin(const QStringList& args) {
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), serverSocket());
    lpadmin.setProcessEnvironment(env);
    lpadmin.start(QStringLiteral("lpadmin"), args);
    // This is false for a program that could not be started as well as for one that takes longer
    // than 30 seconds, so the message covers both and adds Qt's own reason.
    if (!lpadmin.waitForFinished(30000)) {
        lpadmin.kill();
        lpadmin.waitForFinished();
        return fail(QStringLiteral("lpadmin did not run or finish: ") + lpadmin.errorString());
    }
    // The exit code means something only after a normal exit, so the exit status is checked first.
    // What lpadmin wrote to its error stream becomes the error text.
    if (lpadmin.exitStatus() != QProcess::NormalExit || lpadmin.exitCode() != 0)
        return fail(QString::fromLocal8Bit(lpadmin.readAllStandardError()).trimmed());
    return true;
}

bool CupsServer::addQueue(const QString& name, bool makeDefault, const QString& description,
                          const QString& deviceUri) {
    if (!running()) return fail(QStringLiteral("the print server is not running"));
    // -m raw: CUPS hands Qt's PDF to the backend unchanged (it warns that raw queues are
    // deprecated; they still work and need no driver).
    QStringList args = {QStringLiteral("-p"),
                        name,
                        QStringLiteral("-E"),
                        QStringLiteral("-v"),
                        deviceUri.isEmpty() ? QStringLiteral("keep:/kept") : deviceUri,
                        QStringLiteral("-m"),
                        QStringLiteral("raw")};
    if (!description.isEmpty()) args << QStringLiteral("-D") << description;
    if (!runAdmin(args)) return false;
    // Making the queue the default is a second lpadmin call. When that one fails the result is
    // false, although the queue already exists.
    return !makeDefault || runAdmin({QStringLiteral("-d"), name});
}

bool CupsServer::installBackend(const QString& program, const QString& scheme) {
    // A folder is enough here; the scheduler need not be running. The folder comes from start(),
    // so that has to be called first.
    if (m_dir.isEmpty()) return fail(QStringLiteral("the print server was not started"));
    const QString target = backendFolder() + "/" + scheme;
    // QFile::copy() refuses to overwrite, so a backend installed earlier for the same scheme is
    // removed to let the new one replace it.
    QFile::remove(target);
    if (!QFile::copy(program, target))
        return fail(QStringLiteral("cannot copy the backend ") + program);
    if (!QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner))
        return fail(QStringLiteral("cannot set the mode of the backend ") + target);
    return true;
}

void CupsServer::exportServer(const QString& socket) {
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // libcups keeps the server it found first (per thread) and its connection: forget both,
    // so that the next call reads CUPS_SERVER again.
    cupsSetServer(nullptr);
}

void CupsServer::exportEnvironment() const {
    exportServer(serverSocket());
}

// The folder is looked at once even with a timeout of 0. After the deadline the documents found so
// far are returned, so the caller has to check how many there are.
QStringList CupsServer::keptJobs(int expected, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    QStringList documents;
    for (;;) {
        documents.clear();
        // The pattern leaves out a document still being written, since "12.pdf.part" does not end
        // in ".pdf".
        const QStringList names =
            QDir(jobsFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& name : names)
            documents << jobsFolder() + "/" + name;
        if (documents.size() >= expected || deadline.hasExpired()) break;
        // Printing code in this same process may depend on the event loop, so a plain sleep could
        // hold up the very job being waited for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    // The folder lists names as text, where "10.pdf" comes before "9.pdf". Comparing the numbers
    // restores the order in which the jobs were created.
    std::sort(documents.begin(), documents.end(),
              [](const QString& a, const QString& b) { return jobId(a) < jobId(b); });
    return documents;
}

// Without a readable options file the result holds the document and its id, and the other fields
// keep their defaults.
CupsServer::KeptJob CupsServer::readJob(const QString& document) {
    KeptJob job;
    job.document = document;
    job.id = jobId(document);
    QFile file(QFileInfo(document).path() + "/" + QString::number(job.id) + ".options");
    if (!file.open(QIODevice::ReadOnly)) return job;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Only the first '=' separates: "options=media=A4 sides=one-sided" gives the key "options"
        // and the value "media=A4 sides=one-sided". The empty piece after the last line break has
        // none and is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("user"))
            job.user = value;
        else if (key == QLatin1String("title"))
            job.title = value;
        else if (key == QLatin1String("copies"))
            job.copies = value.toInt();
        else if (key == QLatin1String("options"))
            job.options = value;
        else if (key == QLatin1String("queue"))
            job.queue = value;
        else if (key == QLatin1String("runas"))
            job.runAs = value;
    }
    return job;
}

void CupsServer::stop() {
    // Makes a second call harmless, and keeps kill() from getting -1, which would signal every
    // process the user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    QDeadlineTimer deadline(10000);
    for (;;) {
        const pid_t ended = waitpid(m_pid, nullptr, WNOHANG);
        // ECHILD means that there is no such child left to collect, for instance because it was
        // collected elsewhere. Without this test the loop would run until the deadline.
        if (ended == m_pid || (ended < 0 && errno == ECHILD)) break;
        if (deadline.hasExpired()) {
            // SIGKILL cannot be caught or ignored, so the wait that follows may block without a
            // time limit.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        QThread::msleep(20);
    }
    m_pid = -1;
}

} // namespace testsupport

#pragma once
// Starts a private PulseAudio sound server for a test and stops it by its pid: its own
// runtime folder and socket, a null output "spk" and a microphone "loopmic" that records
// what "spk" plays. While it runs, PULSE_SERVER points this process (and the programs it
// starts, such as pactl) at it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class PulseServer {
public:
    static QString binary() { return QStandardPaths::findExecutable(QStringLiteral("pulseaudio")); }

    // The standard set: output "spk" and microphone "loopmic".
    static QStringList standardModules() {
        return {QStringLiteral("module-null-sink sink_name=spk"),
                QStringLiteral("module-remap-source master=spk.monitor source_name=loopmic")};
    }

    PulseServer() = default;
    ~PulseServer() { stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server with these modules (beside the socket's) and waits until it answers.
    // On failure `why` says what went wrong.
    bool start(const QStringList& modules, QString* why) {
        std::string templ = (QDir::tempPath() + QStringLiteral("/pulse-XXXXXX")).toStdString();
        if (!mkdtemp(templ.data())) return fail(why, QStringLiteral("no temporary folder"));
        m_dir = QString::fromStdString(templ);
        chmod(templ.c_str(), 0700);
        m_socket = m_dir + QStringLiteral("/native");

        QStringList argv = {binary(), QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                            QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                                m_socket};
        for (const QString& m : modules) argv << QStringLiteral("-L") << m;

        // Everything the child needs is made before fork.
        std::vector<QByteArray> store;
        for (const QString& a : argv) store.push_back(QFile::encodeName(a));
        std::vector<char*> args;
        for (auto& s : store) args.push_back(s.data());
        args.push_back(nullptr);
        std::vector<QByteArray> envStore;
        for (char** e = environ; *e; ++e) {
            const QByteArray kv(*e);
            if (kv.startsWith("PULSE_") || kv.startsWith("XDG_RUNTIME_DIR=") ||
                kv.startsWith("HOME="))
                continue;
            envStore.push_back(kv);
        }
        envStore.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(m_dir));
        envStore.push_back("HOME=" + QFile::encodeName(m_dir));
        std::vector<char*> envp;
        for (auto& s : envStore) envp.push_back(s.data());
        envp.push_back(nullptr);
        const QByteArray logPath = QFile::encodeName(m_dir + QStringLiteral("/log"));

        const pid_t pid = fork();
        if (pid == 0) {
            const int log = open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) return fail(why, QStringLiteral("fork failed"));
        m_pid = pid;
        setAddress();

        // Ready when pactl gets an answer; a server that died says why in its log.
        for (int i = 0; i < 150; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return fail(why, QStringLiteral("pulseaudio exited: ") + log());
            }
            if (QFile::exists(m_socket) && pactl({QStringLiteral("info")}).first == 0) return true;
            QThread::msleep(100);
        }
        return fail(why, QStringLiteral("pulseaudio did not answer: ") + log());
    }

    // The address clients use ("unix:<socket>").
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    pid_t pid() const { return m_pid; }
    QString log() const {
        QFile f(m_dir + QStringLiteral("/log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // Runs pactl against this server: exit code and standard output.
    std::pair<int, QString> pactl(const QStringList& args) const {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString()};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput())};
    }

    // Stops the server by its pid. With `keepAddress` PULSE_SERVER still names its socket
    // (a server that has gone away); otherwise the previous value comes back.
    void stop(bool keepAddress = false) {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            bool gone = false;
            for (int i = 0; i < 250 && !gone; ++i) {
                gone = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
                if (!gone) usleep(20000);
            }
            if (!gone) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
        }
        if (!keepAddress) restoreAddress();
        if (!keepAddress && !m_dir.isEmpty()) {
            QDir(m_dir).removeRecursively();
            m_dir.clear();
        }
    }

private:
    bool fail(QString* why, const QString& text) {
        if (why) *why = text;
        stop();
        return false;
    }
    void setAddress() {
        if (!m_addressSet) {
            m_hadAddress = qEnvironmentVariableIsSet("PULSE_SERVER");
            m_oldAddress = qgetenv("PULSE_SERVER");
            m_addressSet = true;
        }
        qputenv("PULSE_SERVER", address().toLocal8Bit());
    }
    void restoreAddress() {
        if (!m_addressSet) return;
        if (m_hadAddress)
            qputenv("PULSE_SERVER", m_oldAddress);
        else
            qunsetenv("PULSE_SERVER");
        m_addressSet = false;
    }

    QString m_dir, m_socket;
    pid_t m_pid = -1;
    bool m_addressSet = false, m_hadAddress = false;
    QByteArray m_oldAddress;
};

} // namespace testsupport

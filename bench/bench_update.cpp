// The update download against a package without end, served as fast as the machine can from a
// thread of its own (the window's thread only downloads):
//
//   Update/Endless   downloads for at most 10 s (stopped earlier at the 1 GiB a package may
//                    have), then presses Cancel. Counters: MB received, peak_MB (growth of
//                    the process's peak memory), gap_ms (the longest the window's thread went
//                    without turning its event loop: ink and clicks wait that long),
//                    cancel_ms (from pressing Cancel until the window's next event is handled).
#include "platform/UpdateCheck.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A server on its own thread: /update.txt offers /pkg, and /pkg never ends.
class TEndlessServer : public QObject {
public:
    quint16 Port = 0;
    void Start() {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        Port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) Serve(s);
        });
    }

private:
    void Serve(QTcpSocket* s) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            const QByteArray request = s->readAll();
            if (request.startsWith("GET /update.txt")) {
                const QByteArray body = "version=99.0\npackage=http://127.0.0.1:" + QByteArray::number(Port) +
                                        "/pkg\nsha256=" + QByteArray(64, 'a') + "\n";
                s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
                return;
            }
            s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            static const QByteArray chunk(1 << 20, 'p');
            const auto more = [s] {
                while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (8 << 20)) s->write(chunk);
            };
            connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
        });
    }
    QTcpServer* m_server = nullptr;
};

void Endless(benchmark::State& state) {
    QThread thread;
    TEndlessServer server;
    server.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&server, [&server] { server.Start(); }, Qt::BlockingQueuedConnection);
    QTemporaryDir folder;
    for (auto _ : state) {
        const long before = peakKb();
        TUpdateCheck check;
        check.SetDownloadFolder(folder.path());
        qint64 received = 0;
        QObject::connect(&check, &TUpdateCheck::Progress, [&](qint64 r, qint64) { received = r; });
        bool offered = false, ended = false;
        QObject::connect(&check, &TUpdateCheck::Offered, [&] { offered = true; });
        QObject::connect(&check, &TUpdateCheck::Failed, [&](const QString&) { ended = true; });
        check.Check(QUrl(QStringLiteral("http://127.0.0.1:%1/update.txt").arg(server.Port)));
        while (!offered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        // The window's own heartbeat, every 10 ms.
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.elapsed());
            sinceTick.restart();
        });
        sinceTick.start();
        tick.start();
        check.Download();
        QElapsedTimer run;
        run.start();
        while (!ended && run.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        // Cancel as a click would: posted to the window's thread, then the next event after it.
        QElapsedTimer cancel;
        bool cancelHandled = false;
        cancel.start();
        double queued = 0, call = 0;
        QTimer::singleShot(0, &check, [&] {
            queued = cancel.nsecsElapsed() / 1e6;
            QElapsedTimer c;
            c.start();
            check.Cancel();
            call = c.nsecsElapsed() / 1e6;
            cancelHandled = true;
        });
        while (!cancelHandled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.counters["cancel_ms"] = cancel.nsecsElapsed() / 1e6;
        state.counters["cancel_queued_ms"] = queued;
        state.counters["cancel_call_ms"] = call;
        tick.stop();
        state.counters["MB"] = double(received) / (1 << 20);
        state.counters["peak_MB"] = double(peakKb() - before) / 1024;
        state.counters["gap_ms"] = double(gap - 10);
        state.counters["seconds"] = run.elapsed() / 1000.0;
    }
    QMetaObject::invokeMethod(&server, [&server, &thread] { server.moveToThread(thread.thread()); },
                              Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("Update/Endless", Endless)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

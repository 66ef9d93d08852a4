/*
 * Gives fuzz targets a lazily made offscreen Qt application and one temporary folder, writes their
 * input there, and aborts the process on failure.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Kept for the life of the process; the folder goes with it at exit.
std::unique_ptr<QTemporaryDir> g_temp;
std::unique_ptr<QGuiApplication> g_app;

// Runs twice when both objects were made, as each registers it; the second reset() finds null
// pointers and does nothing.
void dropAtExit() {
    g_temp.reset();
    g_app.reset();
}

} // namespace

void FuzzEnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // Must precede the constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps argc by reference and argv for the life of the application.
    static int argc = 1;
    static char name[] = "chalkon-fuzz";
    static char* argv[] = {name, nullptr};
    g_app = std::make_unique<QGuiApplication>(argc, argv);
    std::atexit(dropAtExit);
}

const QString& FuzzTempFolder() {
    static const QString path = [] {
        g_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/chalkon-fuzz-XXXXXX");
        if (!g_temp->isValid()) FuzzFail("cannot create a temporary folder");
        std::atexit(dropAtExit);
        return g_temp->path() + u'/';
    }();
    return path;
}

QString FuzzWriteFile(const QString& name, const std::uint8_t* data, std::size_t size) {
    const QString path = FuzzTempFolder() + name;
    QFile f(path);
    // Truncate matters when a name is reused: 5 bytes written over 9 leave 5, and empty input
    // leaves an empty file without any write.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) FuzzFail("cannot write the input file");
    if (size > 0 && f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        FuzzFail("cannot write the input file");
    return path;
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort() skips atexit handlers, so a folder already made stays on disk.
    std::abort();
}

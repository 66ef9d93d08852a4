#pragma once
// The main() of the benchmarks that run the real main window: it reads and writes its settings
// and work area, so those go to a folder of the benchmark's own, removed at the end; no update
// check runs while measuring.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

inline int RunWindowBenchmarks(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    for (const char* sub : {"home", "home/Documents", "tmp", "run"}) QDir(home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", qPrintable(home.path() + "/home"), 1);
    setenv("TMPDIR", qPrintable(home.path() + "/tmp"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(home.path() + "/run"), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("CHALKON_UPDATE_URL", "", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

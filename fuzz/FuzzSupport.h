#pragma once
// What the fuzz targets share: an offscreen QGuiApplication for the readers that paint or
// decode pictures, and a private temporary folder for readers that only take a file path.
//
// The same target sources build two ways: with libFuzzer (CHALKON_FUZZ, clang), and in the
// normal build with ReplayMain.cpp, which feeds every file of a corpus folder to
// LLVMFuzzerTestOneInput once so that CTest replays every input that ever found a fault.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Makes the offscreen QGuiApplication once (no display is needed or used).
void FuzzEnsureGuiApplication();

// A private folder of this process ("/" at the end), removed when the process ends.
const QString& FuzzTempFolder();

// Writes bytes to a file in FuzzTempFolder() and returns its path. Aborts when it cannot be
// written: a fuzzer that silently tests nothing is worse than one that stops.
QString FuzzWriteFile(const QString& name, const std::uint8_t* data, std::size_t size);

// Stops the run with a message when an invariant of a reader does not hold.
[[noreturn]] void FuzzFail(const char* what);
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) FuzzFail(#cond);                                                              \
    } while (0)

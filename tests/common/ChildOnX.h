#pragma once
// Runs one test of this same test program as a child on a private X server (the test process
// itself runs on the offscreen platform): the child shows real windows, the parent starts and
// stops the servers. The child test skips itself unless it runs as such a child.
//
//   TEST(ThingOnX, SomethingChild) {
//       if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
//       ...real windows, xdotool, screenshots...
//   }
//   TEST(Thing, Something) { testsupport::RunChildOnX("ThingOnX.SomethingChild"); }
#include "XvfbServer.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace testsupport {

// Whether this process is such a child.
bool IsChildOnX();

// Runs the test `filter` (suite.name) as a child on a fresh server of `options`, with
// QT_QPA_PLATFORM=xcb; records a failure when it fails or does not end within `timeoutMs`.
void RunChildOnX(const QString& filter, const XvfbServer::Options& options, int timeoutMs = 180000);

// Runs xdotool with `args` on the child's own display and waits for it.
int Xdo(const QStringList& args);

// The child's whole screen, taken with ImageMagick's import.
QImage RootShot();

// Kept beside the test program for a look.
void KeepShot(const QImage& shot, const QString& name);

} // namespace testsupport

#pragma once
// Helpers for tests that run the real program (or X tools) on a private Xvfb.
#include "XvfbServer.h"

#include <QImage>
#include <QProcessEnvironment>

#include <functional>

namespace testsupport {

// The test's own environment (its private HOME, TMPDIR, XDG_RUNTIME_DIR) on the server's
// display, without the offscreen platform.
QProcessEnvironment displayEnv(const XvfbServer& x);

// displayEnv with a private HOME (documents folder inside), TMPDIR and XDG_RUNTIME_DIR below
// `root` (made, mode 0700): a program started with it meets no settings or sockets of another.
QProcessEnvironment privateProgramEnv(const XvfbServer& x, const QString& root);

// Polls `condition` every 50 ms until it holds or `ms` have passed.
bool waitFor(const std::function<bool()>& condition, int ms);

// The whole screen of the server, taken with ImageMagick's import.
QImage screenshot(const XvfbServer& x);

} // namespace testsupport

#pragma once
// A picture of the whole screen as the teacher sees it, taken without a question when the
// desktop allows it.
//
// X11: the root window, composited. Wayland gives a program no access to other programs'
// pixels: the picture comes from the desktop portal's Screenshot interface
// (org.freedesktop.portal.Screenshot, not interactive), which the desktop may grant once or
// ask the teacher about. Where neither works the picture is null and `why` says why in a
// sentence, so nothing is ever captured black without a word.
#include <QImage>
#include <QString>

QImage GrabScreenPicture(QString* why = nullptr);

// The same through the portal only, with a limit on the wait for the desktop's answer (the
// desktop may show a question first).
QImage GrabScreenThroughPortal(QString* why, int timeoutMs = 60000);

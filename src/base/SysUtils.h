#pragma once
// Small system helpers shared by many parts of the program.
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

// "YYYYMMDDHHNNSSZZZ" (17 digits, local time) for `when`, or for now.
QString TimeStampName();
QString TimeStampName(const QDateTime& when);

// The version text of a program file: the program's own version (e.g. "4.0.0.1") for the
// running program's own file, "0.0.0.0" for any other file (Linux executables carry no
// version resource).
QString GetFileVersionText(const QString& filePath);

// The operating-system name the rest of the program compares with "Vista", decided from the
// desktop: "Vista" where the desktop composites its windows (an X11 compositing manager runs,
// or a Wayland compositor; also without a display), "Windows XP" on an X11 desktop without a
// compositing manager.
QString GetOSName();

// Whether the live screen's pixels can be read without asking the user (X11): what the
// screen-contrast pen colour (AutoColor) samples.
bool ScreenPictureReadable();

// The lecture recorder's encoders are available: the FFmpeg encoders "wmav2" and "wmv2" and
// the "asf" muxer exist.
bool EncoderKeyExists();
// The player for contents files is installed: PlayerCommand beside the program (where the
// build and the installation put it), else on PATH.
bool PlayerKeyExists();
inline constexpr const char* PlayerCommand = "chalkon-player";
// The player's executable as PlayerKeyExists finds it; empty when there is none.
QString PlayerProgramPath();

// A pen colour (Windows colour value 0x00BBGGRR) that stands out on the live screen.
quint32 PickContrastColor();
// The classification behind it, on any picture: samples (20*i, 15*j) for i, j = 1..50 that lie
// inside the image are counted as white, black, red-, green- or blue-dominant; the largest
// count wins in the order white, red, blue, green, black. white -> 0 (black pen),
// red -> $FF0000 (blue), blue -> $0000FF (red), green or black -> $FFFFFF (white).
quint32 ContrastColorFor(const QImage& screen);


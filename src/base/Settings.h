#pragma once
// The user's settings: one process-wide variable per key of Config.ini, named like its key
// and grouped by the section it is stored in (`Settings.Pen.Color`, `Settings.Note.Color`,
// `Settings.Record.Folder`, `Settings.Option.ToolPos`). Read once at the first show of the
// main window, written once at its destruction; everything in between reads and writes the
// variables directly.
#include <QPoint>
#include <QString>
#include <QStringList>

struct TPositionSettings {
    int FloatingX = 0;     // left edge of the floating toolbar (kept as stored, even far off-screen)
    int FloatingY = 27;    // top edge of the floating toolbar
    bool UseDual = false;  // span the main window over every monitor (from the next start on)

    bool operator==(const TPositionSettings&) const = default;
};

struct TGallerySettings {
    QString User;            // the stored value: the user's clipart folders joined by ";"
    QStringList UserFolders; // the same folders as a list; the list is what is written back

    bool operator==(const TGallerySettings&) const = default;
};

struct TFolderSettings {
    QString DocFolder; // starting folder of the project open and save dialogs
    QString SaveNote;  // starting folder for saving notes as pictures

    bool operator==(const TFolderSettings&) const = default;
};

struct TRecordSettings {
    QString Folder;         // folder of recordings and contents files
    bool Nameing = false;   // ask for a file name before recording
    QString Name;           // kept: read and written back unchanged
    int ContentsType = 3;   // 0 video, 1 audio, 2 screen lecture, 3 ask when recording starts
    int VideoDevice = 0;    // index into the video capture devices
    int InputType = 0;      // index into the selected video device's inputs
    QString VideoProfile;   // file name in "Video Profiles/" beside the program
    int AudioDevice = 0;    // index into the audio capture devices
    QString AudioProfile;   // file name in "Audio Profiles/" beside the program
    int VideoPos = 3;       // preview corner: 0 upper left, 1 lower left, 2 upper right, 3 lower right
    // The desktop's permission to record the screen on a Wayland session (the ScreenCast
    // portal's restore token), so that the teacher is asked once; written only when there is one.
    QString ScreenShareToken;

    bool operator==(const TRecordSettings&) const = default;
};

struct TNoteSettings {
    int Color = 15;         // index 0..15 into PenPalette: colour of new plain notes
    QString LogoFile;       // full path of the logo drawn on every note
    int LogoPos = 9;        // 1..9 on a 3 x 3 grid
    int LogoTrans = 255;    // logo opacity 0..255
    QString BGFile;         // full path of the background picture of plain notes
    int BGTrans = 255;      // background opacity 0..255

    bool operator==(const TNoteSettings&) const = default;
};

struct TPenSettings {
    int Color = 0;          // PenColorIndex 0..16 applied at start and at every new presentation
    int Width = 1;          // PenWidth written at exit; a run always starts with PenWidth 1
    int FPenWidth1 = 1;     // the four pen width choices, thinnest first
    int FPenWidth2 = 3;
    int FPenWidth3 = 7;
    int FPenWidth4 = 10;

    bool operator==(const TPenSettings&) const = default;
};

struct TOptionSettings {
    bool Eraser = true;             // confirm before erasing everything
    bool Record = true;             // confirm before a recording starts
    bool UsePenOnlyDrawing = false; // kept: read and written back unchanged
    int ToolPos = 5;                // 1 bottom, 2 top, 3 left, 4 right, 5 floating (a stored 0 reads as 5)
    bool RememberToolPos = true;    // the configuration dialog's "store the position at exit" box
    bool ShowImportMsg = true;      // show the guide window before a document import

    bool operator==(const TOptionSettings&) const = default;
};

// The maker's web addresses. An empty `Url` switches the update check off; an empty
// `HomePage` makes the configuration dialog's home page link do nothing.
struct TUpdateSettings {
    QString Url = QStringLiteral("https://chalkon.org/releases/update.txt"); // update description file
    QString HomePage = QStringLiteral("https://chalkon.org/");

    bool operator==(const TUpdateSettings&) const = default;
};

struct TSettings {
    TPositionSettings Position;
    TGallerySettings Gallery;
    TFolderSettings Folder;
    TRecordSettings Record;
    TNoteSettings Note;
    TPenSettings Pen;
    TOptionSettings Option;
    TUpdateSettings Update;

    bool operator==(const TSettings&) const = default;
};

// The process-wide settings.
extern TSettings Settings;

// The documents folder (no trailing separator).
QString DocumentsFolder();
// DocumentsFolder() + "/Chalkon 4/Config.ini".
QString ConfigFilePath();

// Every key at its default: D = DocumentsFolder(), W = the primary screen's width.
TSettings DefaultSettings();

// Reads every key of ConfigFilePath() into `Settings` (defaults for missing keys, a missing
// file or values that are not numbers) and sets `PenWidth` to 1, whatever `Width` says.
void LoadSettings(int& PenWidth);
// The same from an explicit file, into an explicit settings object. Numbers outside their
// meaningful range and texts longer than MaxSettingTextLength read as their defaults.
inline constexpr int MaxSettingTextLength = 32768;
void LoadSettingsFrom(const QString& fileName, TSettings& into, int& PenWidth);

// Writes every key of `Settings` in table order to ConfigFilePath(), creating the folder
// "Chalkon 4" when it is missing. Before writing, FloatingX/FloatingY take the floating
// toolbar's current left and top and `Width` takes `PenWidth`; `User` is rebuilt from
// `UserFolders`. Throws std::runtime_error when the file cannot be written (the main window's
// destruction swallows it).
void SaveSettings(QPoint floatingToolbarPos, int PenWidth);
void SaveSettingsTo(const QString& fileName, TSettings& from, QPoint floatingToolbarPos, int PenWidth);

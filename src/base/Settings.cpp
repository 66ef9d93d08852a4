/*
 * Moves the user's settings between Config.ini and memory. Loading builds a fresh set from the
 * file, with DefaultSettings supplying whatever is missing or out of bounds, and replaces the
 * target in one step at the end. Saving first folds the live state (toolbar position, pen width,
 * folder list) into the settings object, then writes the keys section by section. LoadSettings and
 * SaveSettings apply this to the shared Settings and the file under the documents folder, so
 * loading has to come first: a save without it would write the bare initial values.
 */
#include "base/Settings.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <stdexcept>

// Holds only the header's initial values until LoadSettings runs: FloatingX is 0 and the project,
// note and recording folders are empty, since those defaults need the screen and the documents
// folder.
TSettings Settings;

namespace {

// Offset of the floating toolbar's default left edge from the primary screen's right edge.
constexpr int kFloatingRightOffset = 239;

// Without a screen 1024 is assumed, which puts the default FloatingX at 1024 - 239 = 785; a screen
// 1920 pixels wide gives 1681.
int primaryScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

// The clipart folders are separated by ";" only; blanks belong to the names.
QStringList splitFolders(const QString& value) {
    // Empty parts are dropped, so "a;;b;" becomes a and b and is saved again as "a;b".
    QStringList out = value.split(u';', Qt::SkipEmptyParts);
    return out;
}

} // namespace

// The home folder stands in when the system names no documents folder. Trailing slashes go because
// callers append "/Chalkon 4", but a lone "/" is kept.
QString DocumentsFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (d.isEmpty()) d = QDir::homePath();
    while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
    return d;
}

QString ConfigFilePath() {
    return DocumentsFolder() + QStringLiteral("/Chalkon 4/Config.ini");
}

// Only the values that depend on this machine are set here; the rest come from the member
// initialisers in the header.
TSettings DefaultSettings() {
    const QString base = DocumentsFolder() + QStringLiteral("/Chalkon 4");
    TSettings s;
    s.Position.FloatingX = primaryScreenWidth() - kFloatingRightOffset;
    s.Folder.DocFolder = base + QStringLiteral("/Chalkon Prj");
    s.Folder.SaveNote = base + QStringLiteral("/Saved Notes");
    s.Record.Folder = base + QStringLiteral("/Chalkon Contents");
    return s;
}

void LoadSettingsFrom(const QString& fileName, TSettings& into, int& PenWidth) {
    const TIniFile ini(fileName);
    const TSettings d = DefaultSettings();
    // Filled apart from `into`, so `into` keeps its old values until every key has been read.
    TSettings s;
    // A value outside its range makes no sense to the program (a toolbar position of 7 shows
    // no toolbar at all, a ring at 2^31 overflows its geometry): it falls back to its
    // default, as an unreadable value does, and so is never written back either.
    auto ranged = [&ini](QStringView section, QStringView key, int def, int lo, int hi) {
        // Both bounds are allowed values: a pen width of 10 stays, while 11 or 0 gives the default
        // 1, not the nearest bound.
        const int v = ini.ReadInteger(section, key, def);
        return v < lo || v > hi ? def : v;
    };
    // Paths and folder lists: a value of megabytes is not one of ours.
    auto text = [&ini](QStringView section, QStringView key, const QString& def) {
        // The length counts UTF-16 units; a text of exactly 32768 is still accepted, and a longer
        // one is replaced whole rather than cut, since half a path would name something else.
        const QString v = ini.ReadString(section, key, def);
        return v.size() > MaxSettingTextLength ? def : v;
    };

    s.Position.FloatingX = ranged(u"Position", u"FloatingX", d.Position.FloatingX, -65536, 65536);
    s.Position.FloatingY = ranged(u"Position", u"FloatingY", d.Position.FloatingY, -65536, 65536);
    s.Position.UseDual = ini.ReadBool(u"Position", u"UseDual", d.Position.UseDual);

    s.Gallery.User = text(u"Gallery", u"User", d.Gallery.User);
    // Split from the checked text, so an overlong value leaves the list empty too.
    s.Gallery.UserFolders = splitFolders(s.Gallery.User);

    s.Folder.DocFolder = text(u"Folder", u"DocFolder", d.Folder.DocFolder);
    s.Folder.SaveNote = text(u"Folder", u"SaveNote", d.Folder.SaveNote);

    s.Record.Folder = text(u"Record", u"Folder", d.Record.Folder);
    s.Record.Nameing = ini.ReadBool(u"Record", u"Nameing", d.Record.Nameing);
    s.Record.Name = text(u"Record", u"Name", d.Record.Name);
    s.Record.ContentsType = ranged(u"Record", u"ContentsType", d.Record.ContentsType, 0, 3);
    s.Record.VideoDevice = ranged(u"Record", u"VideoDevice", d.Record.VideoDevice, 0, 1023);
    s.Record.InputType = ranged(u"Record", u"InputType", d.Record.InputType, 0, 1023);
    s.Record.VideoProfile = text(u"Record", u"VideoProfile", d.Record.VideoProfile);
    s.Record.AudioDevice = ranged(u"Record", u"AudioDevice", d.Record.AudioDevice, 0, 1023);
    s.Record.AudioProfile = text(u"Record", u"AudioProfile", d.Record.AudioProfile);
    s.Record.VideoPos = ranged(u"Record", u"VideoPos", d.Record.VideoPos, 0, 3);
    s.Record.ScreenShareToken = text(u"Record", u"ScreenShareToken", d.Record.ScreenShareToken);

    s.Note.Color = ranged(u"Note", u"Color", d.Note.Color, 0, 15);
    s.Note.LogoFile = text(u"Note", u"LogoFile", d.Note.LogoFile);
    s.Note.LogoPos = ranged(u"Note", u"LogoPos", d.Note.LogoPos, 1, 9);
    s.Note.LogoTrans = ranged(u"Note", u"LogoTrans", d.Note.LogoTrans, 0, 255);
    s.Note.BGFile = text(u"Note", u"BGFile", d.Note.BGFile);
    s.Note.BGTrans = ranged(u"Note", u"BGTrans", d.Note.BGTrans, 0, 255);

    s.Pen.Color = ranged(u"Pen", u"Color", d.Pen.Color, 0, 16);
    // This keeps the stored width in the settings object only; the PenWidth parameter is set to 1
    // below.
    s.Pen.Width = ranged(u"Pen", u"Width", d.Pen.Width, 1, 10);
    s.Pen.FPenWidth1 = ranged(u"Pen", u"FPenWidth1", d.Pen.FPenWidth1, 1, 10);
    s.Pen.FPenWidth2 = ranged(u"Pen", u"FPenWidth2", d.Pen.FPenWidth2, 1, 10);
    s.Pen.FPenWidth3 = ranged(u"Pen", u"FPenWidth3", d.Pen.FPenWidth3, 1, 10);
    s.Pen.FPenWidth4 = ranged(u"Pen", u"FPenWidth4", d.Pen.FPenWidth4, 1, 10);

    s.Option.Eraser = ini.ReadBool(u"Option", u"Eraser", d.Option.Eraser);
    s.Option.Record = ini.ReadBool(u"Option", u"Record", d.Option.Record);
    s.Option.UsePenOnlyDrawing = ini.ReadBool(u"Option", u"UsePenOnlyDrawing", d.Option.UsePenOnlyDrawing);
    // 0 is let through so that the next step can map it; 6 or -1 already falls back to the default
    // 5.
    s.Option.ToolPos = ranged(u"Option", u"ToolPos", d.Option.ToolPos, 0, 5);
    // A stored 0 means the floating toolbar, and is written back as such.
    if (s.Option.ToolPos == 0) s.Option.ToolPos = 5;
    s.Option.RememberToolPos = ini.ReadBool(u"Option", u"RememberToolPos", d.Option.RememberToolPos);
    s.Option.ShowImportMsg = ini.ReadBool(u"Option", u"ShowImportMsg", d.Option.ShowImportMsg);

    // Stored as written: an empty address is the user's choice (no check, no link).
    s.Update.Url = text(u"Update", u"Url", d.Update.Url);
    s.Update.HomePage = text(u"Update", u"HomePage", d.Update.HomePage);

    into = std::move(s);
    // Every run starts with the thinnest pen, whatever width was stored.
    PenWidth = 1;
}

void LoadSettings(int& PenWidth) {
    LoadSettingsFrom(ConfigFilePath(), Settings, PenWidth);
}

// Changes `s` itself, before any disk access, so the caller's settings hold the current position
// and width even when the folder cannot be created and this throws.
void SaveSettingsTo(const QString& fileName, TSettings& s, QPoint floatingToolbarPos, int PenWidth) {
    s.Position.FloatingX = floatingToolbarPos.x();
    s.Position.FloatingY = floatingToolbarPos.y();
    s.Pen.Width = PenWidth;
    // The list wins: a change made to `User` alone is lost here.
    s.Gallery.User = s.Gallery.UserFolders.join(u';');
    if (s.Option.ToolPos == 0) s.Option.ToolPos = 5;

    // The settings folder is created here rather than left to an installer.
    const QString folder = QFileInfo(fileName).absolutePath();
    // mkpath creates missing parents too and succeeds when the folder already exists, so only a
    // real failure throws, before any key is written.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("Cannot write " + fileName).toStdString());

    TIniFile ini;
    ini.WriteInteger(u"Position", u"FloatingX", s.Position.FloatingX);
    ini.WriteInteger(u"Position", u"FloatingY", s.Position.FloatingY);
    ini.WriteBool(u"Position", u"UseDual", s.Position.UseDual);

    ini.WriteString(u"Gallery", u"User", s.Gallery.User);

    ini.WriteString(u"Folder", u"DocFolder", s.Folder.DocFolder);
    ini.WriteString(u"Folder", u"SaveNote", s.Folder.SaveNote);

    ini.WriteString(u"Record", u"Folder", s.Record.Folder);
    ini.WriteBool(u"Record", u"Nameing", s.Record.Nameing);
    ini.WriteString(u"Record", u"Name", s.Record.Name);
    ini.WriteInteger(u"Record", u"ContentsType", s.Record.ContentsType);
    ini.WriteInteger(u"Record", u"VideoDevice", s.Record.VideoDevice);
    ini.WriteInteger(u"Record", u"InputType", s.Record.InputType);
    ini.WriteString(u"Record", u"VideoProfile", s.Record.VideoProfile);
    ini.WriteInteger(u"Record", u"AudioDevice", s.Record.AudioDevice);
    ini.WriteString(u"Record", u"AudioProfile", s.Record.AudioProfile);
    ini.WriteInteger(u"Record", u"VideoPos", s.Record.VideoPos);
    // With no token the key is left out; a missing key reads as the empty default.
    if (!s.Record.ScreenShareToken.isEmpty())
        ini.WriteString(u"Record", u"ScreenShareToken", s.Record.ScreenShareToken);

    ini.WriteInteger(u"Note", u"Color", s.Note.Color);
    ini.WriteString(u"Note", u"LogoFile", s.Note.LogoFile);
    ini.WriteInteger(u"Note", u"LogoPos", s.Note.LogoPos);
    ini.WriteInteger(u"Note", u"LogoTrans", s.Note.LogoTrans);
    ini.WriteString(u"Note", u"BGFile", s.Note.BGFile);
    ini.WriteInteger(u"Note", u"BGTrans", s.Note.BGTrans);

    ini.WriteInteger(u"Pen", u"Color", s.Pen.Color);
    ini.WriteInteger(u"Pen", u"Width", s.Pen.Width);
    ini.WriteInteger(u"Pen", u"FPenWidth1", s.Pen.FPenWidth1);
    ini.WriteInteger(u"Pen", u"FPenWidth2", s.Pen.FPenWidth2);
    ini.WriteInteger(u"Pen", u"FPenWidth3", s.Pen.FPenWidth3);
    ini.WriteInteger(u"Pen", u"FPenWidth4", s.Pen.FPenWidth4);

    ini.WriteBool(u"Option", u"Eraser", s.Option.Eraser);
    ini.WriteBool(u"Option", u"Record", s.Option.Record);
    ini.WriteBool(u"Option", u"UsePenOnlyDrawing", s.Option.UsePenOnlyDrawing);
    ini.WriteInteger(u"Option", u"ToolPos", s.Option.ToolPos);
    ini.WriteBool(u"Option", u"RememberToolPos", s.Option.RememberToolPos);
    ini.WriteBool(u"Option", u"ShowImportMsg", s.Option.ShowImportMsg);

    ini.WriteString(u"Update", u"Url", s.Update.Url);
    ini.WriteString(u"Update", u"HomePage", s.Update.HomePage);

    // `ini` was built without a file name, so the target is given only here, once every key is
    // set.
    ini.UpdateFile(fileName);
}

void SaveSettings(QPoint floatingToolbarPos, int PenWidth) {
    SaveSettingsTo(ConfigFilePath(), Settings, floatingToolbarPos, PenWidth);
}

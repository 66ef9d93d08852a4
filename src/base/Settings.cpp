#include "base/Settings.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <stdexcept>

TSettings Settings;

namespace {

// Offset of the floating toolbar's default left edge from the primary screen's right edge.
constexpr int kFloatingRightOffset = 239;

int primaryScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

// The clipart folders are separated by ";" only; blanks belong to the names.
QStringList splitFolders(const QString& value) {
    QStringList out = value.split(u';', Qt::SkipEmptyParts);
    return out;
}

} // namespace

QString DocumentsFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (d.isEmpty()) d = QDir::homePath();
    while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
    return d;
}

QString ConfigFilePath() {
    return DocumentsFolder() + QStringLiteral("/Chalkon 4/Config.ini");
}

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
    TSettings s;

    s.Position.FloatingX = ini.ReadInteger(u"Position", u"FloatingX", d.Position.FloatingX);
    s.Position.FloatingY = ini.ReadInteger(u"Position", u"FloatingY", d.Position.FloatingY);
    s.Position.UseDual = ini.ReadBool(u"Position", u"UseDual", d.Position.UseDual);

    s.Gallery.User = ini.ReadString(u"Gallery", u"User", d.Gallery.User);
    s.Gallery.UserFolders = splitFolders(s.Gallery.User);

    s.Folder.DocFolder = ini.ReadString(u"Folder", u"DocFolder", d.Folder.DocFolder);
    s.Folder.SaveNote = ini.ReadString(u"Folder", u"SaveNote", d.Folder.SaveNote);

    s.Record.Folder = ini.ReadString(u"Record", u"Folder", d.Record.Folder);
    s.Record.Nameing = ini.ReadBool(u"Record", u"Nameing", d.Record.Nameing);
    s.Record.Name = ini.ReadString(u"Record", u"Name", d.Record.Name);
    s.Record.ContentsType = ini.ReadInteger(u"Record", u"ContentsType", d.Record.ContentsType);
    s.Record.VideoDevice = ini.ReadInteger(u"Record", u"VideoDevice", d.Record.VideoDevice);
    s.Record.InputType = ini.ReadInteger(u"Record", u"InputType", d.Record.InputType);
    s.Record.VideoProfile = ini.ReadString(u"Record", u"VideoProfile", d.Record.VideoProfile);
    s.Record.AudioDevice = ini.ReadInteger(u"Record", u"AudioDevice", d.Record.AudioDevice);
    s.Record.AudioProfile = ini.ReadString(u"Record", u"AudioProfile", d.Record.AudioProfile);
    s.Record.VideoPos = ini.ReadInteger(u"Record", u"VideoPos", d.Record.VideoPos);

    s.Note.Color = ini.ReadInteger(u"Note", u"Color", d.Note.Color);
    s.Note.LogoFile = ini.ReadString(u"Note", u"LogoFile", d.Note.LogoFile);
    s.Note.LogoPos = ini.ReadInteger(u"Note", u"LogoPos", d.Note.LogoPos);
    s.Note.LogoTrans = ini.ReadInteger(u"Note", u"LogoTrans", d.Note.LogoTrans);
    s.Note.BGFile = ini.ReadString(u"Note", u"BGFile", d.Note.BGFile);
    s.Note.BGTrans = ini.ReadInteger(u"Note", u"BGTrans", d.Note.BGTrans);

    s.Pen.Color = ini.ReadInteger(u"Pen", u"Color", d.Pen.Color);
    s.Pen.Width = ini.ReadInteger(u"Pen", u"Width", d.Pen.Width);
    s.Pen.FPenWidth1 = ini.ReadInteger(u"Pen", u"FPenWidth1", d.Pen.FPenWidth1);
    s.Pen.FPenWidth2 = ini.ReadInteger(u"Pen", u"FPenWidth2", d.Pen.FPenWidth2);
    s.Pen.FPenWidth3 = ini.ReadInteger(u"Pen", u"FPenWidth3", d.Pen.FPenWidth3);
    s.Pen.FPenWidth4 = ini.ReadInteger(u"Pen", u"FPenWidth4", d.Pen.FPenWidth4);

    s.Option.Eraser = ini.ReadBool(u"Option", u"Eraser", d.Option.Eraser);
    s.Option.Record = ini.ReadBool(u"Option", u"Record", d.Option.Record);
    s.Option.UsePenOnlyDrawing = ini.ReadBool(u"Option", u"UsePenOnlyDrawing", d.Option.UsePenOnlyDrawing);
    s.Option.ToolPos = ini.ReadInteger(u"Option", u"ToolPos", d.Option.ToolPos);
    // A stored 0 means the floating toolbar, and is written back as such.
    if (s.Option.ToolPos == 0) s.Option.ToolPos = 5;
    s.Option.RememberToolPos = ini.ReadBool(u"Option", u"RememberToolPos", d.Option.RememberToolPos);
    s.Option.ShowImportMsg = ini.ReadBool(u"Option", u"ShowImportMsg", d.Option.ShowImportMsg);

    into = std::move(s);
    // Every run starts with the thinnest pen, whatever width was stored.
    PenWidth = 1;
}

void LoadSettings(int& PenWidth) {
    LoadSettingsFrom(ConfigFilePath(), Settings, PenWidth);
}

void SaveSettingsTo(const QString& fileName, TSettings& s, QPoint floatingToolbarPos, int PenWidth) {
    s.Position.FloatingX = floatingToolbarPos.x();
    s.Position.FloatingY = floatingToolbarPos.y();
    s.Pen.Width = PenWidth;
    s.Gallery.User = s.Gallery.UserFolders.join(u';');
    if (s.Option.ToolPos == 0) s.Option.ToolPos = 5;

    // The settings folder is created here rather than left to an installer.
    const QString folder = QFileInfo(fileName).absolutePath();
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

    ini.UpdateFile(fileName);
}

void SaveSettings(QPoint floatingToolbarPos, int PenWidth) {
    SaveSettingsTo(ConfigFilePath(), Settings, floatingToolbarPos, PenWidth);
}

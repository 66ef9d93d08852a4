// Config.ini: every key, its default, the order it is written in, and the rules of reading.
#include "base/Settings.h"
#include "platform/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <functional>

namespace {

// A file that cannot be opened reads as empty, so it is the caller's comparison that fails.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Writes the bytes unchanged and replaces any earlier content, so a test decides the line ends
// itself and can use one file for case after case.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every key away from its default.
TSettings allChanged() {
    TSettings s;
    // The brace lists fill members in the order they are declared, so a field added in the middle
    // of a struct shifts the values after it. The 100 and -20 never reach the file: saving writes
    // the point it is given and stores it here, and the pen width of 0 below gives way in the same
    // manner.
    s.Position = {100, -20, true};
    // Only the list is set. Saving joins it with ";" into the User text.
    s.Gallery.UserFolders = {QStringLiteral("/home/t/My Clips"), QStringLiteral("/srv/clip art")};
    s.Folder = {QStringLiteral("/p/prj"), QStringLiteral("/p/notes")};
    s.Record.Folder = QStringLiteral("/p/rec");
    s.Record.Nameing = true;
    s.Record.Name = QStringLiteral("keep me");
    s.Record.ContentsType = 1;
    s.Record.VideoDevice = 2;
    s.Record.InputType = 3;
    s.Record.VideoProfile = QStringLiteral("video.prx");
    s.Record.AudioDevice = 4;
    s.Record.AudioProfile = QStringLiteral("audio.prx");
    s.Record.VideoPos = 0;
    s.Note = {5, QStringLiteral("/p/logo.png"), 2, 128, QStringLiteral("/p/bg.jpg"), 64};
    s.Pen = {16, 0, 2, 4, 8, 9};
    s.Option = {false, false, true, 3, false, false};
    // The empty second address is a change too, since the default home page is not empty.
    s.Update = {QStringLiteral("https://mirror.school.example/chalkon/update.txt"), QString()};
    return s;
}

// The exact bytes for allChanged() saved with the point (640, 48) and pen width 6: CRLF line ends,
// flags as 1 or 0, a blank line between sections and none after the last. A key added to the
// program must be added here in the place where it is written.
const char kAllChangedText[] =
    "[Position]\r\nFloatingX=640\r\nFloatingY=48\r\nUseDual=1\r\n\r\n"
    "[Gallery]\r\nUser=/home/t/My Clips;/srv/clip art\r\n\r\n"
    "[Folder]\r\nDocFolder=/p/prj\r\nSaveNote=/p/notes\r\n\r\n"
    "[Record]\r\nFolder=/p/rec\r\nNameing=1\r\nName=keep me\r\nContentsType=1\r\nVideoDevice=2\r\n"
    "InputType=3\r\nVideoProfile=video.prx\r\nAudioDevice=4\r\nAudioProfile=audio.prx\r\nVideoPos=0\r\n\r\n"
    "[Note]\r\nColor=5\r\nLogoFile=/p/logo.png\r\nLogoPos=2\r\nLogoTrans=128\r\nBGFile=/p/bg.jpg\r\nBGTrans=64\r\n\r\n"
    "[Pen]\r\nColor=16\r\nWidth=6\r\nFPenWidth1=2\r\nFPenWidth2=4\r\nFPenWidth3=8\r\nFPenWidth4=9\r\n\r\n"
    "[Option]\r\nEraser=0\r\nRecord=0\r\nUsePenOnlyDrawing=1\r\nToolPos=3\r\nRememberToolPos=0\r\nShowImportMsg=0\r\n\r\n"
    "[Update]\r\nUrl=https://mirror.school.example/chalkon/update.txt\r\nHomePage=\r\n";

} // namespace

TEST(Settings, FileLivesInDocumentsChalkonFolder) {
    EXPECT_EQ(ConfigFilePath(), QDir::homePath() + "/Documents/Chalkon 4/Config.ini");
}

TEST(Settings, MissingFileGivesEveryDefault) {
    const QString dir = testsupport::freshTempDir("cfg");
    // Starts from changed values, so a field that loading forgets to set would keep its old value
    // and fail below.
    TSettings s = allChanged();
    int penWidth = 9;
    // Neither the folder "none" nor the file exists; both count as a missing file, not as an
    // error.
    LoadSettingsFrom(dir + "/none/Config.ini", s, penWidth);

    const QString d = QDir::homePath() + "/Documents/Chalkon 4";
    const int w = QGuiApplication::primaryScreen()->geometry().width();
    // The default depends on the screen: on one 1280 wide the toolbar starts at 1280 - 239 = 1041.
    EXPECT_EQ(s.Position.FloatingX, w - 239);
    EXPECT_EQ(s.Position.FloatingY, 27);
    EXPECT_FALSE(s.Position.UseDual);
    EXPECT_EQ(s.Gallery.User, "");
    EXPECT_TRUE(s.Gallery.UserFolders.isEmpty());
    EXPECT_EQ(s.Folder.DocFolder, d + "/Chalkon Prj");
    EXPECT_EQ(s.Folder.SaveNote, d + "/Saved Notes");
    EXPECT_EQ(s.Record.Folder, d + "/Chalkon Contents");
    EXPECT_FALSE(s.Record.Nameing);
    EXPECT_EQ(s.Record.ContentsType, 3);
    EXPECT_EQ(s.Record.VideoDevice, 0);
    EXPECT_EQ(s.Record.InputType, 0);
    EXPECT_EQ(s.Record.AudioDevice, 0);
    EXPECT_EQ(s.Record.VideoPos, 3);
    EXPECT_EQ(s.Note.Color, 15);
    EXPECT_EQ(s.Note.LogoPos, 9);
    EXPECT_EQ(s.Note.LogoTrans, 255);
    EXPECT_EQ(s.Note.BGTrans, 255);
    EXPECT_EQ(s.Pen.Color, 0);
    EXPECT_EQ(s.Pen.Width, 1);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::array{s.Pen.FPenWidth1, s.Pen.FPenWidth2, s.Pen.FPenWidth3, s.Pen.FPenWidth4}),
              (std::array{1, 3, 7, 10}));
    EXPECT_TRUE(s.Option.Eraser);
    EXPECT_TRUE(s.Option.Record);
    EXPECT_FALSE(s.Option.UsePenOnlyDrawing);
    EXPECT_EQ(s.Option.ToolPos, 5);
    EXPECT_TRUE(s.Option.RememberToolPos);
    EXPECT_TRUE(s.Option.ShowImportMsg);
    EXPECT_EQ(s.Update.Url, "https://chalkon.org/releases/update.txt");
    EXPECT_EQ(s.Update.HomePage, "https://chalkon.org/");
    EXPECT_EQ(penWidth, 1);
    // Loading without a file and DefaultSettings() must agree, so the defaults cannot drift apart
    // between the two.
    EXPECT_EQ(s, DefaultSettings());
}

TEST(Settings, WritesEveryKeyInTableOrderAndReadsItBack) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    TSettings s = allChanged();
    // The point and the pen width come from the arguments, not from s. The call also writes them
    // into s, so the comparison after reading back can use s itself.
    SaveSettingsTo(file, s, QPoint(640, 48), 6);
    EXPECT_EQ(readAll(file), QByteArray(kAllChangedText));

    TSettings back;
    int penWidth = 0;
    LoadSettingsFrom(file, back, penWidth);
    EXPECT_EQ(back, s); // s took the toolbar position, the pen width and the joined folders
    EXPECT_EQ(back.Position.FloatingX, 640);
    EXPECT_EQ(back.Pen.Width, 6);
    // The stored 6 ends up only in Pen.Width; the pen width for the run does not take it over.
    EXPECT_EQ(penWidth, 1);
}

// The desktop's permission to record the screen is written only where there is one, after the
// other recording keys, and read back as it was.
TEST(Settings, ScreenShareTokenIsWrittenOnlyWhenThereIsOne) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    TSettings s = allChanged();
    s.Record.ScreenShareToken = QStringLiteral("0b4c135f-8d58-49cc-9eb7-9b3ba896b535");
    SaveSettingsTo(file, s, QPoint(640, 48), 6);
    // Built from the text without a token, so that the one added line is the only difference
    // allowed.
    QByteArray expected(kAllChangedText);
    expected.replace("VideoPos=0\r\n", "VideoPos=0\r\nScreenShareToken=0b4c135f-8d58-49cc-9eb7-9b3ba896b535\r\n");
    EXPECT_EQ(readAll(file), expected);

    TSettings back;
    int penWidth = 0;
    LoadSettingsFrom(file, back, penWidth);
    EXPECT_EQ(back.Record.ScreenShareToken, s.Record.ScreenShareToken);
    EXPECT_EQ(back, s);
}

TEST(Settings, ReadingRulesForStoredValues) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    // LF line ends, blanks and odd values, keys in another order and case.
    writeAll(file,
             "[position]\n FloatingX = -5000\nFloatingY=abc\nUseDual=2\n"
             "[Gallery]\nUser=/a b/one; /two ;/three\n"
             "[Pen]\nWidth=7\nFPenWidth2=x5\nColor=16\n"
             "[Option]\nToolPos=0\nEraser=yes\nRecord=0\nShowImportMsg=-1\n"
             "[Record]\nName=  spaced  \nContentsType=+2\n");
    TSettings s;
    int penWidth = 4;
    LoadSettingsFrom(file, s, penWidth);
    EXPECT_EQ(s.Position.FloatingX, -5000); // reset later by the main window, not here
    EXPECT_EQ(s.Position.FloatingY, 27);    // not a number: the default
    EXPECT_TRUE(s.Position.UseDual);        // any non-zero number is true
    // Splitting at ";" trims nothing, so " /two " keeps both its blanks. A folder name may thus
    // begin or end with a blank when it stands inside the list.
    EXPECT_EQ(s.Gallery.UserFolders, (QStringList{"/a b/one", " /two ", "/three"}));
    EXPECT_EQ(s.Pen.Width, 7);
    EXPECT_EQ(penWidth, 1); // a run always starts with the thinnest pen
    // "x5" is not a number, so the default 3 is used.
    EXPECT_EQ(s.Pen.FPenWidth2, 3);
    EXPECT_EQ(s.Pen.Color, 16);
    EXPECT_EQ(s.Option.ToolPos, 5); // 0 counts as floating
    EXPECT_FALSE(s.Option.Eraser);  // not a number: false, not the default
    EXPECT_FALSE(s.Option.Record);
    // -1 is not zero and so counts as true, like the 2 of UseDual.
    EXPECT_TRUE(s.Option.ShowImportMsg);
    EXPECT_TRUE(s.Option.RememberToolPos); // missing: default
    // Blanks around a whole value are dropped, unlike those inside the folder list above.
    EXPECT_EQ(s.Record.Name, "spaced");
    // A leading plus sign is accepted as part of the number.
    EXPECT_EQ(s.Record.ContentsType, 2);

    // ToolPos 0 goes back as 5, Width as the run's pen width, the folders joined unchanged.
    SaveSettingsTo(file, s, QPoint(s.Position.FloatingX, 27), 1);
    const QByteArray text = readAll(file);
    // The line ends on both sides make each pattern match a whole line, so RememberToolPos or a
    // longer number cannot satisfy it by accident.
    EXPECT_TRUE(text.contains("\r\nToolPos=5\r\n"));
    EXPECT_TRUE(text.contains("\r\nWidth=1\r\n"));
    EXPECT_TRUE(text.contains("\r\nFloatingX=-5000\r\n"));
    EXPECT_TRUE(text.contains("\r\nUser=/a b/one; /two ;/three\r\n"));
}

// An address stored empty stays empty (the check is off); a missing key is the default.
TEST(Settings, EmptyUpdateAddressIsKept) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    // Url is present but empty and HomePage is absent, so one file shows both cases.
    writeAll(file, "[Update]\r\nUrl=\r\n");
    TSettings s;
    int penWidth = 0;
    LoadSettingsFrom(file, s, penWidth);
    EXPECT_EQ(s.Update.Url, "");
    EXPECT_EQ(s.Update.HomePage, DefaultSettings().Update.HomePage);
    SaveSettingsTo(file, s, {}, 1);
    // Update is the last section, so this pins the end of the file. The missing HomePage is now
    // written out with its default.
    EXPECT_TRUE(readAll(file).endsWith("[Update]\r\nUrl=\r\nHomePage=https://chalkon.org/\r\n"));
}

TEST(Settings, TwoUserFoldersRoundTrip) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    writeAll(file, "[Gallery]\r\nUser=/home/t/Clip One;/media/usb/Clip Two\r\n");
    TSettings s;
    int penWidth = 0;
    LoadSettingsFrom(file, s, penWidth);
    ASSERT_EQ(s.Gallery.UserFolders.size(), 2);
    EXPECT_EQ(s.Gallery.UserFolders[1], "/media/usb/Clip Two");
    // Saving writes the joined list, so the two folders must come back in the same order with a
    // single ";" between them.
    SaveSettingsTo(file, s, {}, 1);
    TSettings back;
    LoadSettingsFrom(file, back, penWidth);
    EXPECT_EQ(back.Gallery.User, "/home/t/Clip One;/media/usb/Clip Two");

    // The list is what is written: an emptied list gives an empty value, no stray ";".
    back.Gallery.UserFolders.clear();
    // Only the list was cleared; User still holds the two old folders from loading, and that old
    // text must not be written.
    SaveSettingsTo(file, back, {}, 1);
    EXPECT_TRUE(readAll(file).contains("[Gallery]\r\nUser=\r\n"));
}

TEST(Settings, SaveCreatesTheChalkonFolderAndUsesTheGlobals) {
    const QString folder = QDir::homePath() + "/Documents/Chalkon 4";
    // Removes the settings folder under the home directory of the test process, with all that is
    // in it, to show that saving creates it again. The test therefore has to run with a home
    // directory that holds nothing worth keeping.
    QDir(folder).removeRecursively();
    int penWidth = 0;
    // With no file there, this fills the global Settings with the defaults before one value is
    // changed.
    LoadSettings(penWidth);
    Settings.Note.Color = 3;
    SaveSettings(QPoint(12, 34), 5);
    ASSERT_TRUE(QFile::exists(ConfigFilePath()));
    // Wipes the global so that the values checked below can only have come from the file.
    Settings = TSettings{};
    LoadSettings(penWidth);
    EXPECT_EQ(Settings.Note.Color, 3);
    EXPECT_EQ(Settings.Position.FloatingX, 12);
    EXPECT_EQ(Settings.Position.FloatingY, 34);
    EXPECT_EQ(Settings.Pen.Width, 5);
    EXPECT_EQ(penWidth, 1);
}

TEST(Settings, UnwritableFileRaisesAndKeepsNothingHalfWritten) {
    const QString dir = testsupport::freshTempDir("cfg");
    // A plain file stands where the path needs a folder, so the folders below it cannot be
    // created, whatever rights the user has.
    writeAll(dir + "/plain", "x");
    TSettings s;
    EXPECT_THROW(SaveSettingsTo(dir + "/plain/Chalkon 4/Config.ini", s, {}, 1), std::runtime_error);

    // A read-only folder: the old file stays as it was.
    const QString ro = dir + "/ro";
    QDir().mkpath(ro);
    writeAll(ro + "/Config.ini", "[Note]\r\nColor=4\r\n");
    // Write permission is taken from the folder, not from Config.ini, which could still be written
    // in place. The exception expected below therefore holds saving to a way that needs to write
    // in the folder and leaves the old file whole.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // For such a user the folder stays writable in spite of its permission bits, and the exception
    // below would not come.
    if (QFileInfo(ro).isWritable()) GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_THROW(SaveSettingsTo(ro + "/Config.ini", s, {}, 1), std::runtime_error);
    EXPECT_EQ(readAll(ro + "/Config.ini"), QByteArray("[Note]\r\nColor=4\r\n"));
}

// Values that make no sense to the program fall back to their defaults, as unreadable ones
// do, and so are never written back.
TEST(Settings, OutOfRangeValuesReadAsTheirDefaults) {
    const TSettings d = DefaultSettings();
    struct Case {
        const char* ini;
        // Looks only at the field its own text sets, comparing it with d, which must outlive the
        // table because it is captured by reference.
        std::function<bool(const TSettings&)> isDefault;
    };
    // Many of the values lie just past an edge: 17 for the pen colour, where 16 is still good, and
    // 16 for the note colour, where 15 is the last good one. The two Color keys have different
    // ranges. The two positions are the largest and smallest 32-bit integers, so they parse as
    // numbers and are refused for their size alone.
    const Case cases[] = {
        {"[Option]\nToolPos=7\n", [&](const TSettings& s) { return s.Option.ToolPos == d.Option.ToolPos; }},
        {"[Option]\nToolPos=-1\n", [&](const TSettings& s) { return s.Option.ToolPos == d.Option.ToolPos; }},
        {"[Position]\nFloatingX=2147483647\n", [&](const TSettings& s) { return s.Position.FloatingX == d.Position.FloatingX; }},
        {"[Position]\nFloatingY=-2147483648\n", [&](const TSettings& s) { return s.Position.FloatingY == d.Position.FloatingY; }},
        {"[Pen]\nColor=17\n", [&](const TSettings& s) { return s.Pen.Color == d.Pen.Color; }},
        {"[Pen]\nFPenWidth3=0\n", [&](const TSettings& s) { return s.Pen.FPenWidth3 == d.Pen.FPenWidth3; }},
        {"[Note]\nColor=16\n", [&](const TSettings& s) { return s.Note.Color == d.Note.Color; }},
        {"[Note]\nLogoPos=10\n", [&](const TSettings& s) { return s.Note.LogoPos == d.Note.LogoPos; }},
        {"[Note]\nLogoTrans=256\n", [&](const TSettings& s) { return s.Note.LogoTrans == d.Note.LogoTrans; }},
        {"[Record]\nVideoPos=4\n", [&](const TSettings& s) { return s.Record.VideoPos == d.Record.VideoPos; }},
        {"[Record]\nContentsType=9\n", [&](const TSettings& s) { return s.Record.ContentsType == d.Record.ContentsType; }},
    };
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    for (const Case& c : cases) {
        // Replaces the file each time, so only one key is set and every other field is at its
        // default.
        writeAll(file, c.ini);
        TSettings s;
        int penWidth = 1;
        LoadSettingsFrom(file, s, penWidth);
        EXPECT_TRUE(c.isDefault(s)) << c.ini;
    }
    // The edges of each range are kept.
    writeAll(file, "[Option]\nToolPos=4\n[Pen]\nColor=16\n[Note]\nLogoPos=1\nColor=15\n[Position]\nFloatingX=-600\n");
    TSettings s;
    int penWidth = 1;
    LoadSettingsFrom(file, s, penWidth);
    EXPECT_EQ(s.Option.ToolPos, 4);
    EXPECT_EQ(s.Pen.Color, 16);
    EXPECT_EQ(s.Note.LogoPos, 1);
    EXPECT_EQ(s.Note.Color, 15);
    // A negative position is not out of range in itself; -5000 is kept as well in
    // ReadingRulesForStoredValues.
    EXPECT_EQ(s.Position.FloatingX, -600);
}

TEST(Settings, HugeTextsAndHugeFilesAreNotKept) {
    const QString file = testsupport::freshTempDir("cfg") + "/Config.ini";
    // The User value is one character over the limit. Only that value is dropped: SaveNote, which
    // comes after it in the same file, is still read.
    writeAll(file, "[Gallery]\nUser=" + QByteArray(MaxSettingTextLength + 1, 'a') + "\n[Folder]\nSaveNote=/kept\n");
    TSettings s;
    int penWidth = 1;
    LoadSettingsFrom(file, s, penWidth);
    EXPECT_EQ(s.Gallery.User, DefaultSettings().Gallery.User);
    EXPECT_TRUE(s.Gallery.UserFolders.isEmpty());
    EXPECT_EQ(s.Folder.SaveNote, "/kept");

    // A file far larger than any settings file is not read at all.
    QByteArray big = "[Pen]\nColor=5\n[Junk]\n";
    // The filler alone has the size of the limit, so together with the text before it the file is
    // over. Color=5 stands at the very start, so a reader that merely stopped at the limit would
    // still pick it up and fail the check.
    big += QByteArray(TIniFile::MaxFileBytes, ';');
    writeAll(file, big);
    LoadSettingsFrom(file, s, penWidth);
    EXPECT_EQ(s.Pen.Color, DefaultSettings().Pen.Color);
}

// Many sections and keys: every lookup still finds its own, case-insensitively, the first
// of a repeated key winning.
TEST(IniFileIndex, ManySectionsAndKeysResolveCaseInsensitively) {
    QString text;
    // Each section holds Key, the same key again in lower case, and one Other key. The repeat has
    // the text "dup", so if the later one won, ReadInteger would give its default -1 instead of i.
    for (int i = 0; i < 3000; ++i) text += QStringLiteral("[Sect%1]\nKey=%1\nkey=dup\nOther%1=x\n").arg(i);
    TIniFile ini;
    ini.Parse(text);
    EXPECT_EQ(ini.Sections().size(), 3000);
    // Samples the first two sections, one from the middle and the last.
    for (int i : {0, 1, 1499, 2999}) {
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("SECT%1").arg(i), u"KEY", -1), i);
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("sect%1").arg(i), QStringLiteral("other%1").arg(i)));
    }
    ini.EraseSection(u"sect5");
    EXPECT_FALSE(ini.SectionExists(u"Sect5"));
    // Sect6 follows directly after the erased section, so a lookup still going by the old
    // positions would show here.
    EXPECT_EQ(ini.ReadInteger(u"Sect6", u"Key", -1), 6);
    // Written in another case, the names must still find the existing key and change it rather
    // than add a new one.
    ini.WriteString(u"sect6", u"KEY", QStringLiteral("changed"));
    EXPECT_EQ(ini.ReadString(u"Sect6", u"key"), "changed");
    // Two, not three: Key and Other6. The repeated "key" is not counted apart, and the write above
    // added nothing.
    EXPECT_EQ(ini.Keys(u"Sect6").size(), 2);
}

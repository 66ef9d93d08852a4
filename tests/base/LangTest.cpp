// Language tables: the texts and their defaults, the file chosen for a language, the
// resource-module rule, and the fonts.
#include "base/Lang.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLocale>
#include <QRawFont>
#include <QTextLayout>

#include <map>
#include <set>

namespace {

// Writes the bytes just as the caller gives them, without text mode, so a "\r\n" or "\n" in the
// string reaches the file unchanged, and an existing file is replaced. A failed open is a fatal
// failure, but ASSERT only leaves this helper: the calling test runs on.
void writeUtf8(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// A path that cannot be opened gives an empty string, so a resource that is not there shows up in
// the caller's comparison. Trimming lets the text end in a line break.
QString readResourceText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A program folder of its own: "chalkon" with a Language folder whose files each set
// `Common` 1 to the file's own name, so the test sees which file was read.
class LanguageSelection : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshTempDir("prog");
        QDir().mkpath(dir + "/Language");
        // These are the file names that FileAndAbbreviationPerIdentifier expects from
        // LanguageFileName, so whichever language is selected finds a file here unless a test
        // removes it.
        for (const char* name : {"English", "French", "Italian", "Japanese", "Korean", "Portuguese", "Chinese_Sim"})
            writeUtf8(dir + "/Language/" + name + ".lng", QString("[Common]\r\n1=%1\r\n").arg(name));
        // No program file is created under this name; the tests use only its folder, where modules
        // and the Language folder are looked for, and its base name.
        SetProgramFilePath(dir + "/chalkon");
    }
    // The module, the loaded texts and the program path live outside the fixture. All three are
    // put back, or later tests in the same process would go on reading this folder's texts.
    void TearDown() override {
        UnloadLanguageModule();
        ResetLanguage();
        SetProgramFilePath(QCoreApplication::applicationFilePath());
    }
    // The first argument picks the content, the second the extension under which the lookup sees
    // it, so one module can stand in for another name. QFile::copy does not overwrite: installing
    // the same extension twice in one test fails.
    void installModule(const QString& shipped, const QString& as) {
        ASSERT_TRUE(QFile::copy(testsupport::binDir() + "/chalkon." + shipped, dir + "/chalkon." + as));
    }
    QString dir;
};

} // namespace

// The 300 original texts and two added messages (screen recording on a Wayland desktop).
TEST(LangTable, HoldsItsUniqueTextsWithTheirSections) {
    const auto table = LangTable();
    ASSERT_EQ(table.size(), 302u);
    std::set<int> keys;
    std::map<std::u16string, int> perSection;
    for (const TLangEntry& e : table) {
        keys.insert(e.Key);
        ++perSection[e.Section];
    }
    // The set is as large as the table only if no key occurs twice, so keys are unique across all
    // sections and not just within one.
    EXPECT_EQ(keys.size(), 302u);
    // The counts add up to 302. An entry moved to another section leaves the total right but fails
    // here.
    const std::map<std::u16string, int> expected{
        {u"Common", 5}, {u"Messages", 53}, {u"Add Gallery", 3}, {u"Config", 67}, {u"Clipart", 6},
        {u"Note List", 2}, {u"Print", 6}, {u"Save Note", 10}, {u"Menu", 20}, {u"Hint", 72},
        {u"Progress", 5}, {u"Spot", 9}, {u"Popup", 10}, {u"Import", 6}, {u"ExcelImport", 12},
        {u"NotePreview", 1}, {u"SelRecType", 4}, {u"SelOrientation", 3}, {u"ShowImportMsg", 2},
        {u"TiffImport", 6}};
    EXPECT_EQ(perSection, expected);
}

TEST(LangTable, EnglishDefaultsAsTheProgramShipsThem) {
    // The texts are shared by all tests in the process, so whatever an earlier test loaded must go
    // before the defaults can be read.
    ResetLanguage();
    struct Case { const char16_t* section; int key; const char* text; };
    // The misspellings are part of the expected text and must change together with the table, if
    // at all. An entry whose text is empty, such as 134, reads the same as an absent one.
    const Case cases[] = {
        {u"Common", 1, "Ok"},
        {u"Common", 5, "Yes"},
        {u"Messages", 102, "Please install Micorsoft Windows Media Encoder 9 or higher version."},
        {u"Messages", 105, "Exisitng File name, Overwrite?"},
        {u"Messages", 134, ""},
        {u"Messages", 154, "The document is the one unable to import"},
        {u"Messages", 160, "The screen cannot be recorded: on this Wayland desktop, screen recording needs the "
                           "desktop's screen sharing service (xdg-desktop-portal with PipeWire), and it is not available."},
        {u"Messages", 161, "The screen is not recorded: permission to share the screen was not given. Start the "
                           "recording again and allow the screen to be shared."},
        {u"Add Gallery", 202, "Folder"},
        {u"Config", 341, "Storing toolbar position when Chalkon is finished."},
        {u"Config", 344, "Thinest Pen"},
        {u"Config", 374, ""},
        {u"Menu", 8075, "Floation toolbar"},
        {u"Menu", 810, "Confirguration"},
        {u"Hint", 942, "100%"},
        {u"Hint", 961, "Intelligente mode"},
        {u"Hint", 966, "Note, Image & Document"},
        {u"Progress", 1104, "Open File"},
        {u"Import", 1404, "This process may take several minute."},
        {u"NotePreview", 1600, "Preview"},
        {u"TiffImport", 2006, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LangText(c.section, c.key), QString::fromUtf8(c.text)) << c.key;
    // A key asked for under the wrong section, or one that is not in the table, is empty.
    EXPECT_EQ(LangText(u"Menu", 1), "");
    EXPECT_EQ(LangText(u"Common", 6), "");
}

TEST(LangTable, FileWithOnlyCommonOneKeepsEnglishForTheRest) {
    const QString file = testsupport::freshTempDir("lng") + "/Only.lng";
    // The lines end in LF alone here, while the fixture's files use CRLF; the reader has to take
    // both.
    writeUtf8(file, "[Common]\n1=D'accord\n");
    LoadLanguageFile(file);
    EXPECT_EQ(LangText(u"Common", 1), "D'accord");
    EXPECT_EQ(LangText(u"Common", 2), "Cancel");
    EXPECT_EQ(LangText(u"Menu", 800), "New presentation");
    // This text is empty by default, so a file that does not set it leaves it empty.
    EXPECT_EQ(LangText(u"TiffImport", 2000), "");

    // A missing file puts every text back to English.
    LoadLanguageFile(file + ".missing");
    EXPECT_EQ(LangText(u"Common", 1), "Ok");
}

TEST(LangTable, TextsMayBeAnyScriptAndKeepInnerBlanks) {
    const QString file = testsupport::freshTempDir("lng") + "/K.lng";
    // The two blanks inside the first text are deliberate: a reader that merged runs of blanks
    // would lose one.
    writeUtf8(file, QString::fromUtf8("\xEF\xBB\xBF[Menu]\r\n800=새  프레젠테이션\r\n[TiffImport]\r\n2000=가져오기\r\n"));
    LoadLanguageFile(file);
    EXPECT_EQ(LangText(u"Menu", 800), QString::fromUtf8("새  프레젠테이션"));
    EXPECT_EQ(LangText(u"TiffImport", 2000), QString::fromUtf8("가져오기"));
    // Puts English back so that the Korean texts do not leak into later tests.
    ResetLanguage();
}

TEST(LanguageIds, SystemLocaleMapsToWindowsIdentifiers) {
    // A Windows identifier is the language in the low ten bits plus 1024 times the regional
    // variant: fr_BE is 2 * 1024 + 12 = 2060. A region without a variant of its own takes the main
    // one, so fr_SN gives 1036 like fr_FR, and the "C" locale counts as US English.
    const std::pair<const char*, int> cases[] = {
        {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_IN", 16393},
        {"en_SG", 18441}, {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108},
        {"fr_LU", 5132}, {"fr_MC", 6156}, {"fr_SN", 1036}, {"it_IT", 1040}, {"it_CH", 2064},
        {"ja_JP", 1041}, {"ko_KR", 1042}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"zh_CN", 2052},
        {"zh_SG", 4100}, {"zh_TW", 1028}, {"de_DE", 1031}, {"C", 1033}};
    for (const auto& [name, id] : cases)
        EXPECT_EQ(LanguageIdFromLocale(QLocale(QString::fromLatin1(name))), id) << name;
}

TEST(LanguageIds, FileAndAbbreviationPerIdentifier) {
    // Variants share a file but not an abbreviation, which is also the extension of the language's
    // module. Traditional Chinese (1028) gets the English file, not the simplified Chinese one. An
    // unknown identifier such as 9999 gives the English file and an empty abbreviation.
    const std::tuple<int, const char*, const char*> cases[] = {
        {1033, "English.lng", "ENU"}, {2057, "English.lng", "ENG"}, {18441, "English.lng", "ENE"},
        {1036, "French.lng", "FRA"}, {3084, "French.lng", "FRC"}, {6156, "French.lng", "FRM"},
        {1040, "Italian.lng", "ITA"}, {2064, "Italian.lng", "ITS"}, {1041, "Japanese.lng", "JPN"},
        {1042, "Korean.lng", "KOR"}, {1046, "Portuguese.lng", "PTB"}, {2070, "Portuguese.lng", "PTG"},
        {2052, "Chinese_Sim.lng", "CHS"}, {4100, "Chinese_Sim.lng", "ZHI"},
        {1028, "English.lng", "CHT"}, {1031, "English.lng", "DEU"}, {9999, "English.lng", ""}};
    for (const auto& [id, file, abbrev] : cases) {
        EXPECT_EQ(LanguageFileName(id), file) << id;
        EXPECT_EQ(LanguageAbbreviation(id), abbrev) << id;
    }
}

TEST_F(LanguageSelection, WithoutModuleTheEnglishFileIsUsed) {
    // Korean.lng is there, but without a module the language is not taken. The return value is the
    // language actually in use, not the one asked for.
    EXPECT_EQ(SelectLanguage(1042), 1033);
    EXPECT_EQ(LangText(u"Common", 1), "English");
    EXPECT_EQ(LanguageModuleFile(), "");
}

TEST_F(LanguageSelection, ModuleBesideTheProgramSelectsItsLanguage) {
    installModule("KOR", "KOR");
    EXPECT_EQ(SelectLanguage(1042), 1042);
    EXPECT_EQ(LangText(u"Common", 1), "Korean");
    EXPECT_EQ(LanguageModuleFile(), dir + "/chalkon.KOR");
    // Reading a text from inside the module shows that its resources were registered, not merely
    // that the file was found.
    EXPECT_EQ(readResourceText(":/lang-module/language.txt"), QString::fromUtf8("한국어"));

    // A later selection frees the earlier module.
    installModule("JPN", "JPN");
    EXPECT_EQ(SelectLanguage(1041), 1041);
    EXPECT_EQ(LangText(u"Common", 1), "Japanese");
    // Both modules hold this same resource path, so the Japanese text can only come back if the
    // Korean module no longer answers for it.
    EXPECT_EQ(readResourceText(":/lang-module/language.txt"), QString::fromUtf8("日本語"));
}

TEST_F(LanguageSelection, TwoLetterModuleServesEveryVariant) {
    installModule("FRA", "FR");
    // The result stays the variant asked for, 3084, although the module was copied from the one
    // for 1036.
    EXPECT_EQ(SelectLanguage(3084), 3084); // FRC is not there, FR is
    EXPECT_EQ(LangText(u"Common", 1), "French");
    EXPECT_EQ(LanguageModuleFile(), dir + "/chalkon.FR");
}

TEST_F(LanguageSelection, EnglishModuleIsTakenWhenTheLanguageHasNone) {
    installModule("ENU", "ENU");
    // Language and texts are the same as with no module at all; only the module path below tells
    // the two cases apart.
    EXPECT_EQ(SelectLanguage(1036), 1033);
    EXPECT_EQ(LangText(u"Common", 1), "English");
    EXPECT_EQ(LanguageModuleFile(), dir + "/chalkon.ENU");
}

TEST_F(LanguageSelection, ModuleNameReplacesTheProgramsExtension) {
    // Replaces the path set in SetUp. The module for chalkon.bin must be chalkon.ITA, not
    // chalkon.bin.ITA.
    SetProgramFilePath(dir + "/chalkon.bin");
    installModule("ITA", "ITA");
    EXPECT_EQ(SelectLanguage(1040), 1040);
    EXPECT_EQ(LangText(u"Common", 1), "Italian");
}

TEST_F(LanguageSelection, FileThatIsNoResourceModuleIsIgnored) {
    // The name is right but the content cannot be registered as a resource, so the file counts as
    // no module and the choice falls back to English.
    writeUtf8(dir + "/chalkon.KOR", "not a resource");
    EXPECT_EQ(SelectLanguage(1042), 1033);
    EXPECT_EQ(LangText(u"Common", 1), "English");
}

TEST_F(LanguageSelection, MissingLanguageFileGivesEnglishDefaults) {
    installModule("PTB", "PTB");
    QFile::remove(dir + "/Language/Portuguese.lng");
    // The module decides the language and the file only its texts: 1046 is still returned. The
    // text is then the built-in "Ok", not the "English" that English.lng would give.
    EXPECT_EQ(SelectLanguage(1046), 1046);
    EXPECT_EQ(LangText(u"Common", 1), "Ok");
}

TEST(LanguageModules, EveryShippedModuleHasItsLanguageFile) {
    // Looks in the real build folder, not the fixture's. A module shipped without its file would
    // select the language yet show English defaults, as in the test above.
    for (int id : {1033, 1036, 1040, 1041, 1042, 1046, 2052}) {
        const QString abbrev = LanguageAbbreviation(id);
        EXPECT_TRUE(QFile::exists(testsupport::binDir() + "/chalkon." + abbrev)) << id;
        EXPECT_TRUE(QFile::exists(testsupport::binDir() + "/Language/" + LanguageFileName(id))) << id;
    }
}

TEST(LanguageFonts, FontPerLanguage) {
    // Variants take the font of their main language: 6156 matches 1036, and 4100 matches 2052.
    // German, which has no file of its own, gets the same font as English.
    const std::tuple<int, const char*, int, int> cases[] = {
        {1033, "Tahoma", 8, 0}, {1042, "Tahoma", 8, 0}, {1031, "Tahoma", 8, 0},
        {1036, "Tahoma", 8, 1}, {6156, "Tahoma", 8, 1}, {1040, "Tahoma", 8, 1},
        {2064, "Tahoma", 8, 1}, {1046, "Tahoma", 8, 1}, {2070, "Tahoma", 8, 1},
        {1041, "MS UI Gothic", 9, 128}, {2052, "simsun", 9, 1}, {4100, "simsun", 9, 1}};
    for (const auto& [id, name, size, charset] : cases) {
        const TLanguageFont f = LanguageFontSpec(id);
        EXPECT_EQ(f.Name, name) << id;
        EXPECT_EQ(f.Size, size) << id;
        EXPECT_EQ(f.Charset, charset) << id;
        // pointSize() is -1 for a font sized in pixels, so this also shows that the size was set
        // in points.
        EXPECT_EQ(LanguageFont(id).pointSize(), size) << id;
    }
}

TEST(LanguageFonts, WindowsFontsResolveToInstalledFamilies) {
    const std::pair<int, const char*> cases[] = {
        {1033, "DejaVu Sans"}, {1041, "Noto Sans CJK JP"}, {2052, "Noto Sans CJK SC"}};
    for (const auto& [id, family] : cases)
        EXPECT_EQ(QFontInfo(LanguageFont(id)).family(), family) << id;
}

// Every shipped language's own script comes out with real glyphs (no "missing glyph" boxes).
TEST(LanguageFonts, EveryShippedLanguageRendersItsScript) {
    const std::pair<int, const char*> cases[] = {
        {1033, "Save note"}, {1036, "Créer une présentation"}, {1040, "Più città"},
        {1041, "新しいプレゼンテーション"}, {1042, "새 프레젠테이션 저장"},
        {1046, "Apresentação nova"}, {2052, "新建演示文稿"}};
    for (const auto& [id, text] : cases) {
        QTextLayout layout(QString::fromUtf8(text), LanguageFont(id));
        layout.beginLayout();
        // The text is laid out only when a line is created; without it there would be no glyph
        // runs to look at.
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // One text may come out in several runs when a fallback font supplies some characters, so
        // each run is checked and a failure names that run's own font.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 g : run.glyphIndexes()) {
                // Index 0 is the glyph a font uses for characters it does not have.
                EXPECT_NE(g, 0u) << id << " in " << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // An empty layout would pass the loop above without checking anything.
        EXPECT_GT(glyphs, 0) << id;
    }
}

// Checks the language files shipped beside the program. They are plain data, so a missing
// key or a broken encoding would only show up as English (or garbage) in one translation;
// these tests catch that before the files ship.
//
// The files are read with a small local parser on purpose: QSettings treats numeric keys,
// sections with blanks and values with commas in its own way, which is not how the program
// reads them.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    QString section;
    int key = 0;
    QString value;
};

struct LngFile {
    bool opened = false;
    bool hasBom = false;
    bool validUtf8 = false;
    std::vector<Entry> entries;       // in file order
    std::vector<QString> badLines;    // lines that are neither a section, a key nor blank
};

QString languagePath(const QString& fileName) {
    return testsupport::binDir() + QStringLiteral("/Language/") + fileName;
}

LngFile readLng(const QString& fileName) {
    LngFile out;
    QFile f(languagePath(fileName));
    if (!f.open(QIODevice::ReadOnly)) return out;
    out.opened = true;
    QByteArray bytes = f.readAll();
    out.hasBom = bytes.startsWith("\xEF\xBB\xBF");
    if (out.hasBom) bytes.remove(0, 3);

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    out.validUtf8 = !decoder.hasError();

    QString section;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            section = t.mid(1, t.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const int key = eq > 0 ? line.left(eq).trimmed().toInt(&ok, 10) : 0;
        if (!ok || section.isEmpty()) {
            out.badLines.push_back(line);
            continue;
        }
        out.entries.push_back({section, key, line.mid(eq + 1).trimmed()});
    }
    return out;
}

using Key = std::pair<QString, int>;

std::map<Key, QString> byKey(const LngFile& f) {
    std::map<Key, QString> m;
    for (const Entry& e : f.entries) m.emplace(Key{e.section, e.key}, e.value);
    return m;
}

// Plain std::string parameters so that gtest prints the file names readably.
const std::vector<std::string>& allFiles() {
    static const std::vector<std::string> files = {
        "English.lng", "French.lng",     "Italian.lng",    "Japanese.lng",
        "Korean.lng",  "Portuguese.lng", "Chinese_Sim.lng"};
    return files;
}

std::string printName(const testing::TestParamInfo<std::string>& info) {
    return info.param.substr(0, info.param.find('.'));
}

// ---------------------------------------------------------------------------------------------

class LanguageFile : public testing::TestWithParam<std::string> {};

TEST_P(LanguageFile, IsWellFormedUtf8Ini) {
    const QString name = QString::fromStdString(GetParam());
    const LngFile f = readLng(name);
    ASSERT_TRUE(f.opened) << "missing " << languagePath(name).toStdString();
    EXPECT_FALSE(f.hasBom);
    EXPECT_TRUE(f.validUtf8);
    for (const QString& l : f.badLines) ADD_FAILURE() << "unparsable line: " << l.toStdString();

    std::map<Key, int> seen;
    for (const Entry& e : f.entries) {
        const int n = ++seen[Key{e.section, e.key}];
        EXPECT_EQ(n, 1) << "duplicate " << e.section.toStdString() << "/" << e.key;
    }
}

INSTANTIATE_TEST_SUITE_P(All, LanguageFile, testing::ValuesIn(allFiles()), printName);

// ---------------------------------------------------------------------------------------------

class Translation : public testing::TestWithParam<std::string> {};

TEST_P(Translation, CoversEveryEnglishText) {
    const LngFile english = readLng(QStringLiteral("English.lng"));
    const LngFile other = readLng(QString::fromStdString(GetParam()));
    ASSERT_TRUE(english.opened);
    ASSERT_TRUE(other.opened);
    const auto texts = byKey(other);
    const auto englishTexts = byKey(english);

    int sameAsEnglish = 0;
    for (const Entry& e : english.entries) {
        const auto it = texts.find(Key{e.section, e.key});
        if (it == texts.end()) {
            ADD_FAILURE() << "missing " << e.section.toStdString() << "/" << e.key;
            continue;
        }
        if (e.value.isEmpty()) continue;
        EXPECT_FALSE(it->second.isEmpty()) << "empty " << e.section.toStdString() << "/" << e.key;
        if (it->second == e.value) ++sameAsEnglish;
    }
    for (const Entry& e : other.entries)
        EXPECT_TRUE(englishTexts.count(Key{e.section, e.key}))
            << "key unknown to English: " << e.section.toStdString() << "/" << e.key;

    // Format names, percentages and a few shared words may stay as in English; a file that is
    // mostly English is an untranslated copy.
    EXPECT_LT(sameAsEnglish, static_cast<int>(english.entries.size()) / 7) << sameAsEnglish;
}

INSTANTIATE_TEST_SUITE_P(All, Translation,
                         testing::ValuesIn(std::vector<std::string>(allFiles().begin() + 1,
                                                                allFiles().end())),
                         printName);

// ---------------------------------------------------------------------------------------------

// English.lng carries the whole table: every section with its number of keys, in table order.
TEST(EnglishLanguageFile, HoldsTheWholeTextTable) {
    const std::vector<std::pair<std::string, int>> sections = {
        {"Common", 5},        {"Messages", 53},      {"Add Gallery", 3},    {"Config", 67},
        {"Clipart", 6},       {"Note List", 2},      {"Print", 6},          {"Save Note", 10},
        {"Menu", 20},         {"Hint", 72},          {"Progress", 5},       {"Spot", 9},
        {"Popup", 10},        {"Import", 6},         {"ExcelImport", 12},   {"NotePreview", 1},
        {"SelRecType", 4},    {"SelOrientation", 3}, {"ShowImportMsg", 2},  {"TiffImport", 6}};

    const LngFile f = readLng(QStringLiteral("English.lng"));
    ASSERT_TRUE(f.opened);
    std::vector<std::pair<std::string, int>> found;
    for (const Entry& e : f.entries) {
        const std::string section = e.section.toStdString();
        if (found.empty() || found.back().first != section) found.push_back({section, 0});
        ++found.back().second;
    }
    EXPECT_EQ(found, sections);
    EXPECT_EQ(f.entries.size(), 302u);
}

// The English texts are the program's built-in defaults, kept word for word (their
// misspellings included), so that a present and a missing English file read the same.
TEST(EnglishLanguageFile, KeepsTheDefaultTextsVerbatim) {
    struct Case {
        const char* section;
        int key;
        const char* text;
    };
    const Case cases[] = {
        {"Common", 1, "Ok"},
        {"Messages", 102, "Please install Micorsoft Windows Media Encoder 9 or higher version."},
        {"Messages", 105, "Exisitng File name, Overwrite?"},
        {"Messages", 134, ""},
        {"Messages", 154, "The document is the one unable to import"},
        {"Config", 344, "Thinest Pen"},
        {"Config", 371, "Tablet Monitor"},
        {"Menu", 8063, "Blind"},
        {"Menu", 8075, "Floation toolbar"},
        {"Menu", 810, "Confirguration"},
        {"Hint", 942, "100%"},
        {"Hint", 961, "Intelligente mode"},
        {"Popup", 1309, "Reset to initial shape"},
        {"SelOrientation", 1802, "Vertical"},
    };
    const auto texts = byKey(readLng(QStringLiteral("English.lng")));
    for (const Case& c : cases) {
        const auto it = texts.find(Key{QString::fromLatin1(c.section), c.key});
        ASSERT_NE(it, texts.end()) << c.section << "/" << c.key;
        EXPECT_EQ(it->second.toStdString(), std::string(c.text)) << c.section << "/" << c.key;
    }
    // The page-import dialog has no built-in texts; the file must give them.
    for (int key : {2000, 2001, 2003, 2004, 2005, 2006})
        EXPECT_FALSE(texts.at(Key{QStringLiteral("TiffImport"), key}).isEmpty()) << key;
}

} // namespace

// The INI codec that stands in for the profile functions.
#include "platform/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// A file that cannot be opened reads as empty, just like an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, and the
    // calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, ReadsCrlfAndLfAlike) {
    // The same text must parse alike with both line ends. The key `k` stands in both sections, to
    // show that each keeps its own value.
    for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n")}) {
        TIniFile ini;
        ini.Parse(QString::fromUtf8("; comment" + eol + "[A]" + eol + "k=v" + eol + "n=12" + eol +
                                    eol + "[B]" + eol + "k=w"));
        EXPECT_EQ(ini.ReadString(u"A", u"k"), "v");
        EXPECT_EQ(ini.ReadInteger(u"A", u"n", 0), 12);
        EXPECT_EQ(ini.ReadString(u"B", u"k"), "w"); // last line without a line end
        EXPECT_EQ(ini.Sections(), (QStringList{"A", "B"}));
    }
}

TEST(IniFile, NamesMatchWithoutCaseAndValuesKeepInnerText) {
    TIniFile ini;
    // The line for 501 is split at its first "=" only, and the spaces around the key and the value
    // are dropped. A ";" inside a value starts no comment.
    ini.Parse(u"[Note List]\n  501 =  a = b ; c  \nKey=first\nkey=second\n[note list]\nother=1\n");
    EXPECT_EQ(ini.ReadString(u"note LIST", u"501"), "a = b ; c");
    EXPECT_EQ(ini.ReadString(u"Note List", u"KEY"), "first"); // the first occurrence wins
    EXPECT_EQ(ini.ReadInteger(u"Note List", u"other", 0), 1);   // a repeated section adds to the first
    EXPECT_EQ(ini.ReadString(u"Note List", u"missing", "def"), "def");
    EXPECT_FALSE(ini.SectionExists(u"Nope"));
}

TEST(IniFile, NumbersAndBooleans) {
    TIniFile ini;
    ini.Parse(u"[S]\na=42\nb=-7\nc= +3 \nd=4x\ne=\nf=0\ng=99999999999\nh=abc\n");
    // The defaults, -1 and true, tell a fallback from a parsed value. "4x" is refused as a whole,
    // and 99999999999 does not fit a 32-bit int, so both give -1. As a boolean, a key that is
    // present but not a number is false; only the missing "zz" returns the default.
    const std::tuple<const char16_t*, int, bool> cases[] = {
        {u"a", 42, true}, {u"b", -7, true}, {u"c", 3, true}, {u"d", -1, false}, {u"e", -1, false},
        {u"f", 0, false}, {u"g", -1, false}, {u"h", -1, false}, {u"zz", -1, true}};
    for (const auto& [key, number, flag] : cases) {
        EXPECT_EQ(ini.ReadInteger(u"S", key, -1), number) << QString::fromUtf16(key).toStdString();
        EXPECT_EQ(ini.ReadBool(u"S", key, true), flag) << QString::fromUtf16(key).toStdString();
    }
}

TEST(IniFile, WritesInTheOrderGivenAndUpdatesInPlace) {
    const QString file = testsupport::freshTempDir("ini") + "/x.ini";
    TIniFile ini;
    // Z is written before A to show that sections keep the order of their first write and are not
    // sorted.
    ini.WriteInteger(u"Z", u"b", 1);
    ini.WriteString(u"A", u"text", QString::fromUtf8("한국어 ü"));
    ini.WriteBool(u"Z", u"a", true);
    ini.WriteInteger(u"z", u"B", 2); // same key, other case: updated where it stands
    // A line break would end the value early in the file, so it is written as a space.
    ini.WriteString(u"A", u"broken", "two\nlines");
    ini.UpdateFile(file);
    // Compares exact bytes: CRLF line ends, one empty line between sections, UTF-8 without a byte
    // order mark, and `b` still ahead of `a` after its update.
    EXPECT_EQ(readAll(file),
              QByteArray("[Z]\r\nb=2\r\na=1\r\n\r\n[A]\r\ntext=") + QString::fromUtf8("한국어 ü").toUtf8() +
                  "\r\nbroken=two lines\r\n");

    const TIniFile back(file);
    EXPECT_EQ(back.ReadString(u"A", u"text"), QString::fromUtf8("한국어 ü"));
    EXPECT_EQ(back.Keys(u"Z"), (QStringList{"b", "a"}));
}

TEST(IniFile, ByteOrderMarkAndMissingFile) {
    const QString dir = testsupport::freshTempDir("ini");
    // If the mark were kept, the first line would not begin with "[" and the section would not be
    // found.
    writeAll(dir + "/bom.ini", "\xEF\xBB\xBF[Common]\r\n1=OK\r\n");
    TIniFile ini(dir + "/bom.ini");
    EXPECT_EQ(ini.ReadString(u"Common", u"1"), "OK");
    // A failed Load also empties the object: the [Common] section read above is gone afterwards.
    EXPECT_FALSE(ini.Load(dir + "/none.ini"));
    EXPECT_TRUE(ini.Sections().isEmpty());
}

TEST(IniFile, FailedWriteRaises) {
    const QString dir = testsupport::freshTempDir("ini");
    // A plain file used as a folder makes the path below impossible to create, whatever rights the
    // test runs with.
    writeAll(dir + "/file", "x");
    TIniFile ini;
    ini.WriteInteger(u"A", u"b", 1);
    EXPECT_THROW(ini.UpdateFile(dir + "/file/sub.ini"), std::runtime_error);
    EXPECT_THROW(ini.UpdateFile(QString()), std::runtime_error);
    // The failed writes must leave the existing file as it was.
    EXPECT_EQ(readAll(dir + "/file"), "x");
}

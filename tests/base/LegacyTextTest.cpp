// Names stored by projects of the original platform, in its ANSI code pages.
#include "base/LegacyText.h"

#include "base/Lang.h"

#include <gtest/gtest.h>

namespace {

struct LanguageScope {
    quint16 saved = LanguageId;
    explicit LanguageScope(quint16 id) { LanguageId = id; }
    ~LanguageScope() { LanguageId = saved; }
};

} // namespace

TEST(LegacyText, CodePageFollowsTheLanguage) {
    const std::pair<quint16, int> cases[] = {{1033, 1252}, {1036, 1252}, {1040, 1252}, {1046, 1252},
                                             {1041, 932},  {1042, 949},  {2052, 936},  {1028, 950}};
    for (auto [language, codePage] : cases) EXPECT_EQ(AnsiCodePage(language), codePage) << language;
}

TEST(LegacyText, InvalidUtf8IsReadInTheLanguagesCodePage) {
    struct Case {
        quint16 language;
        QByteArray stored;
        QString expected;
    };
    const Case cases[] = {
        {1033, QByteArray("\xDC" "bung.png"), QString::fromUtf8("Übung.png")},
        {1036, QByteArray("R\xE9sum\xE9.bmp"), QString::fromUtf8("Résumé.bmp")},
        {1041, QByteArray("\x83\x6D\x81\x5B\x83\x67.png"), QString::fromUtf8("ノート.png")},
        {1042, QByteArray("\xC7\xD1\xB1\xDB.png"), QString::fromUtf8("한글.png")},
        {2052, QByteArray("\xD6\xD0\xCE\xC4.png"), QString::fromUtf8("中文.png")},
        // What this program writes is UTF-8 and stays so, whatever the language.
        {1041, QByteArray("ノート.png"), QString::fromUtf8("ノート.png")},
        {1033, QByteArray("plain.bmp"), QStringLiteral("plain.bmp")},
        // Bytes the code page cannot read either are kept one to one, never dropped.
        {1041, QByteArray("a\x83"), QString::fromLatin1("a\x83")},
    };
    for (const Case& c : cases) {
        LanguageScope language(c.language);
        EXPECT_EQ(DecodeStoredText(c.stored), c.expected) << c.language << " " << c.stored.toHex().constData();
    }
}

// The language font on windows.
#include "widgets/LangFont.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QWidget>

// Switches the global language id between two values and checks the font a plain widget gets for
// each, then puts the old id back so later tests are not affected.
TEST(LanguageFonts, ApplyLanguageFontUsesTheSystemLanguage) {
    const quint16 saved = LanguageId;
    QWidget w;
    LanguageId = 1041;
    ApplyLanguageFont(&w);
    EXPECT_EQ(w.font().family(), "MS UI Gothic");
    EXPECT_EQ(w.font().pointSize(), 9);
    EXPECT_EQ(QFontInfo(w.font()).family(), "Noto Sans CJK JP");
    LanguageId = 1042;
    ApplyLanguageFont(&w);
    EXPECT_EQ(w.font().family(), "Tahoma");
    EXPECT_EQ(w.font().pointSize(), 8);
    LanguageId = saved;
}

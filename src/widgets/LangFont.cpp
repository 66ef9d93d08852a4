/*
 * Sets a window's font for the current language, swaps the translator for Qt's own texts and
 * estimates a title's width; the installed translator is remembered between calls so the next call
 * can replace it.
 */
#include "widgets/LangFont.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

void ApplyLanguageFont(QWidget* window) {
    if (window) window->setFont(LanguageFont(LanguageId));
}

bool InstallQtTranslations(quint16 languageId) {
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Null again once the application has deleted its child translator, so it is not deleted
    // twice.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QLocale locale = LanguageLocale(languageId);
    // Qt's source texts are English, so false is no failure here; the previous translator is
    // already gone.
    if (locale.language() == QLocale::English) return false;
    auto* translator = new QTranslator(app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

int WidthForWholeTitle(const QWidget* window) {
    QFont titleFont = window->font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    QString shown = window->windowTitle();
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        shown += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    // Multiplying first keeps the extra tenth: 200 px of text at height 20 gives 220 + 160 = 380.
    return title.horizontalAdvance(shown) * 11 / 10 + 8 * title.height();
}

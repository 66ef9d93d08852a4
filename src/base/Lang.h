#pragma once
// The language tables: the 300 original user-interface texts and the few added since (the
// messages of desktops the original did not know), addressed by section and numeric key, read
// once at start from the language file chosen for the system's language, each with an
// English default. Windows take their texts with LangText and their font with
// ApplyLanguageFont (shell/LangFont.h).
//
//   btnOk->setText(LangText(u"Common", 1));
//   mnuNew->setText(LangText(u"Menu", 800));
#include <QFont>
#include <QString>
#include <QStringView>

#include <span>

class QLocale;

// One text of the table with its English default (empty where the table has none).
struct TLangEntry {
    const char16_t* Section;
    int Key;
    const char16_t* Default;
};

// The system's default language identifier (Windows numbering: 1033 English (US), 1036
// French, 1041 Japanese, 1042 Korean, 2052 Chinese (simplified), ...). Set by the main
// window's creation from SystemLanguageId(); it chooses the language font and a few
// language-specific files whether or not a language file for it is used.
extern quint16 LanguageId;

// The current text of (section, key). A pair outside the table gives an empty text.
const QString& LangText(QStringView section, int key);

// The entries in the order they are read.
std::span<const TLangEntry> LangTable();

// Language identifiers of the system locale and of any locale.
quint16 SystemLanguageId();
quint16 LanguageIdFromLocale(const QLocale& locale);
// The locale's three-letter abbreviated language name ("ENU", "FRA", "JPN", "KOR", "PTB",
// "CHS", ...); empty for an identifier we do not know.
QString LanguageAbbreviation(quint16 languageId);
// The locale of a language identifier (its language and territory); English (United States)
// for an identifier we do not know.
QLocale LanguageLocale(quint16 languageId);
// "English.lng", "French.lng", ... as chosen for the identifier ("English.lng" for any other).
QString LanguageFileName(quint16 languageId);

// The program's own file and folder. They default to the running executable; tests point
// them elsewhere. Setting the file also sets the folder.
QString ProgramFilePath();
QString ProgramFolder();
void SetProgramFilePath(const QString& filePath);

// Chooses the resource module and the language file for `languageId` and loads the texts:
// the language's own file is used only when a resource module for it lies beside the
// program (program file name with its extension replaced by the language's three-letter
// abbreviation, else the first two letters of it); otherwise English (1033). Returns the
// identifier whose texts were loaded.
quint16 SelectLanguage(quint16 languageId);
// Fills the text table from ProgramFolder() + "/Language/" + LanguageFileName(languageId).
// A missing file or key gives the English default.
void LoadLanguage(quint16 languageId);
// Fills the text table from an explicit file (missing file or key: English default).
void LoadLanguageFile(const QString& fileName);
// Puts every text back to its English default.
void ResetLanguage();
// The language whose file the texts came from (1033, 1036, 1040, 1041, 1042, 1046 or 2052; 1033
// for the English defaults): what the few texts outside the table follow.
quint16 TextLanguageId();

// The resource module in use (full path; empty when none) and the resource root its
// contents are registered under (":/lang-module/...").
QString LanguageModuleFile();
inline constexpr const char* LanguageModuleRoot = "/lang-module";
void UnloadLanguageModule();

// The font of a language as the system names it, and the font actually used for it here.
struct TLanguageFont {
    QString Name; // "Tahoma", "MS UI Gothic" or "simsun"
    int Size;     // points
    int Charset;  // 0 ANSI, 1 default, 128 Shift-JIS (kept for reference; Qt picks glyphs itself)
};
TLanguageFont LanguageFontSpec(quint16 languageId);
// The installed family that stands in for a Windows font name: DejaVu Sans for "Tahoma",
// Noto Sans CJK JP for "MS UI Gothic", Noto Sans CJK SC for "simsun"; other names unchanged.
QString InstalledFontFamily(const QString& windowsFontName);
// Registers the stand-ins above as Qt font substitutes, so a QFont("Tahoma") anywhere in the
// program renders with the installed family. Safe to call more than once.
void InstallFontSubstitutes();
// The QFont for LanguageFontSpec(languageId).
QFont LanguageFont(quint16 languageId);

#pragma once
// Text stored by projects of the original platform. Such projects wrote their short strings,
// note index and archive member names in the system's ANSI code page, not in UTF-8. A stored
// name that is valid UTF-8 is taken as UTF-8 (what this program writes); anything else is
// decoded with the ANSI code page of the chosen language, so those projects still find their
// pictures.
#include <QByteArray>
#include <QString>

// The Windows ANSI code page of a language: 932 Japanese, 949 Korean, 936 simplified and 950
// traditional Chinese, 1252 for every other language of the program.
int AnsiCodePage(quint16 languageId);

// `bytes` as UTF-8 when they are valid UTF-8, else in AnsiCodePage(LanguageId); bytes that
// code page cannot decode either are taken one to one (Latin-1), so nothing is ever dropped.
QString DecodeStoredText(const char* data, qsizetype size);
inline QString DecodeStoredText(const QByteArray& bytes) { return DecodeStoredText(bytes.constData(), bytes.size()); }
// The same with an explicit code page.
QString DecodeAnsiText(const char* data, qsizetype size, int codePage);

/*
 * Turns stored bytes into text by trying UTF-8 first, then iconv with the code page chosen from
 * LanguageId, and last Latin-1, which accepts any byte.
 */
#include "base/LegacyText.h"

#include "base/Lang.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <vector>

// The low 10 bits are the primary language and the rest the sublanguage: 2052 (0x804) splits into
// 4 and 2, giving 936, while 1028 (0x404) has sublanguage 1 and gives 950.
int AnsiCodePage(quint16 languageId) {
    const int primary = languageId & 0x3FF;
    const int sub = languageId >> 10;
    switch (primary) {
    case 0x11: return 932; // Japanese
    case 0x12: return 949; // Korean
    case 0x04: return (sub == 2 || sub == 4) ? 936 : 950; // PRC and Singapore use simplified
    default: return 1252;
    }
}

QString DecodeAnsiText(const char* data, qsizetype size, int codePage) {
    if (size <= 0) return {};
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == iconv_t(-1)) return QString::fromLatin1(data, size);
    // Every ANSI character becomes at most 4 UTF-8 bytes.
    std::vector<char> out(size_t(size) * 4 + 4);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(size);
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // One undecodable sequence sends the whole input to Latin-1, so a result never mixes the two
    // decodings.
    if (r == size_t(-1) || inLeft != 0) return QString::fromLatin1(data, size);
    return QString::fromUtf8(out.data(), qsizetype(out.size() - outLeft));
}

QString DecodeStoredText(const char* data, qsizetype size) {
    if (size <= 0) return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(data, size));
    if (!utf8.hasError()) return text;
    return DecodeAnsiText(data, size, AnsiCodePage(LanguageId));
}

/*
 * Keeps an INI table in memory, filled from text or by writers and turned back into text on
 * request. Sections sit in a vector in file order, each with its entries in a vector, and a hash
 * beside each vector maps a case-folded name to a position in it. Lookups go through these hashes,
 * so code that adds or removes elements must keep positions and hashes in step. Loading clears the
 * table before parsing. Writers change memory alone, and nothing reaches the disk until UpdateFile
 * is called.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace {

// The index key of a name: names match case-insensitively, as with the profile functions.
QString folded(QStringView name) { return name.toString().toCaseFolded(); }

// Decimal with an optional sign, blanks around it allowed; false for anything else or
// for a value outside the int range.
bool parseInteger(const QString& text, int& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    qsizetype i = 0;
    if (t[0] == u'+' || t[0] == u'-') i = 1;
    // A sign with no digit after it is not a number.
    if (i == t.size()) return false;
    // "-12" is checked from index 1 and passes; "1.5", "0x10" and "- 3" fail here.
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return false;
    bool ok = false;
    // The digits may still not fit: "2147483648" leaves ok false, and out keeps the caller's
    // value.
    const int v = t.toInt(&ok, 10);
    if (!ok) return false;
    out = v;
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) {
    Load();
}

bool TIniFile::Load() {
    return Load(m_fileName);
}

bool TIniFile::Load(const QString& fileName) {
    m_fileName = fileName;
    // Cleared before the file is opened, so each failure below leaves an empty table and not the
    // previous file's values.
    Clear();
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    // Settings and language files are a few kilobytes; a file of many megabytes is not one
    // of ours and would only cost memory and time.
    if (f.size() > MaxFileBytes) return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    Parse(QString::fromUtf8(bytes));
    return true;
}

void TIniFile::Parse(QStringView text) {
    Clear();
    Section* current = nullptr;
    qsizetype pos = 0;
    // The bound includes size() so that a last line without a line feed ends the loop normally.
    // "a=1\n" has size 4 and gets one more pass at pos 4, which sees an empty line and skips it.
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) end = text.size();
        QStringView line = text.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Text after the bracket is ignored, and without a closing bracket the rest of the
            // line is the name: "[Main] x" and "[Main" both give "Main".
            const QStringView name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            // A repeated header continues the section already there, so its new keys join the
            // earlier ones.
            current = findSection(name);
            if (!current) current = &addSection(name);
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !current) continue; // no key, or a value outside any section
        const QStringView key = line.left(eq).trimmed();
        const QStringView value = line.mid(eq + 1).trimmed();
        // The first occurrence of a key wins, as with the profile functions.
        const QString k = folded(key);
        if (current->KeyIndex.contains(k)) continue;
        // Taken before push_back, the size is the position the new entry will get.
        current->KeyIndex.insert(k, current->Entries.size());
        current->Entries.push_back({key.toString(), value.toString()});
    }
}

const TIniFile::Section* TIniFile::findSection(QStringView name) const {
    const auto it = m_sectionIndex.constFind(folded(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

TIniFile::Section* TIniFile::findSection(QStringView name) {
    const auto it = m_sectionIndex.constFind(folded(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

// The caller must have checked that the name is absent, or the index would move to the new section
// and hide the old one. The push_back may reallocate, so section pointers obtained earlier must
// not be used afterwards.
TIniFile::Section& TIniFile::addSection(QStringView name) {
    m_sectionIndex.insert(folded(name), m_sections.size());
    m_sections.push_back({name.toString(), {}, {}});
    return m_sections.back();
}

const TIniFile::Entry* TIniFile::findEntry(QStringView section, QStringView key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    const auto it = s->KeyIndex.constFind(folded(key));
    return it == s->KeyIndex.cend() ? nullptr : &s->Entries[*it];
}

bool TIniFile::SectionExists(QStringView section) const {
    return findSection(section) != nullptr;
}

bool TIniFile::ValueExists(QStringView section, QStringView key) const {
    return findEntry(section, key) != nullptr;
}

QStringList TIniFile::Sections() const {
    QStringList out;
    for (const Section& s : m_sections) out << s.Name;
    return out;
}

QStringList TIniFile::Keys(QStringView section) const {
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->Entries) out << e.Key;
    return out;
}

QString TIniFile::ReadString(QStringView section, QStringView key, const QString& def) const {
    const Entry* e = findEntry(section, key);
    return e ? e->Value : def;
}

int TIniFile::ReadInteger(QStringView section, QStringView key, int def) const {
    const Entry* e = findEntry(section, key);
    int v = 0;
    return (e && parseInteger(e->Value, v)) ? v : def;
}

bool TIniFile::ReadBool(QStringView section, QStringView key, bool def) const {
    const Entry* e = findEntry(section, key);
    if (!e) return def;
    int v = 0;
    // A number outside the int range fails to parse and so reads as false too.
    return parseInteger(e->Value, v) && v != 0;
}

void TIniFile::WriteString(QStringView section, QStringView key, const QString& value) {
    // A value is one line: a line break would split the entry.
    QString v = value;
    // Each character is replaced separately, so a CRLF pair becomes two blanks.
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    Section* s = findSection(section);
    if (!s) s = &addSection(section);
    const QString k = folded(key);
    if (const auto it = s->KeyIndex.constFind(k); it != s->KeyIndex.cend()) {
        // Only the value changes; the entry keeps its place and the spelling its key was first
        // given.
        s->Entries[*it].Value = v;
        return;
    }
    s->KeyIndex.insert(k, s->Entries.size());
    s->Entries.push_back({key.toString(), v});
}

void TIniFile::WriteInteger(QStringView section, QStringView key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(QStringView section, QStringView key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(QStringView section) {
    const auto it = m_sectionIndex.constFind(folded(section));
    if (it == m_sectionIndex.cend()) return;
    m_sections.erase(m_sections.begin() + qsizetype(*it));
    // Erasing shifts every later section down by one: with A, B, C at 0, 1, 2, removing B puts C
    // at 1. The index is therefore rebuilt from the vector.
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_sections.size(); ++i) m_sectionIndex.insert(folded(m_sections[i].Name), i);
}

// The file name stays, so a cleared table can still be filled and written back to the same file.
void TIniFile::Clear() {
    m_sections.clear();
    m_sectionIndex.clear();
}

QByteArray TIniFile::ToBytes() const {
    QString text;
    bool first = true;
    for (const Section& s : m_sections) {
        if (!first) text += QStringLiteral("\r\n");
        first = false;
        text += u'[' + s.Name + QStringLiteral("]\r\n");
        for (const Entry& e : s.Entries) text += e.Key + u'=' + e.Value + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void TIniFile::UpdateFile() const {
    UpdateFile(m_fileName);
}

void TIniFile::UpdateFile(const QString& fileName) const {
    QSaveFile f(fileName);
    const QByteArray bytes = ToBytes();
    // The order matters: commit, which puts the new file in place of the old, is reached only
    // after every byte was accepted. On an earlier failure QSaveFile discards its temporary file
    // when f is destroyed by the throw.
    if (fileName.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(("Cannot write " + fileName).toStdString());
}

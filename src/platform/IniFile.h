#pragma once
// A small INI codec standing in for the Windows profile functions.
//
// Reading accepts CRLF or LF line ends, a UTF-8 byte-order mark, blanks around names and
// values, and ";" or "#" comment lines. Section and key names match case-insensitively, as
// the profile functions do. Writing keeps sections and keys in the order callers first set
// them, writes CRLF line ends and UTF-8, and goes through a temporary file so a failed write
// leaves the previous file intact.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TIniFile {
public:
    TIniFile() = default;
    // Files larger than this are not read (an empty table, as for a missing file).
    static constexpr qint64 MaxFileBytes = 16 << 20;

    // Reads `fileName` when it exists; a missing or unreadable file gives an empty table.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    // Loads the file named at construction (or `fileName`) again, replacing the contents.
    // Returns false when the file could not be opened (the table is then empty).
    bool Load();
    bool Load(const QString& fileName);
    // Parses INI text (already decoded).
    void Parse(QStringView text);

    bool SectionExists(QStringView section) const;
    bool ValueExists(QStringView section, QStringView key) const;
    QStringList Sections() const;
    QStringList Keys(QStringView section) const;

    // Readers: a missing key gives `def`. Integers are an optional sign and decimal digits
    // (blanks around them allowed); anything else gives `def`.
    QString ReadString(QStringView section, QStringView key, const QString& def = {}) const;
    int ReadInteger(QStringView section, QStringView key, int def) const;
    // Any integer other than 0 reads as true; a value that is not a number reads as false;
    // a missing key gives `def`.
    bool ReadBool(QStringView section, QStringView key, bool def) const;

    // Writers set a value in memory, appending new sections and keys at the end.
    void WriteString(QStringView section, QStringView key, const QString& value);
    void WriteInteger(QStringView section, QStringView key, int value);
    void WriteBool(QStringView section, QStringView key, bool value);
    void EraseSection(QStringView section);
    void Clear();

    // The file's text as it would be written (CRLF line ends, no byte-order mark).
    QByteArray ToBytes() const;
    // Writes the table to the file named at construction (or `fileName`). Throws
    // std::runtime_error when the file cannot be written.
    void UpdateFile() const;
    void UpdateFile(const QString& fileName) const;

private:
    struct Entry {
        QString Key;
        QString Value;
    };
    // Names are looked up through case-folded indexes, so reading a file of many sections
    // or keys costs linear time, not quadratic.
    struct Section {
        QString Name;
        std::vector<Entry> Entries;
        QHash<QString, size_t> KeyIndex;
    };
    const Section* findSection(QStringView name) const;
    Section* findSection(QStringView name);
    Section& addSection(QStringView name);
    const Entry* findEntry(QStringView section, QStringView key) const;

    QString m_fileName;
    std::vector<Section> m_sections;
    QHash<QString, size_t> m_sectionIndex;
};

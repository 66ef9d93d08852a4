// INI text (Config.ini and the language files share the codec): TIniFile::Parse, every
// section and key read back in every way, the text written again, and the same bytes read as
// the settings file through LoadSettingsFrom.
#include "FuzzSupport.h"

#include "base/Settings.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TIniFile ini;
    ini.Parse(QString::fromUtf8(bytes));
    for (const QString& section : ini.Sections()) {
        FUZZ_CHECK(ini.SectionExists(section));
        for (const QString& key : ini.Keys(section)) {
            FUZZ_CHECK(ini.ValueExists(section, key));
            (void)ini.ReadString(section, key);
            (void)ini.ReadInteger(section, key, -1);
            (void)ini.ReadBool(section, key, false);
        }
    }
    // What is written reads back as the same table.
    const QByteArray written = ini.ToBytes();
    TIniFile back;
    back.Parse(QString::fromUtf8(written));
    FUZZ_CHECK(back.ToBytes() == written);

    // The settings reader on the same file: every value ends in its range or at its default.
    TSettings s = DefaultSettings();
    int penWidth = 0;
    LoadSettingsFrom(FuzzWriteFile("Config.ini", data, size), s, penWidth);
    FUZZ_CHECK(penWidth == 1);
    return 0;
}

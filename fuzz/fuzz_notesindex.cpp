// Notes.inx, the note list of a project: lines of note file names, read with ParseNotesIndex
// and reduced to plain member names as an opened project reduces them. Names that are not
// UTF-8 are decoded with the ANSI code page of the language, so every such code page is tried.
#include "FuzzSupport.h"

#include "base/Lang.h"
#include "notes/ProjectArchive.h"
#include "notes/ProjectHeader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // English (1252), Japanese (932), Korean (949), simplified (936) and traditional (950) Chinese.
    for (quint16 language : {quint16(1033), quint16(1041), quint16(1042), quint16(2052), quint16(1028)}) {
        LanguageId = language;
        const QStringList notes = ParseNotesIndex(bytes);
        for (const QString& line : notes) {
            FUZZ_CHECK(!line.isEmpty());
            FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));
            const QString name = FlattenMemberName(line.trimmed());
            FUZZ_CHECK(!name.contains(u'/') && name != u".." && name != u".");
        }
        // What the program writes back reads as the same list.
        FUZZ_CHECK(ParseNotesIndex(NotesIndexBytes(notes)) == notes);
    }
    LanguageId = 1033;
    return 0;
}

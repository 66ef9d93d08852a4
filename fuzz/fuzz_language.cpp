// A language file (Language/*.lng) read by the language loader: every text of the table
// comes from the file or from its English default.
#include "FuzzSupport.h"

#include "base/Lang.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadLanguageFile(FuzzWriteFile("Language.lng", data, size));
    for (const TLangEntry& e : LangTable()) (void)LangText(QStringView(e.Section), e.Key);
    FUZZ_CHECK(LangText(u"no such section", 1).isEmpty());
    ResetLanguage();
    return 0;
}

// The update description (downloaded from a web server): ParseUpdateDescription, the version
// order on what it read, and the file name a package address becomes.
#include "FuzzSupport.h"

#include "platform/UpdateCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

// A saved package's name is one plain file name in the Downloads folder.
void checkFileName(const QString& name) {
    FUZZ_CHECK(!name.isEmpty());
    FUZZ_CHECK(!name.contains(u'/'));
    FUZZ_CHECK(!name.contains(u'\\'));
    FUZZ_CHECK(!name.contains(QLatin1String("..")));
    FUZZ_CHECK(!name.startsWith(u'.'));
    FUZZ_CHECK(name.size() <= 200);
    for (QChar c : name) FUZZ_CHECK(c.category() != QChar::Other_Control);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TUpdateDescription d = ParseUpdateDescription(bytes);
    if (d.Ok) {
        FUZZ_CHECK(IsValidVersion(d.Offer.Version));
        FUZZ_CHECK(CompareVersions(d.Offer.Version, d.Offer.Version) == 0);
        const int order = CompareVersions(d.Offer.Version, ProgramVersion());
        const int back = CompareVersions(ProgramVersion(), d.Offer.Version);
        FUZZ_CHECK((order > 0) == (back < 0) && (order == 0) == (back == 0));
        FUZZ_CHECK(d.Offer.Sha256.size() == 32);
        FUZZ_CHECK(d.Offer.Package.isValid() && !d.Offer.Package.host().isEmpty());
        FUZZ_CHECK(!d.Offer.Notes.contains(u'\n') && d.Offer.Notes.size() <= 500);
        checkFileName(PackageFileName(d.Offer.Package));
    } else {
        FUZZ_CHECK(!d.Error.isEmpty());
    }
    // The same bytes as the last part of a package address.
    const QUrl url(QStringLiteral("https://chalkon.org/releases/") + QString::fromUtf8(bytes));
    checkFileName(PackageFileName(url));
    for (int n = 1; n <= 3; ++n) FUZZ_CHECK(!NumberedFileName(PackageFileName(url), n).contains(u'/'));
    return 0;
}

// The desktop's files speak every language the program speaks, and the program, its Debian
// package and its software-centre entry give one version.
#include "ChalkonVersion.h"
#include "InstalledTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <map>

namespace {

QString desktopDir() { return testsupport::sourceDir() + QStringLiteral("/resources/desktop"); }

// A file that cannot be opened reads as empty text. The failure then shows up in the caller, as a
// missing key, a pattern without a match or an XML error.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program's languages (resources/Language/<name>.lng) and the locales a desktop shows them
// in; English is the untranslated text. A new language file needs its translations here too.
const std::map<QString, QStringList>& languageLocales() {
    // Built once and returned by reference, so the find() and end() that programLocales compares
    // belong to the same map.
    static const std::map<QString, QStringList> map = {
        {QStringLiteral("English"), {}},
        {QStringLiteral("French"), {QStringLiteral("fr")}},
        {QStringLiteral("Italian"), {QStringLiteral("it")}},
        {QStringLiteral("Japanese"), {QStringLiteral("ja")}},
        {QStringLiteral("Korean"), {QStringLiteral("ko")}},
        {QStringLiteral("Portuguese"), {QStringLiteral("pt_BR"), QStringLiteral("pt")}},
        {QStringLiteral("Chinese_Sim"), {QStringLiteral("zh_CN")}},
    };
    return map;
}

QStringList programLocales() {
    QStringList locales;
    // The list comes from the files on disk, so a new .lng file enters the checks by itself and
    // fails until the table above knows it.
    for (const QString& lng : QDir(testsupport::sourceDir() + QStringLiteral("/resources/Language"))
                                  .entryList({QStringLiteral("*.lng")}, QDir::Files)) {
        // "French.lng" is looked up as "French" and yields "fr".
        const auto it = languageLocales().find(QFileInfo(lng).completeBaseName());
        if (it == languageLocales().end()) {
            // A fatal assertion cannot be used in a function that returns a value. Going on also
            // reports every unknown language in one run.
            ADD_FAILURE() << lng.toStdString() << ": a language without desktop translations";
            continue;
        }
        // English adds nothing here and Portuguese adds two locales, so the result is not one
        // entry per language.
        locales << it->second;
    }
    return locales;
}

// key[locale] lines of a desktop entry.
std::map<QString, QString> desktopKeys(const QString& file) {
    std::map<QString, QString> keys;
    for (const QString& line : readText(file).split(QLatin1Char('\n'))) {
        // Only the first equals sign splits, so "Comment[fr]=a=b" gives the value "a=b". Group
        // headings and blank lines have none and are passed over. All groups share one map, where
        // a later line with the same key wins.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) keys[line.left(eq)] = line.mid(eq + 1);
    }
    return keys;
}

TEST(DesktopFiles, EveryLanguageOfTheProgramHasItsTranslations) {
    const QStringList locales = programLocales();
    // Pins the size of the table, so adding a language means changing this number too.
    ASSERT_EQ(languageLocales().size(), 7u);
    const struct {
        const char* file;
        QStringList keys;
    } entries[] = {
        // The program's name is a name in every language; what it is, is translated.
        {"chalkon.desktop", {QStringLiteral("GenericName"), QStringLiteral("Comment"), QStringLiteral("Keywords")}},
        {"chalkon-player.desktop",
         {QStringLiteral("Name"), QStringLiteral("GenericName"), QStringLiteral("Comment"), QStringLiteral("Keywords")}},
    };
    for (const auto& e : entries) {
        const auto keys = desktopKeys(desktopDir() + QLatin1Char('/') + QLatin1String(e.file));
        for (const QString& key : e.keys)
            for (const QString& locale : locales) {
                const QString name = QStringLiteral("%1[%2]").arg(key, locale);
                const auto it = keys.find(name);
                // A translation must exist, not be blank and differ from the English text, which
                // catches a copied line. at() is reached only once the translation is found, and
                // throws if the plain key is absent.
                EXPECT_TRUE(it != keys.end() && !it->second.trimmed().isEmpty() && it->second != keys.at(key))
                    << e.file << ": " << name.toStdString();
            }
    }

    // The file types' names and the software centre's summary, per language.
    const auto xmlTexts = [](const QString& file, const QString& element) {
        // A multimap, because one file names several types in the same language and the checks
        // below count them.
        std::multimap<QString, QString> texts; // language ("" for English) -> text
        QXmlStreamReader xml(readText(file));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == element) {
                // The language must be read first: readElementText moves the reader on to the end
                // tag, where the attributes are gone. A missing attribute gives the empty string.
                const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
                texts.emplace(lang, xml.readElementText());
            }
        }
        // atEnd() is also true after a parse error, so without this check a broken file would just
        // look like a short one.
        EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
        return texts;
    };
    const auto mime = xmlTexts(desktopDir() + QStringLiteral("/chalkon-mime.xml"), QStringLiteral("comment"));
    const auto meta = xmlTexts(desktopDir() + QStringLiteral("/org.chalkon.Chalkon.metainfo.xml"), QStringLiteral("summary"));
    for (const QString& locale : locales) {
        // Two file types with one name each make two per locale: one means a type was left
        // untranslated, three a duplicate.
        EXPECT_EQ(mime.count(locale), 2u) << "file type names in " << locale.toStdString();
        EXPECT_EQ(meta.count(locale), 1u) << "summary in " << locale.toStdString();
    }
}

TEST(DesktopFiles, ProgramPackageAndSoftwareCentreGiveOneVersion) {
    // debian/changelog's first line and date; the metadata's newest release.
    const QString changelog = readText(testsupport::sourceDir() + QStringLiteral("/debian/changelog"));
    // Without the multiline option ^ matches only at the very start of the text, so the version is
    // that of the topmost entry.
    const auto head = QRegularExpression(QStringLiteral("^chalkon \\(([^)]+)\\)")).match(changelog);
    ASSERT_TRUE(head.hasMatch()) << changelog.toStdString();
    EXPECT_EQ(head.captured(1), QStringLiteral(CHALKON_VERSION_TEXT));
    // match() stops at the first trailer, which belongs to that same topmost entry. Weekday, time
    // and zone are left out of the capture.
    const auto trailer = QRegularExpression(QStringLiteral("^ -- .*>  \\w{3}, (\\d{1,2} \\w{3} \\d{4})"),
                                            QRegularExpression::MultilineOption)
                             .match(changelog);
    ASSERT_TRUE(trailer.hasMatch());
    // The C locale reads the English month names whatever language the machine is set to.
    const QDate packaged = QLocale::c().toDate(trailer.captured(1), QStringLiteral("d MMM yyyy"));

    const QString meta = readText(desktopDir() + QStringLiteral("/org.chalkon.Chalkon.metainfo.xml"));
    // Takes the first release element in the file, so the newest must stand on top, with version
    // written before date.
    const auto release = QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\" date=\"([^\"]+)\"")).match(meta);
    ASSERT_TRUE(release.hasMatch());
    EXPECT_EQ(release.captured(1), QStringLiteral(CHALKON_VERSION_TEXT));
    EXPECT_EQ(QDate::fromString(release.captured(2), Qt::ISODate), packaged);
}

TEST(DesktopFiles, SoftwareCentreScreenshotsArePublishedFromTheCheckout) {
    // A software centre fetches screenshots over https from the project's site, which publishes
    // resources/desktop/screenshots/ as it stands.
    const QString meta = readText(desktopDir() + QStringLiteral("/org.chalkon.Chalkon.metainfo.xml"));
    auto images = QRegularExpression(QStringLiteral("<image>([^<]+)</image>")).globalMatch(meta);
    int count = 0;
    while (images.hasNext()) {
        const QString url = images.next().captured(1);
        ++count;
        SCOPED_TRACE(url.toStdString());
        ASSERT_TRUE(url.startsWith(QLatin1String("https://chalkon.org/screenshots/")));
        // Only the last part of the address is used: one ending in "/a.png" is looked up as
        // screenshots/a.png in the checkout.
        const QString file = desktopDir() + QStringLiteral("/screenshots/") + url.section(QLatin1Char('/'), -1);
        QImageReader reader(file);
        // For a file that is missing or is no picture the size is invalid, with a width of -1, and
        // the checks below fail.
        const QSize size = reader.size();
        EXPECT_EQ(reader.format(), QByteArray("png"));
        // AppStream's guidelines: at least 620x350, at most 1 MiB, 16:9 preferred.
        EXPECT_GE(size.width(), 620);
        // Multiplied crosswise to avoid rounding: 1280x720 gives 11520 on both sides. The ratio
        // also settles the height, since the smallest size that passes is 624x351.
        EXPECT_EQ(size.width() * 9, size.height() * 16);
        EXPECT_LE(QFileInfo(file).size(), 1024 * 1024);
    }
    // Metadata without any image would skip the loop and pass unnoticed.
    EXPECT_GE(count, 1);

    const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    // The skip stands after the screenshot checks, so those run even where the tool is absent.
    if (appstreamcli.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed";
    // With --no-net the validator fetches no addresses, so the result does not depend on a
    // connection.
    const auto [rc, out] = testsupport::runTool(appstreamcli, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                               desktopDir() + QStringLiteral("/org.chalkon.Chalkon.metainfo.xml")});
    EXPECT_EQ(rc, 0) << out.toStdString();
}

} // namespace

/*
 * Runs the command that writes the notes of a project as picture files, without a window.
 * RunExportNotes checks the arguments and makes a core application if there is none; exportNotes
 * then loads the project through a temporary work area, paints the notes and writes them. The
 * result is the exit code: 0 when done, 1 when a step of the export failed, 2 for wrong usage. The
 * global Settings are replaced during the export and put back at its end.
 */
#include "notes/ExportNotes.h"

#include "draw/Page.h"
#include "notes/NoteRender.h"
#include "notes/Presentation.h"
#include "notes/NotePicture.h"
#include "base/Settings.h"
#include "base/WorkArea.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* Option = "--export-notes";

void say(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

int usage(const QString& problem) {
    if (!problem.isEmpty()) say(stderr, "chalkon: " + problem);
    say(stderr, "usage: chalkon --export-notes PROJECT.kvp FOLDER [--format png|jpg|bmp]");
    return 2;
}

int exportNotes(const QString& project, const QString& folder, const QString& format) {
    // Declared first and so destroyed last: the folder is deleted only after the presentation and
    // the work area set up on it are gone.
    QTemporaryDir temp(QDir::tempPath() + "/chalkon-export-XXXXXX");
    if (!temp.isValid()) {
        say(stderr, "chalkon: cannot create a temporary folder: " + temp.errorString());
        return 1;
    }
    const TPrivateWorkArea area(temp.path());

    // The settings decide the logo and the note colour, as in the program; the file is read
    // only, and a missing file gives the defaults.
    TSettings settings = DefaultSettings();
    int penWidth = 1;
    if (QFileInfo::exists(ConfigFilePath())) LoadSettingsFrom(ConfigFilePath(), settings, penWidth);
    // A copy, since the next line overwrites Settings. Restore refers to it and writes it back on
    // every way out, early returns included, after pres and page are destroyed.
    const TSettings saved = Settings;
    Settings = settings;
    struct Restore {
        const TSettings& s;
        ~Restore() { Settings = s; }
    } restore{saved};

    TPage page;
    page.Note = Settings.Note;
    TPresentation pres;
    pres.CreateWorkAreaFn = [&area] { area.Recreate(); };
    try {
        // The samples are read note by note as the notes are painted: the export then never
        // holds all of them.
        pres.LoadProject(page, project, {}, /*samplesInFile=*/true);
    } catch (const std::exception& e) {
        say(stderr, "chalkon: " + QString::fromUtf8(e.what()));
        return 1;
    }

    // Created only once the project has loaded, so a project that cannot be read leaves no new
    // folder behind.
    if (!QDir().mkpath(folder)) {
        say(stderr, QString("chalkon: cannot create the folder \"%1\"").arg(folder));
        return 1;
    }
    // Each note is written by the worker that painted it, straight from memory.
    const int digits = std::max(3, int(QString::number(pres.NoteCount()).size()));
    const QDir out(folder);
    try {
        pres.RenderNotes(page, [&](int n, QImage& img) {
            // At least three digits, more when the note count needs them, so that the names sort
            // in note order: n = 7 gives 007.png, but 0007.png when there are 1200 notes.
            const QString file = out.filePath(QStringLiteral("%1.%2").arg(n, digits, 10, QLatin1Char('0')).arg(format));
            QString error;
            const bool written = WriteNotePicture(std::move(img), file, &error);
            // The callback returns nothing, so a failed write is reported by throwing. toStdString
            // makes the text UTF-8, which is how the catch below reads it.
            if (!written) throw std::runtime_error(QString("cannot write \"%1\": %2").arg(file, error).toStdString());
        });
    } catch (const std::exception& e) {
        say(stderr, "chalkon: " + QString::fromUtf8(e.what()));
        return 1;
    }
    say(stdout, QString("Exported %1 notes to %2").arg(pres.NoteCount()).arg(QDir::toNativeSeparators(folder)));
    return 0;
}

} // namespace

bool IsExportNotesCommand(const QStringList& args) { return args.contains(QLatin1String(Option)); }

// Works on the raw arguments, so it can be asked before an application object exists.
bool IsExportNotesCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], Option) == 0) return true;
    return false;
}

int RunExportNotes(const QStringList& args) {
    const int at = args.indexOf(QLatin1String(Option));
    if (at < 0) return usage(QString());
    QStringList positional;
    QString format = "png";
    // Only what follows the option is read. A repeated --format overrides the earlier one, and a
    // word with a single dash counts as a path.
    for (int i = at + 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--format") {
            if (i + 1 >= args.size()) return usage("--format needs a value");
            format = args[++i].toLower();
        } else if (a.startsWith("--format=")) {
            format = a.mid(9).toLower();
        } else if (a.startsWith("--")) {
            return usage("unknown option " + a);
        } else {
            positional << a;
        }
    }
    // The format also becomes the file extension, so both spellings end in .jpg.
    if (format == "jpeg") format = "jpg";
    if (format != "png" && format != "jpg" && format != "bmp") return usage("unknown format " + format);
    if (positional.size() != 2) return usage("a project file and a folder are needed");

    // Without an application object, make a core one: painting into pictures needs no display,
    // no platform plugin and no fonts.
    std::unique_ptr<QCoreApplication> app;
    std::vector<QByteArray> argvStore;
    std::vector<char*> argvPtrs;
    int argc = 1;
    if (!QCoreApplication::instance()) {
        argvStore.push_back("chalkon");
        argvPtrs.push_back(argvStore.back().data());
        argvPtrs.push_back(nullptr);
        app = std::make_unique<QCoreApplication>(argc, argvPtrs.data());
    }
    return exportNotes(QFileInfo(positional[0]).absoluteFilePath(), positional[1], format);
}

// A project archive (.kvp) from anywhere: opened through TPresentation::OpenProject into a
// private work area, as the batch export opens one, then every note (at most a few) painted.
// A damaged archive must end in a clear std::runtime_error and a sound new presentation.
#include "FuzzSupport.h"

#include "base/Settings.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/Presentation.h"

#include <QDir>

#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    Settings = DefaultSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString project = FuzzWriteFile("input.kvp", data, size);
    const QString work = FuzzTempFolder() + "work/";
    const QString cache = FuzzTempFolder() + "cache/";
    WorkFolder = work;
    CacheFolder = cache;

    TPage page;
    page.Note = Settings.Note;
    TPresentation pres;
    pres.WindowSize = QSize(160, 90); // a small page keeps the runs fast
    pres.CreateWorkAreaFn = [&] {
        for (const QString& f : {work, cache}) {
            QDir(f).removeRecursively();
            if (!QDir().mkpath(f)) FuzzFail("cannot create the work area");
        }
    };
    std::vector<QImage> shown;
    bool opened = false;
    try {
        pres.OpenProject(page, project);
        FUZZ_CHECK(pres.NoteCount() >= 1);
        for (int n = 2; n <= std::min(pres.NoteCount(), 3); ++n) shown.push_back(pres.NoteImage(page, n));
        opened = true;
    } catch (const std::runtime_error& e) {
        // The promise after a failed open: one plain note, nothing half loaded.
        FUZZ_CHECK(pres.NoteCount() == 1);
        FUZZ_CHECK(pres.ProjectState == 0);
        FUZZ_CHECK(!pres.OpeningProject);
        FUZZ_CHECK(*e.what() != '\0');
    }
    // The batch export's way: samples left in the file and read note by note. The same notes
    // must come out, and the presentation can never be saved.
    if (opened) {
        TPresentation exporting;
        exporting.WindowSize = pres.WindowSize;
        exporting.CreateWorkAreaFn = pres.CreateWorkAreaFn;
        TPage exportPage;
        exportPage.Note = Settings.Note;
        try {
            exporting.LoadProject(exportPage, project, {}, /*samplesInFile=*/true);
            for (int n = 2; n <= std::min(exporting.NoteCount(), 3); ++n)
                FUZZ_CHECK(exporting.NoteImage(exportPage, n) == shown[size_t(n - 2)]);
        } catch (const std::runtime_error&) {
            FuzzFail("an archive that opens must also load for the export");
        }
    }
    // Nothing may land outside the work area: the temporary folder holds only the input and
    // the two work folders.
    const QStringList top = QDir(FuzzTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : top) FUZZ_CHECK(name == "input.kvp" || name == "work" || name == "cache");
    return 0;
}

#include "notes/Presentation.h"
#include "platform/Log.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "draw/PageMemory.h"
#include "notes/NoteRender.h"
#include "notes/ProjectArchive.h"
#include "notes/ProjectHeader.h"
#include "notes/RecordStream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <exception>
#include <atomic>
#include <mutex>
#include <thread>
#include <map>
#include <unordered_map>
#include <stdexcept>
#include <vector>

namespace {

std::runtime_error fail(const QString& text) { return std::runtime_error(text.toStdString()); }

template <class F, class... A>
void call(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
}

// Reports a long operation to the window layer for the lifetime of the guard, also when an
// error ends the operation.
class TBusyGuard {
public:
    explicit TBusyGuard(const TPresentationHooks& hooks) : hooks_(hooks) { call(hooks_.Busy, true); }
    ~TBusyGuard() { call(hooks_.Busy, false); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    const TPresentationHooks& hooks_;
};

// Member names the project writes itself; a logo or background picture of the same name
// must not replace them in the work area.
bool isReservedMember(const QString& name) {
    static const QStringList reserved = {"MainEvt.evt", "Pts.evt", "RecPts.evt", "RecDetail.evt",
                                         "RecHeader.evt", "KVP.dat", "KVT.dat", "Notes.inx"};
    for (const QString& r : reserved)
        if (name.compare(r, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Largest page a damaged file may ask for (width x height); beyond it the note gets the
// window's size instead, so a bogus record cannot make us allocate gigabytes.
constexpr qint64 MaxPagePixels = 8192LL * 8192LL;

bool saneSize(int w, int h) { return w > 0 && h > 0 && qint64(w) * h <= MaxPagePixels; }

void writeFileOrThrow(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw fail(QString("Cannot create file \"%1\": %2").arg(path, f.errorString()));
}

void writeRecords(const QList<QByteArray>& records, TRecordStream& stream, const QString& path) {
    QByteArray rec(stream.RecordSize(), '\0');
    for (const QByteArray& r : records) {
        rec.fill('\0');
        std::copy_n(r.constData(), std::min<qsizetype>(r.size(), rec.size()), rec.data());
        stream.AddRecord(rec.constData());
    }
    stream.SaveToFile(path);
}

// Copies a settings picture into the work area under its own name (replacing a file of that
// name), unless it is missing, already there, or would replace a project member.
void copyIntoWorkArea(const QString& source) {
    const QFileInfo fi(source);
    if (source.isEmpty() || !fi.isFile() || isReservedMember(fi.fileName())) return;
    const QString target = WorkFolder + fi.fileName();
    if (QFileInfo(target).canonicalFilePath() == fi.canonicalFilePath()) return;
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw fail(QString("Cannot create file \"%1\"").arg(target));
}

} // namespace

TPresentation::TPresentation() : CreateWorkAreaFn([] { CreateWorkArea(); }) {}

double TPresentation::Now() const { return DateTimeToDays(QDateTime::currentDateTime()); }

QString TPresentation::UniqueStampName(const QString& prefix, const QString& suffix) const {
    // TimeStampName repeats within one millisecond; two notes made that quickly would share
    // a file. Step forward a millisecond until the name is free everywhere it is used.
    QDateTime when = QDateTime::currentDateTime();
    for (int i = 0; i < 100000; ++i, when = when.addMSecs(1)) {
        const QString name = prefix + TimeStampName(when) + suffix + ".bmp";
        if (NoteList.contains(name) || NoteCacheList.contains(name)) continue;
        if (QFileInfo::exists(WorkFolder + name) || QFileInfo::exists(CacheFolder + name)) continue;
        return name;
    }
    return prefix + TimeStampName(when) + suffix + ".bmp";
}

void TPresentation::SetModified() {
    if (LectureRecording()) return;
    ProjectModified = true;
    call(Hooks.SetSaveEnabled, true);
}

bool TPresentation::IsExtendable(int n) const {
    return n >= 1 && n <= NoteCount() && NoteList[n - 1].startsWith('d');
}

QString TPresentation::PaperFile(int paperKind) {
    QString name;
    switch (paperKind) {
    case 2: name = "BlackBoard.gif"; break;
    case 3: name = "MusicNote.gif"; break;
    case 4: name = "EnglishNote.gif"; break;
    case 5: name = LanguageId == 1041 ? "ManuScript_j.gif" : "ManuScript_k.gif"; break;
    case 6: name = "GraphNote.gif"; break;
    default: return {};
    }
    return ProgramFolder() + "/Paper/" + name;
}

// ---- Notes ------------------------------------------------------------------------------------

TDrawObj TPresentation::MakeNoteEvent(DrawKind kind, const TPage& page, bool plainPaper) const {
    TDrawObj o;
    InitDrawObj(o);
    o.Kind = kind;
    o.Time = LectureRecording() ? RecordingClock : 0.0;
    o.NoteColor = page.NoteColor();
    o.NoteNo = CurrentNote;
    o.PageWidth = page.PageBitmap.width();
    o.PageHeight = page.PageBitmap.height();
    o.PlainPaper = plainPaper;
    o.NoteName = CurrentNoteName;
    return o;
}

void TPresentation::AppendEvent(const TDrawObj& obj) {
    const TDrawObj& stored = Drawing.AddObject(obj);
    if (LectureRecording()) call(Hooks.RecordObject, stored);
}

void TPresentation::AppendNoteTurn(const TPage& page) { AppendEvent(MakeNoteEvent(dkNoteTurn, page, false)); }

void TPresentation::StoreCurrentNote(const TPage& page, int n) {
    if (n <= 0) return;
    RequireWorkArea();
    if (NoteCacheList.size() < n) {
        const QString name = UniqueStampName(QString());
        if (!SavePageBitmap(page.PageBitmap, CacheFolder + name))
            throw fail(QString("Cannot create file \"%1\"").arg(CacheFolder + name));
        NoteCacheList.append(name);
    } else if (!SavePageBitmap(page.PageBitmap, CacheFolder + NoteCacheList[n - 1])) {
        throw fail(QString("Cannot create file \"%1\"").arg(CacheFolder + NoteCacheList[n - 1]));
    }
}

void TPresentation::GoToNote(int n) {
    CurrentNote = n;
    call(Hooks.ClearSelection);
    const int count = NoteCount();
    // The name first: the paging hook tells the tools which note is shown, and the Move All
    // command must be judged on the new note, not on the one left behind.
    if (n > 0 && n <= count) CurrentNoteName = NoteList[n - 1];
    call(Hooks.UpdatePagingButtons, n > 1 && count > 1, n < count && count > 1);
    if (n > 0 && n <= count) call(Hooks.UpdateExtendCommand, CurrentNoteName.startsWith('d'));
    call(Hooks.PageReplaced);
}

void TPresentation::ShowCurrentNote(TPage& page) {
    if (NoteCacheList.isEmpty()) return;
    // The cache picture, or (not shown yet since the project was opened, or lost) the note
    // painted from its stored parts.
    const QImage loaded = NoteImage(page, CurrentNote);
    if (loaded.isNull()) return;
    page.LoadPageBitmap(loaded);
    call(Hooks.PageReplaced);
    call(Hooks.RepaintWholePage);
    call(Hooks.SelectFreePen);
}

void TPresentation::InsertNoteAfterCurrent(const TPage& page, const QString& name) {
    const int at = std::clamp(CurrentNote, 0, int(NoteList.size()));
    NoteCacheList.insert(std::min(at, int(NoteCacheList.size())), name);
    NoteList.insert(at, name);
    if (!SavePageBitmap(page.PageBitmap, CacheFolder + name))
        throw fail(QString("Cannot create file \"%1\"").arg(CacheFolder + name));
    for (TDrawObj& o : Drawing.Objects())
        if (o.NoteNo > CurrentNote) ++o.NoteNo;
}

QImage& TPresentation::BeginNotePage(TPage& page) {
    call(Hooks.ResetZoom);
    if (CurrentNote > 0) StoreCurrentNote(page, CurrentNote);
    const QSize size = WindowSize.isValid() && !WindowSize.isEmpty() ? WindowSize : QSize(1920, 1080);
    page.ResizePageBitmap(size);
    page.EndPageGraphics();
    QImage& bmp = page.PageBitmap;
    bmp.fill(Qt::white);
    return bmp;
}

void TPresentation::NewNote(TPage& page, int paperKind) {
    RequireWorkArea();
    TBusyGuard busy(Hooks);
    QImage& bmp = BeginNotePage(page);
    if (paperKind <= 1) {
        bmp.fill(ColorToQColor(page.NoteColor()));
        page.DrawBackImage(bmp);
    } else {
        const QImage paper = LoadPicture(PaperFile(paperKind));
        if (!paper.isNull()) {
            QPainter p(&bmp);
            p.setRenderHint(QPainter::SmoothPixmapTransform, paper.size() != bmp.size());
            p.drawImage(QRect(QPoint(0, 0), bmp.size()), paper);
        }
    }

    AddPaintedNote(page, UniqueStampName(paperKind <= 2 ? QStringLiteral("d_") : QString()), paperKind <= 1);
}

void TPresentation::AddPaintedNote(TPage& page, const QString& name, bool plainPaper) {
    QImage& bmp = page.PageBitmap;
    if (CurrentNote == 0 || CurrentNote == NoteCount()) NoteList.append(name);
    else InsertNoteAfterCurrent(page, name);

    if (!SavePageBitmap(bmp, WorkFolder + name))
        throw fail(QString("Cannot create file \"%1\"").arg(WorkFolder + name));
    page.DrawLogo(bmp);

    call(Hooks.CloseSpotAndBlind);
    GoToNote(CurrentNote + 1);
    AppendEvent(MakeNoteEvent(dkBackground, page, plainPaper));
    AppendEvent(MakeNoteEvent(dkNoteTurn, page, plainPaper));
    call(Hooks.SelectFreePen);
    call(Hooks.RepaintWholePage);
}

void TPresentation::NewScreenNote(TPage& page, const QImage& screen) {
    RequireWorkArea();
    TBusyGuard busy(Hooks);
    QImage& bmp = BeginNotePage(page);
    {
        QPainter p(&bmp);
        p.setRenderHint(QPainter::SmoothPixmapTransform, screen.size() != bmp.size());
        if (!screen.isNull()) p.drawImage(QRect(QPoint(0, 0), bmp.size()), screen);
        // A frame over the page's edge tells a captured screen from the desktop itself: half
        // of the 30-pixel pen lies inside the page.
        p.setPen(QPen(QColor(82, 84, 84, 150), 30, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(0, 0), bmp.size()));
    }
    AddPaintedNote(page, UniqueStampName(QString()), false);
}

QString TPresentation::AppendPictureNote(TPage& page, const QImage& picture, const QString& nameSuffix) {
    RequireWorkArea();
    const QString name = UniqueStampName(QString(), nameSuffix);
    if (!SavePageBitmap(picture, WorkFolder + name))
        throw fail(QString("Cannot create file \"%1\"").arg(WorkFolder + name));
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    page.DrawLogo(shown);
    if (!SavePageBitmap(shown, CacheFolder + name))
        throw fail(QString("Cannot create file \"%1\"").arg(CacheFolder + name));
    // Every earlier note has its cache name (the caller stored the current one), so the new
    // names stay in step with the note numbers.
    NoteCacheList.append(name);
    NoteList.append(name);
    TDrawObj o = MakeNoteEvent(dkBackground, page, false);
    o.NoteNo = NoteCount();
    o.PageWidth = picture.width();
    o.PageHeight = picture.height();
    // An imported page's background is not a timeline event: its page-shown marker is.
    Drawing.AddObject(o);
    return name;
}

bool TPresentation::btnNextMouseUp(TPage& page) {
    if (CurrentNote >= NoteCount()) return false;
    call(Hooks.ResetZoom);
    StoreCurrentNote(page, CurrentNote);
    GoToNote(CurrentNote + 1);
    ShowCurrentNote(page);
    AppendNoteTurn(page);
    return true;
}

bool TPresentation::btnPrevMouseUp(TPage& page) {
    if (CurrentNote <= 1) return false;
    call(Hooks.ResetZoom);
    StoreCurrentNote(page, CurrentNote);
    GoToNote(CurrentNote - 1);
    ShowCurrentNote(page);
    AppendNoteTurn(page);
    return true;
}

void TPresentation::SetNoteImage(TPage& page, const QString& imagePath) {
    if (CurrentNote < 1 || CurrentNote > NoteCount()) return;
    RequireWorkArea();
    {
        if (!CanReadPicture(imagePath))
            throw fail(QString("Cannot read the picture \"%1\".").arg(QFileInfo(imagePath).fileName()));
    }
    call(Hooks.ResetZoom);
    StoreCurrentNote(page, CurrentNote);

    TDrawObj* background = nullptr;
    for (TDrawObj& o : Drawing.Objects())
        if (o.NoteNo == CurrentNote && o.Kind == dkBackground) {
            background = &o;
            break;
        }
    if (background) {
        const QString newName = UniqueStampName(QString());
        if (!QFile::copy(imagePath, WorkFolder + newName))
            throw fail(QString("Cannot create file \"%1\"").arg(WorkFolder + newName));
        const int at = NoteList.indexOf(background->NoteName);
        if (at >= 0) {
            QFile::remove(WorkFolder + NoteList[at]);
            NoteList[at] = newName;
        }
        const int ci = CurrentNote - 1;
        if (ci < NoteCacheList.size()) {
            QFile::remove(CacheFolder + NoteCacheList[ci]);
            NoteCacheList[ci] = newName;
        }
        background->NoteName = newName;
        CurrentNoteName = NoteList[CurrentNote - 1];
        call(Hooks.UpdateExtendCommand, IsExtendable(CurrentNote));
        page.PaintBackground(page.PageBitmap, *background);
    }
    for (const TDrawObj& o : Drawing.DrawList())
        if (&o != background && o.NoteNo == CurrentNote && !o.Deleted) page.PaintObject(page.PageBitmap, o, Drawing);
    page.DrawLogo(page.PageBitmap);
    StoreCurrentNote(page, CurrentNote);
    call(Hooks.RepaintWholePage);
}

namespace {

// A note painted from its stored parts: the background picture of the work folder (fitted to
// the page it was made on, when it was set from a picture of another size), then its objects
// in list order, then the logo.
// `bands`: how many threads paint the objects (see TPage::PaintObjects).
QImage renderStoredNote(TPage& render, const QString& noteName, const TDrawObj* bg,
                        const std::vector<const TDrawObj*>& objects, const TDrawing& drawing, QSize fallback,
                        int bands) {
    QImage img;
    QImage file = LoadPicture(WorkFolder + noteName);
    if (bg && saneSize(bg->PageWidth, bg->PageHeight) && !file.isNull() &&
        file.size() != QSize(bg->PageWidth, bg->PageHeight)) {
        img = NewPageImage(bg->PageWidth, bg->PageHeight, QImage::Format_ARGB32_Premultiplied);
        TDrawObj fitted = *bg;
        fitted.NoteName = noteName;
        render.PaintBackground(img, fitted);
    } else if (!file.isNull() && saneSize(file.width(), file.height())) {
        // Converted in place: the decoded picture is not needed any more (an opaque RGB32
        // picture already has the bytes of its premultiplied form: nothing is copied).
        img = std::move(file);
        if (img.format() == QImage::Format_RGB32) img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        else img.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        // The background file is missing or unreadable: a white page of the note's size.
        const QSize s = bg && saneSize(bg->PageWidth, bg->PageHeight) ? QSize(bg->PageWidth, bg->PageHeight)
                                                                      : fallback;
        img = NewPageImage(s.width(), s.height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
    }
    render.PaintObjects(img, objects, drawing, bands);
    render.DrawLogo(img);
    return img;
}

bool drawnOnNote(const TDrawObj& o) { return !o.Deleted && o.Kind >= dkPicture && o.Kind <= dkSingleArrow; }

} // namespace

void TPresentation::PrepareNoteCache() {
    NoteCacheList.clear();
    if (QFileInfo::exists(CacheFolder)) DeleteFolderTree(CacheFolder);
    if (!QDir().mkpath(CacheFolder)) throw fail("Cannot Create Cache Area!");
    // Cache names are the note names; a name listed twice (a damaged note list) gets a name
    // of its own, so two notes never share a cache file.
    // Fresh names step forward a millisecond at a time from now, each looked up in sets, so a
    // note index that repeats one name thousands of times still costs linear time.
    QStringList cacheNames;
    QSet<QString> taken;
    const QSet<QString> listed(NoteList.cbegin(), NoteList.cend());
    QDateTime when = QDateTime::currentDateTime();
    auto freshName = [&] {
        for (;;) {
            const QString name = TimeStampName(when) + QStringLiteral(".bmp");
            when = when.addMSecs(1);
            if (taken.contains(name) || listed.contains(name)) continue;
            if (QFileInfo::exists(WorkFolder + name) || QFileInfo::exists(CacheFolder + name)) continue;
            return name;
        }
    };
    for (const QString& note : std::as_const(NoteList)) {
        const QString name = taken.contains(note) ? freshName() : note;
        taken.insert(name);
        cacheNames << name;
    }
    NoteCacheList = cacheNames;
}

QImage TPresentation::NoteImage(const TPage& page, int n) const {
    if (n < 1 || n > NoteCount()) return {};
    if (n <= NoteCacheList.size()) {
        QImage cached = LoadPicture(CacheFolder + NoteCacheList[n - 1]);
        // The page's own format; for an opaque RGB32 picture that is a new name, not a copy.
        if (cached.format() == QImage::Format_RGB32) cached.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        if (!cached.isNull()) return cached;
    }
    const TDrawObj* bg = nullptr;
    std::vector<const TDrawObj*> objects;
    for (const TDrawObj& o : Drawing.DrawList()) {
        if (o.NoteNo != n) continue;
        if (o.Kind == dkBackground && !bg && !o.Deleted) bg = &o;
        if (drawnOnNote(o)) objects.push_back(&o);
    }
    TPage render;
    SetUpRenderPage(render, &page);
    TDrawing local;
    return renderStoredNote(render, NoteList[n - 1], bg, objects, NoteSamples(n, local), WindowSize, 0);
}

bool TPresentation::CacheNote(const TPage& page, int n) {
    if (n < 1 || n > NoteCount() || n == CurrentNote || n > NoteCacheList.size()) return false;
    const QString path = CacheFolder + NoteCacheList[n - 1];
    if (CacheFolder.isEmpty() || QFileInfo::exists(path)) return false;
    const QImage img = NoteImage(page, n);
    return !img.isNull() && SavePageBitmap(img, path);
}

QList<int> TPresentation::NotesToCacheAhead() const {
    QList<int> notes;
    if (LectureRecording()) return notes; // a lecture is being recorded: no extra work
    for (int n : {CurrentNote + 1, CurrentNote + 2, CurrentNote - 1})
        if (n >= 1 && n <= NoteCount() && n != CurrentNote) notes << n;
    return notes;
}

const TDrawing& TPresentation::NoteSamples(int n, TDrawing& local) const {
    if (!FSampleFile) return Drawing;
    FSampleFile->LoadNote(n, local);
    return local;
}

void TPresentation::RenderNotes(const TPage& page, const std::function<void(int, QImage&)>& take,
                                const std::function<void(int)>& progress, bool shownPictures) const {
    const int count = NoteCount();
    // One pass over the object list: the objects of every note in list order, and the page
    // size each note's background object was made at. Objects naming a note that does not
    // exist are skipped.
    std::vector<std::vector<const TDrawObj*>> byNote(static_cast<size_t>(count));
    std::vector<const TDrawObj*> backgroundOf(size_t(count), nullptr);
    for (const TDrawObj& o : Drawing.DrawList()) {
        if (o.NoteNo < 1 || o.NoteNo > count) continue;
        const size_t i = size_t(o.NoteNo - 1);
        if (o.Kind == dkBackground && !backgroundOf[i] && !o.Deleted) backgroundOf[i] = &o;
        if (drawnOnNote(o)) byNote[i].push_back(&o);
    }
    // Only const access from the workers: a non-const QList access may detach, which must
    // never happen on shared data from several threads.
    const QStringList& names = std::as_const(NoteList);
    const QStringList& caches = std::as_const(NoteCacheList);

    // Each worker paints a note and hands it on at once (writing it overlaps the painting of
    // the next note on the other workers), so only one page per worker is held at a time.
    // Notes are independent: the workers share nothing but the read-only lists; progress is
    // reported from the calling thread only.
    // Several notes: one worker per core, each note painted in one go. A single note: its
    // objects are painted in bands by all cores.
    const int bands = count > 1 ? 1 : 0;
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    QString error;
    auto worker = [&](bool reports) {
        TPage render;
        SetUpRenderPage(render, &page);
        for (int i = next++; i < count && !stop; i = next++) {
            try {
                QImage img;
                if (shownPictures && i < caches.size() && !CacheFolder.isEmpty()) {
                    img = LoadPicture(CacheFolder + caches.at(i));
                    if (img.format() == QImage::Format_RGB32) img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
                }
                if (img.isNull()) {
                    TDrawing local;
                    img = renderStoredNote(render, names.at(i), backgroundOf[size_t(i)], byNote[size_t(i)],
                                           NoteSamples(i + 1, local), WindowSize, bands);
                }
                take(i + 1, img);
            } catch (const std::exception& e) {
                const std::lock_guard<std::mutex> lock(errorLock);
                if (error.isEmpty()) error = QString::fromUtf8(e.what());
                stop = true;
                return;
            }
            const int finished = ++done;
            if (reports && progress) progress(finished);
        }
    };
    const int helpers = count > 1 ? std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 3) : 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t) threads.emplace_back(worker, false);
    worker(true);
    for (std::thread& t : threads) t.join();
    if (!error.isEmpty()) throw fail(error);
    if (progress) progress(count);
}

void TPresentation::RebuildNoteCache(const TPage& page, const std::function<void(int)>& progress) {
    PrepareNoteCache();
    const QStringList& caches = std::as_const(NoteCacheList);
    RenderNotes(
        page,
        [&](int n, QImage& img) {
            const QString path = CacheFolder + caches.at(n - 1);
            if (!SavePageBitmap(img, path)) throw fail(QString("Cannot create file \"%1\"").arg(path));
        },
        progress);
}

void TPresentation::RepaintPlainBackgrounds(TPage& page) {
    for (const TDrawObj& o : Drawing.DrawList()) {
        if (o.Kind != dkBackground || !o.PlainPaper || o.Deleted || o.NoteNo < 1 || o.NoteNo > NoteCount()) continue;
        const QString path = WorkFolder + NoteList[o.NoteNo - 1];
        QSize size = QImageReader(path).size();
        if (!size.isValid()) size = WindowSize;
        QImage bmp(size, QImage::Format_ARGB32_Premultiplied);
        bmp.fill(ColorToQColor(page.NoteColor()));
        page.DrawBackImage(bmp);
        if (!SavePageBitmap(bmp, path)) throw fail(QString("Cannot create file \"%1\"").arg(path));
    }
}

void TPresentation::MoveNote(int from, int to) {
    const int count = NoteCount();
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    constexpr int Placeholder = -100;
    for (TDrawObj& o : Drawing.Objects())
        if (!o.Deleted && o.NoteNo == from + 1) o.NoteNo = Placeholder;
    for (TDrawObj& o : Drawing.Objects()) {
        if (o.Deleted) continue;
        if (from < to && o.NoteNo > from + 1 && o.NoteNo <= to + 1) --o.NoteNo;
        else if (to < from && o.NoteNo >= to + 1 && o.NoteNo < from + 1) ++o.NoteNo;
    }
    for (TDrawObj& o : Drawing.Objects())
        if (!o.Deleted && o.NoteNo == Placeholder) o.NoteNo = to + 1;
    NoteList.move(from, to);
    if (from < NoteCacheList.size() && to < NoteCacheList.size()) NoteCacheList.move(from, to);
}

void TPresentation::DeleteNotes(QList<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // From the last, so the positions of the ones still to delete stay valid; the result is
    // the same as deleting the first selected again and again.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const int at = *it;
        if (at < 0 || at >= NoteCount()) continue;
        QFile::remove(WorkFolder + NoteList[at]);
        NoteList.removeAt(at);
        if (at < NoteCacheList.size()) {
            QFile::remove(CacheFolder + NoteCacheList[at]);
            NoteCacheList.removeAt(at);
        }
        for (TDrawObj& o : Drawing.Objects()) {
            if (o.NoteNo == at + 1) o.Deleted = true;
            else if (o.NoteNo > at + 1) --o.NoteNo;
        }
    }
}

// ---- Project ----------------------------------------------------------------------------------

void TPresentation::NewPresentation(TPage& page, const QString& path) {
    call(Hooks.LeaveWindowMode);
    call(Hooks.ResetZoom); // an opened project is shown at 100 %
    Drawing.Clear();
    FSampleFile.reset();
    RecHeaderList.clear();
    RecDetailList.clear();
    RecPtsList.clear();
    NoteList.clear();
    NoteCacheList.clear();
    CurrentNote = 0;
    CurrentNoteName.clear();
    call(Hooks.ClearSelection);
    call(Hooks.ClearClipboard);
    call(Hooks.ClearRecording);
    CreateWorkAreaFn();
    page.WorkFolder = WorkFolder;
    RecordingClock = 0.0;
    call(Hooks.ResetTools);
    if (!path.isEmpty()) {
        ProjectState = 1;
        ProjectFileName = path.left(255);
        ProjectModified = false;
        call(Hooks.SetSaveEnabled, false);
        return;
    }
    call(Hooks.SetSaveEnabled, true);
    GoToNote(0);
    NewNote(page, 1);
    GoToNote(1);
    ProjectHeader.Clear();
    ProjectHeader.CreationTime = ProjectHeader.SaveTime = Now();
    ProjectHeader.NoteCount = 1;
    ProjectState = 0;
    ProjectFileName.clear();
    ProjectModified = false;
}

void TPresentation::SaveProject(const QString& path, const QByteArray* contentsHeader,
                                const TArchiveProgress& progress) {
    // Without a work area the members would be written beside the program and the archive
    // would pack whatever folder that is.
    RequireWorkArea();
    // Samples left in the file are not in Drawing: saving would write a project without them.
    if (FSampleFile) throw fail("This project was opened for painting its notes only; it cannot be saved.");
    TBusyGuard busy(Hooks);
    SaveDrawingRecords(Drawing, WorkFolder + "MainEvt.evt", WorkFolder + "Pts.evt");
    {
        TRecPtsStorage s;
        writeRecords(RecPtsList, s, WorkFolder + "RecPts.evt");
    }
    {
        TRecDetailStorage s;
        writeRecords(RecDetailList, s, WorkFolder + "RecDetail.evt");
    }
    {
        TRecHeaderStorage s;
        writeRecords(RecHeaderList, s, WorkFolder + "RecHeader.evt");
    }

    TProjectHeader header = ProjectHeader;
    header.SaveTime = Now();
    header.NoteCount = NoteCount();
    copyIntoWorkArea(Settings.Note.LogoFile);
    header.LogoFile = QFileInfo(Settings.Note.LogoFile).fileName();
    header.LogoPos = Settings.Note.LogoPos;
    header.LogoTrans = Settings.Note.LogoTrans;
    copyIntoWorkArea(Settings.Note.BGFile);
    header.BGFile = QFileInfo(Settings.Note.BGFile).fileName();
    header.BGTrans = Settings.Note.BGTrans;
    header.Version = GetFileVersionText(ProgramFilePath()).left(10);
    writeFileOrThrow(WorkFolder + "KVP.dat", header.ToBytes());

    if (contentsHeader) {
        copyIntoWorkArea(Settings.Note.LogoFile);
        QByteArray kvt = contentsHeader->left(480);
        kvt.resize(480, '\0');
        writeFileOrThrow(WorkFolder + "KVT.dat", kvt);
    } else if (QFile::exists(WorkFolder + "KVT.dat") && !QFile::remove(WorkFolder + "KVT.dat")) {
        // The header of a lecture saved earlier, or of an opened contents file, would make a
        // plain project pass for a lecture: it belongs to contents files only.
        throw fail(QString("Cannot remove \"%1\" from the work folder").arg(WorkFolder + "KVT.dat"));
    }
    writeFileOrThrow(WorkFolder + "Notes.inx", NotesIndexBytes(NoteList));

    PackFolder(WorkFolder, path, progress);
    // Only a save that reached the file changes the header in memory.
    ProjectHeader = header;
    if (!contentsHeader) {
        ProjectModified = false;
        call(Hooks.SetSaveEnabled, false);
    }
}

void TPresentation::LoadProjectMembers(TPage& page, const QString& path,
                                       const TArchiveProgress& unpackProgress, bool samplesInFile) {
    NewPresentation(page, path);
    TArchiveReader archive(path);
    const QString shown = QFileInfo(path).fileName();
    // First the records and headers, which say what else the project uses; the samples,
    // by far the largest record file, come later.
    static const QStringList records = {"MainEvt.evt", "KVP.dat",       "Notes.inx",    "KVT.dat",
                                        "RecHeader.evt", "RecDetail.evt", "RecPts.evt"};
    archive.Extract(records, WorkFolder);
    for (const char* member : {"MainEvt.evt", "Pts.evt", "KVP.dat", "Notes.inx"}) {
        const QString name = QString::fromLatin1(member);
        if (name == u"Pts.evt" ? !archive.Contains(name) : !QFileInfo(WorkFolder + name).isFile())
            throw fail(QString("Cannot open \"%1\": it is not a complete Chalkon project (%2 is missing).")
                           .arg(shown, name));
    }

    LoadDrawingObjects(Drawing, WorkFolder + "MainEvt.evt");
    {
        QFile f(WorkFolder + "KVP.dat");
        if (!f.open(QIODevice::ReadOnly)) throw fail(QString("Cannot open file \"%1\"").arg(f.fileName()));
        ProjectHeader = TProjectHeader::FromBytes(f.read(TProjectHeader::Size));
    }
    {
        QFile f(WorkFolder + "Notes.inx");
        if (!f.open(QIODevice::ReadOnly)) throw fail(QString("Cannot open file \"%1\"").arg(f.fileName()));
        NoteList.clear();
        // Entries are file names in the work area: anything else (folders, "..") is reduced
        // to its plain name, so deleting a note can never reach outside the work area.
        for (const QString& line : ParseNotesIndex(f.readAll())) {
            const QString name = FlattenMemberName(line.trimmed());
            if (!name.isEmpty()) NoteList.append(name);
            if (NoteList.size() > TArchiveLimits::MaxNotes)
                throw fail(QString("Cannot open \"%1\": it lists more than %2 notes; it is damaged.")
                               .arg(shown)
                               .arg(TArchiveLimits::MaxNotes));
        }
    }
    if (NoteList.isEmpty())
        throw fail(QString("Cannot open \"%1\": it is not a complete Chalkon project (it has no notes).").arg(shown));

    // Then only what the notes and objects use: members nothing names are never unpacked.
    QSet<QString> used(NoteList.cbegin(), NoteList.cend());
    for (const TDrawObj& o : Drawing.DrawList())
        for (const QString& name : {o.NoteName, o.FileName}) {
            if (name.isEmpty()) continue;
            used.insert(FlattenMemberName(name));
            used.insert(QFileInfo(name).fileName());
        }
    // The record files are unpacked here and nowhere else, also when a damaged note list
    // names one of them: the two unpacking threads must never write the same file.
    QStringList wanted;
    for (const QString& name : archive.Names())
        if ((used.contains(name) || (UnpackMedia && (name == u"$Audio.wma" || name == u"$Video.wmv"))) &&
            !isReservedMember(name))
            wanted << name;

    // The samples and the pictures are unpacked at the same time, the pictures through a
    // reader of their own (an archive handle is not shared between threads): inflating the
    // samples is most of the time an opening takes. Progress is reported from this thread.
    std::exception_ptr pictureError;
    std::thread pictures([&] {
        try {
            TArchiveReader own(path);
            own.Extract(wanted, WorkFolder);
        } catch (...) {
            pictureError = std::current_exception();
        }
    });
    try {
        archive.Extract({QStringLiteral("Pts.evt")}, WorkFolder, unpackProgress);
        if (samplesInFile) {
            // A stroke's note by its Id in one hash lookup: a damaged file's samples may name
            // Ids that no object has, and a search of the list for each would cost quadratic
            // time.
            std::unordered_map<std::int32_t, int> noteOfId;
            noteOfId.reserve(size_t(Drawing.ObjectCount()));
            for (const TDrawObj& o : Drawing.DrawList()) noteOfId.emplace(o.Id, o.NoteNo);
            FSampleFile = std::make_unique<TNoteSampleFile>(WorkFolder + "Pts.evt", NoteCount(), [&](std::int32_t id) {
                const auto it = noteOfId.find(id);
                return it == noteOfId.end() ? 0 : it->second;
            });
        } else {
            AppendDrawingSamples(Drawing, WorkFolder + "Pts.evt");
        }
    } catch (...) {
        pictures.join();
        throw;
    }
    pictures.join();
    if (pictureError) std::rethrow_exception(pictureError);
    PrepareNoteCache();
}

void TPresentation::OpenProject(TPage& page, const QString& path, const TArchiveProgress& unpackProgress) {
    // Only the first note is painted here; the others when first shown (or ahead, by the window).
    TBusyGuard busy(Hooks); // one long operation for the window, showing the first note included
    LoadProjectOrNew(page, path, unpackProgress, false);
    GoToNote(1);
    ShowCurrentNote(page);
}

void TPresentation::LoadProject(TPage& page, const QString& path, const TArchiveProgress& unpackProgress,
                                bool samplesInFile) {
    TBusyGuard busy(Hooks);
    LoadProjectOrNew(page, path, unpackProgress, samplesInFile);
}

void TPresentation::LoadProjectOrNew(TPage& page, const QString& path, const TArchiveProgress& unpackProgress,
                                     bool samplesInFile) {
    OpeningProject = true;
    try {
        LoadProjectMembers(page, path, unpackProgress, samplesInFile);
    } catch (...) {
        OpeningProject = false;
        // The previous presentation is gone already: leave a sound new one with one plain
        // note, then report what went wrong.
        try {
            NewPresentation(page);
        } catch (const std::exception& e) {
            qCWarning(lcNotes) << "No new presentation after a failed open:" << e.what();
        }
        throw;
    }
    OpeningProject = false;
}

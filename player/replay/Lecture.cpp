// Opening a contents file or a project for replay: unpacked into a private temporary folder,
// the drawing loaded as the program loads it, the timeline read from its three record files.
#include "replay/LectureFile.h"

#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/ProjectArchive.h"
#include "notes/RecordStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace {

std::runtime_error fail(const QString& text) { return std::runtime_error(text.toStdString()); }

QByteArray readMember(const QString& path, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(limit);
}

} // namespace

int TLectureFile::ContentType() const { return FContentType; }
QString TLectureFile::MediaPath() const { return FMediaPath; }
double TLectureFile::Duration() const { return FModel.Duration; }
QSize TLectureFile::ViewSize() const { return FModel.ViewSize; }
int TLectureFile::NoteCount() const { return FModel.NoteCount(); }

QList<TLecture::TNoteMark> TLectureFile::NoteTurns() const {
    QList<TNoteMark> marks;
    if (!IsLecture()) return marks;
    for (const TReplayView& v : FModel.Views)
        if (v.Turn) marks.append(TNoteMark{std::max(0.0, v.Time), v.Note});
    return marks;
}

std::unique_ptr<TLecture> TLecture::Open(const QString& path,
                                         const std::function<double(const QString&)>& mediaLength) {
    const QFileInfo info(path);
    const QString shown = info.fileName();
    if (!info.exists()) throw fail(QString("Cannot open \"%1\": the file does not exist.").arg(shown));
    if (!info.isFile() || !info.isReadable())
        throw fail(QString("Cannot open \"%1\": the file cannot be read.").arg(shown));

    auto lecture = std::unique_ptr<TLectureFile>(new TLectureFile);
    lecture->FTemp = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/chalkon-replay-XXXXXX");
    if (!lecture->FTemp->isValid())
        throw fail("Cannot create a temporary folder: " + lecture->FTemp->errorString());

    TLectureModel& m = lecture->FModel;
    m.Pres = std::make_unique<TPresentation>();
    m.Pres->UnpackMedia = true; // played here
    {
        const TPrivateWorkArea area(lecture->FTemp->path());
        m.Pres->CreateWorkAreaFn = [&area] { area.Recreate(); };
        TPage page;
        // Loading checks the archive against its limits and says what is wrong in a sentence.
        m.Pres->LoadProject(page, info.absoluteFilePath());
        m.WorkFolder = area.Work();
        m.Pres->CreateWorkAreaFn = [] {};
    }
    const QString work = m.WorkFolder;

    // The contents header makes it a lecture; without one it is a plain project.
    if (QFileInfo(work + "KVT.dat").isFile()) {
        m.Header = TContentsHeader::FromBytes(readMember(work + "KVT.dat", TContentsHeader::Size));
        m.HasHeader = true;
        lecture->FContentType = m.Header.ContentType == 2 ? 2 : 1;
    }
    for (const char* media : {"$Video.wmv", "$Audio.wma"})
        if (QFileInfo(work + media).isFile()) {
            lecture->FMediaPath = work + media;
            break;
        }

    // The logo as it was drawn on the notes: the header's file, packed with the lecture.
    m.Note = TNoteSettings{};
    const QString logo = FlattenMemberName(m.HasHeader ? m.Header.LogoFile : m.Pres->ProjectHeader.LogoFile);
    if (!logo.isEmpty()) {
        try {
            TArchiveReader archive(info.absoluteFilePath());
            archive.Extract({logo}, work);
        } catch (const std::exception&) {
            // A logo that cannot be unpacked is left off; the notes still play.
        }
        if (QFileInfo(work + logo).isFile()) m.Note.LogoFile = work + logo;
    }
    if (m.HasHeader) {
        m.Note.Color = m.Header.NoteColor;
        m.Note.LogoPos = m.Header.LogoPos;
        m.Note.LogoTrans = m.Header.LogoTrans;
    } else {
        m.Note.LogoPos = m.Pres->ProjectHeader.LogoPos;
        m.Note.LogoTrans = m.Pres->ProjectHeader.LogoTrans;
    }

    // The view: the main window as recorded, else the first note's page.
    const int w = m.Header.WindowWidth, h = m.Header.WindowHeight;
    if (m.HasHeader && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        m.ViewSize = QSize(w, h);
    } else {
        m.ViewSize = QSize();
        for (const TDrawObj& o : m.Pres->Drawing.DrawList())
            if (o.Kind == dkBackground && !o.Deleted && o.PageWidth > 0 && o.PageHeight > 0 && o.PageWidth <= 16384 &&
                o.PageHeight <= 16384) {
                m.ViewSize = QSize(o.PageWidth, o.PageHeight);
                break;
            }
        if (!m.ViewSize.isValid()) m.ViewSize = QSize(1920, 1080);
    }

    TTimelineFiles files;
    // Sizes were checked against the archive's limits when unpacking.
    files.MainEvt = readMember(work + "MainEvt.evt", MemberSizeLimit("MainEvt.evt"));
    if (m.HasHeader) {
        files.RecHeader = readMember(work + "RecHeader.evt", MemberSizeLimit("RecHeader.evt"));
        files.RecDetail = readMember(work + "RecDetail.evt", MemberSizeLimit("RecDetail.evt"));
        files.RecPts = readMember(work + "RecPts.evt", MemberSizeLimit("RecPts.evt"));
    }
    BuildLectureModel(m, files);
    if (m.NoteCount() == 0) throw fail(QString("Cannot open \"%1\": it has no notes.").arg(shown));
    if (mediaLength && lecture->IsLecture()) {
        // The header's length is only a claim (one of a million seconds over ten of sound would
        // keep an export busy for days): the lecture lasts as long as what it holds.
        const double media = lecture->FMediaPath.isEmpty() ? 0.0 : mediaLength(lecture->FMediaPath);
        m.Duration = std::max(m.LastEvent, std::isfinite(media) && media > 0.0 ? std::min(media, 1.0e6) : 0.0);
    }
    return lecture;
}

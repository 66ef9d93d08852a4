#pragma once
// The lecture as opened from a file: its unpacked members in a private temporary folder (gone
// with the object) and the replay model worked out from them.
#include "replay/LectureModel.h"
#include "replay/Replay.h"

#include <QTemporaryDir>

#include <memory>

class TLectureFile final : public TLecture {
public:
    int ContentType() const override;
    QString MediaPath() const override;
    double Duration() const override;
    QSize ViewSize() const override;
    int NoteCount() const override;
    QList<TNoteMark> NoteTurns() const override;
    const TLectureModel* Model() const override { return &FModel; }

private:
    friend std::unique_ptr<TLecture> TLecture::Open(const QString& path,
                                                    const std::function<double(const QString&)>& mediaLength);
    TLectureFile() = default;
    // Declared first: destroyed last, after everything that names its files.
    std::unique_ptr<QTemporaryDir> FTemp;
    TLectureModel FModel;
    int FContentType = 0;
    QString FMediaPath;
};

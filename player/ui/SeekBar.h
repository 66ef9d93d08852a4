#pragma once
// The player's seek bar: the lecture's length, the part already played, and a mark at every
// note turn, so a teacher sees where each note begins and can jump there.
#include <QList>
#include <QWidget>

class TSeekBar : public QWidget {
    Q_OBJECT
public:
    explicit TSeekBar(QWidget* parent = nullptr);

    void SetDuration(double seconds);
    double Duration() const { return FDuration; }
    void SetMarks(const QList<double>& times);
    const QList<double>& Marks() const { return FMarks; }
    void SetPosition(double seconds);
    double Position() const { return FPosition; }

    // Between the bar's pixels and the lecture's time.
    int XOfTime(double seconds) const;
    double TimeAtX(int x) const;

    QSize sizeHint() const override;

signals:
    // The user clicked or dragged to this time.
    void Seeked(double seconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    QRect Groove() const;
    double FDuration = 0.0;
    double FPosition = 0.0;
    QList<double> FMarks;
};

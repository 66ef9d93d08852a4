#pragma once
// Start-up picture shown while the first show of the main window runs.
#include <QWidget>

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
    static QImage SplashPicture(const QString& version);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_picture;
};

#pragma once
// The seven palettes of the floating ring: shaped windows laid around the ring, each with
// region buttons on its rim. They act through the tool state (and its hooks for notes,
// import, recording and zoom) and redraw themselves from it when it changes.
#include "toolbars/FloatButton.h"
#include "toolbars/FloatGeometry.h"
#include "toolbars/ToolState.h"

#include <QList>
#include <QPointer>

#include <array>

class TfrmFloatMain;

class TFloatPalette : public TFloatForm {
    Q_OBJECT
public:
    TFloatPalette(int palette, const QString& objectName, TToolState* tools);

    const int Palette; // = the number of the ring segment that opens it
    TToolState* Tools;
    QPointer<TfrmFloatMain> Ring; // set when the ring is made

    // The buttons in the order of their table; by object name.
    QList<TRegionButton*> Buttons;
    TRegionButton* Button(const QString& name) const;

    // Puts the palette around a ring whose top-left corner is `ringPos`.
    void PlaceAround(QPoint ringPos);
    // Shows the tool state on the buttons.
    virtual void Refresh();

protected:
    // A click on one of the buttons.
    virtual void ButtonClick(TRegionButton* b) = 0;
    // Idle picture `idle`, the hover and pressed pictures of `base`, its disabled picture.
    static void ItemPictures(TRegionButton* b, const QString& base, const QString& idle);
    // The picture the tool state gives an item now (its idle name when it keeps none).
    QString StatePicture(const QString& base) const;
    void SetHint(TRegionButton* b, int key);
    // Whether a project is being opened (the buttons then do nothing).
    bool Busy() const;
};

class TfrmFloatColor : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatColor(TToolState* tools);
    // In PenPalette order, btnAutoColor last.
    std::array<TRegionButton*, 17> ColorButtons{};
    TRegionButton *btnBlack = nullptr, *btnWhite = nullptr, *btnAutoColor = nullptr;
    std::array<TRegionButton*, 4> btnPenWidth{}; // btnPenWidth1..4
    void Refresh() override;

protected:
    void ButtonClick(TRegionButton* b) override;
    // The background and the form itself bring the ring to the top.
    void mousePressEvent(QMouseEvent* e) override;
};

class TfrmFloatPen : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatPen(TToolState* tools);
    TRegionButton *btnSelect, *btnMoveAll, *btnSwapMode, *btnSwapModeInteligent;
    void Refresh() override;

protected:
    void ButtonClick(TRegionButton* b) override;
};

class TfrmFloatFigure : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatFigure(TToolState* tools);
    std::array<TRegionButton*, 9> FigureButtons{}; // btnFreePen .. btnEArrow (tags 1..9)
    TRegionButton* btnPenTrans;
    void Refresh() override;

protected:
    void ButtonClick(TRegionButton* b) override;
};

class TfrmFloatEraser : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatEraser(TToolState* tools);
    TRegionButton *btnEraserAll, *btnEraserSel, *btnEraserArea;
    void Refresh() override;

protected:
    void ButtonClick(TRegionButton* b) override;
};

class TfrmFloatNote : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatNote(TToolState* tools);
    TRegionButton *btnNote, *btnBlackBoard, *btnMusicNote, *btnEnglishNote, *btnManuScript, *btnGlyphNote,
        *btnOffice, *btnClipart, *btnNoteList, *btnLoadImage, *btnCapture;
    // The hidden capture button's entry point.
    std::function<void()> CaptureScreen;

protected:
    void ButtonClick(TRegionButton* b) override;
};

class TfrmFloatRec : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatRec(TToolState* tools);
    TRegionButton *btnRec, *btnStop, *btnViewVideo;
    void Refresh() override;
    // The places the palette is laid out with now: all three, or two while btnViewVideo is hidden.
    int LayoutPlaces() const { return m_places; }

protected:
    void ButtonClick(TRegionButton* b) override;

private:
    int m_places = 0;
};

class TfrmFloatZoom : public TFloatPalette {
    Q_OBJECT
public:
    explicit TfrmFloatZoom(TToolState* tools);
    TRegionButton *btnZoomIn, *btnZoomOut, *btnZoomRect, *btnZoom100, *btnZoom200, *btnZoom300, *btnZoom400;
    void Refresh() override;

protected:
    void ButtonClick(TRegionButton* b) override;
};

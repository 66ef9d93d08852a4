#pragma once
// The sub-palette (`TfrmMenu`): a borderless pop-up column of image buttons opened by a
// group button of the docked toolbar (long press or its arrow button). It is rebuilt for a
// kind 1..7 each time, closes itself when it loses the pointer's attention (a click
// elsewhere) and after a choice.
#include "toolbars/ImageButton.h"

#include <QList>
#include <QWidget>

#include <functional>

class TToolState;

// Sub-palette kinds.
inline constexpr int SubPalettePaper = 1;
inline constexpr int SubPaletteColor = 2;
inline constexpr int SubPaletteFigure = 3;
inline constexpr int SubPaletteEraser = 4;
inline constexpr int SubPaletteZoom = 5;
inline constexpr int SubPaletteSelect = 6;
inline constexpr int SubPaletteMode = 7;

struct TSubPaletteItem {
    int Tag;
    QString Base;     // picture base: base, base_DOWN, base_UP, base_OVER
    int HintKey;      // section `Hint`
    QString Down;     // the down picture when it is not base_DOWN
    bool AllDisabledLook = false; // the move-all item on a note that cannot be extended
};

// The items of a kind as the tool state asks for them now (colour: 16 without the auto
// colour; select: move all shown disabled on a note that cannot be extended; mode: window
// mode only while a screen recording runs).
QList<TSubPaletteItem> SubPaletteItems(int kind, const TToolState& state);

class TfrmMenu : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMenu(QWidget* parent = nullptr);

    // Frees the items of the last kind and builds the new ones, 40 x 36 each at y = 4 + 36·slot.
    // `lastItemFirst`: slots run from the last item down to the first (toolbar at the bottom).
    void Build(int kind, const QList<TSubPaletteItem>& items, bool lastItemFirst);

    int Kind = 0;
    QList<TImageButton*> Items;
    int ChosenTag = 0;

    // A click on an item: stores its tag, runs this, closes the form.
    std::function<void(int kind, int tag)> OnChoose;

protected:
    void paintEvent(QPaintEvent* e) override;
};

/*
 * Decides which entries a tool group offers and shows them as a column of image buttons.
 * SubPaletteItems derives the entries from the kind and the current tool state, and Build replaces
 * the old buttons with ones made from such a list. A click closes the pop-up and reports the kind
 * and the entry's tag through OnChoose. The list is a snapshot, so a change in the tool state
 * shows only after another Build.
 */
#include "toolbars/SubPalette.h"

#include "base/Lang.h"
#include "toolbars/ToolState.h"
#include "widgets/LangFont.h"

#include <QPainter>

// Tags start at 1 in every kind; an unknown kind gives an empty list.
QList<TSubPaletteItem> SubPaletteItems(int kind, const TToolState& state) {
    QList<TSubPaletteItem> items;
    const auto add = [&](int tag, const char* base, int hint) {
        items.append({tag, QLatin1String(base), hint, {}, false});
    };
    switch (kind) {
    case SubPalettePaper:
        add(1, "ADDNOTE", 901);
        add(2, "BLACKBOARD", 946);
        add(3, "MUSICNOTE", 947);
        add(4, "ENGLISHNOTE", 948);
        add(5, "MANUSCRIPT", 949);
        add(6, "GRAPHNOTE", 950);
        // Pressing this item shows its normal picture instead of a separate down picture.
        items.last().Down = QStringLiteral("GRAPHNOTE");
        add(7, "OFFICE", 904);
        add(8, "CLIPART", 903);
        add(9, "LOADIMAGE", 957);
        break;
    case SubPaletteColor:
        for (int i = 0; i < 17; ++i) {
            // Leaves the loop, not the switch: the auto colour is the last entry, so the 16 before
            // it are already in.
            if (i == AutoColor && !state.AutoColorOffered) break;
            add(i + 1, PenPaletteTable[size_t(i)].DockedBase, PenPaletteTable[size_t(i)].HintKey);
        }
        break;
    case SubPaletteFigure:
        for (int i = 0; i < 9; ++i) add(i + 1, FigureBases[size_t(i)], FigureHintKeys[size_t(i)]);
        break;
    case SubPaletteEraser:
        // Each item shows the picture its tool shows on the eraser button once chosen.
        add(1, "ERASERALL", 931);
        add(2, "ERASERSEL", 932);
        add(3, "ERASERFREESEL", 933);
        break;
    case SubPaletteZoom:
        add(1, "ZOOMIN", 955);
        add(2, "ZOOMOUT", 956);
        add(3, "ZOOMRECT", 952);
        add(4, "ZOOM100", 942);
        add(5, "ZOOM200", 943);
        add(6, "ZOOM300", 944);
        add(7, "ZOOM400", 945);
        break;
    case SubPaletteSelect:
        add(1, "SELECT", 936);
        add(2, "MOVEALL", 960);
        if (!state.NoteName.startsWith(QLatin1Char('d'))) {
            items.last().AllDisabledLook = true;
            items.last().HintKey = 964;
        }
        break;
    case SubPaletteMode:
        add(1, "WINMODE", 951);
        if (!state.ScreenRecording) add(2, "WINMODEINTELIGENT", 961);
        break;
    default:
        break;
    }
    return items;
}

TfrmMenu::TfrmMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmMenu"));
    ApplyLanguageFont(this); // a pop-up window takes no font from its owner
}

void TfrmMenu::Build(int kind, const QList<TSubPaletteItem>& items, bool lastItemFirst) {
    // An item may be the sender of the click that rebuilds us: free the old ones later.
    for (TImageButton* b : Items) {
        // Deletion waits for the event loop, so the old buttons are hidden now to keep them from
        // showing among the new ones.
        b->hide();
        b->deleteLater();
    }
    Items.clear();
    Kind = kind;
    // Zero means nothing has been chosen since this build.
    ChosenTag = 0;
    const int n = int(items.size());
    // 36 px per item plus 4 px above and below: nine items make 332.
    setFixedSize(40, n * 36 + 8);
    for (int i = 0; i < n; ++i) {
        const TSubPaletteItem& it = items[i];
        auto* b = new TImageButton(this, QStringLiteral("item%1").arg(it.Tag));
        b->Tag = it.Tag;
        if (it.AllDisabledLook) {
            // Only the look is disabled: the widget stays enabled, so its hint still shows and a
            // click still reaches OnChoose.
            const QString dis = it.Base + QLatin1String("_DIS");
            b->SetPictures({dis, dis, dis, dis, dis});
        } else {
            b->SetPictures({it.Base, it.Base + QLatin1String("_OVER"), it.Base + QLatin1String("_UP"),
                            it.Down.isEmpty() ? it.Base + QLatin1String("_DOWN") : it.Down, it.Base + QLatin1String("_DIS")});
        }
        b->setToolTip(LangText(u"Hint", it.HintKey));
        // With three items reversed, the first goes to slot 2 at y = 76. Items keeps the list's
        // order either way.
        const int slot = lastItemFirst ? n - 1 - i : i;
        b->setGeometry(0, 4 + 36 * slot, 40, 36);
        // Children added to a window that is already visible stay hidden until shown.
        b->show();
        connect(b, &TImageButton::clicked, this, [this, b] {
            ChosenTag = b->Tag;
            // Copied before close(), so nothing that closing sets off can alter the reported
            // choice. OnChoose runs after the pop-up has closed and may call Build again.
            const int k = Kind, tag = b->Tag;
            close();
            if (OnChoose) OnChoose(k, tag);
        });
        Items.append(b);
    }
}

void TfrmMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Square corners: a pop-up window is not translucent without a compositor.
    p.fillRect(rect(), QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QColor(0xCB, 0xD5, 0xE1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

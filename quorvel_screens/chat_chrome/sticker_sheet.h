#pragma once

// The sticker picker: the app's packs as tabs over a grid of their stickers,
// on a scrim over the root navigator. It answers the chosen sticker's asset
// path and sends nothing itself.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/message_text/stickers.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace quorvel {
class AppState;
}

namespace quorvel::chat_chrome {

// The pack shown: the one chosen with a tab in this sheet, else the stored
// one; the first pack when neither is in the list; none for an empty list.
std::optional<StickerPack> shownPack(const QList<StickerPack> &packs, const std::optional<QString> &chosen,
                                     const QString &stored);

// Columns of the grid for a width: as many as fit with no cell wider than
// `most` and `gap` between them.
int stickerColumns(double width, double most, double gap);

struct StickerSheetOptions {
    // The chat is end-to-end encrypted: a notice says stickers are not.
    bool encrypted = false;
    // A light tap as a sticker is pressed (a no-op on the desktop).
    std::function<void()> haptic;
};

// A pack's tab: its first sticker and its name in a capsule.
class StickerTab : public QAbstractButton {
    Q_OBJECT
public:
    StickerTab(const StickerPack &pack, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool shown() const { return _shown; }
    // Side space inside the capsule, in rem: 0.7 scrolling, 0.4 sharing.
    void setInner(double rem);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    double rem() const;
    QFont nameFont() const;

    QString _first;
    QImage _icon;
    bool _shown = false;
    double _inner = 0.7;
};

// One sticker of the grid; Enter, Space or a click choose it.
class StickerCell : public QAbstractButton {
    Q_OBJECT
public:
    StickerCell(QString asset, QWidget *parent = nullptr);
    const QString &asset() const { return _asset; }
    double shrink() const { return _shrink; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void pressTo(double to);

    QString _asset;
    QImage _image;
    double _shrink = 1;
    QPointer<QVariantAnimation> _press;
};

class StickerSheet : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr const char *kPackKey = "sticker_pack";

    StickerSheet(StickerShelf shelf, AppState &state, StickerSheetOptions options, QWidget *parent = nullptr);

    QWidget *card() const { return _card; }
    QScrollArea *tabRow() const { return _tabScroll; }
    QScrollArea *grid() const { return _scroll; }
    bool loading() const { return !_packs.has_value(); }
    // The id of the pack shown, none while loading or with no packs.
    std::optional<QString> shown() const;
    StickerTab *tab(const QString &packId) const { return _tabs.value(packId); }
    // What a tab tap does; stored for the next sheet.
    void choosePack(const QString &packId);
    // Closes the sheet with this sticker.
    void choose(const QString &asset);

Q_SIGNALS:
    // Each time the shown pack's tab was brought to the middle of its row.
    void centred();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void rebuild();
    void buildTabs();
    void buildGrid();
    void applyTokens(const brisomar::Tokens &t) override;
    void place();
    void centreShown();
    void dismiss(std::optional<QString> asset);

    StickerShelf _shelf;
    AppState &_state;
    StickerSheetOptions _o;
    std::optional<QList<StickerPack>> _packs;
    std::optional<QString> _chosen;
    bool _centred = false;
    QString _gridOf; // the pack the grid was built for
    QPair<double, double> _builtFor{-1, -1}; // rem and text scale of the built rows
    QHash<QString, QPointer<StickerTab>> _tabs;
    QWidget *_card = nullptr;
    QScrollArea *_tabScroll = nullptr;
    QLabel *_notice = nullptr;
    QScrollArea *_scroll = nullptr;
};

// Opens the sticker sheet over the root navigator; the chosen sticker's
// asset path, or none when it is dismissed (or there is no navigator).
QCoro::Task<std::optional<QString>> pickSticker(QWidget *context, StickerShelf shelf, AppState &state,
                                                StickerSheetOptions options = {});

} // namespace quorvel::chat_chrome

#pragma once

// Reactions under or on a message: a wrapping row of chips, or emoji
// stickers scattered along a bubble's lower edge; either shows who reacted
// once the pointer rests on it. Taps only call the caller's callbacks.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/chat_chrome/reaction_layout.h"
#include "quorvel_screens/chat_chrome/who_card.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace quorvel::kit {
struct ReactionChipsParts;
}

namespace quorvel::chat_chrome {

struct ChipReaction {
    int count = 0;
    QString emoji;
    bool mine = false;
};

using WhoMap = QMap<QString, QStringList>;

// "👍 3, yours".
QString chipLabel(const ChipReaction &r);

// Shows the who card over `child` when the pointer rests on it 500 ms, and
// hides it when the pointer leaves. Attached only when a name is known.
class ReactionWhoHover : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestMs = 500;
    // Null (and nothing attached) when no entry has a name.
    static ReactionWhoHover *attach(QWidget *child, std::vector<WhoEntry> who);
    ~ReactionWhoHover() override;
    WhoCard *card() const { return _card; }
    bool pending() const { return _timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ReactionWhoHover(QWidget *child, std::vector<WhoEntry> who);
    void show();
    void hide();
    void place();

    QPointer<QWidget> _child;
    std::vector<WhoEntry> _who;
    QTimer _timer;
    QPointer<WhoCard> _card;
    // The element's ancestors up to the card's parent, watched while the
    // card shows: the card follows the element when any of them moves.
    std::vector<QPointer<QWidget>> _above;
};

// A reaction pill: the emoji and its count, the own ones marked.
class ReactionChip : public QAbstractButton {
    Q_OBJECT
public:
    ReactionChip(const QString &emoji, const QString &count, bool mine, QWidget *parent = nullptr);
    bool mine() const { return _mine; }
    // What the chip reads: "❤️ 2", or "+".
    QString shown() const { return _emoji.isEmpty() ? _count : _emoji + u' ' + _count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QString _emoji, _count;
    bool _mine;
};

class ReactionChips : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    using Toggle = std::function<QCoro::Task<void>(QString emoji)>;
    ReactionChips(QList<ChipReaction> reactions, Toggle onToggle = {}, WhoMap who = {},
                  std::function<void()> onAdd = {}, QWidget *parent = nullptr);
    QList<QAbstractButton *> chips() const { return _chips; }
    // Haptics for a press (a no-op on the desktop).
    void setHaptic(std::function<void()> haptic) { _haptic = std::move(haptic); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    // Each chip's box for a width; the height in `height`.
    std::vector<QRect> boxes(int width, int *height) const;
    double gap() const;

    QList<QAbstractButton *> _chips;
    std::function<void()> _haptic;
};

// The chips of a flat message line, made from its parts: the line's chips
// maker where the line's screen shows reactions as chips.
QWidget *flatLineChips(const kit::ReactionChipsParts &parts);

// One scattered sticker: an emoji at 1.5 rem with a shadow, "+n" when it
// stands for more than itself.
class ReactionSticker : public QAbstractButton {
    Q_OBJECT
public:
    ReactionSticker(ChosenSticker sticker, StickerPlace place, QWidget *parent = nullptr);
    const ChosenSticker &sticker() const { return _sticker; }
    const StickerPlace &place() const { return _place; }
    double grow() const { return _grow; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void growTo(double to);
    // The emoji's shadow for a face of this size, kept while both stay.
    const QImage &shadowOf(const QFont &font, QSizeF face) const;
    // The room around the face the shadow's blur spreads into.
    static constexpr double kShadowRoom = 6;

    ChosenSticker _sticker;
    StickerPlace _place;
    double _grow = 1;
    QPointer<QVariantAnimation> _press;
    mutable QImage _shadow;
    mutable QFont _shadowFont;
    mutable QSizeF _shadowFace;
};

// The bubble with its reactions as stickers laid over it and the room
// below it; one accessible node for them all.
class ReactionStickers : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ReactionStickers(QWidget *child, std::vector<StickerReaction> reactions, QString seed,
                     std::function<void()> onTap = {}, WhoMap who = {}, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    QList<ReactionSticker *> stickers() const { return _stickers; }
    // The room below the bubble: 0.95 rem, 1.5 rem with 8 stickers.
    int below() const;
    // The room at each side for the corner stickers, and under the area for
    // the lowered ones (a widget cannot paint outside its parent); 0 without
    // stickers.
    int side() const;
    int overhang() const;
    void setHaptic(std::function<void()> haptic) { _haptic = std::move(haptic); }
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void lay();

    QWidget *_child;
    QList<ReactionSticker *> _stickers;
    std::function<void()> _haptic;
};

} // namespace quorvel::chat_chrome

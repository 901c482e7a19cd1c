#pragma once

// How the circle screens show a space kind: its label, description, icon,
// hue and short name; the kind badge, the space pill and the kind cards.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/restyle.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace brisomar {
class AppIcon;
class BrisomarPressable;
class Tokens;
} // namespace brisomar

namespace quorvel {

namespace space_kinds {
QString label(SpaceKind kind);       // "Chat & voice", "Text", "Files", "Open space"
QString description(SpaceKind kind);
QString iconKey(SpaceKind kind);     // "headphones", "message-square", "folder", "compass"
QString hue(SpaceKind kind);         // "green", "blue", "amber", "purple"
QString shortName(SpaceKind kind);   // "Voice", "Chat", "Files", "Open"
QString keyName(SpaceKind kind);     // "voice", "text", "files", "open"
QColor retro(SpaceKind kind, bool dark);
// The subtree in a scope whose "hue" is the given hue name.
QWidget *hued(const QString &hue, QWidget *child);
// The form column of the circle forms: at most 640 wide, centred, scrolling.
QWidget *formOf(QList<QWidget *> children);
// The kind badge's square (none under the bevelled chrome) and the ink of
// its icon; the badge widget and the space rows draw it so.
void paintBadgeGround(QPainter &p, const brisomar::Tokens &t, SpaceKind kind, const QRectF &box, bool filled);
QColor badgeInk(const brisomar::Tokens &t, SpaceKind kind, bool filled);
// The whole badge, its icon at 0.56 of the side.
void paintBadge(QPainter &p, const brisomar::Tokens &t, SpaceKind kind, const QRectF &box, bool filled, bool rtl);
} // namespace space_kinds

// A square of the kind's hue with its icon.
class SpaceKindBadge : public QWidget {
    Q_OBJECT
public:
    SpaceKindBadge(SpaceKind kind, double size, bool filled, QWidget *parent = nullptr);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    SpaceKind _kind;
    double _size;
    bool _filled;
    brisomar::AppIcon *_icon;
    QColor _ink;
};

// A space in brief: a pill holding its kind's 22-pixel badge and its name
// (paper-2, unfilled under the bevelled chrome).
class SpacePill : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    SpacePill(SpaceKind kind, const QString &name, QWidget *parent = nullptr);
    QString name() const;
    SpaceKind kind() const { return _kind; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    SpaceKind _kind;
    QLabel *_name;
};

// Parts side by side at their own size, wrapped into lines of the width
// given; each line at the start edge, or centred.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    WrapRow(const QList<QWidget *> &parts, bool centred, int gap, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    QList<QWidget *> _parts;
    bool _centred;
    int _gap;
};

// The kind chooser under "What it's for": a card per kind, side by side
// from 540 pixels of width, stacked below.
class SpaceKindCards : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 540;
    SpaceKindCards(SpaceKind kind, std::function<void(SpaceKind)> onPick, QWidget *parent = nullptr);
    bool wide() const { return _wide; }
    QList<brisomar::BrisomarPressable *> cards() const;
    // Another kind chosen: the cards stay, their looks move over 160 ms.
    void setKind(SpaceKind kind);
    SpaceKind kind() const { return _kind; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void place();
    SpaceKind _kind;
    bool _wide = false;
    QWidget *_caption;
    QList<QWidget *> _cards;
};

} // namespace quorvel

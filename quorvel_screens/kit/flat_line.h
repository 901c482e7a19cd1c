#pragma once

#include "quorvel_screens/kit/restyle.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

namespace quorvel::kit {

struct PresenceShown;

namespace flat_line {

// Whether two message times are more than 5 minutes apart, in either order
// (exactly 5 minutes is not apart); the lists start a new group then.
bool apart(const QDateTime &a, const QDateTime &b);

// A span to append after a message's words.
struct MarkSpan {
    QString text;
    QFont font;
    QColor color;
    // The span as rich text, escaped.
    QString html() const;
};
// "  (held for review)", translated, at 0.78 of the style's size, weight
// 400, the colour at 55 %.
MarkSpan heldMark(const QFont &style, const QColor &color);
// "  (edited)", untranslated, in the same style.
MarkSpan editedMark(const QFont &style, const QColor &color);
// The tappable form: two spaces and a translated "(edited)" that opens
// onTap, named key.
QWidget *editedMark(const QFont &style, const QColor &color, const QString &key, std::function<void()> onTap);

// A z × z picture covering its box from base64 text; null when the text is
// empty or not base64.
QWidget *pictureOfSpace(QWidget *context, const QString &picture, double size);
// The same picture as a face: framed under the dial-up chrome, else round.
QWidget *faceOfPicture(QWidget *context, const QString &picture, double size);
// A space person's face: their space picture, else the shared avatar of
// "space:<id>" with their name.
QWidget *spaceFace(QWidget *context, const QString &picture, const QString &personId, const QString &name,
                   double size, const PresenceShown *presence = nullptr);

} // namespace flat_line

struct Reaction {
    int count = 0;
    QString emoji;
    bool mine = false;
};

// The chips under a message: one per reaction, and "+" when adding is
// offered. The line's maker hands in how they are made; a plain row otherwise.
struct ReactionChipsParts {
    QList<Reaction> reactions;
    std::function<void(const QString &emoji)> onTap;
    QMap<QString, QStringList> reactedBy;
    std::function<void()> onAdd;
    QString key;
};
using ReactionChipsFactory = std::function<QWidget *(const ReactionChipsParts &)>;

struct FlatLineFields {
    QString name;
    QDateTime time;
    bool startsGroup = false;
    std::function<QWidget *(double size)> face;
    std::function<QWidget *(QWidget *context, double maxWidth)> body;
    std::optional<QColor> nameInk;
    QString nameEffect;
    QString namePlate;
    // Shows the name on its plate (the name plates' NameTag); without it,
    // or without a plate, the name shows plainly.
    std::function<QWidget *(const QString &name, const QString &plate, const QFont &font, const QColor &ink)> nameTag;
    std::function<QWidget *(double size)> badge;
    bool highlighted = false;
    std::function<void()> onMessageMenu;
    std::function<void()> onPerson;
    QList<Reaction> reactions;
    QString reactionsKey;
    QMap<QString, QStringList> reactedBy;
    std::function<void(const QString &emoji)> onReact;
    std::function<void()> onAddReaction;
    // Makes the reaction chips; none: the plain row.
    ReactionChipsFactory chips;
    QWidget *footer = nullptr;
};

// A message as a line, not a bubble: the face at the start, the head row
// of name, badge and time, the body and its reaction chips. Only the line
// that opens a group shows the face and the head row.
class FlatLine : public QWidget {
    Q_OBJECT
public:
    explicit FlatLine(FlatLineFields fields, QWidget *parent = nullptr);

    static bool apart(const QDateTime &a, const QDateTime &b) { return flat_line::apart(a, b); }
    static double faceSize(const brisomar::Tokens &t);
    // Where a line's words start; other rows of a flat list indent by it.
    static double wordsLeft(const brisomar::Tokens &t);
    // The inner inset (start, top, end, bottom) and the margin above.
    static QMarginsF insetOf(const brisomar::Tokens &t, bool highlighted, bool startsGroup);
    static double marginAbove(const brisomar::Tokens &t, bool highlighted, bool startsGroup);
    // The body's widest, for a window of this width.
    static double bodyWidthOf(const brisomar::Tokens &t, double windowWidth);

    const FlatLineFields &fields() const { return _f; }
    QWidget *faceColumn() const { return _faceColumn; }
    QWidget *head() const { return _head; }
    QWidget *body() const { return _body; }
    QWidget *chips() const { return _chips; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void build(const brisomar::Tokens &t);
    void restyle();
    void pressable(QWidget *part);
    FlatLineFields _f;
    bool _built = false;
    QVBoxLayout *_words = nullptr;
    QWidget *_faceColumn = nullptr;
    QWidget *_head = nullptr;
    QLabel *_name = nullptr;
    QLabel *_time = nullptr;
    QWidget *_body = nullptr;
    QWidget *_chips = nullptr;
    QPointer<QWidget> _window;
};

// The centred day heading of a message list.
class DayTurn : public Restyled<QWidget> {
    Q_OBJECT
public:
    explicit DayTurn(const QString &text, QWidget *parent = nullptr);

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    QLabel *_label;
};

// A ground with a bar on its start edge under some content.
class QuoteGround : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor ground;
        QColor bar;
        double radius = 4;
        QMarginsF inner; // start, top, end, bottom
        std::optional<QMarginsF> outer;
    };
    QuoteGround(Look look, QWidget *content, QWidget *parent = nullptr);
    static constexpr double kBar = 3;
    // The bar's path in a box: min(3, width) wide on the start edge, its
    // outer corners rounded.
    static QPainterPath barPath(const QRectF &box, double radius, bool rtl);
    void setLook(Look look);

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void place();
    Look _look;
};

// A quoted message: the sender in the accent, two lines of the text.
class FlatQuote : public Restyled<QWidget> {
    Q_OBJECT
public:
    FlatQuote(const QString &name, const QString &text, QColor color, QWidget *parent = nullptr);
    QuoteGround *ground() const { return _ground; }
    // Reads the words' ink from this token on every look change instead.
    void followInk(QString token);

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    QColor _color;
    QString _inkToken;
    QuoteGround *_ground;
    QLabel *_name = nullptr;
    QLabel *_text = nullptr;
};

} // namespace quorvel::kit

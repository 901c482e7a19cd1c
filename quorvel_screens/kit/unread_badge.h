#pragma once

// The unread mark of lists: a count pill ("@" ahead of it for mentions,
// "99+" from 100 on) or, with no count, a plain dot.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace brisomar {
class Tokens;
}

namespace quorvel::kit {

struct UnreadBadge {
    std::optional<int> count;
    QColor colour;
    // None: black or white, whichever reads on the colour.
    std::optional<QColor> textColour = {};
    bool square = false;
    bool mentions = false;
    // The text setting's scale of the list it stands in: the text grows by
    // it, the pill's height with it from 1 up.
    double textScale = 1;
    // The whole badge against a list row's (the jump arrow's is smaller).
    double scale = 1;
    // A one-pixel edge round it (the dial-up look's count).
    std::optional<QColor> edge = {};

    // "@" for mentions, then the count: nothing below 1, "99+" from 100 on.
    QString text() const;
    // What a reader says; empty without mentions (the row says the count).
    QString spokenLabel() const;
    // A pill when there is text, else the dot.
    bool pill() const { return !text().isEmpty(); }
    QSizeF size(const brisomar::Tokens &t) const;
    QColor ink() const;
    // Paints the badge centred in box.
    void paint(QPainter &p, const brisomar::Tokens &t, const QRectF &box) const;
};

QString unreadBadgeText(std::optional<int> count, bool mentions);

} // namespace quorvel::kit

/*
 * Answers a label's size questions from one shared table and falls back to QLabel's own text
 * shaping on a miss. Each override turns the label's current properties into a key, tagged with a
 * letter for the kind of question, and hands remembered() the work to run if the key is new.
 * Nothing is cleared when a label changes, because a changed property makes a different key.
 */
#include "quorvel_screens/kit/wrap_label.h"

#include <QFont>
#include <QHash>

#include <tuple>

namespace quorvel::kit {

namespace {

// What a shaped answer depends on.
struct Asked {
    char what;
    int width;
    QString text;
    QFont font;
    int format, wrap, indent, margin, frame;
    QMargins margins;
    bool operator==(const Asked &o) const {
        return std::tie(what, width, format, wrap, indent, margin, frame) ==
                   std::tie(o.what, o.width, o.format, o.wrap, o.indent, o.margin, o.frame) &&
               margins == o.margins && text == o.text && font == o.font;
    }
};

// Must stay in step with operator==: a field that affects the answer belongs in both, and equal
// keys must hash alike.
size_t qHash(const Asked &a, size_t seed = 0) {
    return qHashMulti(seed, a.what, a.width, a.text, a.font, a.format, a.wrap, a.indent, a.margin, a.frame,
                      a.margins.left(), a.margins.top(), a.margins.right(), a.margins.bottom());
}

// The shaped answers of the UI thread's labels: a pure memo of Qt's own,
// dropped whole when it grows past a few thousand.
QHash<Asked, QSize> &answers() {
    static QHash<Asked, QSize> kept;
    return kept;
}

template <typename Work>
QSize remembered(Asked asked, Work work) {
    QHash<Asked, QSize> &all = answers();
    if (const auto it = all.constFind(asked); it != all.cend())
        return *it;
    const QSize made = work();
    // Emptied before the insert, so the table holds 4096 answers at the most.
    if (all.size() >= 4096)
        all.clear();
    all.insert(std::move(asked), made);
    return made;
}

} // namespace

static Asked askedOf(const WrapLabel &l, char what, int width) {
    return Asked{what,          width,          l.text(),       l.font(),         int(l.textFormat()),
                 l.wordWrap(), l.indent(), l.margin(), l.frameWidth(), l.contentsMargins()};
}

int WrapLabel::heightForWidth(int width) const {
    // The key holds no pixmap, so a label showing one skips the table.
    if (!pixmap().isNull())
        return QLabel::heightForWidth(width);
    return remembered(askedOf(*this, 'h', width), [&] { return QSize(0, QLabel::heightForWidth(width)); }).height();
}

QSize WrapLabel::sizeHint() const {
    if (!pixmap().isNull())
        return QLabel::sizeHint();
    return remembered(askedOf(*this, 's', 0), [&] { return QLabel::sizeHint(); });
}

QSize WrapLabel::minimumSizeHint() const {
    if (!pixmap().isNull())
        return QLabel::minimumSizeHint();
    return remembered(askedOf(*this, 'm', 0), [&] { return QLabel::minimumSizeHint(); });
}

} // namespace quorvel::kit

#pragma once

// The "Vouches" section of a profile card: how many of the user's friends
// vouch for the person shown (for the user on their own card), their names
// on a press, and until when the user's own vouch for them lasts.

#include "quorvel_messaging/friends/buddy.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class Buddies;

class VouchesLine : public QWidget {
    Q_OBJECT
public:
    // Makes the card's section from a title, its content and a key; the
    // plain one stacks a small heading above the content.
    using Section = std::function<QWidget *(const QString &title, QWidget *content, const QString &key)>;
    VouchesLine(Buddies *buddies, std::optional<Buddy> buddy, Section section = {}, QWidget *parent = nullptr);

    bool open() const { return _open; }
    // The plain section maker.
    static QWidget *plainSection(const QString &title, QWidget *content, const QString &key);

private:
    void rebuild();
    QPointer<Buddies> _buddies;
    std::optional<Buddy> _buddy;
    Section _section;
    bool _open = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_shown = nullptr;
};

} // namespace quorvel

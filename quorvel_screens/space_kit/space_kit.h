#pragma once

#include "quorvel_screens/kit/choices.h"

// What the circle screens take from the space screen: the page of a space,
// the blend marks, the circle tag chip, a person's face and picture in a
// space room and the live speaking levels of the running call. The space
// screen fills these in; each piece left empty falls back to a plain one
// (a page that says the space screen is missing, kit avatars, no marks).

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QRectF;

namespace brisomar {
class Tokens;
}

namespace quorvel {
class HangoutRoom;
class VoiceChannel;
struct BlendTag;
} // namespace quorvel

namespace quorvel::space_kit {

// Live speaking levels (0 to 1) of the user's running call, by person id
// ("music" for a song); changed on every new sample.
class CallLevels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QHash<QString, double> levels() const { return _levels; }
    double of(const QString &id) const { return _levels.value(id, 0); }
    void setLevels(QHash<QString, double> levels);

Q_SIGNALS:
    void changed();

private:
    QHash<QString, double> _levels;
};

struct SpaceKit {
    // The page of a space.
    std::function<QWidget *(const VoiceChannel &space)> hangoutScreen;
    // The badge of a blend space at a size (52, 40, 36, 32, 28), live or not.
    std::function<QWidget *(double size, bool live)> blendBadge;
    // The same badge painted into a row's box (a square).
    std::function<void(QPainter &p, const brisomar::Tokens &t, const QRectF &box, bool live)> paintBlendBadge;
    // The small mark of a blended space (18 in rows, 16 in the strip).
    std::function<QWidget *(double size)> blendMark;
    // A chip with a dot in the tag's hue and its name.
    std::function<QWidget *(const BlendTag &tag, bool compact)> circleTagChip;
    // A person's face in a space room.
    std::function<QWidget *(HangoutRoom *room, const QString &id, const QString &name, double size)> spaceFace;
    // The picture a person told a space room, handed to shown (null when none).
    std::function<void(HangoutRoom *room, const QString &id, std::function<void(QImage)> shown)> spacePicture;
    // The levels of the user's running call; none when no call runs.
    std::function<CallLevels *()> callLevels;
    // The sheet of actions on one space; a row's list gives its own choices
    // and "Open".
    std::function<void(QWidget *context, const VoiceChannel &space, QList<kit::Choice> more,
                       std::function<void()> onOpen)>
        spaceMenu;
};

// The pieces, each through the kit's own or its fallback.
QWidget *hangoutScreenOf(const SpaceKit &kit, const VoiceChannel &space);
QWidget *blendBadgeOf(const SpaceKit &kit, double size, bool live);
// The fallback is the link icon on the paper's third colour.
void paintBlendBadgeOf(const SpaceKit &kit, QPainter &p, const brisomar::Tokens &t, const QRectF &box, bool live,
                       bool rtl);
QWidget *blendMarkOf(const SpaceKit &kit, double size);
QWidget *circleTagChipOf(const SpaceKit &kit, const BlendTag &tag, bool compact);
QWidget *spaceFaceOf(const SpaceKit &kit, HangoutRoom *room, const QString &id, const QString &name, double size);
double callLevelOf(const SpaceKit &kit, const QString &id);

} // namespace quorvel::space_kit

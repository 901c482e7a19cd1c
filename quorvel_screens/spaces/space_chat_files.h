#pragma once

// The space chat's file pieces: the strip of files picked for the next
// message, and a message still being sent (its words, its files with their
// progress or failure).

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/files/space_outgoing.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include "brisomar/src/components/pressable.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace brisomar {
class IconTap;
}

namespace quorvel {

class Circles;
class HangoutRoom;

namespace hangout_screen {

namespace space_chat_files {
inline constexpr int mostPicked = 10;
// A path's own file name: after its last "\", then after its last "/".
QString pickedName(const QString &path);
// The kind a picked file shows as, from its name and the name's MIME type.
FileKind pickedKind(const QString &path);
// Whether the user may write in the room's chat (in a thread, comment): the
// room's roles, and in a circle's space the circle's word (its write
// permission in the space, and who may post in a read-only one).
bool spaceMayWrite(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread);
// Whether files may go with a message there: the user may write, and the
// circle gives its files permission in the space.
bool spaceMayAttachIn(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread);
// As spaceMayAttachIn, with a picker and a store there to add files with.
bool spaceMayAttach(const SpaceServices &s, const HangoutRoom &room, const std::optional<QString> &thread);
// Of `picked` new files with `already` in the strip: how many are taken
// (up to 10 in all), and whether some did not fit.
struct PickTake {
    int take = 0;
    bool over = false;
    bool operator==(const PickTake &) const = default;
};
PickTake pickTake(int picked, int already);
// A picture file read to cover a square of side device pixels (cropped to
// fill); null when it can't be read as a picture or is too large to decode.
QImage coverFromFile(const QString &path, int side);
} // namespace space_chat_files

// One picked file: its picture covering the tile, else the kind's badge and
// the name; a button over the top end corner takes it off.
class SpacePickedTile : public QWidget {
    Q_OBJECT
public:
    SpacePickedTile(PickedFile file, std::function<void(const PickedFile &)> remove, QWidget *parent = nullptr);
    const PickedFile &file() const { return _file; }
    QString name() const { return _name; }
    // The picture drew (else the named tile shows).
    bool pictured();
    brisomar::IconTap *removeButton() const { return _remove; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    double side() const;
    void place();

    PickedFile _file;
    QString _name;
    FileKind _kind;
    brisomar::IconTap *_remove = nullptr;
    QImage _picture;
    int _pictureSide = -1;
};

// The picked files above the composer's field, in the order picked.
class SpacePickedStrip : public QScrollArea {
    Q_OBJECT
public:
    SpacePickedStrip(std::vector<PickedFile> picked, std::function<void(const PickedFile &)> remove,
                     QWidget *parent = nullptr);
    QList<SpacePickedTile *> tiles() const;

protected:
    bool event(QEvent *e) override;

private:
    void fit();
    QWidget *_row = nullptr;
};

// The line of a message still being sent with its files: its files, words,
// progress, and "Try again" and "Don't send" once it failed, through the
// services' files store. Flat (flat unset: in a circle's space) it stands at
// the words' edge of the flat lines in others' bubble colours; else at the
// end in the user's own. At most 72 % of the window wide and never wider
// than its room. It follows the room: the files' progress redraws it.
class SpaceGoing : public QWidget {
    Q_OBJECT
public:
    SpaceGoing(SpaceServices services, HangoutRoom *room, std::shared_ptr<OutgoingMessage> message,
               std::optional<bool> flat = std::nullopt, QWidget *parent = nullptr);
    const std::shared_ptr<OutgoingMessage> &message() const { return _message; }
    bool flat() const;
    // The bubble's width limit now.
    double widthLimit() const;
    SpaceOutgoing *bubble() const { return _bubble; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void build();
    // What the bubble shows of the message now: made again when it changes.
    QString stateNow() const;
    // The bubble's ground, ink and border under the look now.
    using Look = std::tuple<QColor, QColor, QColor>;
    Look lookNow() const;

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    std::shared_ptr<OutgoingMessage> _message;
    std::optional<bool> _flat;
    SpaceOutgoing *_bubble = nullptr;
    QString _state;
    Look _look;
    int _builtWidth = -1;
};

// The lines of the room's top-level messages still being sent, oldest first.
QList<QWidget *> spaceOutgoingRows(const SpaceServices &s, HangoutRoom *room);

} // namespace hangout_screen
} // namespace quorvel

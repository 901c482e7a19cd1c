#pragma once

// The files of a message in a space's chat: pictures and videos as tiles
// that bring their full picture themselves, every other file as a chip, a
// voice message as a chip with a play mark. Pressing one opens the file.

#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/space_file.h"

#include "brisomar/src/components/pressable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class FilesStore;
namespace file_face {
class MarkSpot;
}

namespace chat_files {
// Tiles fetch pictures up to 12 MiB by themselves.
inline constexpr qint64 fetchMost = 12582912;
// A picture that can be drawn here (no SVG), or a video: a tile.
bool drawsPicture(const SpaceFile &file);
bool tiled(const SpaceFile &file);
// One picture's tile height at width x: 0.75 x without the picture's size,
// else its proportions, within 0.5 x and 1.34 x.
double heightOf(const SpaceFile &file, double x);
// The pixel width a tile's picture is decoded at: within 64 to 2048.
int decodeWidth(double width, double ratio);
struct Place {
    std::size_t index = 0; // in the message's files
    QRectF box;            // from the start edge
    bool tile = false;
};
// Where each file stands within width a: the tiles (one of a × heightOf,
// else squares of (a − s) / 2 two to a row), then each chip below a gap s
// (none above the first of a message without tiles).
std::vector<Place> places(const std::vector<SpaceFile> &files, double a, double s, double chipHeight);
} // namespace chat_files

// What the views take from the running app.
struct ChatFilesServices {
    QPointer<FilesStore> store;
    FilesChannel space;
    // Opens a file from the chat (its preview).
    std::function<void(QWidget *context, FilesChannel space, SpaceFile file)> open = {};
};

// One picture or video tile: the thumbnail or the badge, then the picture
// of the local copy once there is one.
class ChatPicture : public brisomar::BrisomarPressable {
    Q_OBJECT
public:
    ChatPicture(ChatFilesServices services, SpaceFile file, QWidget *parent = nullptr);
    void setFile(SpaceFile file);
    const SpaceFile &file() const { return _file; }
    std::optional<QString> path() const { return _path; }
    // The local copy's picture, decoded for a device ratio, drew (else the
    // thumbnail or the badge).
    bool pictured(double ratio = 1);
    // The picture over the whole app (a video opens instead).
    void showPicture();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void bring();
    void paintTile(QPainter &p, const QRectF &box, const brisomar::PressState &state);
    void placeMark();

    ChatFilesServices _s;
    SpaceFile _file;
    file_face::MarkSpot *_playMark = nullptr;
    std::optional<QString> _path;
    QImage _picture;
    int _pictureWidth = -1;
    QImage _thumb;
    bool _thumbRead = false;
    int _turn = 0;
};

// One chip: the badge (a play mark for a voice message), the name and a
// line of kind and size.
class ChatFileChip : public brisomar::BrisomarPressable {
    Q_OBJECT
public:
    ChatFileChip(ChatFilesServices services, SpaceFile file, bool voice, QColor ground, QColor ink, QColor border,
                 QWidget *parent = nullptr);
    QString name() const;
    QString detail() const;
    // Invalid colours take the look's paper, ink and rule.
    void setColours(QColor ground, QColor ink, QColor border);
    QSize sizeHint() const override;

private:
    void paintChip(QPainter &p, const QRectF &box, const brisomar::PressState &state);

    ChatFilesServices _s;
    SpaceFile _file;
    bool _voice;
    QColor _ground, _ink, _border;
};

class SpaceChatFiles : public QWidget {
    Q_OBJECT
public:
    // mine: lined up at the row's end, else at its start.
    SpaceChatFiles(ChatFilesServices services, std::vector<SpaceFile> files, bool voice, bool mine, double width,
                   QColor ground, QColor ink, QColor border, QWidget *parent = nullptr);
    QList<ChatPicture *> pictures() const { return _pictures; }
    QList<ChatFileChip *> chips() const { return _chips; }
    // The chips' colours, as the constructor takes them.
    void setColours(QColor ground, QColor ink, QColor border);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();
    double fileWidth() const;

    std::vector<SpaceFile> _files;
    bool _mine;
    double _width;
    QList<ChatPicture *> _pictures;
    QList<ChatFileChip *> _chips;
    QSize _hint;
};

} // namespace quorvel

#pragma once

// The square that stands for a file wherever one is shown: the kind badge
// (the kind's icon on its hue), the file's face (its thumbnail, else the
// badge) and a grid tile's picture (the thumbnail filling the tile, else the
// kind's icon and ending). Videos get a round play mark over the picture.
// Faces and tiles repaint when the thumbnails service says one is ready.

#include "quorvel_messaging/files/space_file.h"

#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <list>
#include <memory>

class QPainter;

namespace quorvel {

class LocalThumbs;

// The kind's ink under the bevelled chrome, light or dark by the theme.
QColor fileRetroInk(const brisomar::Tokens &t, FileKind kind);

namespace file_face {
// The drawn icon of a kind.
stelvane::icons::LucideIcon iconOf(FileKind kind);
// The hue colour of a kind and its 16 % wash.
QColor hueOf(const brisomar::Tokens &t, FileKind kind);
QColor washOf(const brisomar::Tokens &t, FileKind kind);
// The ending a tile shows under its icon: 1 to 5 characters, upper case;
// empty otherwise.
QString tileEnding(const QString &name);
// A tile's play mark: 0.28 of its width, within 28 to 56.
double tileMarkSide(double width);
// The pixel width a thumbnail is decoded at: width (400 when not finite)
// times the ratio, rounded, within 16 to 1024.
int thumbDecodeWidth(double width, double ratio);
// Paints the kind badge into box.
void paintBadge(QPainter &p, const brisomar::Tokens &t, FileKind kind, const QRectF &box);
// The round play mark of side centred in box.
void paintVideoMark(QPainter &p, const QRectF &box, double side);
// The bytes decoded to cover a box of size (cropped to fill) at ratio; a
// null image when they are no picture.
QImage coverPicture(const QByteArray &bytes, QSizeF size, double ratio);

// A mark that is only painted has no widget of its own: this empty,
// see-through child stands where it is drawn and carries its key.
class MarkSpot : public QWidget {
public:
    MarkSpot(const QString &key, QWidget *parent);
    // Stands over where, or goes when there is none.
    void standAt(const std::optional<QRectF> &where);
};
} // namespace file_face

class FileBadge : public QWidget {
    Q_OBJECT
public:
    FileBadge(FileKind kind, double size, QWidget *parent = nullptr);
    FileKind kind() const { return _kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FileKind _kind;
    double _size;
};

// The decoded thumbnails of the faces and tiles drawn last, within a budget
// of bytes: drawing one makes it the newest, and the oldest go first, so a
// long grid keeps only the pictures near where it is scrolled. Bytes that do
// not decode are kept as a null picture, so they are not tried again.
class ThumbPictures {
public:
    explicit ThumbPictures(qint64 budget);
    ThumbPictures(const ThumbPictures &) = delete;
    ThumbPictures &operator=(const ThumbPictures &) = delete;
    // The picture of file id for a box of size at ratio, decoded from bytes
    // when none is kept for them.
    QImage picture(const QString &id, const QByteArray &bytes, QSizeF size, double ratio);
    void setBudget(qint64 budget);
    qint64 budget() const { return _budget; }
    qint64 held() const { return _held; }
    int count() const { return int(_order.size()); }

private:
    struct Kept {
        QString key;
        QByteArray from;
        QImage picture;
        qint64 cost = 0;
    };
    void trim();
    qint64 _budget;
    qint64 _held = 0;
    std::list<Kept> _order; // newest first
    QHash<QString, std::list<Kept>::iterator> _byKey;
};

// What an upload's status dot says: still going, added, or failed.
enum class TransferDot { going, done, failed };

namespace file_face {
// The dot over a badge's bottom end corner: a circle standing 4 px outside
// it, or under the bevelled chrome a square standing 2 px outside.
QRectF transferDotBox(const QRectF &badge, bool bevel, bool rightToLeft);
} // namespace file_face

// An upload's kind badge (40 px) with its status dot.
class TransferBadge : public QWidget {
    Q_OBJECT
public:
    TransferBadge(FileKind kind, TransferDot dot, QWidget *parent = nullptr);
    TransferDot dot() const { return _dot; }
    QSize sizeHint() const override;
    // Where the badge stands inside the widget.
    QRectF badgeBox() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FileKind _kind;
    TransferDot _dot;
};

// Shared by the face and the tile: the thumbnail bytes of the file, asked of
// the thumbnails service (the record's own without one), decoded once per
// size and kept while a new one decodes; with shared pictures, kept there
// instead.
class FileThumbHolder {
public:
    FileThumbHolder(SpaceFile file, LocalThumbs *thumbs, std::shared_ptr<ThumbPictures> pictures = {});
    const SpaceFile &file() const { return _file; }
    void setFile(SpaceFile file);
    std::optional<QByteArray> bytes() const;
    // The picture for a box of size at ratio; null when the bytes do not decode.
    QImage picture(const QByteArray &bytes, QSizeF size, double ratio);
    LocalThumbs *thumbs() const;

private:
    SpaceFile _file;
    QPointer<LocalThumbs> _thumbs;
    std::shared_ptr<ThumbPictures> _pictures;
    QByteArray _decodedFrom;
    QSize _decodedAt;
    QImage _picture;
};

class FileFace : public QWidget {
    Q_OBJECT
public:
    FileFace(SpaceFile file, double size, LocalThumbs *thumbs, QWidget *parent = nullptr,
             std::shared_ptr<ThumbPictures> pictures = {});
    void setFile(SpaceFile file);
    // A decodable thumbnail is shown rather than the badge.
    bool showsPicture();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeMark();

    FileThumbHolder _holder;
    double _size;
    file_face::MarkSpot *_mark = nullptr;
};

class FileTilePicture : public QWidget {
    Q_OBJECT
public:
    FileTilePicture(SpaceFile file, LocalThumbs *thumbs, QWidget *parent = nullptr,
                    std::shared_ptr<ThumbPictures> pictures = {});
    void setFile(SpaceFile file);
    bool showsPicture();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeMark();

    FileThumbHolder _holder;
    file_face::MarkSpot *_mark = nullptr;
};

} // namespace quorvel

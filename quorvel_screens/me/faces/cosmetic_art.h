#pragma once

// Which cosmetics have pictures among the app's assets, and the two picture
// cosmetics laid over an area: a profile card's banner and the frame about
// a whole card. Everything without a picture falls back to a drawing made
// by code. `CosmeticArt` is one per client, in the view kit's scope.

#include "quorvel_messaging/me/cosmetics.h"

#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::faces {

class CosmeticArt : public QObject {
    Q_OBJECT
public:
    // The asset paths the app carries, or none when they can't be listed.
    using Manifest = std::function<std::optional<QStringList>()>;
    // The bundled resources under ":/assets/cosmetics/".
    static std::optional<QStringList> bundled();

    explicit CosmeticArt(Manifest manifest = bundled, QObject *parent = nullptr);

    // False for a coded cosmetic. The first ask starts reading the manifest
    // (once) and answers false; `changed` tells when pictures are known.
    bool has(const Cosmetic &c);
    // The picture to draw: the animated one when wanted or when there is no
    // still, else the still one; none without art.
    std::optional<QString> artOf(const Cosmetic &c, bool animate) const;
    bool loaded() const { return _loaded; }
    // Reads a picture's bytes (the first frame); none when it can't.
    static QImage read(const QString &asset);

Q_SIGNALS:
    void changed();

private:
    void load();

    Manifest _manifest;
    QSet<QString> _paths;
    bool _loaded = false;
    bool _started = false;
};

// The services of the cosmetics screens, handed down through the view
// kit's scope (`stelvane::view::Scope<ArtKit>`).
struct ArtKit {
    QPointer<CosmeticArt> art;
    bool operator==(const ArtKit &) const = default;
};

// The room frames take beyond a card.
struct CardFrameRoom {
    // A picture frame's room about a card of this width.
    static QMarginsF reach(double width);
    // 0.26 × width on every side for a coded frame, else a picture frame's.
    static QMarginsF reachOf(const QString &worn, double width);
};

// One band of a picture frame: taken from the picture between two rows
// (pixels) and drawn at a height from a top (logical, card coordinates).
struct FrameBand {
    double fromRow = 0, toRow = 0;
    double top = 0, height = 0;
};
// The picture frame's bands over a card: the four stretching bands follow
// the card's height, the others keep theirs (or shrink inside the card when
// a short card would squeeze the stretching ones below 0.15).
std::vector<FrameBand> frameBands(QSize picturePixels, QSizeF card);
// Drawn across x from -146.5 to 877.5 frame units.
void paintPictureFrame(QPainter &painter, const QImage &picture, QSizeF card);

// A card with its frame: a coded frame's two halves about it, or a picture
// frame over it once the picture has loaded; the card alone without either.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    CardFrame(QString worn, QWidget *card, QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    bool framed() const { return _behind || !_picture.isNull(); }
    const QString &askedFor() const { return _askedFor; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void refresh();

    QString _worn;
    std::optional<Cosmetic> _cosmetic;
    QPointer<QWidget> _card;
    QWidget *_behind = nullptr;
    QWidget *_front = nullptr;
    QPointer<CosmeticArt> _art;
    QImage _picture;
    QString _askedFor;
};

// The banner at the top of a profile card: the person's own picture, else
// the banner cosmetic's picture or its two colours, else the fallback.
class CosmeticBanner : public QWidget {
    Q_OBJECT
public:
    CosmeticBanner(QString bannerId, std::function<void(QPainter &, const QRectF &)> fallback, QString ownPicture = {},
                   QWidget *parent = nullptr);
    // What is shown: "own", "art", "colours" or "fallback".
    QString shown() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    void refresh();

    QString _id;
    std::function<void(QPainter &, const QRectF &)> _fallback;
    std::optional<Cosmetic> _cosmetic;
    QImage _own;
    QImage _art;
    QPointer<CosmeticArt> _arts;
};

} // namespace quorvel::faces

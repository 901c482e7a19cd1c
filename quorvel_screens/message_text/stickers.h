#pragma once

// The sticker packs that ship with the app ("assets/stickers/<pack>/…"), the
// names stickers travel under, and a sticker drawn from its name.

#include "stelvane_base/pending.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct StickerPack {
    QString id;
    QString title;
    QStringList assets; // sorted by path
};

// "assets/stickers/love/heart.webp" -> "love-heart".
QString stickerName(const QString &assetPath);

// Reads the shipped asset list once and serves the packs from it. One per app.
class StickerShelf {
public:
    // Every asset path that ships; throws when the list cannot be read.
    using AssetLister = std::function<QCoro::Task<QStringList>()>;
    // The bytes of an asset path, or none.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &path)>;
    // The app's resources under ":/assets".
    static AssetLister resourceLister();
    static AssetReader resourceReader();

    explicit StickerShelf(AssetLister lister = resourceLister(), AssetReader reader = resourceReader());

    // The packs with at least one sticker; none when the list fails.
    QCoro::Task<QList<StickerPack>> packs();
    QCoro::Task<std::optional<QString>> asset(QString name);
    std::optional<QByteArray> read(const QString &path) const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// A received sticker: a square of `side` logical pixels; the word "Sticker"
// when no shipped image has the name.
class SpaceSticker : public QWidget {
    Q_OBJECT
public:
    SpaceSticker(StickerShelf &shelf, QString name, int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_side, _side}; }
    bool looking() const { return _looking; }
    const std::optional<QString> &found() const { return _found; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QCoro::Task<void> look(StickerShelf shelf);

    QString _name;
    int _side;
    bool _looking = true;
    std::optional<QString> _found;
    QImage _image;
};

} // namespace quorvel

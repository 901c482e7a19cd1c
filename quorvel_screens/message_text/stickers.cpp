/*
 * Groups asset paths into sticker packs and shows a single sticker, found by name, in a fixed
 * square. StickerShelf runs its lister once and keeps the packs in a State shared by its copies;
 * callers arriving meanwhile wait for the same result. SpaceSticker starts look() from its
 * constructor, which finds the path, decodes the bytes and asks for a repaint. Until then it
 * paints nothing, afterwards the picture or a word in its place.
 */
#include "quorvel_screens/message_text/stickers.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace quorvel {

namespace {

struct PackName {
    const char *id;
    const char *title;
};
// Packs come out in this order, and folders not named here are left out.
constexpr PackName kPacks[] = {
    {"quorvel", "Quorvel"}, {"love", "Love"}, {"party", "Party"}, {"sweet", "Sweet"}, {"mischief", "Mischief"},
};

QList<StickerPack> packsOf(const QStringList &assets) {
    QList<StickerPack> out;
    for (const PackName &p : kPacks) {
        // The closing slash keeps a folder whose name merely begins with a pack's id from
        // matching.
        const QString prefix = QStringLiteral("assets/stickers/") + QLatin1String(p.id) + u'/';
        QStringList mine;
        for (const QString &a : assets)
            if (a.startsWith(prefix) && (a.endsWith(QLatin1String(".webp")) || a.endsWith(QLatin1String(".png"))))
                mine << a;
        if (mine.isEmpty())
            continue;
        std::sort(mine.begin(), mine.end());
        out.append({QLatin1String(p.id), QLatin1String(p.title), mine});
    }
    return out;
}

} // namespace

// Joins folder and file name: "assets/stickers/love/cat.webp" gives "love-cat". asset() compares
// against this, so cat.png and cat.webp in one folder share a name and the first in sorted order,
// the png, is found.
QString stickerName(const QString &assetPath) {
    const QStringList parts = assetPath.split(u'/');
    QString last = parts.value(parts.size() - 1);
    last.remove(QStringLiteral(".webp")).remove(QStringLiteral(".png"));
    return parts.value(parts.size() - 2) + u'-' + last;
}

// Held through a shared pointer so a listing under way can finish after the shelf is gone. running
// is set only during that listing, packs once it has ended.
struct StickerShelf::State {
    AssetLister lister;
    AssetReader reader;
    std::optional<QList<StickerPack>> packs;
    std::shared_ptr<stelvane::Pending<QList<StickerPack>>> running;
};

StickerShelf::AssetLister StickerShelf::resourceLister() {
    return []() -> QCoro::Task<QStringList> {
        QStringList out;
        QDirIterator it(QStringLiteral(":/assets"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(2); // without ":/"
        co_return out;
    };
}

StickerShelf::AssetReader StickerShelf::resourceReader() {
    return [](const QString &path) -> std::optional<QByteArray> {
        // Puts back the ":/" that resourceLister() cut off.
        QFile file(QStringLiteral(":/") + path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
}

StickerShelf::StickerShelf(AssetLister lister, AssetReader reader) : _state(std::make_shared<State>()) {
    _state->lister = std::move(lister);
    _state->reader = std::move(reader);
}

std::optional<QByteArray> StickerShelf::read(const QString &path) const {
    return _state->reader ? _state->reader(path) : std::nullopt;
}

QCoro::Task<QList<StickerPack>> StickerShelf::packs() {
    std::shared_ptr<State> state = _state;
    if (state->packs) {
        QList<StickerPack> packs = *state->packs;
        co_return packs;
    }
    if (!state->running) {
        auto pending = std::make_shared<stelvane::Pending<QList<StickerPack>>>();
        state->running = pending;
        // State and pending result are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures would die with the lambda object at the end of this
        // block.
        auto body = [](std::shared_ptr<State> s, std::shared_ptr<stelvane::Pending<QList<StickerPack>>> p)
            -> QCoro::Task<void> {
            QList<StickerPack> found;
            try {
                auto listing = s->lister();
                const QStringList assets = co_await std::move(listing);
                found = packsOf(assets);
            } catch (const std::exception &e) {
                stelvane::devLog(u"stickers", QStringLiteral("the asset list could not be read: ") + QString::fromUtf8(e.what()));
            }
            // A listing that threw is stored as an empty list as well, so later calls return that
            // and do not list again.
            s->packs = found;
            // packs is set and running cleared before complete(), so a waiter that resumes and
            // calls packs() again finds the finished list.
            s->running.reset();
            p->complete(found);
        };
        auto reading = body(state, pending);
        Q_UNUSED(reading);
    }
    // the list may have been read at once
    if (state->packs) {
        // running has been reset by this point, so the wait below would have nothing to wait on.
        QList<StickerPack> packs = *state->packs;
        co_return packs;
    }
    std::shared_ptr<stelvane::Pending<QList<StickerPack>>> pending = state->running;
    auto waiting = stelvane::outcome<QList<StickerPack>>(pending);
    QList<StickerPack> packs = co_await std::move(waiting);
    co_return packs;
}

// The name is taken by value because it is still compared after the wait, when a caller's string
// could be gone.
QCoro::Task<std::optional<QString>> StickerShelf::asset(QString name) {
    auto listing = packs();
    const QList<StickerPack> all = co_await std::move(listing);
    for (const StickerPack &p : all)
        for (const QString &a : p.assets)
            if (stickerName(a) == name)
                co_return a;
    co_return std::nullopt;
}

SpaceSticker::SpaceSticker(StickerShelf &shelf, QString name, int side, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _side(side) {
    setFixedSize(side, side);
    auto looking = look(shelf);
    Q_UNUSED(looking);
}

// The shelf is a copy, which keeps its State alive through the wait. The widget may be deleted
// meanwhile, so no member is touched after the wait until alive has been checked.
QCoro::Task<void> SpaceSticker::look(StickerShelf shelf) {
    QPointer<SpaceSticker> alive(this);
    auto finding = shelf.asset(_name);
    const std::optional<QString> path = co_await std::move(finding);
    if (!alive)
        co_return;
    _looking = false;
    _found = path;
    if (path) {
        // Decoded at the square's size in device pixels, its own proportions kept.
        const std::optional<QByteArray> bytes = shelf.read(*path);
        QBuffer buffer;
        buffer.setData(bytes.value_or(QByteArray()));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const int px = qRound(_side * devicePixelRatioF());
        const QSize own = reader.size();
        // For a side of 64 at ratio 2, px is 128 and a 200 by 100 picture is decoded at 128 by 64.
        // expandedTo() keeps a very thin picture from losing a side to rounding; an unknown size
        // falls back to the full square.
        reader.setScaledSize(own.isValid() ? own.scaled(px, px, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : QSize(px, px));
        // Missing or unreadable bytes leave a null image, which makes paintEvent() draw the word.
        _image = reader.read();
        _image.setDevicePixelRatio(devicePixelRatioF());
    }
    // The picture's label, or the word drawn in its place.
    setAccessibleName(stelvane::words::t(QStringLiteral("Sticker")));
    update();
}

void SpaceSticker::paintEvent(QPaintEvent *) {
    if (_looking)
        return;
    QPainter p(this);
    if (!_image.isNull()) {
        // Back to logical units: 128 by 64 at ratio 2 is 64 by 32, which in a square of 64 is
        // drawn 16 below the top.
        QSizeF s = QSizeF(_image.size()) / _image.devicePixelRatio();
        s.scale(QSizeF(_side, _side), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((_side - s.width()) / 2, (_side - s.height()) / 2), s), _image);
        return;
    }
    const brisomar::TokensPtr tokens = brisomar::tokensOf(this);
    if (!tokens)
        return;
    const brisomar::TextStyle style = kit::pageText(*tokens, tokens->fontSize(QStringLiteral("sm")),
                                                    tokens->color(QStringLiteral("app-ink-3")));
    p.setFont(style.font());
    p.setPen(style.color.value_or(palette().color(QPalette::WindowText)));
    p.drawText(rect(), Qt::AlignCenter, stelvane::words::t(QStringLiteral("Sticker")));
}

} // namespace quorvel

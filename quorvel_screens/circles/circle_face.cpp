/*
 * Draws the faces of circles: a picture cut to a round or square outline, else an icon on the
 * circle's hue. A face starts from the small picture in the manifest; chooseSource, run from
 * event(), asks CircleFulls for the file on disk when the small one would be stretched, and
 * paintEvent uses whatever path was left there. CircleFulls answers with nothing while a fetch
 * runs, then emits changed, on which listening faces choose and paint again. Decoded bytes and
 * header widths of the small pictures sit in one cache shared by the whole process. List rows wrap
 * a face in a widget that builds its content once the theme is known.
 */
#include "quorvel_screens/circles/circle_face.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/semantics.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>
#include <list>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using stelvane::icons::LucideIcon;

namespace circle_face {

// Built by the lambda on the first call and then handed out by reference, so references to its
// entries stay valid for the life of the process.
const std::vector<std::pair<QString, LucideIcon>> &circleIcons() {
    static const std::vector<std::pair<QString, LucideIcon>> *table = [] {
        auto *t = new std::vector<std::pair<QString, LucideIcon>>;
        const char *keys[] = {"users",      "quorvel",   "sparkles", "smile",       "book",          "graduation-cap",
                              "code",       "terminal",  "palette",  "film",        "music",         "headphones",
                              "rocket",     "flame",     "sun",      "snowflake",   "waves",         "compass",
                              "globe",      "bird",      "utensils", "lightbulb",   "flask-conical", "crown"};
        for (const char *k : keys) {
            const QString key = QString::fromLatin1(k);
            // The stored key stays "waves" while the drawing is looked up as "waves-horizontal".
            // Changing the key instead would make circles that already carry "waves" miss this
            // table.
            const QString drawn = key == u"waves" ? QStringLiteral("waves-horizontal") : key;
            // A name the icon table lacks is drawn as "users" rather than dropped, so every key
            // listed above keeps its place.
            t->emplace_back(key, stelvane::icons::iconNamed(drawn).value_or(lucide::users));
        }
        return t;
    }(); // kept for the process
    return *table;
}

// The table is searched before the name is tried directly, since a key and its drawing may differ:
// "waves" must yield the "waves-horizontal" icon found here. A missing or empty key gives "users".
LucideIcon circleIconOf(const std::optional<QString> &key) {
    if (!key || key->isEmpty())
        return lucide::users;
    for (const auto &[k, icon] : circleIcons())
        if (k == *key)
            return icon;
    // Keys of circles made earlier; the picker no longer offers them.
    static const char *older[] = {"circle", "image", "message-circle"};
    for (const char *k : older)
        if (*key == QLatin1String(k))
            if (auto icon = stelvane::icons::iconNamed(*key))
                return *icon;
    return stelvane::icons::iconNamed(*key).value_or(lucide::users);
}

void paintCircleIcon(QPainter &p, const std::optional<QString> &key, const QColor &color, bool soft, bool pixel,
                     double side) {
    // The app's own key draws the app's mark, in the icon's ink.
    if (key && *key == u"quorvel") {
        // This test has to come before the plan below, because "quorvel" is also a key of the
        // table and would otherwise be drawn as an ordinary icon. The mark takes no account of
        // soft or pixel.
        brisomar::paintQuorvelMark(p, QRectF(0, 0, side, side), color);
        return;
    }
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(circleIconOf(key), color, 2, soft, pixel, false);
    plan.painter.paint(p, QSizeF(side, side));
}

// Spaces around the token's value don't matter, and a look without the token gets round faces.
bool circleFaceSquare(const brisomar::Tokens &tokens) {
    return tokens.raw(QStringLiteral("app-face-shape")).value_or(QString()).trimmed() == u"square";
}

// Reads the width from the header bytes alone, without decoding any pixels. Data cut off before
// its width, or of another format, yields nothing.
std::optional<int> pictureWidthOf(const QByteArray &bytes) {
    // The cast matters: a plain char may be signed, and a byte of 0xFF would then compare as -1.
    const auto at = [&](qsizetype i) { return quint8(bytes[i]); };
    const qsizetype n = bytes.size();
    // A PNG holds its width as four big-endian bytes at 16 to 19, hence the least length of 24.
    // Bytes 0, 0, 1, 64 give 256 + 64 = 320.
    if (n >= 24 && at(0) == 137 && at(1) == 80 && at(2) == 78 && at(3) == 71)
        return int((quint32(at(16)) << 24) | (quint32(at(17)) << 16) | (quint32(at(18)) << 8) | quint32(at(19)));
    if (n >= 4 && at(0) == 0xFF && at(1) == 0xD8) {
        qsizetype pos = 2;
        // The farthest read in the loop is pos + 8, so this bound covers each branch.
        while (pos + 8 < n) {
            if (at(pos) != 0xFF) {
                ++pos;
                continue;
            }
            const quint8 marker = at(pos + 1);
            // These markers stand alone, with no length after them; reading one would take picture
            // data for a length.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
                pos += 2;
            } else if (marker == 0xFF) {
                // A marker may be preceded by several 0xFF bytes. Moving by one lets the last of
                // them pair with the marker code.
                pos += 1;
            } else if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
                       (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
                // A frame header is marker (2), length (2), precision (1), height (2), then width
                // (2), so the width starts at pos + 7. The ranges above leave out C4, C8 and CC,
                // which lie among the frame markers but don't start a frame.
                return int((quint32(at(pos + 7)) << 8) | quint32(at(pos + 8)));
            } else {
                // The length counts its own two bytes but not the marker's, hence the added 2: a
                // length of 16 moves pos by 18. Even a length of 0 moves it on, so the loop ends.
                pos += 2 + ((qsizetype(at(pos + 2)) << 8) | qsizetype(at(pos + 3)));
            }
        }
    }
    return std::nullopt;
}

std::vector<SpaceKind> spaceKindsOffered() {
    return {SpaceKind(SpaceKind::Voice), SpaceKind(SpaceKind::Text), SpaceKind(SpaceKind::Files),
            SpaceKind(SpaceKind::Open)};
}

} // namespace circle_face

namespace {

constexpr qsizetype kMostPictures = 32;
// Also used when the header gives a width below 1.
constexpr int kUnreadableWidth = 160;

// The decoded pictures and their widths, least recently used first. Both
// live for the process; the UI thread alone reads them.
struct PictureCache {
    // Holds each key of bytes exactly once. A list is used because its iterators, which bytes
    // stores, stay valid while other entries come and go.
    std::list<QString> order;
    // An empty value records a text that isn't base64, so it isn't decoded again while it is kept.
    QHash<QString, std::pair<std::list<QString>::iterator, std::optional<QByteArray>>> bytes;
    // An empty value means the header was looked at and gave no width. Keys here are also in bytes
    // and leave together with them.
    QHash<QString, std::optional<int>> widths;
};
PictureCache &pictureCache() {
    static auto *cache = new PictureCache; // left at exit on purpose
    return *cache;
}

// Runs one fetch and reports back to the CircleFulls that began it. The parameters are held by
// value, so they outlast the caller while the fetch is suspended. fetching is a bare pointer to a
// member of self and may be touched only once the check after the await has passed.
QCoro::Task<void> fetchFull(QPointer<CircleFulls> self, std::weak_ptr<int> alive, QPointer<FilesStore> files,
                            FilesChannel channel, SpaceFile file, QSet<QString> *fetching) {
    bool ok = false;
    try {
        auto t = files->fetch(std::move(channel), file);
        co_await std::move(t);
        ok = true;
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("full picture not fetched: %1").arg(QString::fromUtf8(e.what())));
    }
    // The owner may have been destroyed during the await; past this point both self and fetching
    // are used.
    if (alive.expired() || !self)
        co_return;
    if (!ok) {
        // Quietly: the faces keep the small picture and a later build asks
        // again. Telling them now would have them ask again at once, and a
        // picture that can't be fetched would be asked for without end.
        fetching->remove(file.id);
        co_return;
    }
    // The id stays in the set after success, so the same file isn't requested twice. Faces answer
    // the signal by calling of() again, which looks in the store's cache.
    Q_EMIT self->changed();
}

} // namespace

// The store is captured through a QPointer, so once it has been deleted files() gives null instead
// of a dangling pointer.
CircleFulls::CircleFulls(FilesStore *files, QObject *parent)
    : CircleFulls([store = QPointer<FilesStore>(files)] { return store.data(); }, parent) {}

CircleFulls::CircleFulls(std::function<FilesStore *()> files, QObject *parent)
    : QObject(parent), _files(std::move(files)) {}

// Doesn't wait: it returns the path if the file is on disk and otherwise starts a fetch and
// returns nothing. When the entry or the store is missing nothing is recorded, so a later call may
// still succeed.
std::optional<QString> CircleFulls::of(const Circle &circle) {
    const std::optional<stelvane::Json> entry = circle.manifest.pictureFile();
    const QPointer<FilesStore> store = files();
    if (!entry || !store)
        return std::nullopt;
    const std::optional<SpaceFile> file = SpaceFile::fromJson(*entry, circle.manifest.ownerId());
    if (!file)
        return std::nullopt;
    // Asked before the set of fetches, because the id of a fetched file remains in that set and
    // would otherwise hide the finished file.
    if (std::optional<QString> path = store->cached(*file))
        return path;
    if (!_fetching.contains(file->id)) {
        // Must come before the fetch starts: a QCoro task runs at once up to its first suspension,
        // so an early failure can remove the id before fetchFull returns. Inserting afterwards
        // would leave it there and block later attempts.
        _fetching.insert(file->id);
        fetchFull(this, _alive, store, filesChannelOf(circle.bannerChannel()), *file, &_fetching);
    }
    return std::nullopt;
}

// A least-recently-used cache keyed by the whole base64 text. A hit moves its key to the back of
// the order; a miss decodes, makes room if needed and appends.
std::optional<QByteArray> CircleFace::_bytes(const QString &picture) {
    PictureCache &c = pictureCache();
    auto found = c.bytes.find(picture);
    if (found != c.bytes.end()) {
        // splice moves the node itself, so the iterator stored in the hash stays valid.
        c.order.splice(c.order.end(), c.order, found->first);
        return found->second;
    }
    std::optional<QByteArray> decoded;
    // Strict decoding: one character outside the base64 alphabet makes the whole text count as
    // undecodable instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(picture.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result)
        decoded = *result;
    // Room is made before the insert, so the count doesn't go above 32. The front key is copied
    // before its node is destroyed, then removed from all three containers to keep them in step.
    if (c.bytes.size() >= kMostPictures) {
        const QString oldest = c.order.front();
        c.order.pop_front();
        c.bytes.remove(oldest);
        c.widths.remove(oldest);
    }
    c.order.push_back(picture);
    // The key has to be in the list already, since its iterator is stored here.
    c.bytes.insert(picture, {std::prev(c.order.end()), decoded});
    return decoded;
}

qsizetype CircleFace::_cachedCount() { return pictureCache().bytes.size(); }
bool CircleFace::_cached(const QString &picture) { return pictureCache().bytes.contains(picture); }

// A known width is returned without touching the decoded bytes, so such a hit doesn't make the
// picture more recent in the cache.
int CircleFace::sharpTo(const QString &picture) {
    PictureCache &c = pictureCache();
    std::optional<int> width;
    auto known = c.widths.constFind(picture);
    if (known != c.widths.constEnd()) {
        width = *known;
    } else {
        const std::optional<QByteArray> bytes = _bytes(picture);
        width = bytes ? circle_face::pictureWidthOf(*bytes) : std::nullopt;
        // Stored after _bytes has put the picture in the cache, so the width has an entry to be
        // evicted with.
        c.widths.insert(picture, width);
    }
    // A PNG width with its top bit set turns negative as an int and is caught here together with
    // zero.
    return width && *width >= 1 ? *width : kUnreadableWidth;
}

CircleFace::CircleFace(const Circle &circle, double size, bool ringed, bool selected, QWidget *parent)
    : CircleFace(CircleFaceLook{circle.manifest.hue, circle.manifest.icon, circle.manifest.picture, size, selected,
                                ringed, circle.manifest.name},
                 parent) {
    // This copy is what lets chooseSource ask for the full-size picture; a face made from a look
    // alone has none and stays with the small one.
    _circle = std::make_unique<Circle>(circle);
    // Announced as a picture of the circle, by its name; set before the
    // name, whose change makes the accessible node.
    stelvane::view::Semantics said;
    said.label = _look.label;
    said.role = QAccessible::Graphic;
    stelvane::view::setSemantics(*this, said);
    setAccessibleName(_look.label);
}

CircleFace::CircleFace(CircleFaceLook look, QWidget *parent) : QWidget(parent), _look(std::move(look)) {
    setFixedSize(sizeHint());
    // Clicks pass through to whatever row or button holds the face.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here because the header only declares Circle, and unique_ptr needs the complete type to
// delete it.
CircleFace::~CircleFace() = default;

// True only if the bytes decode to an image, not merely if a text is present. The image is decoded
// for each call, so this costs more than a flag.
bool CircleFace::hasPicture() const {
    if (!_look.picture)
        return false;
    const std::optional<QByteArray> b = _bytes(*_look.picture);
    return b && !QImage::fromData(*b).isNull();
}

// Rounded up, so a face of 36.5 gets a widget of 37 and isn't cut off; painting still uses the
// exact size.
QSize CircleFace::sizeHint() const { return QSize(int(std::ceil(_look.size)), int(std::ceil(_look.size))); }

// Compares device pixels with the picture's own width. For a picture 160 wide, a face of 52 at
// ratio 2 needs 104 and keeps it, while one of 96 needs 192 and wants the file. An exact match
// counts as sharp, and a ratio of zero or less is taken as 1.
bool CircleFace::wantsFullFor(const QString &picture, bool named, double size, double ratio) {
    const double physical = size * (ratio > 0 ? ratio : 1);
    return named && physical > sharpTo(picture);
}

// Clears both results first, so each early return leaves the face on its small picture.
void CircleFace::chooseSource() {
    _wantsFull = false;
    _fullPath.reset();
    if (!_circle || !_look.picture || !_circle->manifest.pictureFile())
        return;
    const double ratio = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio()
                                                               : devicePixelRatioF();
    if (!wantsFullFor(*_look.picture, true, _look.size, ratio))
        return;
    _wantsFull = true;
    auto *scope = CircleFullsScope::nearest(this);
    CircleFulls *fulls = scope ? scope->value().data() : nullptr;
    if (!fulls)
        return;
    // Tested so that repeated events don't add a connection each time, which would run the slot
    // several times for one signal.
    if (!_listening)
        _listening = connect(fulls, &CircleFulls::changed, this, [this] {
            chooseSource();
            update();
        });
    _fullPath = fulls->of(*_circle);
}

bool CircleFace::event(QEvent *e) {
    // Each of these can change what chooseSource depends on: the parents lead to the scope and the
    // window, and the screen sets the pixel ratio.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange ||
        e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::ScreenChangeInternal)
        chooseSource();
    if (e->type() == brisomar::TokensChangedEvent::eventType())
        update();
    return QWidget::event(e);
}

// The picture to draw: the full-size file, else the small one.
QImage CircleFace::pictureFor(double size, double ratio) {
    QImage picture;
    if (_fullPath) {
        QImageReader reader(*_fullPath);
        const int w = int(std::ceil(size * ratio));
        const QSize full = reader.size();
        // Lets the reader decode straight to the drawn width with the height in proportion: a face
        // of 52 at ratio 2 reads a 400 by 300 file as 104 by 78. The height is kept at 1 or more
        // for very flat pictures.
        if (full.isValid() && full.width() > 0)
            reader.setScaledSize(QSize(w, std::max(1, int(std::ceil(double(full.height()) * w / full.width())))));
        picture = reader.read();
    }
    // A file that can't be read falls back to the small picture, so a null result means neither
    // source gave an image.
    if (picture.isNull() && _look.picture) {
        // The small picture is decoded for the first paint and kept in _image for later ones.
        if (_imageFor != *_look.picture) {
            const std::optional<QByteArray> bytes = _bytes(*_look.picture);
            QImage decoded = bytes ? QImage::fromData(*bytes) : QImage();
            if (!decoded.isNull() || !bytes) {
                _image = decoded;
                _imageFor = *_look.picture;
            }
        }
        picture = _image;
    }
    return picture;
}

void CircleFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr base = brisomar::BrisomarTheme::maybeOf(this);
        if (!base)
            return;
        // The child tokens carry the circle's hue, so the colours derived from hue below belong to
        // this circle and not to the surrounding theme.
        const brisomar::TokensPtr t = base->child({{QStringLiteral("hue"), _look.hue}});
        const bool bevel = kit::settings_kit::bevel(*t);
        const bool square = circle_face::circleFaceSquare(*t);
        const double size = _look.size;
        const QRectF box(0, 0, size, size);
        QPainterPath shape;
        if (square)
            shape.addRect(box);
        else
            shape.addEllipse(box);
        const QColor hue = kit::settings_kit::settingsHue(*t);
        QColor wash = hue;
        wash.setAlphaF(0.16f);
        const double ratio = devicePixelRatioF();

        const QImage picture = pictureFor(size, ratio);
        // Scales the picture until it covers the target and cuts the overhang evenly from both
        // sides. For a target of 40 at ratio 2, a 160 by 80 picture stays that size and the cut
        // starts at x = (160 - 80) / 2 = 40.
        auto drawCover = [&](const QRectF &into, bool smooth) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            const QImage cover = picture.scaled((into.size() * ratio).toSize(), Qt::KeepAspectRatioByExpanding,
                                                smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
            // Measured in the scaled picture's own pixels, hence the ratio, while the target stays
            // in logical ones.
            const QRectF source((cover.width() - into.width() * ratio) / 2, (cover.height() - into.height() * ratio) / 2,
                                into.width() * ratio, into.height() * ratio);
            p.drawImage(into, cover, source);
        };
        auto drawIcon = [&](const QColor &color, bool soft) {
            // The icon takes 48% of the face: at size 50 it is 24 wide and starts 13 in from each
            // edge.
            const double side = 0.48 * size;
            p.save();
            p.translate((size - side) / 2, (size - side) / 2);
            circle_face::paintCircleIcon(p, _look.icon, color, soft,
                                         t->raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel", side);
            p.restore();
        };

        if (!picture.isNull() && !bevel) {
            p.save();
            p.setClipPath(shape);
            if (square) {
                drawCover(box, true);
            } else {
                // Draws the picture 4% larger on each side than the round clip, so its outermost
                // edge falls outside: a face of 50 draws it 54 wide.
                const double grow = size * 0.04;
                drawCover(box.adjusted(-grow, -grow, grow, grow), true);
            }
            p.restore();
            if (_look.selected && _look.ringed) {
                p.setPen(QPen(hue, 2));
                p.setBrush(Qt::NoBrush);
                // A pen of 2 reaches 1 to either side of its path, so this inset keeps the ring
                // within the widget.
                const QRectF in = box.adjusted(1, 1, -1, -1);
                square ? p.drawRect(in) : p.drawEllipse(in);
            }
            return;
        }
        p.save();
        p.setClipPath(shape);
        // The bevelled look fills no ground, so what lies behind the face shows around the icon.
        if (!bevel)
            p.fillPath(shape, _look.selected ? hue : wash);
        // A picture gets here only under the bevel and is scaled without smoothing. A selected
        // icon without bevel takes the page's ground colour, because it stands on the full hue and
        // would vanish in it.
        if (!picture.isNull())
            drawCover(box, false);
        else
            drawIcon(_look.selected && !bevel ? t->color(QStringLiteral("brisomar-bg")) : hue, !_look.selected);
        p.restore();
        double border = 0;
        QColor line;
        // The bevel's thin line wins over the selection ring, so a selected face shows no hue ring
        // under that look.
        if (bevel) {
            border = 1;
            line = t->colorOf(QStringLiteral("var(--app-bevel-dark, var(--app-ink))"));
        } else if (_look.selected && _look.ringed) {
            border = 2;
            line = hue;
        }
        if (border > 0) {
            p.setPen(QPen(line, border));
            p.setBrush(Qt::NoBrush);
            const QRectF in = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
            square ? p.drawRect(in) : p.drawEllipse(in);
        }
    });
}

namespace {
// The circle's icon in ink, for a framed row face without a picture.
class RowIcon : public QWidget {
public:
    RowIcon(std::optional<QString> icon, double size) : _icon(std::move(icon)), _size(size) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const double side = 0.66 * _size;
            p.translate((_size - side) / 2, (_size - side) / 2);
            circle_face::paintCircleIcon(p, _icon, t->color(QStringLiteral("app-ink")), false,
                                         t->raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel", side);
        });
    }

private:
    std::optional<QString> _icon;
    double _size;
};
} // namespace

// The widget comes back without a parent, so the caller has to place it in a layout or under a
// widget that owns it.
QWidget *circleRowFace(const Circle &circle, double size) {
    // Which look applies is known once the face is under a theme; the row
    // face decides on first polish.
    class RowFace : public QWidget {
    public:
        RowFace(const Circle &c, double s) : _circle(c), _size(s) {
            setFixedSize(int(std::ceil(s)), int(std::ceil(s)));
        }

    protected:
        bool event(QEvent *e) override {
            if (e->type() == QEvent::Polish || e->type() == brisomar::TokensChangedEvent::eventType())
                brisomar::tokenGuard([&] {
                    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
                    if (!t)
                        return;
                    const bool bevel = kit::settings_kit::bevel(*t);
                    // Other token changes leave the content in place; it is rebuilt only when the
                    // bevel switches. The test of _inner lets the first pass through although
                    // _bevel starts as false.
                    if (_inner && bevel == _bevel)
                        return;
                    _bevel = bevel;
                    delete _inner;
                    QWidget *content = nullptr;
                    // The temporary face is made only under the bevel, just to learn whether the
                    // picture decodes. If it doesn't, the framed face holds a plain icon in ink.
                    if (!bevel || CircleFace(_circle, _size).hasPicture())
                        content = CircleFace::of(_circle, _size);
                    else
                        content = new RowIcon(_circle.manifest.icon, _size);
                    _inner = bevel ? static_cast<QWidget *>(new kit::DialupFace(_size, content)) : content;
                    _inner->setParent(this);
                    _inner->setGeometry(rect());
                    // Setting a parent hides a widget, and a child added to a visible parent stays
                    // hidden until it is shown.
                    _inner->show();
                });
            return QWidget::event(e);
        }
        void resizeEvent(QResizeEvent *) override {
            if (_inner)
                _inner->setGeometry(rect());
        }

    private:
        Circle _circle;
        double _size;
        bool _bevel = false;
        QPointer<QWidget> _inner;
    };
    auto *face = new RowFace(circle, size);
    face->setAccessibleName(circle.manifest.name);
    return face;
}

} // namespace quorvel

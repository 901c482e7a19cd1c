#include "quorvel_screens/files/file_face.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

bool darkTheme(const brisomar::Tokens &t) {
    return t.rootTokens()->attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
}

void drawKindIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box,
                  bool rtl, double stroke = 2, bool wash = true) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, stroke, wash, false, rtl);
    p.save();
    p.translate(box.topLeft());
    if (plan.mirrored) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, box.size());
    p.restore();
}

double ratioOf(const QWidget *w) { return w->devicePixelRatioF() > 0 ? w->devicePixelRatioF() : 1; }

} // namespace

QColor fileRetroInk(const brisomar::Tokens &t, FileKind kind) {
    static const std::pair<QRgb, QRgb> inks[FileKind::count] = {
        {0x800080, 0xFF80FF}, {0xC00000, 0xFF6060}, {0x008080, 0x00FFFF}, {0x800000, 0xFF8080},
        {0x000080, 0x8080FF}, {0x008000, 0x00FF00}, {0x0000FF, 0x60A0FF}, {0x808000, 0xFFFF00},
        {0x404040, 0xE0E0E0}, {0x808080, 0xC0C0C0}, {0x000000, 0xFFFFFF},
    };
    const auto &pair = inks[int(FileKind::Value(kind))];
    return QColor(darkTheme(t) ? pair.second : pair.first);
}

namespace file_face {

stelvane::icons::LucideIcon iconOf(FileKind kind) {
    if (auto icon = stelvane::icons::iconNamed(kind.icon()))
        return *icon;
    // Drawn icons this build lacks stand in by their nearest.
    static const QHash<QString, QString> nearest{
        {QStringLiteral("table"), QStringLiteral("layout-grid")},
        {QStringLiteral("chart-column"), QStringLiteral("gauge")},
        {QStringLiteral("text-align-start"), QStringLiteral("scan-text")},
    };
    if (auto icon = stelvane::icons::iconNamed(nearest.value(kind.icon())))
        return *icon;
    return stelvane::icons::lucide::fileText;
}

QColor hueOf(const brisomar::Tokens &t, FileKind kind) { return kit::app_colors::hueSwatch(t, kind.hue()); }

QColor washOf(const brisomar::Tokens &t, FileKind kind) {
    QColor c = hueOf(t, kind);
    c.setAlphaF(0.16);
    return c;
}

QString tileEnding(const QString &name) {
    const QString e = FileKind::endingOf(name);
    return e.size() >= 1 && e.size() <= 5 ? e.toUpper() : QString();
}

double tileMarkSide(double width) { return std::clamp(0.28 * width, 28.0, 56.0); }

int thumbDecodeWidth(double width, double ratio) {
    const double w = std::isfinite(width) ? width : 400;
    return int(std::clamp(std::round(w * ratio), 16.0, 1024.0));
}

void paintBadge(QPainter &p, const brisomar::Tokens &t, FileKind kind, const QRectF &box) {
    const double size = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(size, size) / 2, QSizeF(size, size));
    const QRectF iconBox(square.center() - QPointF(size, size) / 4, QSizeF(size, size) / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (brisomar::bevel::isBevelChrome(t)) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(t);
        QColor line = t.raw(QStringLiteral("app-bevel-shadow")) ? d.bevelShadow : d.ink4;
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
        drawKindIcon(p, iconOf(kind), fileRetroInk(t, kind), iconBox, false);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(washOf(t, kind));
        p.drawRoundedRect(square, 0.28 * size, 0.28 * size);
        drawKindIcon(p, iconOf(kind), hueOf(t, kind), iconBox, false);
    }
    p.restore();
}

void paintVideoMark(QPainter &p, const QRectF &box, double side) {
    const QRectF circle(box.center() - QPointF(side, side) / 2, QSizeF(side, side));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(circle);
    const QRectF iconBox(circle.center() - QPointF(side, side) / 4, QSizeF(side, side) / 2);
    drawKindIcon(p, stelvane::icons::lucide::play, Qt::white, iconBox, false);
    p.restore();
}

MarkSpot::MarkSpot(const QString &key, QWidget *parent) : QWidget(parent) {
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void MarkSpot::standAt(const std::optional<QRectF> &where) {
    if (!where) {
        hide();
        return;
    }
    setGeometry(where->toAlignedRect());
    show();
}

QImage coverPicture(const QByteArray &bytes, QSizeF size, double ratio) {
    const int width = thumbDecodeWidth(size.width(), ratio);
    QImage decoded = kit::picture_decode::decodeCapped(bytes, width);
    if (decoded.isNull() || size.isEmpty())
        return decoded;
    const QSize target((size * ratio).toSize());
    QImage scaled = decoded.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect cut((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                    target.height());
    QImage out = scaled.copy(cut);
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace file_face

// FileBadge

FileBadge::FileBadge(FileKind kind, double size, QWidget *parent) : QWidget(parent), _kind(kind), _size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize FileBadge::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void FileBadge::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    file_face::paintBadge(p, *t, _kind, rect());
}

// ThumbPictures

ThumbPictures::ThumbPictures(qint64 budget) : _budget(budget) {}

void ThumbPictures::setBudget(qint64 budget) {
    _budget = budget;
    trim();
}

QImage ThumbPictures::picture(const QString &id, const QByteArray &bytes, QSizeF size, double ratio) {
    const QSize at((size * ratio).toSize());
    const QString key = QStringLiteral("%1 %2x%3").arg(id).arg(at.width()).arg(at.height());
    if (auto found = _byKey.constFind(key); found != _byKey.constEnd()) {
        const auto it = found.value();
        if (it->from == bytes) {
            _order.splice(_order.begin(), _order, it);
            return it->picture;
        }
        _held -= it->cost;
        _order.erase(it);
        _byKey.remove(key);
    }
    Kept kept;
    kept.key = key;
    kept.from = bytes;
    kept.picture = file_face::coverPicture(bytes, size, ratio);
    // The record itself counts, so pictures that do not decode are bounded too.
    kept.cost = kept.picture.sizeInBytes() + bytes.size() + 128;
    _held += kept.cost;
    _order.push_front(std::move(kept));
    _byKey.insert(key, _order.begin());
    const QImage out = _order.front().picture;
    trim();
    return out;
}

void ThumbPictures::trim() {
    // The newest stays even when it alone is over the budget.
    while (_held > _budget && _order.size() > 1) {
        _held -= _order.back().cost;
        _byKey.remove(_order.back().key);
        _order.pop_back();
    }
}

// TransferBadge

namespace {
constexpr double kTransferBadge = 40;
constexpr double kTransferReach = 4; // how far the round dot stands outside
constexpr double kTransferDot = 20;  // its side, with its 2 px ring
constexpr double kTransferSquare = 16; // the bevelled dot: 12 px icon, padding and border
} // namespace

namespace file_face {

QRectF transferDotBox(const QRectF &badge, bool bevel, bool rightToLeft) {
    const double side = bevel ? kTransferSquare : kTransferDot;
    const double reach = bevel ? 2 : kTransferReach;
    const double x = rightToLeft ? badge.left() - reach : badge.right() + reach - side;
    return QRectF(x, badge.bottom() + reach - side, side, side);
}

} // namespace file_face

TransferBadge::TransferBadge(FileKind kind, TransferDot dot, QWidget *parent)
    : QWidget(parent), _kind(kind), _dot(dot) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize TransferBadge::sizeHint() const {
    const int side = int(std::ceil(kTransferBadge + kTransferReach));
    return QSize(side, side);
}

QRectF TransferBadge::badgeBox() const {
    const double x = layoutDirection() == Qt::RightToLeft ? kTransferReach : 0;
    return QRectF(x, 0, kTransferBadge, kTransferBadge);
}

void TransferBadge::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const QRectF badge = badgeBox();
    file_face::paintBadge(p, *t, _kind, badge);
    const bool bevel = brisomar::bevel::isBevelChrome(*t);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dot = file_face::transferDotBox(badge, bevel, rtl);
    const auto &icon = _dot == TransferDot::done     ? stelvane::icons::lucide::check
                       : _dot == TransferDot::failed ? stelvane::icons::lucide::circleAlert
                                                     : stelvane::icons::lucide::arrowUpToLine;
    const QColor danger = kit::app_colors::danger(*t);
    p.setRenderHint(QPainter::Antialiasing);
    if (bevel) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
        const QColor fill = t->raw(QStringLiteral("app-chrome")) ? d.chrome : t->color(QStringLiteral("app-paper-2"));
        const QColor line = t->raw(QStringLiteral("app-bevel-shadow")) ? d.bevelShadow : d.ink4;
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        p.drawRect(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        const QColor ink = _dot == TransferDot::failed ? danger : t->color(QStringLiteral("app-ink"));
        drawKindIcon(p, icon, ink, dot.adjusted(2, 2, -2, -2), false, 2, false);
        return;
    }
    const QColor fill = _dot == TransferDot::failed ? danger
                        : _dot == TransferDot::done ? kit::app_colors::online(*t)
                                                    : t->color(QStringLiteral("app-accent"));
    const QColor ink = _dot == TransferDot::going ? t->color(QStringLiteral("app-on-accent")) : QColor(Qt::white);
    p.setPen(QPen(t->color(QStringLiteral("brisomar-bg")), 2));
    p.setBrush(fill);
    p.drawEllipse(dot.adjusted(1, 1, -1, -1));
    const double icon11 = 11;
    // Without the icon's wash, which shows as a pale square at this size.
    drawKindIcon(p, icon, ink, QRectF(dot.center() - QPointF(icon11, icon11) / 2, QSizeF(icon11, icon11)), false, 2.6,
                 false);
}

// FileThumbHolder

FileThumbHolder::FileThumbHolder(SpaceFile file, LocalThumbs *thumbs, std::shared_ptr<ThumbPictures> pictures)
    : _file(std::move(file)), _thumbs(thumbs), _pictures(std::move(pictures)) {}

LocalThumbs *FileThumbHolder::thumbs() const { return _thumbs.data(); }

void FileThumbHolder::setFile(SpaceFile file) { _file = std::move(file); }

std::optional<QByteArray> FileThumbHolder::bytes() const {
    if (_thumbs)
        return _thumbs->of(_file);
    return _file.thumb;
}

QImage FileThumbHolder::picture(const QByteArray &bytes, QSizeF size, double ratio) {
    if (_pictures)
        return _pictures->picture(_file.id, bytes, size, ratio);
    const QSize at((size * ratio).toSize());
    if (bytes != _decodedFrom || at != _decodedAt) {
        QImage fresh = file_face::coverPicture(bytes, size, ratio);
        // A size change keeps the old frame while nothing new decodes.
        if (!fresh.isNull() || bytes != _decodedFrom)
            _picture = fresh;
        _decodedFrom = bytes;
        _decodedAt = at;
    }
    return _picture;
}

// FileFace

FileFace::FileFace(SpaceFile file, double size, LocalThumbs *thumbs, QWidget *parent,
                   std::shared_ptr<ThumbPictures> pictures)
    : QWidget(parent), _holder(std::move(file), thumbs, std::move(pictures)), _size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    _mark = new file_face::MarkSpot(QStringLiteral("file-video-mark"), this);
    if (thumbs) {
        connect(thumbs, &LocalThumbs::changed, this, qOverload<>(&QWidget::update));
        connect(thumbs, &LocalThumbs::changed, this, &FileFace::placeMark);
    }
    placeMark();
}

void FileFace::setFile(SpaceFile file) {
    _holder.setFile(std::move(file));
    placeMark();
    update();
}

void FileFace::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeMark();
}

// Over a video's picture, where its play mark is drawn.
void FileFace::placeMark() {
    const SpaceFile &f = _holder.file();
    if (FileKind::of(f.name, f.mime) != FileKind::video || !showsPicture()) {
        _mark->standAt(std::nullopt);
        return;
    }
    const double side = 0.42 * _size;
    const QRectF box(0, 0, _size, _size);
    _mark->standAt(QRectF(box.center() - QPointF(side, side) / 2, QSizeF(side, side)));
}

QSize FileFace::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

bool FileFace::showsPicture() {
    const auto bytes = _holder.bytes();
    return bytes && !_holder.picture(*bytes, QSizeF(_size, _size), ratioOf(this)).isNull();
}

void FileFace::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const SpaceFile &f = _holder.file();
    const FileKind kind = FileKind::of(f.name, f.mime);
    const auto bytes = _holder.bytes();
    const QImage picture = bytes ? _holder.picture(*bytes, QSizeF(_size, _size), ratioOf(this)) : QImage();
    if (picture.isNull()) {
        file_face::paintBadge(p, *t, kind, rect());
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _size, _size);
    QPainterPath clip;
    if (brisomar::bevel::isBevelChrome(*t))
        clip.addRect(box);
    else
        clip.addRoundedRect(box, 0.28 * _size, 0.28 * _size);
    p.setClipPath(clip);
    p.drawImage(box, picture);
    if (kind == FileKind::video)
        file_face::paintVideoMark(p, box, 0.42 * _size);
}

// FileTilePicture

FileTilePicture::FileTilePicture(SpaceFile file, LocalThumbs *thumbs, QWidget *parent,
                                 std::shared_ptr<ThumbPictures> pictures)
    : QWidget(parent), _holder(std::move(file), thumbs, std::move(pictures)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _mark = new file_face::MarkSpot(QStringLiteral("file-video-mark"), this);
    if (thumbs) {
        connect(thumbs, &LocalThumbs::changed, this, qOverload<>(&QWidget::update));
        connect(thumbs, &LocalThumbs::changed, this, &FileTilePicture::placeMark);
    }
}

void FileTilePicture::setFile(SpaceFile file) {
    _holder.setFile(std::move(file));
    placeMark();
    update();
}

void FileTilePicture::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeMark();
}

void FileTilePicture::placeMark() {
    const SpaceFile &f = _holder.file();
    if (FileKind::of(f.name, f.mime) != FileKind::video || size().isEmpty() || !showsPicture()) {
        _mark->standAt(std::nullopt);
        return;
    }
    const double side = file_face::tileMarkSide(width());
    const QRectF box = rect();
    _mark->standAt(QRectF(box.center() - QPointF(side, side) / 2, QSizeF(side, side)));
}

bool FileTilePicture::showsPicture() {
    const auto bytes = _holder.bytes();
    return bytes && !_holder.picture(*bytes, size(), ratioOf(this)).isNull();
}

void FileTilePicture::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpaceFile &f = _holder.file();
    const FileKind kind = FileKind::of(f.name, f.mime);
    const QRectF box = rect();
    const bool bevel = brisomar::bevel::isBevelChrome(*t);
    // It stands one hairline inside a tile's rounded box: the picture and the
    // wash keep within the box's corners.
    if (!bevel) {
        const double corner = std::max(0.0, t->radius(QStringLiteral("lg")) - 1);
        QPainterPath clip;
        clip.addRoundedRect(box, corner, corner);
        p.setClipPath(clip);
    }
    const auto bytes = _holder.bytes();
    if (bytes) {
        // Bytes that do not decode leave the tile empty.
        const QImage picture = _holder.picture(*bytes, box.size(), ratioOf(this));
        if (!picture.isNull())
            p.drawImage(box, picture);
        if (!picture.isNull() && kind == FileKind::video)
            file_face::paintVideoMark(p, box, file_face::tileMarkSide(box.width()));
        return;
    }
    p.fillRect(box, bevel ? t->color(QStringLiteral("app-paper")) : file_face::washOf(*t, kind));
    const QColor ink = bevel ? fileRetroInk(*t, kind) : file_face::hueOf(*t, kind);
    const double icon = 0.3 * box.width();
    const QString ending = file_face::tileEnding(f.name);
    QFont font;
    double textHeight = 0;
    double gap = 0;
    if (!ending.isEmpty()) {
        font = kit::pageText(*t, t->fontSize(QStringLiteral("xs")), ink, std::nullopt, false, 0.8,
                             QStringLiteral("bold")).font();
        textHeight = QFontMetricsF(font).height();
        gap = t->space(1);
    }
    const double top = box.center().y() - (icon + gap + textHeight) / 2;
    drawKindIcon(p, file_face::iconOf(kind), ink, QRectF(box.center().x() - icon / 2, top, icon, icon), false);
    if (!ending.isEmpty()) {
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(box.left(), top + icon + gap, box.width(), textHeight), Qt::AlignCenter, ending);
    }
}

} // namespace quorvel

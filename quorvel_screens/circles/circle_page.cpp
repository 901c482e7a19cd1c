/*
 * Draws the top of the circle screen, a pressable title and a banner strip, with free functions
 * that word the summary, size the strip and blur a picture. The title keeps its full name and
 * summary and cuts the label texts from those again on each resize or restyle. The banner first
 * settles on a path, from the cache or from a fetch that answers later, then decodes into
 * _picture, which painting only reads. A changed path therefore has to be followed by load() and,
 * once the strip is up, update(). The blurred copy is made during painting and kept beside the
 * picture.
 */
#include "quorvel_screens/circles/circle_page.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_view/blur_mask.h"

#include <QCoro/QCoroTask>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace circle_page {

// People are mentioned only when their count is above zero, so a quiet circle shows just its
// spaces. Talking is summed over the live spaces: 3 spaces, 2 online and calls of 1 and 2 people
// give "3 spaces · 2 on now · 3 talking".
QString circleSummary(const circle_screen::CircleView &view) {
    const int n = int(view.spaces.size());
    QStringList parts{n == 1 ? QObject::tr("1 space") : QObject::tr("%1 spaces").arg(n)};
    if (view.online > 0)
        parts << QObject::tr("%1 on now").arg(view.online);
    qsizetype talking = 0;
    for (const circle_screen::CircleSpaceView &v : view.live())
        talking += v.talking.size();
    if (talking > 0)
        parts << QObject::tr("%1 talking").arg(talking);
    return parts.join(QStringLiteral(" · "));
}

// With rem 16 and step2 8 the strip rests at 80 and stops at 16: offset 30 gives 50, offset 100
// gives 16. A negative offset counts as 0, so pulling the list past its top does not stretch the
// strip.
double bannerHeightAt(double rem, double step2, double offset) {
    const double low = 2 * step2;
    return std::max(low, std::max(low, 5 * rem) - std::max(0.0, offset));
}

// Works on a padded copy split into four single-channel planes, blurs each plane alone, then joins
// them and cuts the pad off again. The result has the picture's own size; a null picture gives a
// null image.
QImage blurredPicture(const QImage &picture, double sigma) {
    if (picture.isNull())
        return {};
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    // Mirrored edges, so the blur does not darken them; the pad may be wider
    // than the picture, so the mirror repeats.
    const int pad = int(std::ceil(3 * sigma));
    // Maps an index onto 0 to n - 1 by mirroring about the end pixels without repeating them: for
    // n = 4 the period is 6, so -1 gives 1, 4 gives 2 and 6 gives 0. A single pixel would have
    // period 0, which the remainder cannot take, so it returns early.
    auto reflect = [](int i, int n) {
        if (n == 1)
            return 0;
        const int period = 2 * n - 2;
        i %= period;
        // In C++ the remainder of a negative index is not positive, so it is shifted into the
        // period.
        if (i < 0)
            i += period;
        return i < n ? i : period - i;
    };
    const int w = src.width() + 2 * pad, h = src.height() + 2 * pad;
    QImage padded(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(reflect(y - pad, src.height())));
        auto *out = reinterpret_cast<QRgb *>(padded.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = in[reflect(x - pad, src.width())];
    }
    QImage channels[4];
    for (QImage &c : channels)
        c = QImage(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(padded.constScanLine(y));
        // Rows are fetched one by one because an Alpha8 row may be padded beyond w bytes.
        uchar *r = channels[0].scanLine(y), *g = channels[1].scanLine(y), *b = channels[2].scanLine(y),
              *a = channels[3].scanLine(y);
        for (int x = 0; x < w; ++x) {
            r[x] = uchar(qRed(in[x]));
            g[x] = uchar(qGreen(in[x]));
            b[x] = uchar(qBlue(in[x]));
            a[x] = uchar(qAlpha(in[x]));
        }
    }
    for (QImage &c : channels)
        stelvane::view::blurAlpha(c, sigma);
    QImage out(src.width(), src.height(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        // The picture lies pad rows down and pad pixels in within the blurred planes, so reading
        // starts there.
        const uchar *r = channels[0].constScanLine(y + pad), *g = channels[1].constScanLine(y + pad),
                    *b = channels[2].constScanLine(y + pad), *a = channels[3].constScanLine(y + pad);
        for (int x = 0; x < src.width(); ++x)
            o[x] = qRgba(r[x + pad], g[x + pad], b[x + pad], a[x + pad]);
    }
    return out;
}

} // namespace circle_page

namespace {

// Plain text keeps markup in a circle's name from being rendered, and the mouse passes through to
// the pressable behind the labels.
QLabel *oneLineLabel(const QString &text, const QString &key) {
    auto *l = new QLabel(text);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Arguments are taken by value because they must outlive the wait for the file. A failure or an
// empty path ends without calling took, and the banner keeps what it shows.
QCoro::Task<void> fetchBanner(QPointer<CircleBanner> self, std::weak_ptr<int> alive, QPointer<FilesStore> files,
                              FilesChannel channel, SpaceFile file, std::function<void(QString)> took) {
    QString path;
    try {
        auto t = files->fetch(std::move(channel), std::move(file));
        path = co_await std::move(t);
    } catch (const std::exception &e) {
        // The preview (or the plain box) stays.
        stelvane::devLog(u"circles", QStringLiteral("banner not fetched: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // The banner may have been destroyed during the wait. The member behind alive goes with it,
    // and took must not run then.
    if (alive.expired() || !self || path.isEmpty())
        co_return;
    took(path);
}

} // namespace

CircleTitle::CircleTitle(const circle_screen::CircleView &view, bool overPicture, std::function<void()> onPress,
                         QWidget *parent)
    : Restyled(parent), _overPicture(overPicture), _name(view.circle.manifest.name),
      _summary(circle_page::circleSummary(view)) {
    setObjectName(QStringLiteral("circle-title"));
    // The pressable lies outside the layout: fit() stretches it over the whole title, and lower()
    // puts it behind the labels and the face. Its painter draws nothing but the focus ring.
    _press = new brisomar::BrisomarPressable(this);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setSemanticLabel(spokenLabel());
    _press->setOnTap(std::move(onPress));
    QPointer<CircleTitle> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (self && s.focused)
            brisomar::paintFocusRing(p, r, 8, -2, 2, brisomar::focusRingColorAt(self));
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(8);
    auto *face = CircleFace::of(view.circle, 44);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    _nameLabel = oneLineLabel(_name, QStringLiteral("circle-title-name"));
    // fit() sets this width by hand, so the chevron can stand right after the name.
    _nameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    nameLine->addWidget(_nameLabel);
    _chevron = new brisomar::AppIcon(stelvane::icons::lucide::chevronDown, 16);
    _chevron->setObjectName(QStringLiteral("circle-title-chevron"));
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameLine->addWidget(_chevron, 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    _nameLine = nameLine;
    texts->addLayout(nameLine);
    _summaryLabel = oneLineLabel(_summary, QStringLiteral("circle-title-summary"));
    // Ignored keeps a long summary from widening the title. The label takes the width of the text
    // column instead, and fit() measures the room for the name by it.
    _summaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_summaryLabel);
    row->addLayout(texts, 1);
    _press->lower();
    if (_overPicture)
        for (QWidget *w : {static_cast<QWidget *>(_nameLabel), static_cast<QWidget *>(_summaryLabel), _chevron}) {
            // A graphics effect can serve only one widget, so each gets its own, parented to it.
            auto *shadow = new QGraphicsDropShadowEffect(w);
            shadow->setColor(QColor(0, 0, 0, 0x99));
            shadow->setBlurRadius(6);
            shadow->setOffset(0, 0);
            w->setGraphicsEffect(shadow);
        }
}

// The spoken label contains the summary, so it is renewed too. The label shows a cut text, while
// _summary keeps the full words for the next fit().
void CircleTitle::setSummary(const QString &summary) {
    if (summary == _summary)
        return;
    _summary = summary;
    _press->setSemanticLabel(spokenLabel());
    _summaryLabel->setText(
        _summaryLabel->fontMetrics().elidedText(_summary, Qt::ElideRight, std::max(0, _summaryLabel->width())));
}

QString CircleTitle::spokenLabel() const {
    return _name + QStringLiteral(", ") + _summary + QStringLiteral(", ") + QObject::tr("options");
}

bool CircleTitle::event(QEvent *e) {
    if (e->type() == QEvent::Resize)
        fit();
    return Restyled::event(e);
}

// Cuts from _name and _summary, not from the texts shown, so the words come back when the title
// widens. With a summary width of 200, a chevron of 16 and spacing 4 the room is 180: a name 150
// wide gets 152, one 300 wide gets 180 and an ellipsis.
void CircleTitle::fit() {
    _press->setGeometry(rect());
    // The chevron follows the name; a long name ends in an ellipsis.
    const int room = std::max(0, _summaryLabel->width() - _chevron->sizeHint().width() - _nameLine->spacing());
    const int wanted = _nameLabel->fontMetrics().horizontalAdvance(_name) + 2;
    _nameLabel->setFixedWidth(std::min(room, wanted));
    _nameLabel->setText(_nameLabel->fontMetrics().elidedText(_name, Qt::ElideRight, _nameLabel->width()));
    _summaryLabel->setText(
        _summaryLabel->fontMetrics().elidedText(_summary, Qt::ElideRight, std::max(0, _summaryLabel->width())));
}

// Over a picture the inks are fixed whites whatever the theme. fit() has to come last, since the
// new fonts change the widths it measures.
void CircleTitle::applyTokens(const brisomar::Tokens &t) {
    const QColor name = _overPicture ? QColor(Qt::white) : t.color(QStringLiteral("app-ink"));
    const QColor chevron = _overPicture ? QColor(Qt::white) : t.color(QStringLiteral("app-ink-2"));
    const QColor summary = _overPicture ? QColor(255, 255, 255, 0xE6) : t.color(QStringLiteral("app-ink-3"));
    kit::inkLabel(_nameLabel,
                  kit::pageText(t, t.fontSize(QStringLiteral("lg")) * stelvane::view::textScaleAt(this), name, std::nullopt, false, 0, QStringLiteral("bold")),
                  name);
    kit::inkLabel(_summaryLabel, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), summary), summary);
    // _chevron is declared as a plain QWidget; the cast relies on the constructor having put an
    // AppIcon there.
    static_cast<brisomar::AppIcon *>(_chevron)->setColor(chevron);
    fit();
}

CircleBanner::CircleBanner(Circle circle, QPointer<FilesStore> files, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _circle(std::move(circle)), _files(std::move(files)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("circle-banner-strip"));
    setCursor(Qt::PointingHandCursor);
    // fetch() goes first, since load() picks its source by the _path that a cached file sets
    // there.
    fetch();
    load();
}

CircleBanner::~CircleBanner() = default;

// A cached file sets _path at once; otherwise a fetch starts, and its callback sets the path,
// loads and repaints. Without a banner entry the path is dropped. With an entry that does not
// parse, or without a files store, it stays as it was.
void CircleBanner::fetch() {
    const std::optional<stelvane::Json> entry = _circle.manifest.bannerFile();
    if (!entry) {
        _path.reset();
        return;
    }
    const std::optional<SpaceFile> file = SpaceFile::fromJson(*entry, _circle.manifest.by.value_or(QString()));
    if (!file || !_files)
        return;
    if (std::optional<QString> path = _files->cached(*file)) {
        _path = path;
        return;
    }
    if (_asked == file->id)
        return; // a running or failed fetch of this file is not started again
    _asked = file->id;
    QPointer<CircleBanner> self(this);
    const QString id = file->id;
    fetchBanner(self, _alive, _files, filesChannelOf(_circle.bannerChannel()), *file, [self, id](QString path) {
        // An answer counts only while its file is still the one asked for, so a late one cannot
        // displace another file's path.
        if (!self || self->_asked != id)
            return;
        self->_path = path;
        self->load();
        self->update();
    });
}

void CircleBanner::load() {
    QImage next;
    const int width = kit::picture_decode::fillDecodeWidth(this);
    if (_path) {
        if (std::optional<QByteArray> bytes = kit::picture_decode::fileBytes(*_path))
            next = kit::picture_decode::decodeCapped(*bytes, width);
    } else if (std::optional<QString> preview = _circle.manifest.banner()) {
        if (std::optional<QByteArray> bytes = kit::picture_decode::pictureBytes(*preview))
            next = kit::picture_decode::decodeCapped(*bytes, width);
    }
    // When the file at _path gives no image, the picture shown before is kept. Without a path the
    // preview's result is taken even if it is null, and the strip becomes the plain box.
    if (!next.isNull() || !_path)
        _picture = next; // the old picture stays while a new one loads
}

// The picture's placement follows the strip's size, so the strip is redrawn, but nothing is
// decoded again.
void CircleBanner::resizeEvent(QResizeEvent *) { update(); }

void CircleBanner::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

void CircleBanner::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double inset = t->space(2);
    const QRectF strip = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double r = t->radius(QStringLiteral("lg"));
    QPainterPath clip;
    clip.addRoundedRect(strip, r, r);
    if (_picture.isNull()) {
        p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
        p.setBrush(t->color(QStringLiteral("app-paper-2")));
        p.drawPath(clip);
        return;
    }
    p.setClipPath(clip);
    // Cover: fill the strip, cropping the picture's overhang.
    const QSizeF scaled = QSizeF(_picture.size()).scaled(strip.size(), Qt::KeepAspectRatioByExpanding);
    // A 400 by 200 picture in a 600 by 100 strip grows by 1.5 to 600 by 300 and is centred, so the
    // clip cuts 100 pixels above and 100 below.
    const QRectF target(strip.center().x() - scaled.width() / 2, strip.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawImage(target, _picture);
    // The soft top: the picture blurred, fading out by two thirds down.
    if (_blurKey != _picture.cacheKey() || _blurSize != _picture.size()) {
        // The blur works in picture pixels, so 14 pixels on the strip are converted: a picture 800
        // wide drawn 400 wide gets sigma 28. The lower bound of 1 avoids a division by zero in an
        // empty strip.
        _blurred = circle_page::blurredPicture(_picture, 14.0 * _picture.width() / std::max(1.0, scaled.width()));
        _blurKey = _picture.cacheKey();
        _blurSize = _picture.size();
    }
    // Masking needs an image of its own: DestinationIn scales whatever is already there by the
    // mask's alpha, which on the widget would fade the sharp picture too.
    QImage soft(strip.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    soft.fill(Qt::transparent);
    {
        QPainter sp(&soft);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        // The soft image has its origin at the strip's corner, so the target is moved by that
        // corner to line up with the sharp picture.
        sp.drawImage(target.translated(-strip.topLeft()), _blurred);
        sp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, soft.height());
        // The blur is at full strength at the top, at 204 of 255 (80%) by 35% of the height, and
        // gone from 65% down.
        mask.setColorAt(0, QColor(0, 0, 0, 255));
        mask.setColorAt(0.35, QColor(0, 0, 0, 204));
        mask.setColorAt(0.65, QColor(0, 0, 0, 0));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        sp.fillRect(soft.rect(), mask);
    }
    p.drawImage(strip.topLeft(), soft);
    // Black over both layers: about 45% at the top, 20% at 0.4, clear at 0.68 and about 15% at the
    // bottom edge. The clip still set on p keeps it inside the rounded corners.
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 115));
    shade.setColorAt(0.4, QColor(0, 0, 0, 0x33));
    shade.setColorAt(0.68, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 0x26));
    p.fillRect(strip, shade);
}

} // namespace quorvel

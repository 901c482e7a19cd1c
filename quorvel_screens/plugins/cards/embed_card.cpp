/*
 * Turns a link into a clickable preview that fetches its own data. An EmbedCard starts a lookup
 * and, when an embed comes back, puts an EmbedView in its layout; the view loads its picture and
 * paints either the bare picture with a caption or a card with texts. Both waits are coroutines
 * that can outlive their widget, so each holds a QPointer and checks it after the wait. Measuring
 * and painting are separate passes over the same embed, so a spacing, font or line limit changed
 * in one has to be changed in the other.
 */
#include "quorvel_screens/plugins/cards/embed_card.h"

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/svg_path.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::plugin_cards {

namespace {

// Spacing step n of the look (4, 8 and 12 px in the shipped looks).
double embedStep(const QWidget *w, int n)
{
    // Without a theme above the widget the steps fall back to 4 px each, so the widget can still
    // be measured before it has a parent.
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->space(n) : 4.0 * n;
}

double embedRadius(const QWidget *w)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->radius(QStringLiteral("lg")) : 12.0;
}

// Plain text wrapped at a width, at most `lines` lines, the last cut with "…";
// paints when p is given; answers the height used.
double embedLines(QPainter *p, const QString &text, const QFont &font, double width, int lines, double lineHeight,
                  QPointF at, bool rtl)
{
    const QFontMetricsF m(font);
    // lineHeight is taken relative to 1.2, the value at which a row is exactly as high as the
    // font. At 1.3 a font 18 px high gives rows of 19.5 px.
    const double step = m.height() * lineHeight / 1.2;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int start = 0;
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line has no text range until its width is set, so textStart() and textLength() are
        // read after this.
        line.setLineWidth(width);
        start = line.textStart();
        shown << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // start is where the last line laid out begins. If that line ends before the text does, it is
    // rebuilt from everything after start and elided to the width: with 100 characters and two
    // lines of 40, start is 40 and characters 40 to 99 are cut to fit.
    if (!shown.isEmpty() && start + shown.back().size() < text.size())
        shown.back() = m.elidedText(text.mid(start), Qt::ElideRight, width);
    if (p) {
        p->setFont(font);
        for (int i = 0; i < shown.size(); ++i) {
            const QRectF r(at.x(), at.y() + i * step, width, step);
            p->drawText(r, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown[i].trimmed());
        }
    }
    // The height counts the lines really laid out, not the limit, so a title of one line takes one
    // row. Measuring with a null painter and painting share this result.
    return shown.size() * step;
}

} // namespace

void paintEmbedMark(QPainter &p, const QString &path, const QColor &colour, const QRectF &box)
{
    // Parsing comes before any change to the painter, so a mark that throws leaves the painter's
    // state as it was.
    QPainterPath shape;
    try {
        shape = stelvane::icons::svgPath(path);
    } catch (const stelvane::icons::SvgPathError &) {
        return; // a mark that does not parse is drawn as none
    }
    // With odd-even filling an inner outline cuts a hole whichever way it is wound, so the mark
    // needs no particular path direction.
    shape.setFillRule(Qt::OddEvenFill);
    p.save();
    p.translate(box.topLeft());
    // The path is in 24 x 24 units: a box of 13 px scales it by 13/24, about 0.54.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(shape);
    p.restore();
}

EmbedView::EmbedView(Embed embed, EmbedViewDeps deps, QWidget *parent)
    : kit::KeyRinged<QAbstractButton>(parent), _embed(std::move(embed)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("embed-view"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The width is fixed by sizeHint(), while the height depends on the width, so the policy has
    // to announce it for a layout to ask heightForWidth().
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QString named = bare() ? (_embed.service ? _embed.service->name : stelvane::words::t(QStringLiteral("Picture")))
                                 : _embed.source();
    // A bare picture shows no title, so its link is read out instead, as it is for a card whose
    // title is missing or empty.
    const QString what = bare() || !_embed.title || _embed.title->isEmpty() ? _embed.link : *_embed.title;
    setAccessibleName(named + QStringLiteral(": ") + what);
    connect(this, &QAbstractButton::pressed, this, [this] {
        brisomar::haptic(brisomar::HapticKind::light);
        fadeTo(0.8);
    });
    connect(this, &QAbstractButton::released, this, [this] { fadeTo(1); });
    _fade.setDuration(90);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_deps.openLink)
            _deps.openLink(_embed.link);
    });
    // Without an address the state stays at none and load() never runs, which is why load() may
    // dereference the address unchecked. The state is set first because the coroutine starts
    // running inside the call; dropping the returned task does not stop it.
    if (_embed.pictureAddress && !_embed.pictureAddress->isEmpty()) {
        _picture = Picture::loading;
        auto t = load();
        Q_UNUSED(t);
    }
}

void EmbedView::fadeTo(double opacity)
{
    // The fade starts from the opacity reached so far, not from the end of the last fade. A quick
    // tap released at 0.9 goes from 0.9 back to 1 without a jump.
    _fade.stop();
    _fade.setStartValue(_opacity);
    _fade.setEndValue(opacity);
    _fade.start();
}

int EmbedView::widthFor(int screenWidth)
{
    // A screen of 360 gives 259, one of 300 would give 216 and is raised to 220, and one of 500
    // would give 360 and is held at 320.
    return std::clamp(int(std::lround(0.72 * screenWidth)), 220, 320);
}

QString EmbedView::captionOf(const Embed &embed)
{
    // No caption when the service is unknown, or when the link already passes as a picture link.
    if (!embed.service || embeds::linksAPicture(embed.link))
        return {};
    return embed.service->id == u"klipy" ? stelvane::words::t(QStringLiteral("Powered by KLIPY")) : embed.service->name;
}

// Needs both the picture flag and an address. An embed with the flag alone is laid out as a card,
// from its texts.
bool EmbedView::bare() const { return _embed.picture && _embed.pictureAddress && !_embed.pictureAddress->isEmpty(); }

QCoro::Task<void> EmbedView::load()
{
    // The view can be deleted while the fetch runs, for instance when its card is given another
    // link. After the wait, members are reached through self.
    QPointer<EmbedView> self(this);
    // Every picture comes through the relay; without one the address is empty and fails.
    const QString address = _deps.embeds.pictureAt(*_embed.pictureAddress).value_or(QString());
    std::optional<QByteArray> bytes;
    if (!address.isEmpty()) {
        // A fetch given in the dependencies takes precedence over the lookups' own.
        auto fetching = _deps.fetch ? _deps.fetch(address) : _deps.embeds.fetch()(address, embeds::kPictureBytes);
        bytes = co_await std::move(fetching);
    }
    if (!self)
        co_return;
    QImage image;
    if (bytes) {
        // The buffer reads from bytes in place and the reader from the buffer, so both have to
        // live until read() is done.
        QBuffer buffer(&*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // A bare picture is decoded at the width it is shown at, in device pixels.
        const int wide = int(std::lround(self->cardWidth() * self->devicePixelRatioF()));
        // Only a picture wider than needed is reduced. In a window 360 wide at a pixel ratio of 2,
        // wide is 518, so a picture of 1036 x 800 is decoded to 518 x 400. The height is kept at 1
        // or more, since a very flat picture would otherwise round to 0. A format that tells no
        // size beforehand is decoded whole.
        if (const QSize whole = reader.size(); self->bare() && whole.width() > wide && wide > 0)
            reader.setScaledSize(QSize(wide, std::max(1, int(std::lround(double(whole.height()) * wide / whole.width())))));
        image = reader.read();
    }
    self->_image = image;
    // A null image stands for each way to fail: no address, no bytes, or bytes that do not decode.
    self->_picture = image.isNull() ? Picture::failed : Picture::shown;
    // A bare picture changes height here, from its placeholder to the fitted height, or to 0 on
    // failure.
    self->updateGeometry();
    self->update();
}

int EmbedView::cardWidth() const
{
    const QWidget *top = window();
    // A view without a parent is its own window, and its own width says nothing about the screen,
    // so 360 stands in and the card is 259 wide.
    return widthFor(top && top != this ? top->width() : 360);
}

QFont EmbedView::sourceFont() const { return fontAt(this, QStringLiteral("xs"), QFont::DemiBold); }
QFont EmbedView::titleFont() const { return fontAt(this, QStringLiteral("sm"), QFont::DemiBold); }
QFont EmbedView::lineFont() const { return fontAt(this, QStringLiteral("xs"), QFont::Normal); }

int EmbedView::pictureHeight(int width) const
{
    if (bare()) {
        // The placeholder has a guessed height, since the proportions are unknown until the
        // picture is decoded: 117 at a width of 259.
        if (_picture == Picture::loading)
            return int(std::lround(0.45 * width));
        if (_picture != Picture::shown)
            return 0;
        // The picture is fitted into a square of the card's width, so a tall one gets narrower
        // instead of higher than that. At 259, a picture of 518 x 400 becomes 259 x 200 and one of
        // 400 x 800 becomes 129.5 x 259.
        const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(width, width), Qt::KeepAspectRatio);
        return int(std::lround(fitted.height()));
    }
    if (!_embed.pictureAddress || _embed.pictureAddress->isEmpty())
        return 0;
    // A card's picture area depends on the kind of service and not on the loading state, so the
    // card keeps its height when the picture arrives or fails. At 259 it is 162 high for audio and
    // 146 otherwise.
    const bool audio = _embed.service && _embed.service->audio;
    return int(std::lround(width / (audio ? 1.6 : 16.0 / 9.0)));
}

int EmbedView::textBlockHeight(int width) const
{
    const double s1 = embedStep(this, 1), s2 = embedStep(this, 2), s3 = embedStep(this, 3);
    const double inner = width - 2 * s3;
    double h = s2 + 2 + QFontMetricsF(sourceFont()).height();
    if (_embed.title && !_embed.title->trimmed().isEmpty())
        h += s1 + embedLines(nullptr, _embed.title->trimmed(), titleFont(), inner, 2, 1.3, {}, false);
    if (_embed.description && !_embed.description->trimmed().isEmpty())
        h += 2 + embedLines(nullptr, _embed.description->trimmed(), lineFont(), inner, 2, 1.3, {}, false);
    return int(std::ceil(h + s3));
}

int EmbedView::heightForWidth(int width) const
{
    if (bare()) {
        const int picture = pictureHeight(width);
        // A bare picture that failed takes no height at all, not even for its caption; paintBare()
        // stops before the caption in the same case.
        if (picture == 0)
            return 0;
        const QString caption = captionOf(_embed);
        return picture + (caption.isEmpty() ? 0 : 3 + int(std::ceil(QFontMetricsF(lineFont()).height())));
    }
    return pictureHeight(width) + textBlockHeight(width);
}

QSize EmbedView::sizeHint() const
{
    const int w = cardWidth();
    return {w, heightForWidth(w)};
}

bool EmbedView::event(QEvent *e)
{
    // The fonts follow the theme and the text scale; so does the height.
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::FontChange
        || e->type() == QEvent::ParentChange) {
        // A new parent can also mean another window, and cardWidth() is taken from the window's
        // width.
        updateGeometry();
        update();
    }
    return kit::KeyRinged<QAbstractButton>::event(e);
}

void EmbedView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(_opacity);
    if (bare())
        paintBare(p);
    else
        paintCard(p);
    if (ringShown()) {
        // The focus ring stays at full strength while the press fade dims the content.
        p.setOpacity(1);
        p.setPen(QPen(inkAt(this, QStringLiteral("app-accent"), QColor(0x3B82F6)), 2));
        p.setBrush(Qt::NoBrush);
        const double r = embedRadius(this);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }
}

void EmbedView::paintBare(QPainter &p)
{
    const int w = width();
    const int ph = pictureHeight(w);
    const double r = embedRadius(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF box;
    if (_picture == Picture::loading) {
        box = QRectF(0, 0, 0.6 * w, ph);
        p.setPen(Qt::NoPen);
        p.setBrush(inkAt(this, QStringLiteral("app-paper-2"), QColor(0xF1F1F4)));
    } else if (_picture == Picture::shown) {
        const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(w, w), Qt::KeepAspectRatio);
        box = QRectF(0, 0, fitted.width(), fitted.height());
    } else {
        return;
    }
    // In a right-to-left layout the picture keeps to the right edge, as it can be narrower than
    // the widget.
    if (rtl)
        box.moveRight(w);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    if (_picture == Picture::loading) {
        p.drawPath(clip);
    } else {
        // The clip has to end before the caption, which lies below the box and would be cut away
        // by it.
        p.save();
        p.setClipPath(clip);
        p.drawImage(box, _image);
        p.restore();
    }
    const QString caption = captionOf(_embed);
    if (!caption.isEmpty()) {
        p.setFont(lineFont());
        p.setPen(inkAt(this, QStringLiteral("app-ink-3"), Qt::gray));
        // The 3 px gap is the one heightForWidth() adds for a caption.
        const QRectF line(2, ph + 3, w - 4, QFontMetricsF(lineFont()).height());
        p.drawText(line, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(lineFont()).elidedText(caption, Qt::ElideRight, line.width()));
    }
}

void EmbedView::paintCard(QPainter &p)
{
    // Insetting by half a pixel puts the 1 px outline on whole pixels and keeps it inside the
    // widget.
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = embedRadius(this);
    QPainterPath clip;
    clip.addRoundedRect(whole, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(inkAt(this, QStringLiteral("app-paper-2"), QColor(0xF1F1F4)));
    p.drawPath(clip);
    const int ph = pictureHeight(width());
    if (ph > 0) {
        const QRectF area(0, 0, width(), ph);
        p.save();
        p.setClipPath(clip);
        if (_picture == Picture::shown) {
            // Cropped to fill the area.
            const QSizeF src = QSizeF(_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            // The overflow is split evenly between both sides. In an area of 259 x 146 a square
            // picture grows to 259 x 259 and starts at y = -56.5, losing as much at the top as at
            // the bottom.
            const QRectF target(area.center().x() - src.width() / 2, area.center().y() - src.height() / 2, src.width(),
                                src.height());
            p.drawImage(target, _image);
        } else if (_picture == Picture::failed) {
            p.fillRect(area, inkAt(this, QStringLiteral("app-paper-3"), QColor(0xE4E4E8)));
        }
        p.restore();
        // The play badge depends on the service alone, so it is there while the picture loads and
        // after it failed.
        if (_embed.service && _embed.service->video) {
            const QRectF badge(area.center().x() - 22, area.center().y() - 22, 44, 44);
            p.setBrush(QColor::fromRgba(0x99000000));
            p.drawEllipse(badge);
            paintNamedIcon(p, this, QStringLiteral("play"), QRectF(badge.center() - QPointF(10, 10), QSizeF(20, 20)),
                           Qt::white, 2);
        }
    }
    paintTexts(p, QRectF(0, ph, width(), height() - ph));
    // The outline comes last, over the picture's edges. Without clearing the brush, this path
    // would be filled and cover the card.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2)), 1));
    p.drawPath(clip);
}

void EmbedView::paintTexts(QPainter &p, QRectF box)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double s1 = embedStep(this, 1), s2 = embedStep(this, 2), s3 = embedStep(this, 3);
    const double inner = box.width() - 2 * s3;
    double y = box.top() + s2 + 2;
    const QFont sf = sourceFont();
    const QFontMetricsF sm(sf);
    // The source name takes the service's colour only together with a mark; without one it is
    // drawn in the muted ink.
    const std::optional<QString> mark = _embed.service ? embeds::markOf(_embed.service->id) : std::nullopt;
    double x = s3;
    double room = inner;
    const QColor serviceInk = _embed.service ? QColor::fromRgba(_embed.service->colour) : QColor();
    if (mark) {
        const QRectF at(rtl ? box.width() - s3 - 13 : x, y + (sm.height() - 13) / 2, 13, 13);
        paintEmbedMark(p, *mark, serviceInk, at);
        // With a first step of 4 the mark takes 19 px off the line: a card 259 wide has 235 inside
        // its margins and leaves 216 for the name. Right to left the mark stands at the right and
        // the name's box starts at the margin, so there only the smaller room counts.
        x += 13 + s1 + 2;
        room -= 13 + s1 + 2;
    }
    p.setFont(sf);
    p.setPen(mark ? serviceInk : inkAt(this, QStringLiteral("app-ink-3"), Qt::gray));
    const QRectF sourceBox(rtl ? s3 : x, y, room, sm.height());
    p.drawText(sourceBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               sm.elidedText(_embed.source(), Qt::ElideRight, room));
    y += sm.height();
    if (_embed.title && !_embed.title->trimmed().isEmpty()) {
        y += s1;
        p.setPen(inkAt(this, QStringLiteral("app-ink"), Qt::black));
        y += embedLines(&p, _embed.title->trimmed(), titleFont(), inner, 2, 1.3, {s3, y}, rtl);
    }
    if (_embed.description && !_embed.description->trimmed().isEmpty()) {
        y += 2;
        p.setPen(inkAt(this, QStringLiteral("app-ink-3"), Qt::gray));
        embedLines(&p, _embed.description->trimmed(), lineFont(), inner, 2, 1.3, {s3, y}, rtl);
    }
}

// EmbedCard

EmbedCard::EmbedCard(QString link, bool any, EmbedViewDeps deps, QWidget *parent)
    : QWidget(parent), _link(std::move(link)), _any(any), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("embed-") + _link);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Ties the card's minimum size to what its layout needs, so it grows when a view is added.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    auto t = ask();
    Q_UNUSED(t);
}

void EmbedCard::setLink(const QString &link, bool any)
{
    // The same link and flag keep the view already drawn, instead of dropping it and looking it up
    // again.
    if (link == _link && any == _any)
        return;
    _link = link;
    _any = any;
    setObjectName(QStringLiteral("embed-") + _link);
    auto t = ask();
    Q_UNUSED(t);
}

QCoro::Task<void> EmbedCard::ask()
{
    QPointer<EmbedCard> self(this);
    // Numbers the lookups so that a late answer can be told from the current one.
    const int asked = ++_asked;
    if (_view) {
        // Hiding takes the old view out of the layout's space at once, while its deletion waits
        // for the event loop.
        _view->hide();
        _view->deleteLater();
        _view = nullptr;
        updateGeometry();
    }
    auto lookup = _deps.embeds.of(_link, _any);
    if (!lookup)
        co_return;
    std::optional<Embed> embed;
    // A failed lookup is logged and then treated as no preview. The handler touches no member,
    // since the card may be gone by now.
    try {
        embed = co_await std::move(*lookup);
    } catch (const std::exception &e) {
        stelvane::devLog(u"embeds", QStringLiteral("a preview lookup failed: %1").arg(stelvane::errorText(e)));
    }
    // If setLink() asked again during the wait, _asked has moved on: an answer to lookup 1 that
    // arrives after lookup 2 began is dropped, whichever finishes first. self is tested before it
    // is read.
    if (!self || asked != self->_asked || !embed)
        co_return;
    self->_view = new EmbedView(*embed, self->_deps, self);
    self->_view->setObjectName(QStringLiteral("embed-view"));
    self->layout()->addWidget(self->_view);
    // Alignment keeps the view at its own size on the leading side, rather than stretched across
    // the card.
    self->layout()->setAlignment(self->_view, Qt::AlignLeading | Qt::AlignTop);
    self->_view->show();
    self->updateGeometry();
}

} // namespace quorvel::plugin_cards

/*
 * Draws a line of the chat timeline as one widget and builds the list elements that feed it. A
 * painter's row() turns a timeline row and the thread's state into a BubbleInput; setInput stores
 * it, derives the words and folds, brings the child widgets up to date and places them. Measuring,
 * placing, painting and hit tests share one layout kept by width, so a change to the input, the
 * look or a child has to drop it through relayOut. Layout rects run from the start side and are
 * mirrored when used. CardRow replaces the bubble where rowCard answers with a card.
 */
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/conversation/pieces/reactions.h"
#include "quorvel_screens/kit/spinner.h"

#include "quorvel_screens/kit/rounded_fill.h"

#include <QHBoxLayout>

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/reaction_layout.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/effects/bubble_entrance.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/words.h"
#include "stelvane_base/worker.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/blur_mask.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/element.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation::bubbles {
namespace {

namespace lucide = stelvane::icons::lucide;

constexpr int kBubbleSide = 12; // room at the row's start and end
constexpr double kNoticeIconRoom = 16; // a notice's 12 px icon and its gap
// The words' font, the locked words and the big emoji share this factor, so it has to enter their
// measuring and their drawing alike.
constexpr double kTextScale = 0.88;

// The answer may be null where no theme is in scope, so callers bring a fallback size or colour.
brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor colorAt(const QWidget *w, const char *name, QColor fallback) {
    if (const brisomar::TokensPtr t = tokensAt(w))
        return t->color(QString::fromLatin1(name));
    return fallback;
}

// Small words over a busy chat background stand on the page's ground at
// 78 %: a step beyond them at each side, 2 px above and below, 1rem round.
void paintWordsPlate(QPainter &p, const QWidget *at, const QRectF &words, double step, double rem) {
    // The adjustment below widens the rect by a step at each side, so empty words would otherwise
    // still leave a small plate.
    if (words.isEmpty())
        return;
    QColor ground = colorAt(at, "brisomar-bg", Qt::white);
    ground.setAlphaF(0.78);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(words.adjusted(-step, -2, step, 2), rem, rem);
    p.restore();
}

// The day's words in small semibold faint ink, centred on their line.
void paintDayWords(QPainter &p, const QWidget *at, const QRectF &line, const QString &day, const QFont &font, bool busy,
                   double step, double rem) {
    // The font goes on the painter before boundingRect, which measures with it, and the plate is
    // painted before the words so that it lies under them.
    p.setFont(font);
    if (busy)
        paintWordsPlate(p, at, p.boundingRect(line, Qt::AlignCenter, day), step, rem);
    p.setPen(colorAt(at, "app-ink-3", QColor(0x8A8F98)));
    p.drawText(line, Qt::AlignCenter, day);
}

using kit::corneredPath;

void paintIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QRectF &box, const QColor &color, bool rtl) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, color, 2, false, false, rtl);
    // The plan paints from the origin, so the painter is moved to the box and restored afterwards.
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// Relative luminance as WCAG defines it: the sRGB channels are made linear and weighted, giving 0
// for black and 1 for white. The rim rule compares two of these: #E8E8EE comes to about 0.81, a
// gap of 0.19 to a white page, which is over 0.12 and needs no hairline.
double luminance(const QColor &c) {
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. The
// phone is tested before the call and not touched again after it, so it may go away meanwhile.
QCoro::Task<bool> phoneOpens(QPointer<Sms> phone, QString url) {
    if (!phone)
        co_return false;
    auto t = phone->openLink(url);
    const bool opened = co_await std::move(t);
    co_return opened;
}

QCoro::Task<std::optional<QByteArray>> phonePart(QPointer<Sms> phone, qint64 part) {
    if (!phone)
        co_return std::nullopt;
    auto t = phone->part(part);
    std::optional<QByteArray> bytes = co_await std::move(t);
    co_return bytes;
}

// The flow is held by value for as long as its task runs; a reference to the caller's function
// could dangle once the caller returned.
QCoro::Task<void> openBlend(std::function<QCoro::Task<bool>(QString url)> flow, QString link) {
    auto t = flow(std::move(link));
    (void)co_await std::move(t);
}

// Words wrapped to a width, one line every `leading` of the font's size,
// each line's glyphs in its middle; returns the height they take.
double layLeaded(QTextLayout &layout, const QFont &font, double width, const QString &words, double leading,
                 Qt::Alignment align) {
    // The line step is a whole number of pixels: a 14 px font at 1.3 gives 18.2, so 18. A font
    // sized in points reports a pixel size of -1, hence the floor of 1.
    const double pitch = std::round(leading * std::max(1, font.pixelSize()));
    layout.clearLayout();
    layout.setText(words);
    layout.setFont(font);
    QTextOption option(align);
    // Breaking anywhere is the last resort for a long word or link without spaces, which would
    // otherwise run out of the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // Half the spare height goes above the glyphs: with a step of 18, an ascent of 12 and a
        // descent of 4, the line starts 1 px down. Glyphs taller than the step start above it by
        // half the excess.
        line.setPosition(QPointF(0, y + (pitch - line.ascent() - line.descent()) / 2));
        y += pitch;
    }
    layout.endLayout();
    return y;
}

// Measures with the same routine that paints, so the room set aside matches what is drawn. The
// alignment passed makes no difference to the height.
double leadedHeight(const QFont &font, double width, const QString &words, double leading) {
    QTextLayout layout;
    return layLeaded(layout, font, width, words, leading, Qt::AlignLeft);
}

} // namespace

// ---- pictures ----

BubblePicture::BubblePicture(std::shared_ptr<PictureShapes> shapes, QWidget *parent)
    : QWidget(parent), _shapes(std::move(shapes)) {
    setCursor(Qt::PointingHandCursor);
}

void BubblePicture::setPart(qint64 part, double radius, bool sticker, PartFetch fetch) {
    // The radius and the fetch are taken even when the part is the same, but then the decoded
    // image stays, so a row given the same message again does not load its pictures anew.
    _radius = radius;
    _fetch = std::move(fetch);
    if (part == _part && sticker == _sticker)
        return;
    _part = part;
    _sticker = sticker;
    _bytes.reset();
    _image = QImage();
    _failed = false;
    // A width of 0 makes the next setWidth start a load, and the raised ask makes a load still
    // under way for the old part drop its answer.
    _width = 0;
    ++_ask;
    setAccessibleName(sticker ? QStringLiteral("Sticker") : QStringLiteral("Picture"));
}

void BubblePicture::setWidth(double width) {
    // A change under half a pixel is not worth another decode. Without a fetch the width is not
    // stored either, so the same width still loads once setPart has brought one.
    if (width <= 0 || std::abs(width - _width) < 0.5 || !_fetch)
        return;
    _width = width;
    // The previous picture stays on screen while the new one decodes.
    const int ask = ++_ask;
    // The decode is asked for in device pixels: a width of 300 on a screen with ratio 2 asks for
    // 600.
    const int pixels = std::max(1, int(std::lround(width * devicePixelRatioF())));
    // A QCoro task starts at once and runs on after its handle is dropped, so nothing has to hold
    // it here. The bytes are handed over as they stand now; when they are already there, only the
    // decode is repeated.
    auto t = load(QPointer<BubblePicture>(this), _part, pixels, _fetch, ask, _bytes);
    Q_UNUSED(t);
}

// Works through self instead of this, because the widget may be deleted during either wait. After
// each wait both the pointer and the ask number are tested: a newer setPart or setWidth has raised
// the number, and then the older answer must not overwrite the newer one.
QCoro::Task<void> BubblePicture::load(QPointer<BubblePicture> self, qint64 part, int pixels, PartFetch fetch, int ask,
                                      std::optional<QByteArray> bytes) {
    // The bytes are fetched once for a part and kept on the widget, so a later width goes straight
    // to decoding. An outdated load drops even the bytes it got; the load that replaced it fetches
    // its own.
    if (!bytes) {
        auto asked = fetch(part);
        bytes = co_await std::move(asked);
        if (!self || self->_ask != ask || !bytes)
            co_return; // no bytes: the waiting box stays
        self->_bytes = bytes;
    }
    // The work run aside captures its own copy of the data and the pixel count and does not touch
    // the widget.
    const QByteArray data = *bytes;
    auto decoding = stelvane::runAside([data, pixels] { return kit::picture_decode::decodeCapped(data, pixels); });
    const QImage image = co_await std::move(decoding);
    if (!self || self->_ask != ask)
        co_return;
    // A picture that cannot be decoded is marked failed, which makes the row show a worded pill in
    // its place. A sticker in that case just stays an empty square.
    if (image.isNull()) {
        self->_image = QImage();
        self->_failed = !self->_sticker;
    } else {
        // The shape of a decoded picture goes into the shared store that sizeAt asks while no
        // image is there. Stickers are square at any time and need no entry.
        self->_image = image;
        if (!self->_sticker)
            self->_shapes->keep(part, self->drawnSize(), self->_width);
    }
    // The image may have changed the height the part needs, so besides the repaint the row is told
    // through reshaped and lays itself and the list out again.
    self->updateGeometry();
    self->update();
    Q_EMIT self->reshaped();
}

// The failed test comes before the test for a missing image, because a failed picture has no image
// either and would be given waiting room. The height is capped at 1.3 times the width: an image of
// 1000 by 2000 at width 300 would be 600 tall and gets 390.
QSizeF BubblePicture::sizeAt(double width) const {
    if (_sticker)
        return {width, width};
    if (_failed)
        return {0, 0};
    if (_image.isNull() || _image.width() <= 0)
        return _shapes->room(_part, width);
    const double tall = width * double(_image.height()) / _image.width();
    return {width, std::min(tall, 1.3 * width)};
}

void BubblePicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (_sticker) {
        if (_image.isNull())
            return; // an empty square until the bytes come
        // A sticker is fitted whole into its square, unlike a picture, which is cropped to cover
        // its box.
        QSizeF s = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), _image);
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    if (_image.isNull()) {
        p.fillPath(clip, colorAt(this, "app-paper-2", QColor(0xECEDF1)));
        return;
    }
    p.setClipPath(clip);
    // Covering the box, centred.
    const QSizeF img = _image.size();
    // The larger ratio covers the box and the clip cuts the rest. For a box of 300 by 390 and an
    // image of 1000 by 2000 the ratios are 0.3 and 0.195, so it is drawn 300 by 600 and loses 105
    // above and below.
    const double s = std::max(box.width() / img.width(), box.height() / img.height());
    const QSizeF drawn = img * s;
    p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), _image);
}

// A left release inside the picture ends here and reaches the row as tapped, which the row answers
// with a retry for a failed message. QWidget's handler ignores other releases, so they go on to
// the row.
void BubblePicture::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
    else
        QWidget::mouseReleaseEvent(e);
}

// ---- the row ----

struct BubbleRow::Metrics {
    // These values stand where no theme is found: a rem of 16 px, with the small corner at 0.3 of
    // it, 4.8. metrics() overwrites them from the tokens.
    double rem = 16, step1 = 4, step2 = 8, step3 = 12;
    double large = 16, small = 4.8;
    double scale = 1;
    QFont xs, xsBold, sm, md;
    double faceSize = 28;
};

struct BubbleRow::Layout {
    // The rects are logical, with x counted from the start side as in left to right, and go
    // through mirrored() before use on screen. An empty rect means the piece is not there, and
    // placing, painting and hit tests rely on that.
    int height = 0;
    QRectF heading, divider, notice, name, face, column;
    std::vector<QRectF> parts; // by part; empty for a failed picture shown as its pill
    std::vector<QString> pillWords; // by part: a painted pill's words, else empty
    QRectF undelivered, quote, shownCard, box, text, emoji, edited, foot, blend, under;
    QRectF stickers; // the area reactions stand on (the bubble)
    // Above 0 only when the words are drawn as big emoji; the box is then empty and the text
    // widget hidden.
    double emojiPx = 0;
    bool outgoing = false;
};

// Pictures use the shape store without testing it, so a row made without one gets a store of its
// own.
BubbleRow::BubbleRow(BubbleDeps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps)) {
    if (!_deps.shapes)
        _deps.shapes = std::make_shared<PictureShapes>();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // With a menu to open, each message is a Tab stop: the menu key opens
    // it, Enter does what a tap on the bubble does.
    if (_deps.onMenu)
        setFocusPolicy(Qt::TabFocus);
}

BubbleRow::~BubbleRow() = default;

BlendLinkCard *BubbleRow::blendCard() const { return _blend; }

QWidget *BubbleRow::namePlate() const { return _namePlate; }

// The sender's name on the plate they wear, in the name's size and ink;
// made again when the name, the plate or the look changes.
void BubbleRow::syncNamePlate(const Metrics &m) {
    // A notice line or a sender without a plate has no plate widget; paintEvent then draws a plain
    // name, if there is one.
    const bool shown = _in.senderName && !_in.senderPlate.isEmpty() && _deps.nameTag && !_in.noticeWords;
    if (!shown) {
        delete _namePlate;
        _namePlateKey.clear();
        return;
    }
    const QColor ink = colorAt(this, "app-accent", QColor(0x4F5BD5));
    // The font and the ink are part of the key because the tag receives them when it is made and
    // is not updated later.
    const QString key = *_in.senderName + QLatin1Char('\n') + _in.senderPlate + QLatin1Char('\n') +
                        m.xsBold.toString() + ink.name();
    if (_namePlate && key == _namePlateKey)
        return;
    delete _namePlate;
    // The name's height is taken from the plate's size hint, so layouts measured with the old
    // plate no longer hold.
    relayOut();
    _namePlateKey = key;
    // When nameTag answers with no widget, the name is painted as plain text.
    QWidget *tag = _deps.nameTag(*_in.senderName, _in.senderPlate, m.xsBold, ink);
    if (!tag)
        return;
    tag->setParent(this);
    tag->setObjectName(QStringLiteral("bubble-name-plate"));
    // The plate lets the mouse through, so presses on the name arrive at the row.
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    tag->show();
    _namePlate = tag;
}

// Gives the sizes of the present look, kept until the tokens object or the text scale is another.
// Noticing a change also drops the kept layouts, so this has to be called before a layout is read;
// layoutFor with a width alone does that itself.
BubbleRow::Metrics BubbleRow::metrics() const {
    const brisomar::TokensPtr t = tokensAt(this);
    const double scale = pieces_look::scale(this);
    if (_metrics && _metricsTokens.get() == t.get() && _metricsScale == scale)
        return *_metrics;
    Metrics m;
    m.scale = scale;
    if (t) {
        m.rem = kit::settings_kit::rem(*t);
        m.step1 = t->space(1), m.step2 = t->space(2), m.step3 = t->space(3);
        // A radius scale that is missing or not a number counts as 1, and others are held between
        // 0 and 1. With a rem of 16 and a scale of 0.5 the corners become 8 and 2.4.
        double radiusScale = 1;
        if (const auto raw = t->raw(QStringLiteral("brisomar-radius-scale"))) {
            bool ok = false;
            const double v = raw->trimmed().toDouble(&ok);
            if (ok)
                radiusScale = v;
        }
        radiusScale = std::clamp(radiusScale, 0.0, 1.0);
        m.large = m.rem * radiusScale;
        m.small = 0.3 * m.rem * radiusScale;
    }
    m.faceSize = 1.75 * m.rem;
    m.xs = pieces_look::textFont(this, QStringLiteral("xs"));
    m.xsBold = m.xs;
    m.xsBold.setWeight(QFont::DemiBold);
    m.sm = pieces_look::textFont(this, QStringLiteral("sm"));
    m.md = pieces_look::textFont(this, QStringLiteral("md"));
    // Another look or text size: every width is laid out again.
    relayOut();
    _metrics = std::make_shared<const Metrics>(m);
    _metricsTokens = t;
    _metricsScale = scale;
    return m;
}

// Forgets the layouts of all widths. Whatever laidOutAt reads, from the input to a child's size
// hint, has to pass through here when it changes, or measuring and painting go on with old rects.
void BubbleRow::relayOut() const { _laidOut.clear(); }

// Takes over a new line's content; the list reuses rows, so nothing of the previous message may
// stay behind. The words and folds are derived first because rebuild reads them, and the
// accessible name is put together after rebuild because it reads the text widget.
void BubbleRow::setInput(BubbleInput input) {
    _in = std::move(input);
    // A line that presses is a Tab stop of its own, with the hand over it.
    if (_in.noticeTap)
        setFocusPolicy(Qt::TabFocus);
    else if (!_deps.onMenu)
        setFocusPolicy(Qt::NoFocus);
    // Set back explicitly, since the same widget may have shown a pressable notice before.
    if (_in.noticeTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    _words = wordsOf(_in.message, _in.translated);
    _folds = foldReactions(_in.reactions, _in.reactorName);
    relayOut();
    rebuild();
    // The words as their text reads them: a covered spoiler is not told.
    QString said = _in.noticeWords         ? *_in.noticeWords
                   : _text && !_text->isHidden() ? _text->spokenText()
                                                 : _words.shown;
    if (_in.footText) {
        // The foot's marks are read before its words, as they stand.
        if (_in.message.encrypted)
            said += QStringLiteral(", ") + stelvane::words::t(QStringLiteral("Encrypted"));
        if (_in.message.via && *_in.message.via == QLatin1String("net"))
            said += QStringLiteral(", ") + stelvane::words::t(QStringLiteral("Sent over the internet"));
        said += QStringLiteral(", ") + *_in.footText;
    }
    if (!_folds.isEmpty())
        said += QStringLiteral(", ") + reactionsLabel(_folds);
    // The divider above reads as one, before the message; its label is not read.
    if (_in.newMessagesAbove)
        said = stelvane::words::t(QStringLiteral("New messages")) + QStringLiteral(", ") + said;
    // The finished name reads, for instance, "New messages, Hello, Encrypted, 12:05, 2 reactions:
    // ❤️ 👍", with the pieces that do not apply left out.
    setAccessibleName(said);
    updateGeometry();
    place();
    update();
}

// The plug-ins' views under a message, made again when its words change.
void BubbleRow::syncUnder(bool message) {
    // The zero character keeps the message's key and its body from running together, and the body
    // makes an edited message ask for new views. An empty key stands for no views. The kept
    // layouts are not dropped here; rebuild does that at its end.
    const QString key = message && _deps.under ? _in.message.key() + QChar(0) + _in.message.body : QString();
    if (key == _underFor)
        return;
    _underFor = key;
    if (_under) {
        // deleteLater acts only once control is back in the event loop, so the old view is hidden
        // first or it would stay on screen until then.
        _under->hide();
        _under->deleteLater();
        _under = nullptr;
    }
    if (key.isEmpty())
        return;
    if (QWidget *views = _deps.under(_in.message)) {
        views->setParent(this);
        _under = views;
        _under->show();
    }
}

// The card naming the other wording of words a plug-in shows in their
// place, made again when those words or the room change.
void BubbleRow::syncShownCard(bool message) {
    // The same 62 % that laidOutAt allows a bubble: a row 400 wide gives 248. Only whole pixels
    // enter the key, so a smaller change keeps the card.
    const double room = std::max(40.0, std::max(width(), 80) * 0.62);
    const bool wanted = message && _deps.shownCard && _in.translated && !_words.shown.isEmpty() &&
                        !_words.undecryptable && bigEmojiRem(_in.message, _words, _in.bigEmoji) == 0;
    const QString key = wanted ? _in.message.key() + QChar(0) + *_in.translated + QChar(0) + QString::number(int(room))
                               : QString();
    if (key == _shownCardFor)
        return;
    _shownCardFor = key;
    // A resize calls this without going through rebuild, so the layouts have to be dropped here.
    relayOut();
    if (_shownCard) {
        _shownCard->hide();
        _shownCard->deleteLater();
        _shownCard = nullptr;
    }
    if (key.isEmpty())
        return;
    if (QWidget *card = _deps.shownCard(this, _in.message, room, _in.message.outgoing)) {
        card->setParent(this);
        _shownCard = card;
        _shownCard->show();
    }
}

// A blend invitation in the words gets its card, while its flow is there.
void BubbleRow::syncBlendCard(bool linked) {
    // The card is left alone while the link in the words is the same. When the link changes or
    // goes away the old card is taken down first, so that a new one can be made below.
    const std::optional<QString> blendLink =
        linked && _deps.links.blendInvite ? BlendInvite::linkIn(_words.shown) : std::nullopt;
    if (_blend && (!blendLink || _blend->link() != *blendLink)) {
        _blend->hide();
        // The old card lives on until the event loop deletes it; without its name it no longer
        // answers a search by object name.
        _blend->setObjectName(QString());
        _blend->deleteLater();
        _blend = nullptr;
    }
    if (blendLink && !_blend) {
        BlendLinkDeps bd;
        bd.open = [flow = _deps.links.blendInvite](const QString &link) {
            auto t = stelvane::quietly(QStringLiteral("conversation"), QStringLiteral("a blend invitation did not open"),
                                       openBlend(flow, link));
            Q_UNUSED(t);
        };
        auto *card = new BlendLinkCard(*blendLink, std::move(bd), this);
        card->ensurePolished();
        // A card that found no invite in the link was not shown yet and is deleted on the spot,
        // leaving the link as ordinary text in the bubble.
        if (card->invite()) {
            _blend = card;
            _blend->show();
        } else {
            delete card;
        }
    }
}

// Pictures and stickers, one view per part, reused by place.
QList<QWidget *> BubbleRow::media() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : _media)
        if (w)
            out << w.data();
    return out;
}

// The voice and video parts' players, in the bubble's colours; made again
// when the parts or the look change.
void BubbleRow::syncMedia(bool message) {
    // The look enters the key only when there is a video or voice part, so a theme change costs
    // other messages nothing. The players get their colours when made, which is why another
    // ground, ink or rim means new players. The width is left out: planParts caps a player to the
    // bubble instead.
    const MediaLook look = mediaLook();
    QString key;
    if (message && _deps.media) {
        for (const Attachment &part : _in.message.parts)
            if (const PartView v = partViewOf(part); v == PartView::video || v == PartView::voice)
                key += QString::number(part.id) + part.type + u'|';
        if (!key.isEmpty())
            key += look.ground.name(QColor::HexArgb) + look.ink.name(QColor::HexArgb) + look.rim.name(QColor::HexArgb) +
                   QString::number(look.rimWidth) + QString::number(look.radius) + look.from.value_or(QString());
    }
    if (key == _mediaFor)
        return;
    _mediaFor = key;
    for (const QPointer<QWidget> &w : _media)
        if (w)
            w->deleteLater();
    // One slot for each part, left empty where there is no player, so that planParts and place can
    // use the part's own index.
    _media.assign(_in.message.parts.size(), {});
    if (key.isEmpty()) {
        _media.clear();
        return;
    }
    for (int i = 0; i < int(_in.message.parts.size()); ++i) {
        const Attachment &part = _in.message.parts[i];
        const PartView v = partViewOf(part);
        if (v != PartView::video && v != PartView::voice)
            continue;
        if (QWidget *w = _deps.media(part, look)) {
            w->setParent(this);
            w->show();
            _media[size_t(i)] = w;
        }
    }
    // A theme change calls this without rebuild, so the layouts are dropped here as well.
    relayOut();
}

// The ground and ink are chosen as groundOf chooses them, so that a player's surface matches a
// bubble of the same message. A failed outgoing message takes the failed ground with the page's
// ink.
MediaLook BubbleRow::mediaLook() const {
    const Message &msg = _in.message;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<BubbleRow *>(this));
    const bool failed = msg.state == QLatin1String("failed");
    const bool mine = msg.outgoing;
    MediaLook look;
    look.outgoing = mine;
    const auto [ground, ink] = groundPair();
    look.ground = mine && failed ? (t ? kit::app_colors::failedGround(*t) : QColor(0xFBE3E3)) : ground;
    look.ink = mine && !failed ? ink : colorAt(this, "app-ink", QColor(0x1B1D22));
    // The rim: a failed message's, the look's for incoming ones, else a
    // hairline where the ground and the page are too close.
    const QColor lookRim = colorAt(this, "app-bubble-rim", Qt::transparent);
    if (mine && failed) {
        look.rim = t ? kit::app_colors::danger(*t) : QColor(0xD64545);
        look.rimWidth = 1.5;
    } else if (!mine && lookRim.alpha() > 0) {
        look.rim = lookRim;
        look.rimWidth = 1.5;
    } else if (!_in.onBackdrop &&
               std::abs(luminance(look.ground) - luminance(colorAt(this, "brisomar-bg", Qt::white))) < 0.12) {
        // Reached when neither rim above applies: a bubble nearly as light or dark as the page
        // would have no visible edge.
        look.rim = colorAt(this, "app-rule", QColor(0xDADCE2));
        look.rimWidth = 1;
    }
    const Metrics m = metrics();
    look.radius = m.large;
    look.maxWidth = std::max(40.0, width() * 0.62);
    look.from = mine ? std::optional<QString>(stelvane::words::t(QStringLiteral("You"))) : _in.senderName;
    return look;
}

namespace {

// The room the stickers take under the bubble: 0.95 rem for fewer than the
// eight stickers drawn at most, 1.5 rem for eight.
double roomUnderStickers(const QList<ReactionFold> &folds, double rem) {
    // With a rem of 16, seven reactions take 15.2 px and eight or more take 24. layoutFoot adds
    // this to the row's height and place stretches the stickers' area by it, so both have to use
    // this one function.
    if (folds.isEmpty())
        return 0;
    int people = 0;
    for (const ReactionFold &f : folds)
        people += std::max(0, f.count);
    return (std::min(people, chat_chrome::kMaxStickers) >= chat_chrome::kMaxStickers ? 1.5 : 0.95) * rem;
}

} // namespace

// The reactions as stickers on the bubble's lower edge: pressed, they open
// the reactions; the pointer resting on one shows who reacted.
void BubbleRow::syncStickers(bool message) {
    // Names are in the key because the hover list gets its copy when the stickers are made; a name
    // that becomes known later has to make them again.
    QString key = _in.message.key();
    for (const ReactionFold &f : _folds)
        key += QChar(0x0001) + f.emoji + QString::number(f.count) + u'|' + f.names.join(u',');
    if (!message)
        key.clear();
    if (key == _stickersFor)
        return;
    _stickersFor = key;
    for (const QPointer<QWidget> &w : _stickers)
        if (w)
            w->deleteLater();
    _stickers.clear();
    if (!message || _folds.isEmpty())
        return;
    std::vector<chat_chrome::StickerReaction> counts;
    std::vector<chat_chrome::WhoEntry> who;
    for (const ReactionFold &f : _folds) {
        counts.push_back({f.count, f.emoji});
        who.push_back({f.emoji, f.names});
    }
    const std::vector<chat_chrome::ChosenSticker> chosen = chat_chrome::chooseStickers(counts);
    // The message's key is the seed, and no random number or time goes in, so the places depend on
    // the message and its stickers and not on when the widgets were made.
    const QString seed = _in.message.key();
    QPointer<BubbleRow> self(this);
    for (int k = 0; k < int(chosen.size()); ++k) {
        const chat_chrome::StickerPlace place =
            chat_chrome::stickerPlace(seed, chosen[size_t(k)].emoji + u'#' + QString::number(k), k, int(chosen.size()));
        auto *s = new chat_chrome::ReactionSticker(chosen[size_t(k)], place, this);
        s->setObjectName(QStringLiteral("reaction-sticker-%1").arg(k));
        // The row's own label covers the stickers.
        s->setAccessibleName(QString());
        connect(s, &QAbstractButton::clicked, this, [self] {
            if (self && self->_deps.onReactions)
                self->_deps.onReactions(self->_in.message);
        });
        chat_chrome::ReactionWhoHover::attach(s, who);
        s->show();
        _stickers.push_back(s);
    }
}

// Views are reused by their place among the pictures and stickers, and setPart clears a view that
// gets another part. planParts and place count the same two kinds in the same order; a different
// order in one of them would give a view another part's rect.
void BubbleRow::syncPictures(bool message, const Metrics &m) {
    std::vector<QPointer<BubblePicture>> kept;
    PartFetch fetch = _deps.part;
    int at = 0;
    for (const Attachment &part : (message ? _in.message.parts : QList<Attachment>())) {
        const PartView v = partViewOf(part);
        if (v != PartView::picture && v != PartView::sticker)
            continue;
        BubblePicture *pic = at < int(_pictures.size()) ? _pictures[at].data() : nullptr;
        if (!pic) {
            pic = new BubblePicture(_deps.shapes, this);
            QPointer<BubbleRow> self(this);
            connect(pic, &BubblePicture::reshaped, this, [self] {
                if (self)
                    self->reshapedPicture();
            });
            connect(pic, &BubblePicture::tapped, this, [self] {
                // A tap on a picture does something here only for a failed message, which it sends
                // again; otherwise the row leaves it unanswered.
                if (self && self->_in.message.state == QLatin1String("failed") && self->_deps.onRetry)
                    self->_deps.onRetry(self->_in.message);
            });
        }
        // The picture's corner follows the look's radius scale, found back as large over rem: with
        // a rem of 16 and a large corner of 8 it is 0.9 * 16 * 0.5, so 7.2.
        const double radius = 0.9 * m.rem * std::clamp(m.large / std::max(1.0, m.rem), 0.0, 1.0);
        pic->setPart(part.id, radius, v == PartView::sticker, fetch);
        pic->show();
        kept.push_back(pic);
        ++at;
    }
    // The message may have fewer pictures than the one before it; the views left over go.
    for (size_t i = kept.size(); i < _pictures.size(); ++i)
        if (_pictures[i])
            _pictures[i]->deleteLater();
    _pictures = std::move(kept);
}

// Brings the child widgets in line with the input, the words and the folds. Players, stickers,
// cards, plug-in views and the name plate stay while their key or link is the same, so a row
// updated with little change keeps them; text pills are made anew at each call.
void BubbleRow::rebuild() {
    const bool message = !_in.noticeWords;
    const Metrics m = metrics();
    // The words, when they go in a box as linked text.
    const bool ink = _words.effect == effects::BubbleEffect::invisibleInk && _in.inkHidden;
    const bool linked = message && !_words.shown.isEmpty() && !_words.undecryptable &&
                        bigEmojiRem(_in.message, _words, _in.bigEmoji) == 0;
    if (linked && !_text) {
        _text = new LinkedText(_deps.links, this);
        _text->setTextScale(kTextScale);
        _text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    if (_text) {
        // Hidden ink keeps its text widget, only out of sight: the layout still measures it, and
        // paintHiddenInk takes its font and words for the blur.
        _text->setVisible(linked && !ink);
        if (linked)
            _text->setText(_words.shown, {}, _deps.onMention);
        syncTextFont();
    }
    syncLocked(message);
    syncBlendCard(linked);
    syncUnder(message);
    syncStickers(message);
    syncShownCard(message);
    syncPictures(message, m);
    syncMedia(message);
    syncNamePlate(m);
    // Text pills, when the pill has its deps.
    for (auto &pill : _pills)
        if (pill)
            pill->deleteLater();
    _pills.clear();
    // Without pill deps no widget is made, and planParts gives the part words for a painted pill
    // instead.
    if (message && _deps.pills)
        for (const Attachment &part : _in.message.parts)
            if (partViewOf(part) == PartView::pill) {
                auto *pill = new TextAttachmentPill(part, *_deps.pills, this);
                pill->show();
                _pills.push_back(pill);
            }
    // The face, in groups, for incoming messages that end a run.
    const bool faceShown = message && _in.inGroup && !_in.message.outgoing && _in.showFace && _in.sender;
    if (faceShown) {
        // The avatar is given its person again only when the address, name or photo differs, so
        // the same face is not set up twice.
        const QString key = _in.sender->address + QLatin1Char('|') + _in.sender->name.value_or(QString()) +
                            QLatin1Char('|') + _in.sender->photo.value_or(QString());
        if (!_face) {
            _face = new kit::Avatar({}, m.faceSize, this);
            _faceKey.clear();
        }
        if (key != _faceKey) {
            _faceKey = key;
            _face->setPeople({kit::FacePerson{_in.sender->address, _in.sender->label(), _in.sender->photo.value_or(QString())}});
        }
        _face->show();
    } else if (_face) {
        // The avatar is kept for a later message, as the row may be reused.
        _face->hide();
    }
    relayOut(); // the pieces were made again
}

// The words' font as the theme sizes it where the row stands now, with
// colour emoji behind the text's families (measured with the font painted).
void BubbleRow::syncTextFont() { syncTextFont(metrics()); }

// Runs during measuring too, so the palette and the font are set only where they differ. A new
// font drops the kept layouts, because the sizes of the words came from the old one.
void BubbleRow::syncTextFont(const Metrics &m) {
    syncLockedLook(m);
    if (!_text)
        return;
    QPalette pal = _text->palette();
    // A failed outgoing message stands on the failed ground, not on the sender's own colour, so it
    // takes the page's ink like an incoming one.
    const bool mine = _in.message.outgoing && _in.message.state != QLatin1String("failed");
    const QColor ink = mine ? groundPair().second : colorAt(this, "app-ink", QColor(0x1B1D22));
    if (pal.color(QPalette::WindowText) != ink) {
        pal.setColor(QPalette::WindowText, ink);
        _text->setPalette(pal);
    }
    // On the own bubble's ground links take its ink; the accent would vanish.
    _text->setAccent(mine ? std::optional(ink) : std::nullopt);
    // So does the selection's wash: its ink, faint.
    QColor wash = ink;
    // 0x59 of 255 is about 35 %.
    wash.setAlpha(0x59);
    _text->setSelectionWash(mine ? std::optional(wash) : std::nullopt);
    QFont f = m.md;
    // A pixel size of 16 gives 14.08, so 14. A font sized in points reports -1 and is left as it
    // is.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * kTextScale))));
    if (_text->font() != f) {
        _text->setFont(f);
        relayOut();
    }
}

// The locked words as their own text, in small italic type beside the lock,
// so the chat list's selection reaches them as it does a message's words.
void BubbleRow::syncLocked(bool message) {
    const bool locked = message && _words.undecryptable;
    if (!locked) {
        // The widget is only hidden, ready for the next locked message this row may show.
        if (_locked)
            _locked->hide();
        return;
    }
    if (!_locked) {
        _locked = new LinkedText(_deps.links, this);
        _locked->setObjectName(QStringLiteral("bubble-locked-words"));
        _locked->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    _locked->setText(_words.shown);
    syncLockedLook();
    _locked->show();
}

void BubbleRow::syncLockedLook() {
    if (_locked)
        syncLockedLook(metrics());
}

// Follows syncTextFont in ink and wash, so locked words match ordinary ones on the same ground.
// The type is the small size scaled down, 14 px giving 12, and a change of font drops the layouts
// here as well.
void BubbleRow::syncLockedLook(const Metrics &m) {
    if (!_locked)
        return;
    QPalette pal = _locked->palette();
    const bool mine = _in.message.outgoing && _in.message.state != QLatin1String("failed");
    const QColor ink = mine ? groundPair().second : colorAt(this, "app-ink", QColor(0x1B1D22));
    if (pal.color(QPalette::WindowText) != ink) {
        pal.setColor(QPalette::WindowText, ink);
        _locked->setPalette(pal);
    }
    QColor wash = ink;
    wash.setAlpha(0x59);
    _locked->setSelectionWash(mine ? std::optional(wash) : std::nullopt);
    QFont f = m.sm;
    f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * kTextScale))));
    f.setItalic(true);
    if (_locked->font() != f) {
        _locked->setFont(f);
        relayOut();
    }
}

// Called when a picture or another child needs a different size. The layouts go first, so that the
// height asked for next is a new one, and the list comes last because the rows around this one may
// have to move. Outside a list only the row itself is placed again.
void BubbleRow::reshapedPicture() {
    relayOut();
    updateGeometry();
    place();
    update();
    if (auto *list = stelvane::view::ChatListView::under(this))
        list->relayout();
}

double BubbleRow::bigEmojiPx() const {
    const double rem = bigEmojiRem(_in.message, _words, _in.bigEmoji);
    // One emoji at a rem of 16 and a scale of 1 gives 5 * 16 * 0.88, so 70.4 px. planQuoteAndWords
    // works out the drawn size by the same product.
    return rem * metrics().rem * kTextScale * metrics().scale;
}

// A row that has no width yet is laid out as if 200 wide, so the question can be answered before
// it is shown.
bool BubbleRow::boxed() const { return !layoutFor(std::max(width(), 200)).box.isEmpty(); }

QStringList BubbleRow::pillWords() const {
    QStringList out;
    for (const QString &w : layoutFor(std::max(width(), 200)).pillWords)
        if (!w.isEmpty())
            out << w;
    return out;
}

Corners BubbleRow::corners() const {
    const Metrics m = metrics();
    return cornersOf(_in.message.outgoing, _in.startsRun, _in.endsRun, m.large, m.small);
}

// The whole column of pieces, pictures and cards included, not just the box around the words.
QRect BubbleRow::bubbleRect() const { return mirrored(layoutFor(width()).column); }

QString BubbleRow::reactionsText() const { return _folds.isEmpty() ? QString() : reactionsLabel(_folds); }

QList<BubblePicture *> BubbleRow::pictures() const {
    QList<BubblePicture *> out;
    for (const auto &p : _pictures)
        if (p)
            out << p.data();
    return out;
}

// isVisibleTo asks whether the avatar would show if the row did, so the answer also holds for a
// row that is itself hidden.
QWidget *BubbleRow::face() const { return _face && _face->isVisibleTo(this) ? _face.data() : nullptr; }

QRect BubbleRow::mirrored(QRectF r) const {
    // In a row 400 wide, a rect from 12 to 112 moves to 288 to 388 in right to left.
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - r.right());
    // Rounded outwards, so the whole-pixel rect covers the exact one and nothing is cut at its
    // edge.
    return r.toAlignedRect();
}

// The column of a message's pieces, top to bottom, each with its size and the
// gap under it; placed once every piece is known.
struct BubbleRow::ColumnPlan {
    double W = 0, room = 0, maxBubble = 0, faceCol = 0, gap = 0;
    bool hasText = false;
    std::vector<QSizeF> sizes;
    // These point into the Layout being filled, some of them at elements of its parts vector. That
    // vector must keep its size from the first add until placeColumn has written through the
    // pointers.
    std::vector<QRectF *> targets;
    // The gap under a piece counts only when another piece follows; placeColumn leaves the last
    // one out of the height.
    std::vector<double> gaps;

    void add(QSizeF size, QRectF *target, double under) {
        sizes.push_back(size);
        targets.push_back(target);
        gaps.push_back(under);
    }
    QSizeF pill(const QString &words, const Metrics &m) const {
        const QFontMetricsF fm(m.sm);
        const double h = std::ceil(fm.height()) + 2 * m.step2;
        // The words plus an icon of 14, a step and the padding: words 100 wide with steps of 8 and
        // 12 make 146. Longer words stop at the bubble's largest width and are cut with an
        // ellipsis when painted.
        const double w = std::min(maxBubble, fm.horizontalAdvance(words) + 14 + m.step2 + 2 * m.step3);
        return QSizeF(w, h);
    }
};

BubbleRow::Layout BubbleRow::layoutFor(int width) const {
    return layoutFor(width, metrics()); // first: a changed look forgets the widths
}

// Looks for the width among the few kept and lays out only when it is new. The answer is a copy,
// so a caller's layout stays whole even when a later call drops or replaces the kept one.
BubbleRow::Layout BubbleRow::layoutFor(int width, const Metrics &m) const {
    for (const auto &[w, laid] : _laidOut)
        if (w == width)
            return *laid;
    // The row's own width and a list's measure at another are asked for in
    // turn; a third width pushes out the oldest.
    constexpr size_t kWidthsKept = 3;
    if (_laidOut.size() >= kWidthsKept)
        _laidOut.erase(_laidOut.begin());
    ++_layouts;
    auto laid = std::make_shared<const Layout>(laidOutAt(width, m));
    _laidOut.emplace_back(width, laid);
    return *laid;
}

// Computes the rects for one width from top to bottom, with y as the running foot of what is
// placed so far. It reads the children's size hints, so the sync functions must have run before,
// and it moves no widget; place does that from the result.
BubbleRow::Layout BubbleRow::laidOutAt(int width, const Metrics &m) const {
    Layout l;
    const double W = std::max(width, 80);
    const bool message = !_in.noticeWords;
    // A run's first message stands a step below the one above, the others only 2 px, which keeps a
    // run together. Notices bring their own space.
    double y = message ? (_in.startsRun ? m.step2 : 2) : 0;
    y = layoutHeadings(l, m, W, y);
    if (!message) {
        const QFontMetricsF fm(m.xs);
        const double iconRoom = _in.noticeIcon ? kNoticeIconRoom : 0;
        // The words get the width minus 12 and 8 at each side, and minus 16 more for an icon: in a
        // row 400 wide that is 360, or 344. paintEvent takes off the same amounts, so the lines
        // wrap there as measured here.
        const QRectF text =
            fm.boundingRect(QRectF(0, 0, W - 2 * kBubbleSide - 16 - iconRoom, 1e6), Qt::TextWordWrap, *_in.noticeWords);
        l.notice = QRectF(0, y + m.step2, W, text.height());
        y += text.height() + 2 * m.step2;
        l.height = int(std::ceil(y));
        return l;
    }
    l.outgoing = _in.message.outgoing;
    const bool groupFace = _in.inGroup && !l.outgoing;
    ColumnPlan c;
    c.W = W;
    // The face's column is kept free for incoming group messages even when this one shows no face,
    // so the bubbles of a run line up.
    c.faceCol = groupFace ? m.faceSize + m.step2 : 0;
    // In a row 400 wide a bubble gets at most 248 px, while the room from side to side is 376, or
    // 340 beside a face of 28 and its step of 8.
    c.maxBubble = std::max(40.0, W * 0.62);
    c.room = W - 2 * kBubbleSide - c.faceCol;
    c.hasText = !_words.shown.isEmpty();
    c.gap = c.hasText ? m.step1 : 0;
    if (_in.senderName) {
        // A plate's height comes from its own hint, a plain name's from the bold font.
        const double h = _namePlate ? _namePlate->sizeHint().height() : QFontMetricsF(m.xsBold).height();
        const double w = c.room - m.step2;
        l.name = QRectF(kBubbleSide + c.faceCol + m.step2, y,
                        _namePlate ? std::min(w, double(_namePlate->sizeHint().width())) : w, h);
        y += h + 2;
    }
    // The order of these calls is the order of the pieces on screen. planUnder has to come last,
    // because it adds the pill for a message with nothing to show when the column is still empty.
    planParts(c, l, m);
    planUndelivered(c, l, m);
    planQuoteAndWords(c, l, m);
    planUnder(c, l, m);
    y = placeColumn(c, l, m, y);
    // The face stands level with the column's foot, before the room for reactions and the foot
    // line is added.
    if (groupFace && _in.showFace)
        l.face = QRectF(kBubbleSide, y - m.faceSize, m.faceSize, m.faceSize);
    l.height = int(std::ceil(layoutFoot(l, m, W, c.faceCol, y) + 2));
    return l;
}

// The heading and the divider come above the message or the notice alike. With steps of 8, a
// heading line of 14 moves the content down by 16 + 14 + 8, so 38; CardRow keeps the same band for
// its own heading.
double BubbleRow::layoutHeadings(Layout &l, const Metrics &m, double W, double y) const {
    if (_in.dayHeading) {
        // The day's heading: a step and a half above its line, a half below.
        const double h = std::ceil(QFontMetricsF(m.xsBold).height());
        l.heading = QRectF(0, y + 2 * m.step2, W, h);
        y += 2 * m.step2 + h + m.step2;
    }
    if (_in.newMessagesAbove) {
        l.divider = QRectF(0, y + m.step2, W, m.rem);
        y += m.rem + 2 * m.step2;
    }
    return y;
}

// Pictures, stickers, the attachment pills and the pill of a failed picture.
void BubbleRow::planParts(ColumnPlan &c, Layout &l, const Metrics &m) const {
    // The vector gets its full size before the column takes pointers to its elements.
    l.parts.assign(_in.message.parts.size(), QRectF());
    l.pillWords.assign(_in.message.parts.size(), QString());
    // Pictures and text pills are counted apart from the parts, as their widgets are stored
    // without gaps for other kinds.
    int pic = 0, pill = 0;
    for (int i = 0; i < int(_in.message.parts.size()); ++i) {
        const Attachment &part = _in.message.parts[i];
        const PartView v = partViewOf(part);
        QSizeF s;
        if (v == PartView::picture || v == PartView::sticker) {
            BubblePicture *p = pic < int(_pictures.size()) ? _pictures[pic].data() : nullptr;
            ++pic;
            // A sticker is 9.5 rem, 152 px at a rem of 16. A picture takes 80 % of the row up to
            // 26 rem, but no less than a bubble's largest width: a row 400 wide gives 320, one
            // 1000 wide gives 620 because 62 % is more than 416.
            const double w = v == PartView::sticker
                                 ? std::min(9.5 * m.rem, c.maxBubble)
                                 : std::min(std::max(std::min(c.W * 0.8, 26 * m.rem), c.maxBubble), c.room);
            // A picture that failed, or has no view yet, takes the room of a pill with its name;
            // the words set here make paintEvent draw it.
            if (p && !p->failed()) {
                s = p->sizeAt(w);
            } else {
                l.pillWords[i] = part.name.value_or(stelvane::words::t(QStringLiteral("Picture")));
                s = c.pill(l.pillWords[i], m);
            }
        } else if ((v == PartView::video || v == PartView::voice) && i < int(_media.size()) && _media[i]) {
            const QSize hint = _media[i]->sizeHint();
            s = QSizeF(std::min(c.maxBubble, double(hint.width())), hint.height());
        } else if (v == PartView::pill && pill < int(_pills.size()) && _pills[pill]) {
            s = QSizeF(std::min(c.maxBubble, double(_pills[pill]->sizeHint().width())), _pills[pill]->sizeHint().height());
            ++pill;
        } else {
            l.pillWords[i] = v == PartView::video   ? stelvane::words::t(QStringLiteral("Video"))
                             : v == PartView::voice ? stelvane::words::t(QStringLiteral("Voice message"))
                                                    : part.name.value_or(stelvane::words::t(QStringLiteral("Attachment")));
            s = c.pill(l.pillWords[i], m);
        }
        // The rect's address is stored, not its value, which placeColumn fills in later.
        c.add(s, &l.parts[i], c.gap);
    }
}

// A picture still coming, or one that could not come.
void BubbleRow::planUndelivered(ColumnPlan &c, Layout &l, const Metrics &m) const {
    const QString &state = _in.message.state;
    if (state != QLatin1String("downloading") && state != QLatin1String("pending_download"))
        return;
    const bool downloading = state == QLatin1String("downloading");
    const double w = std::min(14 * m.rem, c.room);
    const QString said = downloading ? QStringLiteral("Downloading picture…") : QStringLiteral("This picture couldn't be downloaded");
    QFont f = m.sm;
    f.setWeight(QFont::Medium);
    // The first row is at least as tall as its icon of 20. With a width of 224 and steps of 8 and
    // 12 the words have 224 - 24 - 20 - 8, so 172. undeliveredPlan repeats these sums to find the
    // rows again, so the two must change together.
    const double firstRow = std::max(20.0, leadedHeight(f, w - 2 * m.step3 - 20 - m.step2, said, 1.3));
    double h = 2 * m.step3 + firstRow;
    if (!downloading) {
        h += leadedHeight(m.xs, w - 2 * m.step3,
                          QStringLiteral("Check mobile data is on: pictures come over it even on Wi-Fi."), 1.35) +
             m.step1;
        // The button's line and padding, and a step between it and the hint; without a phone to
        // ask there is no button and no room for it.
        if (_in.canDownload)
            h += QFontMetricsF(m.sm).height() + 2 * m.step2 + m.step2;
    }
    c.add(QSizeF(w, h), &l.undelivered, c.gap);
}

// The quoted reply, then the words in their box or as big emoji.
void BubbleRow::planQuoteAndWords(ColumnPlan &c, Layout &l, const Metrics &m) const {
    if (_words.reply && !_words.undecryptable) {
        const QFontMetricsF fm(m.sm);
        // A bar of 3, a step at each side of the words and 2 px to spare, so a quote that fits is
        // not cut by rounding.
        const double w = std::min(c.maxBubble, fm.horizontalAdvance(_words.reply->quote) + 3 + 2 * m.step2 + 2);
        c.add(QSizeF(w, std::ceil(fm.height()) + 2 * m.step1), &l.quote, m.step1);
    }
    if (_shownCard) {
        const double w = std::max(1.0, std::min(c.maxBubble, double(_shownCard->sizeHint().width())));
        const int h = _shownCard->hasHeightForWidth() ? _shownCard->heightForWidth(int(w)) : _shownCard->sizeHint().height();
        c.add(QSizeF(w, h), &l.shownCard, m.step1);
    }
    if (!c.hasText)
        return;
    const double emojiRem = bigEmojiRem(_in.message, _words, _in.bigEmoji);
    if (emojiRem > 0) {
        l.emojiPx = emojiRem * m.rem * kTextScale * m.scale;
        const QFont f = pieces_look::emojiFont(m.md, int(std::lround(l.emojiPx)));
        const QFontMetricsF fm(f);
        // The size is measured on trimmed words because those are what bigEmoji draws. The box
        // rect stays empty on this path, which tells paintWords that there is no ground to paint.
        c.add(QSizeF(fm.horizontalAdvance(_words.shown.trimmed()) + 2 * m.step1, l.emojiPx * 1.2 + 2 * m.step1), &l.emoji, 0);
        return;
    }
    // The padding comes off before the words are wrapped: a bubble of at most 248 leaves 224 for
    // them.
    const double inner = std::max(20.0, std::min(c.maxBubble, c.room) - 2 * m.step3);
    QSizeF text;
    if (_words.undecryptable && _locked) {
        // The lock of 14 and a step stand beside the words, so these are wrapped narrower by that
        // much. place moves the widget over by the same amount.
        const int tw = std::max(8, _locked->idealWidth(int(inner - 14 - m.step2)));
        text = QSizeF(tw + 14 + m.step2, std::max(14, _locked->heightForWidth(tw)));
    } else if (_text) {
        const int tw = std::max(8, _text->idealWidth(int(inner)));
        text = QSizeF(tw, _text->heightForWidth(tw));
    }
    // Only the size is known here; placeColumn gives the text its position inside the box.
    l.text.setSize(text);
    c.add(QSizeF(text.width() + 2 * m.step3, text.height() + 2 * (m.step2 - 2)), &l.box, 0);
}

// A blend invitation's card and the plug-ins' views under the words; the pill
// of what is missing when nothing else shows.
void BubbleRow::planUnder(ColumnPlan &c, Layout &l, const Metrics &m) const {
    if (_blend && !c.sizes.empty()) {
        // The piece above was added with no gap under it if it was the words, so the gap is set
        // now that something follows.
        c.gaps.back() = m.step1;
        const double w = std::min({c.maxBubble, c.room, double(_blend->maximumWidth())});
        c.add(QSizeF(w, _blend->heightForWidth(int(w))), &l.blend, 0);
    }
    if (_under && !c.sizes.empty()) {
        const double w = std::max(1.0, std::min(c.room, double(_under->sizeHint().width())));
        const int h = _under->hasHeightForWidth() ? _under->heightForWidth(int(w)) : _under->sizeHint().height();
        // Views that ask for no height add neither a piece nor a gap, and their rect stays empty.
        if (h > 0) {
            c.gaps.back() = m.step1;
            c.add(QSizeF(w, h), &l.under, 0);
        }
    }
    if (c.sizes.empty()) {
        // This entry goes beyond the one for each part. placeColumn and paintWords recognise the
        // pill of a message with nothing to show by the list being longer than the parts.
        l.pillWords.push_back(missingWords(_in.message));
        const QSizeF s = c.pill(l.pillWords.back(), m);
        l.box = QRectF(QPointF(), s);
        l.text = QRectF(QPointF(), s);
        c.add(s, &l.box, 0);
    }
}

// Each piece in its place, against the column's side; answers the column's foot.
double BubbleRow::placeColumn(const ColumnPlan &c, Layout &l, const Metrics &m, double y) const {
    double colW = 0, colH = 0;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        colW = std::max(colW, c.sizes[i].width());
        colH += c.sizes[i].height() + (i + 1 < c.sizes.size() ? c.gaps[i] : 0);
    }
    colW = std::min(colW, std::max(1.0, c.room));
    // Outgoing pieces line up at the end side, incoming ones at the start. In a row 400 wide,
    // outgoing pieces 200 and 120 wide make a column from 188, with the narrower one at 268.
    const double colX = l.outgoing ? c.W - kBubbleSide - colW : kBubbleSide + c.faceCol;
    l.column = QRectF(colX, y, colW, colH);
    double py = y;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        const double w = std::min(c.sizes[i].width(), colW);
        const double x = l.outgoing ? colX + colW - w : colX;
        *c.targets[i] = QRectF(x, py, w, c.sizes[i].height());
        py += c.sizes[i].height() + c.gaps[i];
    }
    // The words sit inside the box by its padding. The pill for a message with nothing to show is
    // left out, since Painting::pill places its own words.
    if (!l.box.isEmpty() && l.text.width() > 0 && l.pillWords.size() <= size_t(_in.message.parts.size()))
        l.text = QRectF(l.box.left() + m.step3, l.box.top() + m.step2 - 2, l.text.width(), l.text.height());
    // Reactions hang on the words' box where there is one, else on the whole column, such as a
    // lone picture.
    l.stickers = !l.box.isEmpty() ? l.box : l.column;
    return y + colH;
}

// The reactions' room, then "edited" and the foot line.
double BubbleRow::layoutFoot(Layout &l, const Metrics &m, double W, double faceCol, double y) const {
    // The room for reactions comes first, so "edited" and the foot line move down below the
    // stickers.
    y += roomUnderStickers(_folds, m.rem);
    const double footIndent = kBubbleSide + m.step2 + faceCol;
    if (_in.editedText) {
        const double h = QFontMetricsF(m.xs).height();
        l.edited = QRectF(footIndent, y + 3, W - footIndent - kBubbleSide - m.step2, h);
        y += 3 + h;
    }
    if (_in.footText) {
        const double h = std::max(14.0, QFontMetricsF(m.xs).height());
        l.foot = QRectF(footIndent, y + 3, W - footIndent - kBubbleSide - m.step2, h);
        // A failed message gets 6 px more under its foot.
        y += 3 + h + (_in.message.state == QLatin1String("failed") ? 6 : 0);
    }
    return y;
}

int BubbleRow::heightForWidth(int width) const {
    const Metrics m = metrics();
    // A list may measure the row before the words have the font of the present look. Setting the
    // font can drop the kept layouts, so it has to come before layoutFor.
    const_cast<BubbleRow *>(this)->syncTextFont(m);
    return layoutFor(width, m).height;
}

// Moves the child widgets to the rects of the layout for the row's present width, and shows or
// hides those whose presence the layout decides. It does not drop layouts, so a caller that
// changed something calls relayOut first.
void BubbleRow::place() {
    if (width() <= 0)
        return;
    const Metrics m = metrics();
    const Layout l = layoutFor(width(), m);
    // The screen's popover and hover bar find the bubble's box here, and a
    // tap on a reply's quote goes to the screen.
    setProperty("bubble", mirrored(l.column));
    setProperty("quote", l.quote.isEmpty() ? QRect() : mirrored(l.quote));
    // A picture coming: its spinner of 18 where the first row's icon stands.
    const bool downloading = !l.undelivered.isEmpty() && _in.message.state == QLatin1String("downloading");
    if (downloading && !_spinner)
        _spinner = new kit::QuorvelSpinner(18, QString(), this);
    if (_spinner) {
        _spinner->setVisible(downloading);
        if (downloading) {
            // The spinner of 18 is centred in the icon's room of 20, hence 1 px in from the
            // corner.
            const QRectF row = undeliveredPlan(l, m).row;
            _spinner->setGeometry(mirrored(QRectF(row.left() + 1, row.top() + 1, 18, 18)));
        }
    }
    const bool ink = _words.effect == effects::BubbleEffect::invisibleInk && _in.inkHidden;
    if (_text) {
        _text->setGeometry(mirrored(l.text));
        // Shown only when the words really go in a box as text: not for hidden ink, notices,
        // locked words or big emoji.
        _text->setVisible(!l.text.isEmpty() && !ink && !_in.noticeWords && !_words.undecryptable && l.emojiPx == 0);
    }
    if (_locked) {
        // The lock, painted by the row, and the step after it; the widget starts behind them.
        const double beside = 14 + m.step2;
        _locked->setGeometry(mirrored(l.text.adjusted(int(beside), 0, 0, 0)));
        _locked->setVisible(!l.text.isEmpty() && _words.undecryptable && !_in.noticeWords);
    }
    int pic = 0, pill = 0;
    for (int i = 0; i < int(_in.message.parts.size()) && i < int(l.parts.size()); ++i) {
        const PartView v = partViewOf(_in.message.parts[i]);
        if (v == PartView::picture || v == PartView::sticker) {
            if (pic < int(_pictures.size()) && _pictures[pic]) {
                _pictures[pic]->setGeometry(mirrored(l.parts[i]));
                // Giving the picture its width is what starts its load, so a picture is not
                // fetched before it has been placed.
                _pictures[pic]->setWidth(l.parts[i].width());
                // A failed picture gives way to the worded pill the row paints in the same rect.
                _pictures[pic]->setVisible(!_pictures[pic]->failed());
            }
            ++pic;
        } else if (v == PartView::pill && pill < int(_pills.size())) {
            if (_pills[pill])
                _pills[pill]->setGeometry(mirrored(l.parts[i]));
            ++pill;
        } else if (i < int(_media.size()) && _media[i]) {
            _media[i]->setGeometry(mirrored(l.parts[i]));
        }
    }
    if (_blend) {
        _blend->setGeometry(mirrored(l.blend));
        _blend->setVisible(!l.blend.isEmpty() && !ink);
    }
    if (_under)
        _under->setGeometry(l.under.isEmpty() ? QRect() : mirrored(l.under));
    if (_shownCard)
        _shownCard->setGeometry(l.shownCard.isEmpty() ? QRect() : mirrored(l.shownCard));
    if (_namePlate)
        _namePlate->setGeometry(mirrored(l.name));
    // The stickers lie over the bubble and the room under it, each in a box
    // with room for its turn, its scale and its badge.
    const double side = 1.5 * m.rem;
    // The bubble's own rect plus the room laid out under it, so stickers can hang over the lower
    // edge.
    const QRectF area = QRectF(mirrored(l.stickers)).adjusted(0, 0, 0, roomUnderStickers(_folds, m.rem));
    for (const QPointer<QWidget> &w : _stickers) {
        auto *s = qobject_cast<chat_chrome::ReactionSticker *>(w.data());
        if (!s)
            continue;
        const chat_chrome::StickerPlace &sp = s->place();
        // An x of -1 puts a sticker at the left edge, 0 in the middle and 1 at the right: in an
        // area 200 wide with a side of 24 that is 0, 88 and 176 from the left. dx moves it on by a
        // share of its side.
        const double x = area.left() + (area.width() - side) * (sp.x + 1) / 2 + sp.dx * side;
        const double y = area.top() + (area.height() - side) * (sp.y + 1) / 2 + sp.dy * side;
        // At a side of 24 the widget is 41 px, set around the sticker's centre so that the centre
        // stays where it was worked out.
        const int box = int(std::ceil(side * 1.7));
        const QPointF centre(x + side / 2, y + side / 2);
        s->setGeometry(QRect(int(std::lround(centre.x() - box / 2.0)), int(std::lround(centre.y() - box / 2.0)), box, box));
        s->setVisible(!area.isEmpty());
    }
    if (_face) {
        // The widget is larger than the face by its overhang, so it grows outwards and the face
        // itself stays in its rect.
        const double over = _face->overhang();
        _face->setGeometry(mirrored(l.face.adjusted(-over, -over, over, over)));
    }
}

void BubbleRow::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The card's room follows the row's width, so the card is settled before place reads its size.
    syncShownCard(!_in.noticeWords);
    place();
}

bool BubbleRow::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Show:
        // Shown again, the row keeps its widths; anything else may have
        // brought another look.
        if (e->type() != QEvent::Show)
            relayOut();
        syncTextFont();
        // A plate made before the row stood under its look took the
        // fallback size and ink: made again in the look's.
        if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            syncNamePlate(metrics());
        updateGeometry();
        place();
        break;
    // metrics() compares only the tokens and the text scale, so it would not notice a new font by
    // itself and the kept sizes are dropped by hand.
    case QEvent::FontChange:
        // The sizes' fonts are made from the row's own: made again, and the
        // sender's plate with them.
        _metrics.reset();
        relayOut();
        syncNamePlate(metrics());
        updateGeometry();
        break;
    case QEvent::LayoutRequest:
        // A piece asks for another size.
        relayOut();
        // A piece's size changed (the words' font settled): place it again.
        // A blend card that took its theme may need another height.
        if ((_blend || _under || _shownCard || !_media.empty()) && width() > 0 && heightForWidth(width()) != height()) {
            // The list needs to hear of it only when the row's height is really another; otherwise
            // the children are just placed again below.
            reshapedPicture();
            break;
        }
        place();
        update();
        break;
    default:
        if (e->type() == brisomar::TokensChangedEvent::eventType()) {
            relayOut();
            syncNamePlate(metrics());
            // Players keep the colours they were made with, so another theme asks for new ones.
            syncMedia(!_in.noticeWords);
            syncTextFont();
            updateGeometry();
            update();
        }
        break;
    }
    return QWidget::event(e);
}

// What one paint of the row shares: the painter, the layout and the colours
// of this message's ground.
struct BubbleRow::Painting {
    // The painter, layout and sizes are references to locals of paintEvent, so this must not
    // outlive that call.
    QPainter &p;
    const BubbleRow &row;
    const Layout &l;
    const Metrics &m;
    bool rtl = false;
    brisomar::TokensPtr t = {};
    QColor ink = {}, faint = {}, danger = {}, ground = {}, onGround = {};
    std::optional<std::pair<QColor, double>> rim = {};
    Corners corners = {};

    // Placed by hand: alignments are the row's, already mirrored.
    void text(const QRectF &r, int flags, const QString &s) const { p.drawText(row.mirrored(r), flags, s); }
    // Wrapped words a line every `leading` of the painter's font size, at
    // the top of r or, with Qt::AlignVCenter, in its middle.
    void leaded(const QRectF &r, Qt::Alignment align, const QString &s, double leading) const {
        const QRectF at = row.mirrored(r);
        QTextLayout layout;
        // The words are laid out in the mirrored rect's width, so they wrap as they did in
        // leadedHeight when given the same width and leading.
        const double h = layLeaded(layout, p.font(), at.width(), s, leading, align & Qt::AlignHorizontal_Mask);
        const double top = align & Qt::AlignVCenter ? at.top() + (at.height() - h) / 2 : at.top();
        layout.draw(&p, QPointF(at.left(), top));
    }
    QPainterPath boxPath(const QRectF &logical) const {
        // Mirroring moves the rect but knows nothing of its corners, so these are swapped
        // separately: in right to left the end corners are the left ones.
        const QRectF r = row.mirrored(logical);
        // Start corners are on the left in left to right.
        if (rtl)
            return corneredPath(r, corners.topEnd, corners.topStart, corners.bottomStart, corners.bottomEnd);
        return corneredPath(r, corners.topStart, corners.topEnd, corners.bottomEnd, corners.bottomStart);
    }
    void pill(const QRectF &logical, const QString &words) const {
        const QPainterPath path = boxPath(logical);
        // lighter(130) makes the ground 30 % brighter while the message is puffing; paintWords
        // does the same to the box.
        p.fillPath(path, row._in.puffing ? ground.lighter(130) : ground);
        if (rim)
            p.strokePath(path, QPen(rim->first, rim->second));
        const QRectF inner = logical.adjusted(m.step3, 0, -m.step3, 0);
        paintIcon(p, lucide::fileCode, row.mirrored(QRectF(inner.left(), inner.center().y() - 7, 14, 14)), onGround, rtl);
        p.setFont(m.sm);
        p.setPen(onGround);
        // The words start after the icon of 14 and a step, and are cut to what is left inside the
        // padding.
        const QRectF room = inner.adjusted(14 + m.step2, 0, 0, 0);
        text(room, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
             QFontMetricsF(m.sm).elidedText(words, Qt::ElideRight, room.width()));
    }
};

// Paints what has no widget of its own: grounds, painted pills, the quote, big emoji and the foot
// line. The children draw themselves on top of it. Painting uses the same kept layout as place, so
// the grounds lie exactly under the widgets.
void BubbleRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metrics();
    const Layout l = layoutFor(width(), m);
    Painting g{p, *this, l, m};
    g.rtl = layoutDirection() == Qt::RightToLeft;
    g.t = tokensAt(this);
    g.ink = colorAt(this, "app-ink", QColor(0x1B1D22));
    g.faint = colorAt(this, "app-ink-3", QColor(0x8A8F98));
    g.danger = g.t ? kit::app_colors::danger(*g.t) : QColor(0xD64545);
    // Comes before the notice branch returns, because a notice line may carry a day heading or the
    // divider too.
    paintDayAndNew(g);
    if (_in.noticeWords) {
        QFont f = m.xs;
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(g.faint);
        QRectF words = l.notice.adjusted(kBubbleSide + 8, 0, -kBubbleSide - 8, 0);
        // The icon's room is taken from the start side before the words are centred. With 16 px
        // gone the words' centre moves by 8, which puts the icon and words together in the middle
        // of the line.
        if (_in.noticeIcon) {
            if (g.rtl)
                words.setRight(words.right() - kNoticeIconRoom);
            else
                words.setLeft(words.left() + kNoticeIconRoom);
        }
        {
            // The plate holds the words and the icon before them.
            QRectF plate = p.boundingRect(words, Qt::AlignHCenter | Qt::TextWordWrap, *_in.noticeWords);
            if (_in.noticeIcon && g.rtl)
                plate.setRight(plate.right() + kNoticeIconRoom);
            else if (_in.noticeIcon)
                plate.setLeft(plate.left() - kNoticeIconRoom);
            paintPlate(p, plate, m);
        }
        if (_in.noticeIcon) {
            // The icon and the words centred together, the icon on the start side.
            const QRectF said = p.boundingRect(words, Qt::AlignHCenter | Qt::TextWordWrap, *_in.noticeWords);
            const double lineH = QFontMetricsF(f).height();
            // The icon of 12 and a gap of 4 make up the 16: in left to right it starts 16 before
            // the words, in right to left 4 after them.
            const double x = g.rtl ? said.right() + (kNoticeIconRoom - 12) : said.left() - kNoticeIconRoom;
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(*_in.noticeIcon, g.faint, 2, false, false, g.rtl);
            p.save();
            p.translate(x, said.top() + (lineH - 12) / 2);
            plan.painter.paint(p, QSizeF(12, 12));
            p.restore();
        }
        p.drawText(words, Qt::AlignHCenter | Qt::TextWordWrap, *_in.noticeWords);
        if (_in.noticeTap && hasFocus() && _ring)
            brisomar::paintFocusRing(p, p.boundingRect(words, Qt::AlignHCenter | Qt::TextWordWrap, *_in.noticeWords),
                                     4, 3, 2, brisomar::focusRingColorAt(this));
        return;
    }
    // Settles the ground, the ink on it, the rim and the corners, which the painting below reads.
    groundOf(g);
    if (!l.name.isEmpty() && _namePlate)
        paintPlate(p, mirrored(l.name), m);
    if (!l.name.isEmpty() && !_namePlate) {
        p.setFont(m.xsBold);
        p.setPen(colorAt(this, "app-accent", QColor(0x4F5BD5)));
        // The name is cut first, so that the plate behind it is only as wide as the letters left.
        const QString name = QFontMetricsF(m.xsBold).elidedText(*_in.senderName, Qt::ElideRight, l.name.width());
        paintPlate(p, mirrored(QRectF(l.name.topLeft(), QSizeF(QFontMetricsF(m.xsBold).horizontalAdvance(name), l.name.height()))), m);
        g.text(l.name, Qt::AlignVCenter | Qt::AlignAbsolute | (g.rtl ? Qt::AlignRight : Qt::AlignLeft), name);
    }
    for (size_t i = 0; i < l.parts.size(); ++i)
        if (!l.pillWords[i].isEmpty() && !l.parts[i].isEmpty())
            g.pill(l.parts[i], l.pillWords[i]);
    paintUndelivered(g);
    paintQuoteAndEmoji(g);
    paintWords(g);
    if (_in.chosen) {
        // The outline of 2 px is drawn around a rect taken in by 1, so the stroke stays inside the
        // bubble.
        const QRectF r = !l.box.isEmpty() ? l.box : l.column;
        p.strokePath(g.boxPath(r.adjusted(1, 1, -1, -1)), QPen(g.t ? kit::app_colors::chosen(*g.t) : QColor(0x4F5BD5), 2));
    }
    if (!l.edited.isEmpty()) {
        QFont f = m.xs;
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(g.faint);
        // Outgoing in left to right and incoming in right to left both end on the right, which is
        // what the inequality says.
        const int endFlag = _in.message.outgoing != g.rtl ? Qt::AlignRight : Qt::AlignLeft;
        g.text(l.edited, Qt::AlignVCenter | Qt::AlignAbsolute | endFlag, *_in.editedText);
    }
    paintFoot(g);
    // The keyboard's ring around the bubble.
    if (hasFocus() && _ring && !l.column.isEmpty())
        brisomar::paintFocusRing(p, QRectF(mirrored(l.column)), m.large, 2, 2, brisomar::focusRingColorAt(this));
}

// Over a busy chat background, small words stand on the page's ground at
// 78 %: a step beyond them at each side, 2 px above and below, 1rem round.
void BubbleRow::paintPlate(QPainter &p, const QRectF &words, const Metrics &m) const {
    if (_in.busyBackground)
        paintWordsPlate(p, this, words, m.step2, m.rem);
}

// The day's heading and the "New" divider, a line in #DD3A30 with its label.
void BubbleRow::paintDayAndNew(Painting &g) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    const Metrics &m = g.m;
    if (!l.heading.isEmpty())
        paintDayWords(p, this, l.heading, kit::common::dayHeading(*_in.dayHeading), m.xsBold, _in.busyBackground,
                      m.step2, m.rem);
    if (l.divider.isEmpty())
        return;
    const QColor red(0xDD3A30);
    QFont f = m.xs;
    f.setBold(true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // The label's place is worked out for the screen directly, at the right in left to right and
    // at the left otherwise, so it does not go through mirrored().
    const double lw = fm.horizontalAdvance(QStringLiteral("New")) + 2 * m.step2;
    const QRectF label(g.rtl ? kBubbleSide : width() - kBubbleSide - lw, l.divider.center().y() - fm.height() / 2 - 1, lw,
                       fm.height() + 2);
    // The wavy hem up to the label, its straight end reaching on by a step.
    const double reach = std::max(0.0, (g.rtl ? width() - kBubbleSide - label.right() : label.left() - kBubbleSide));
    // In a row 400 wide with a label of 40, the label starts at 348, the line has 336 to reach it,
    // and the wave itself is 328.
    const double wave = std::max(0.0, reach - m.step2);
    p.save();
    if (g.rtl) {
        // The origin goes to the right side and x is flipped, so the hem still runs from the start
        // side towards the label.
        p.translate(width() - kBubbleSide, l.divider.top());
        p.scale(-1, 1);
    } else {
        p.translate(kBubbleSide, l.divider.top());
    }
    kit::hem::paint(p, QSizeF(wave, l.divider.height()), red, 2, m.step2);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    const double labelRound = g.t ? g.t->radius(QStringLiteral("sm")) : 4;
    p.drawRoundedRect(label, labelRound, labelRound);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, QStringLiteral("New"));
}

// The bubble's ground and ink, and its rim: a failed outgoing bubble's, the
// look's for incoming ones, else a hairline where the ground and the page are
// too close.
void BubbleRow::groundOf(Painting &g) const {
    const Message &msg = _in.message;
    const bool failed = msg.state == QLatin1String("failed");
    const bool mine = msg.outgoing;
    const auto [ground, ink] = groundPair();
    g.ground = mine && failed ? (g.t ? kit::app_colors::failedGround(*g.t) : QColor(0xFBE3E3)) : ground;
    g.onGround = mine && !failed ? ink : g.ink;
    const QColor lookRim = colorAt(this, "app-bubble-rim", Qt::transparent);
    // The strong rims need a look that has a rim colour. A bubble left without one goes on to the
    // hairline test, which is skipped on a backdrop, where the page's colour is not what lies
    // behind.
    if (mine && failed && lookRim.alpha() > 0)
        g.rim = std::pair(g.danger, 1.5);
    else if (!mine && lookRim.alpha() > 0)
        g.rim = std::pair(lookRim, 1.5);
    if (!g.rim && !_in.onBackdrop &&
        std::abs(luminance(g.ground) - luminance(colorAt(this, "brisomar-bg", Qt::white))) < 0.12)
        g.rim = std::pair(colorAt(this, "app-rule", QColor(0xDADCE2)), 1.0);
    g.corners = cornersOf(_in.message.outgoing, _in.startsRun, _in.endsRun, g.m.large, g.m.small);
}

// The ground comes first, the ink on it second. A failed message is not treated here; groundOf,
// mediaLook and the text colours test for that themselves. The mine dependency overrides the
// look's own bubble colours, but needs a theme to work from.
std::pair<QColor, QColor> BubbleRow::groundPair() const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!_in.message.outgoing)
        return {t ? backgrounds::theirBubble(*t, _in.onBackdrop) : QColor(0xE8E8EE), colorAt(this, "app-ink", QColor(0x1B1D22))};
    if (t && _deps.mine)
        return _deps.mine(*t);
    return {colorAt(this, "app-bubble-mine", QColor(0x4F5BD5)), colorAt(this, "app-on-bubble-mine", Qt::white)};
}

// Finds the rows inside the undelivered box again. place uses it for the spinner, painting for the
// words and the mouse handlers for the button, so "Try again" is pressed exactly where it is
// drawn.
BubbleRow::UndeliveredPlan BubbleRow::undeliveredPlan(const Layout &l, const Metrics &m) const {
    UndeliveredPlan plan;
    const QRectF r = l.undelivered;
    const bool downloading = _in.message.state == QLatin1String("downloading");
    QFont f = m.sm;
    f.setWeight(QFont::Medium);
    const QString said = downloading ? QStringLiteral("Downloading picture…") : QStringLiteral("This picture couldn't be downloaded");
    const double textW = r.width() - 2 * m.step3 - 20 - m.step2;
    // The first row a line every 1.3 of its size, the hint every 1.35.
    const double firstRow = std::max(20.0, leadedHeight(f, textW, said, 1.3));
    plan.row = QRectF(r.left() + m.step3, r.top() + m.step3, r.width() - 2 * m.step3, firstRow);
    // Without a value the button is not there: while downloading, and when there is nothing to ask
    // for the picture. Callers test for it.
    if (downloading)
        return plan;
    const QString hint = QStringLiteral("Check mobile data is on: pictures come over it even on Wi-Fi.");
    plan.hint = QRectF(plan.row.left(), plan.row.bottom() + m.step1, plan.row.width(),
                       leadedHeight(m.xs, plan.row.width(), hint, 1.35));
    if (_in.canDownload)
        plan.button = QRectF(plan.row.left(), plan.hint.bottom() + m.step2,
                             QFontMetricsF(m.sm).horizontalAdvance(QStringLiteral("Try again")) + 15 + 3 * m.step2,
                             QFontMetricsF(m.sm).height() + 2 * m.step2);
    return plan;
}

// A picture still coming, or one that could not come, with "Try again".
void BubbleRow::paintUndelivered(Painting &g) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    const Metrics &m = g.m;
    const Message &msg = _in.message;
    const bool rtl = g.rtl;
    const QColor &ground = g.ground, &onGround = g.onGround;
    if (l.undelivered.isEmpty())
        return;
    const QRectF r = l.undelivered;
    QPainterPath path;
    const double corner = g.t ? backgrounds::lookCorner(*g.t, QStringLiteral("1.1rem")) : 1.1 * m.rem;
    path.addRoundedRect(mirrored(r), corner, corner);
    p.fillPath(path, ground);
    const bool downloading = msg.state == QLatin1String("downloading");
    QFont f = m.sm;
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(onGround);
    const QString said = downloading ? QStringLiteral("Downloading picture…") : QStringLiteral("This picture couldn't be downloaded");
    const UndeliveredPlan plan = undeliveredPlan(l, m);
    const QRectF row = plan.row;
    // While downloading, the spinner (a child placed in the icon's room)
    // turns there; else the picture that did not come.
    if (!downloading)
        paintIcon(p, lucide::imageOff, mirrored(QRectF(row.left(), row.top(), 20, 20)), onGround, rtl);
    g.leaded(row.adjusted(20 + m.step2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
             said, 1.3);
    if (!downloading) {
        QColor soft = onGround;
        soft.setAlphaF(0.7);
        p.setFont(m.xs);
        p.setPen(soft);
        const QString hint = QStringLiteral("Check mobile data is on: pictures come over it even on Wi-Fi.");
        g.leaded(plan.hint, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), hint, 1.35);
        if (plan.button) {
            const QRectF b = *plan.button;
            QColor wash = onGround;
            wash.setAlphaF(_tryPressed ? 0.24 : 0.14);
            const double round = g.t ? backgrounds::lookCorner(*g.t, QStringLiteral("1rem")) : m.large;
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(mirrored(b), round, round);
            QFont bf = m.sm;
            bf.setWeight(QFont::DemiBold);
            p.setFont(bf);
            // The turning arrow of 15, a step, then the words, centred together.
            const QString again = QStringLiteral("Try again");
            const double wordW = QFontMetricsF(bf).horizontalAdvance(again);
            // The icon, a small step and the words are measured as one group, and the spare width
            // is split evenly on both sides.
            const double x0 = b.left() + (b.width() - (15 + m.step1 + wordW)) / 2;
            paintIcon(p, lucide::rotateCcw, mirrored(QRectF(x0, b.center().y() - 7.5, 15, 15)), onGround, rtl);
            p.setPen(onGround);
            // The rect hugs the words, with 1 px to spare for rounding, so once mirrored it can be
            // left-aligned in both directions.
            g.text(QRectF(x0 + 15 + m.step1, b.top(), wordW + 1, b.height()),
                   Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, again);
        }
    }
}

void BubbleRow::paintQuoteAndEmoji(Painting &g) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    const Metrics &m = g.m;
    const bool rtl = g.rtl;
    const QColor &faint = g.faint, &ink = g.ink;
    if (!l.quote.isEmpty()) {
        // The layout sets a quote rect only when the words have a reply, so the reply is there to
        // be read below.
        const QRectF q = l.quote;
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawRoundedRect(mirrored(QRectF(q.left(), q.top(), 3, q.height())), 1.5, 1.5);
        p.setFont(m.sm);
        p.setPen(ink);
        const QRectF text = q.adjusted(3 + m.step2, 0, 0, 0);
        g.text(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetricsF(m.sm).elidedText(_words.reply->quote, Qt::ElideRight, text.width()));
    }
    if (!l.emoji.isEmpty())
        p.drawImage(mirrored(l.emoji).topLeft(), bigEmoji(l, m, ink));
}

// Big emoji drawn once at their size and kept: colour glyphs are costly to
// scale on every frame.
const QImage &BubbleRow::bigEmoji(const Layout &l, const Metrics &m, const QColor &ink) const {
    const double dpr = devicePixelRatioF();
    const QRect box = mirrored(l.emoji);
    const QString words = _words.shown.trimmed();
    const QString key = words + QChar(0) + QString::number(l.emojiPx) + QChar(0) + QString::number(dpr) + QChar(0) +
                        QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) + ink.name(QColor::HexArgb);
    if (key == _emojiKey)
        return _emojiImage;
    _emojiKey = key;
    // The image holds device pixels: a box of 80 by 93 at a ratio of 2 needs 160 by 186. With the
    // ratio set on it, the drawing below goes on in the row's own units.
    _emojiImage = QImage((QSizeF(box.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    _emojiImage.setDevicePixelRatio(dpr);
    _emojiImage.fill(Qt::transparent);
    QPainter ep(&_emojiImage);
    ep.setRenderHint(QPainter::Antialiasing);
    ep.setFont(pieces_look::emojiFont(m.md, int(std::lround(l.emojiPx))));
    ep.setPen(ink);
    ep.drawText(QRect(QPoint(0, 0), box.size()), Qt::AlignCenter, words);
    return _emojiImage;
}

// The words' box: the words themselves (drawn by their own widget), the
// locked words of a message that could not be read, or hidden ink.
void BubbleRow::paintWords(Painting &g) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    if (l.box.isEmpty())
        return;
    // More pill words than parts means the message had nothing to show, and the box is that one
    // pill.
    if (l.pillWords.size() > size_t(_in.message.parts.size())) {
        g.pill(l.box, l.pillWords.back());
        return;
    }
    const QPainterPath path = g.boxPath(l.box);
    p.fillPath(path, _in.puffing ? g.ground.lighter(130) : g.ground);
    if (g.rim)
        p.strokePath(path, QPen(g.rim->first, g.rim->second));
    if (_words.undecryptable) {
        // The words beside the lock are their own widget (syncLocked).
        paintIcon(p, lucide::lock, mirrored(QRectF(l.text.left(), l.text.top() + 1, 14, 14)), g.onGround, g.rtl);
    } else if (_words.effect == effects::BubbleEffect::invisibleInk && _in.inkHidden && _text) {
        paintHiddenInk(g, path);
    }
}

// Draws the words as a soft smear in three steps: the letters as an alpha mask, the mask blurred,
// then the ink kept only where the mask has alpha. The text widget is hidden meanwhile but
// supplies the font and the words.
void BubbleRow::paintHiddenInk(Painting &g, const QPainterPath &path) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    const Metrics &m = g.m;
    const QColor &onGround = g.onGround;
    // Hidden ink: the words blurred, "Tap to reveal" over them.
    const double dpr = devicePixelRatioF();
    const QRect r = mirrored(l.text);
    // The 2 px added leave room for rounding at ratios that are not whole.
    QImage mask((QSizeF(r.size()) * dpr).toSize() + QSize(2, 2), QImage::Format_Alpha8);
    mask.setDevicePixelRatio(dpr);
    mask.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it is finished before the blur works on the
        // mask's pixels.
        QPainter mp(&mask);
        mp.setFont(_text->font());
        mp.setPen(Qt::black);
        mp.drawText(QRect(QPoint(0, 0), r.size()), Qt::TextWordWrap | Qt::AlignLeading, _text->shownText());
    }
    // The blur works in device pixels, so its 7 is multiplied by the screen's ratio to look the
    // same on each.
    stelvane::view::blurAlpha(mask, 7 * dpr);
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(dpr);
    tinted.fill(onGround);
    {
        QPainter tp(&tinted);
        // DestinationIn keeps the flat ink already in the image, in proportion to the mask's
        // alpha, and clears the rest.
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tp.drawImage(0, 0, mask);
    }
    p.save();
    // The clip keeps the smear inside the bubble's rounded edge.
    p.setClipPath(path);
    p.drawImage(r.topLeft(), tinted);
    p.restore();
    QFont f = m.xs;
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(onGround);
    p.drawText(mirrored(l.box), Qt::AlignCenter, stelvane::words::t(QStringLiteral("Tap to reveal")));
}

// The foot line: built from the end side for outgoing messages, the start for
// incoming ones.
void BubbleRow::paintFoot(Painting &g) const {
    QPainter &p = g.p;
    const Layout &l = g.l;
    const Metrics &m = g.m;
    const Message &msg = _in.message;
    const bool failed = msg.state == QLatin1String("failed");
    const bool mine = msg.outgoing;
    const bool rtl = g.rtl;
    const QColor &faint = g.faint, &danger = g.danger;
    if (l.foot.isEmpty())
        return;
    const QFontMetricsF fm(m.xs);
    // The 60 px held back leave room for the icons. A failed message has no delivery mark, so the
    // widest set is the lock, the globe and a mark: 11 + 11 + 14 and three gaps of 4, so 48.
    const QString words = fm.elidedText(*_in.footText, Qt::ElideRight, l.foot.width() - 60);
    struct Bit {
        const stelvane::icons::LucideIcon *icon = nullptr;
        double size = 0;
        QColor color;
        QString text;
    };
    std::vector<Bit> bits;
    if (failed)
        bits.push_back({&lucide::circleAlert, 12, danger, {}});
    if (msg.encrypted)
        bits.push_back({&lucide::lock, 11, faint, {}});
    if (msg.via && *msg.via == QLatin1String("net"))
        bits.push_back({&lucide::globe, 11, faint, {}});
    // The words are a bit without an icon, whose size is their width; the loops below treat both
    // kinds alike.
    bits.push_back({nullptr, fm.horizontalAdvance(words), failed ? danger : faint, words});
    const DeliveryMark mark = deliveryMarkOf(msg);
    const QColor markColor = markIsAccent(msg) ? colorAt(this, "app-accent", QColor(0x4F5BD5)) : faint;
    if (mark == DeliveryMark::clock)
        bits.push_back({&lucide::clock, 14, markColor, {}});
    else if (mark == DeliveryMark::check)
        bits.push_back({&lucide::check, 14, markColor, {}});
    else if (mark == DeliveryMark::doubleCheck)
        bits.push_back({&lucide::checkCheck, 14, markColor, {}});
    _footIcons.clear();
    double total = 0;
    for (const Bit &b : bits) {
        total += b.size + 4;
        if (b.icon)
            _footIcons.append(b.icon);
    }
    // Each bit added a gap of 4 after it, and the last one has none: words of 50 and a check of 14
    // make 68.
    total -= 4;
    // In the row's own (mirrored) coordinates.
    const QRect foot = mirrored(l.foot);
    const bool fromRight = mine != rtl;
    // QRect::right() is the last pixel inside the rect, so 1 is added to reach its edge before the
    // line's width is taken off.
    double x = fromRight ? foot.right() + 1 - total : foot.left();
    p.setFont(m.xs);
    for (const Bit &b : bits) {
        const double w = b.size;
        const QRectF box(x, foot.top() + (foot.height() - (b.icon ? b.size : fm.height())) / 2, w,
                         b.icon ? b.size : fm.height());
        if (b.icon) {
            paintIcon(p, *b.icon, QRectF(box.topLeft(), QSizeF(b.size, b.size)), b.color, false);
        } else {
            p.setPen(b.color);
            p.drawText(box, Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, b.text);
        }
        x += w + 4;
    }
}

void BubbleRow::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    // The ring is for the keyboard's way here, not a focus handed back.
    _ring = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

void BubbleRow::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    _ring = false;
    update();
}

bool BubbleRow::menuOpens() const {
    // A message always has its menu when onMenu is there; a notice line only when the timeline
    // says its message opens one.
    return _deps.onMenu && (!_in.noticeWords || timeline::opensMenu(_in.message));
}

void BubbleRow::openMenu() {
    if (!menuOpens())
        return;
    // A notice line's menu stands by its whole line.
    const QRect r = _in.noticeWords ? layoutFor(width()).notice.toAlignedRect() : bubbleRect();
    // The rect goes out in the window's coordinates, as the menu is not a child of this row.
    _deps.onMenu(_in.message, QRect(mapTo(window(), r.topLeft()), r.size()));
}

// The right button opens the menu on the press. A left press does no more than mark "Try again" as
// held; the download starts on release.
void BubbleRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton && bubbleRect().contains(e->position().toPoint())) {
        openMenu();
        e->accept();
        return;
    }
    // "Try again" darkens while held, with the light tap of a press.
    if (e->button() == Qt::LeftButton && onDownload) {
        const Layout l = layoutFor(width());
        if (!l.undelivered.isEmpty())
            if (const std::optional<QRectF> button = undeliveredPlan(l, metrics()).button;
                button && mirrored(*button).contains(e->position().toPoint())) {
                _tryPressed = true;
                brisomar::haptic(brisomar::HapticKind::light);
                update();
            }
    }
    QWidget::mousePressEvent(e);
}

void BubbleRow::contextMenuEvent(QContextMenuEvent *e) {
    if (e->reason() == QContextMenuEvent::Keyboard && menuOpens()) {
        openMenu();
        e->accept();
        return;
    }
    // The press over the bubble opened the menu already.
    if (_deps.onMenu && !_in.noticeWords && bubbleRect().contains(e->pos())) {
        e->accept();
        return;
    }
    // Ignored, so that a parent may answer the request instead.
    e->ignore();
}

void BubbleRow::keyPressEvent(QKeyEvent *e) {
    // The menu key comes as a context menu event; Shift+F10 is its twin.
    if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier && menuOpens()) {
        openMenu();
        return;
    }
    const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (press && e->modifiers() == Qt::NoModifier && _in.noticeWords && _in.noticeTap) {
        // The function is copied before the call, because it may lead to a new input for this row,
        // which would replace the stored one while it runs.
        const std::function<void()> tap = _in.noticeTap;
        tap();
        return;
    }
    // Enter and Space try the same things as a tap, in the order of the checks below: reveal
    // hidden ink, send a failed message again, then show an edited message's original if it is
    // there.
    if (press && e->modifiers() == Qt::NoModifier && !_in.noticeWords) {
        if (_words.effect == effects::BubbleEffect::invisibleInk && _in.inkHidden && onReveal) {
            onReveal();
            return;
        }
        if (_in.message.state == QLatin1String("failed") && _deps.onRetry) {
            _deps.onRetry(_in.message);
            return;
        }
        if (_in.editedText && _deps.onEdited && _in.message.original) {
            _deps.onEdited(_in.message);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// Decides what a tap meant, from the innermost target outwards: the quote, the column of pieces,
// the foot, "edited" and last the strip under the reactions. The first rect that applies ends the
// search, so a new target has to be placed with its neighbours in mind.
void BubbleRow::mouseReleaseEvent(QMouseEvent *e) {
    // Cleared before anything else, so the button goes back to its resting look wherever the
    // release falls.
    if (_tryPressed) {
        _tryPressed = false;
        update();
    }
    if (e->button() == Qt::LeftButton && _in.noticeWords && _in.noticeTap &&
        layoutFor(width()).notice.contains(e->position())) {
        const std::function<void()> tap = _in.noticeTap;
        tap();
        return;
    }
    if (e->button() != Qt::LeftButton || _in.noticeWords) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    const Layout l = layoutFor(width());
    const QPoint at = e->position().toPoint();
    const bool failed = _in.message.state == QLatin1String("failed");
    if (!l.quote.isEmpty() && mirrored(l.quote).contains(at)) {
        e->ignore(); // the screen jumps to the quoted message
        return;
    }
    if (mirrored(l.column).contains(at)) {
        // Hidden ink comes before a retry: the first tap on a failed message with hidden words
        // reveals them, and a later one sends it again.
        if (_words.effect == effects::BubbleEffect::invisibleInk && _in.inkHidden) {
            if (onReveal)
                onReveal();
        } else if (failed && _deps.onRetry) {
            _deps.onRetry(_in.message);
        } else if (!l.undelivered.isEmpty() && onDownload) {
            // Only the "Try again" button asks the phone again.
            const std::optional<QRectF> button = undeliveredPlan(l, metrics()).button;
            if (button && mirrored(*button).contains(at))
                onDownload();
        }
        // A tap on the column ends here even when it did nothing.
        return;
    }
    if (!l.foot.isEmpty() && mirrored(l.foot).contains(at) && failed && _deps.onRetry) {
        _deps.onRetry(_in.message);
        return;
    }
    if (!l.edited.isEmpty() && mirrored(l.edited).contains(at) && _deps.onEdited) {
        _deps.onEdited(_in.message);
        return;
    }
    // The strip under the bubble where the stickers hang, 1.5 rem tall and 8 px wider than the
    // column at each side. The column's middle stands in for y in the last test, so that it checks
    // only the sideways position.
    if (!_folds.isEmpty() && _deps.onReactions && at.y() > l.stickers.bottom() &&
        at.y() < l.stickers.bottom() + 1.5 * metrics().rem && mirrored(l.column.adjusted(-8, 0, 8, 0)).contains(QPoint(at.x(), int(l.column.center().y())))) {
        _deps.onReactions(_in.message);
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// ---- the painter ----

BubblePainter::BubblePainter(BubbleDeps deps) : _deps(std::move(deps)) {
    // One store for the painter: the deps are copied into each row it makes, but they share this
    // pointer, so a picture's shape is known to a row made later.
    if (!_deps.shapes)
        _deps.shapes = std::make_shared<PictureShapes>();
}

// Translates a timeline row and the thread's state into what a BubbleRow needs, without a widget.
// A notice returns early with its words and icon and an empty message; row() adds the message for
// a notice that can be pressed.
BubbleInput BubblePainter::inputOf(const TimelineRow &row, const ThreadState &state) {
    BubbleInput in;
    in.dayHeading = row.dayHeading;
    in.newMessagesAbove = row.newMessagesAbove;
    in.busyBackground = state.busyBackground();
    if (row.kind != TimelineRow::Kind::message) {
        in.noticeWords = row.words;
        const QString notice = row.message.notice.value_or(QString());
        if (notice == QLatin1String("device"))
            in.noticeIcon = stelvane::icons::lucide::smartphone;
        else if (notice == QLatin1String("moved"))
            in.noticeIcon = stelvane::icons::lucide::keyRound;
        else if (notice == QLatin1String("contested"))
            in.noticeIcon = stelvane::icons::lucide::triangleAlert;
        return in;
    }
    in.message = row.message;
    in.startsRun = row.firstOfRun;
    in.endsRun = row.lastOfRun;
    in.inGroup = state.group();
    in.senderName = row.senderName;
    if (row.senderName && state.group() && !row.message.outgoing)
        in.senderPlate = state.plateOf(row.message.address);
    in.showFace = row.showAvatar;
    if (in.inGroup && !row.message.outgoing) {
        // A sender the thread does not know still gets a face, from the address and the name the
        // timeline row carries.
        const auto it = state.senders().constFind(row.message.address);
        if (it != state.senders().constEnd())
            in.sender = *it;
        else
            in.sender = Person{row.message.address, row.senderName, std::nullopt, std::nullopt};
    }
    in.footText = row.status;
    in.reactions = row.reactions;
    // The function travels with the input and may be called after the thread's state is gone. The
    // guarded pointer turns that into a lookup among no people.
    QPointer<const ThreadState> who(&state);
    in.reactorName = [who](const QString &from) -> std::optional<QString> {
        ThreadPeople people;
        if (who) {
            people.people = who->people();
            people.senders = who->senders();
            people.same = [](const QString &a, const QString &b) { return ThreadState::same(a, b); };
        }
        return reactions::stickerName(from, people);
    };
    in.editedText = row.edited;
    in.chosen = row.highlighted;
    in.puffing = row.puffing;
    // True for a message that has no hidden ink as well; the row hides words only when the effect
    // says so too.
    in.inkHidden = !state.revealed().contains(row.message.key());
    if (const AppState *app = state.services().state.data())
        in.bigEmoji = app->bigEmoji();
    in.busyBackground = state.busyBackground();
    in.onBackdrop = state.onBackdrop();
    in.canDownload = bool(state.services().phone);
    return in;
}

CardRow::CardRow(QWidget *parent) : QWidget(parent) {
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(12, 4, 12, 4);
    lay->setSpacing(0);
}

void CardRow::setCard(const RowCard &card, bool mine) {
    // The card is kept while its signature and side are the same, so a list update does not build
    // it again.
    if (_card && card.signature == _signature && mine == _mine)
        return;
    _signature = card.signature;
    _mine = mine;
    auto *lay = static_cast<QHBoxLayout *>(layout());
    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately.
    while (QLayoutItem *item = lay->takeAt(0)) {
        // Gone from the row at once, not only once deleted.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _card = card.make ? card.make() : nullptr;
    // The stretch goes before the card for an outgoing message and after it for an incoming one,
    // pushing the card to its side. The box layout turns this round by itself in right to left.
    if (mine)
        lay->addStretch(1);
    if (_card) {
        lay->addWidget(_card, 0, Qt::AlignTop);
        // Counted by the row's layout now: a child added to a shown row
        // would show only later, after the list measured the row without it.
        _card->setVisible(true);
    }
    if (!mine)
        lay->addStretch(1);
    updateGeometry();
}

int CardRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// Kept apart from setCard, so a changed heading does not touch the card.
void CardRow::setDayHeading(std::optional<QDateTime> day, bool busyBackground) {
    if (day == _day && busyBackground == _busy)
        return;
    _day = std::move(day);
    _busy = busyBackground;
    placeHeading();
}

QString CardRow::dayWords() const { return _day ? kit::common::dayHeading(*_day) : QString(); }

// The heading takes the band a bubble row gives it: a step and a half above
// its line, a half below, over the card's own margin.
QRectF CardRow::headingLine() const {
    if (!_day)
        return {};
    const brisomar::TokensPtr t = tokensAt(this);
    const double step = t ? t->space(2) : 8;
    QFont font = pieces_look::textFont(this, QStringLiteral("xs"));
    font.setWeight(QFont::DemiBold);
    // The same line as layoutHeadings gives a bubble row that starts with a heading, so a card and
    // a bubble show the day at the same height.
    return QRectF(0, 2 * step, width(), std::ceil(QFontMetricsF(font).height()));
}

void CardRow::placeHeading() {
    const QRectF line = headingLine();
    const brisomar::TokensPtr t = tokensAt(this);
    const double step = t ? t->space(2) : 8;
    // With a step of 8 and a line of 14 the band is 16 + 14 + 8, so 38, and the top margin becomes
    // 42. Without a heading it falls back to the 4.
    const int band = _day ? int(std::ceil(line.bottom() + step)) : 0;
    layout()->setContentsMargins(12, 4 + band, 12, 4);
    updateGeometry();
    update();
}

bool CardRow::event(QEvent *e) {
    // Another look or text size: the band is measured again.
    if (_day && e->type() == brisomar::TokensChangedEvent::eventType())
        placeHeading();
    return QWidget::event(e);
}

void CardRow::paintEvent(QPaintEvent *) {
    if (!_day)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = tokensAt(this);
    // The font has to match the one headingLine measures with.
    QFont font = pieces_look::textFont(this, QStringLiteral("xs"));
    font.setWeight(QFont::DemiBold);
    const double step = t ? t->space(2) : 8;
    const double rem = t ? kit::settings_kit::rem(*t) : 16;
    paintDayWords(p, this, headingLine(), dayWords(), font, _busy, step, rem);
}

// Builds the list element for a timeline row: a card if rowCard gives one, an entrance around a
// bubble when the message has an effect to play, else a plain bubble. Each element has one
// function to make the widget and one to set it up, and the second also runs on a reused widget,
// so what depends on the message belongs there.
stelvane::view::Element BubblePainter::row(const TimelineRow &row, const ThreadState &state) {
    if (_deps.rowCard && row.kind == TimelineRow::Kind::message)
        if (std::optional<RowCard> card = _deps.rowCard(row.message, state))
            return stelvane::view::widgetFrom<CardRow>(
                row.key, [] { return new CardRow; },
                [card = *card, mine = row.message.outgoing, day = row.dayHeading,
                 busy = state.busyBackground()](CardRow &w) {
                    w.setCard(card, mine);
                    w.setDayHeading(day, busy);
                });
    BubbleInput in = inputOf(row, state);
    if (_deps.shownWords && row.kind == TimelineRow::Kind::message)
        in.translated = _deps.shownWords(row.message);
    if (_deps.noticePress && row.kind == TimelineRow::Kind::notice && in.noticeWords) {
        // inputOf leaves a notice without its message, which the row needs to open the menu of a
        // notice that has one.
        in.message = row.message;
        in.noticeTap = _deps.noticePress(row.message);
        if (in.noticeTap)
            in.noticeWords = timeline::pressedWords(row.message, *in.noticeWords);
    }
    BubbleDeps deps = _deps;
    // Without a fetch of its own the painter asks the thread's phone for parts; a phone that is
    // gone answers with no bytes, and the picture's waiting box stays.
    if (!deps.part) {
        QPointer<Sms> phone = state.services().phone;
        deps.part = [phone](qint64 part) { return phonePart(phone, part); };
    }
    // Revealing and downloading change the state, which this function only has as const. The
    // pointer is guarded because the widget's callbacks may outlive the thread.
    QPointer<ThreadState> target(const_cast<ThreadState *>(&state));
    const Message message = row.message;
    // Sets the callbacks that belong to this message. It runs each time the row is set up, so a
    // reused row does not reveal or download the message it showed before.
    const auto bind = [target, message](BubbleRow &w) {
        w.onReveal = [target, key = message.key()] {
            if (target)
                target->reveal(key);
        };
        w.onDownload = [target, message] {
            if (!target)
                return;
            auto t = target->retryDownload(message);
            Q_UNUSED(t);
        };
    };
    // A bubble effect other than invisible ink comes in with its entrance.
    std::optional<effects::BubbleEffect> entrance;
    if (row.kind == TimelineRow::Kind::message)
        entrance = wordsOf(message).effect;
    if (entrance == effects::BubbleEffect::invisibleInk)
        entrance.reset();
    // The hover bar is the timeline's, one over its viewport, not a row's.
    if (entrance) {
        // Asked once, here, and carried into both functions below: the playsNow that threadPainter
        // installs forgets the key when asked, so a second question would get no.
        const bool play = deps.playsNow && deps.playsNow(message.key());
        const auto make = [deps, entrance, play]() -> QWidget * {
            return new effects::BubbleEntrance(*entrance, play, new BubbleRow(deps));
        };
        const auto configure = [in = std::move(in), bind](QWidget &w) {
            // The widget handed in is the entrance, so the cast fails and the bubble is found
            // among its children.
            auto *bubble = qobject_cast<BubbleRow *>(&w);
            if (!bubble)
                bubble = w.findChild<BubbleRow *>();
            if (!bubble)
                return;
            bind(*bubble);
            bubble->setInput(in);
        };
        // A list may hand this row the entrance of another message: it comes
        // in anew for this one when it plays now.
        return stelvane::view::widgetFrom<effects::BubbleEntrance>(
            row.key, [make] { return static_cast<effects::BubbleEntrance *>(make()); },
            [configure, effect = *entrance, key = message.key(), play](effects::BubbleEntrance &w) {
                // The entrance learns of its message before the bubble inside gets its content.
                w.setEntrance(effect, key, play);
                configure(w);
            });
    }
    return stelvane::view::widgetFrom<BubbleRow>(
        row.key, [deps] { return new BubbleRow(deps); },
        [in = std::move(in), bind](BubbleRow &w) {
            bind(w);
            w.setInput(in);
        });
}

LinePainter::LinePainter(BubbleDeps deps) : _deps(std::move(deps)) {}

// Shows messages as plain lines instead of bubbles. The fields are filled once and go both to the
// constructor and to setFields, so a new line and a reused one end up the same.
stelvane::view::Element LinePainter::row(const TimelineRow &row, const ThreadState &state) {
    if (row.kind != TimelineRow::Kind::message) {
        // Notices keep the centred line of the bubbles.
        BubbleInput in = BubblePainter::inputOf(row, state);
        BubbleDeps deps = _deps;
        return stelvane::view::widgetFrom<BubbleRow>(
            row.key, [deps] { return new BubbleRow(deps); }, [in](BubbleRow &w) { w.setInput(in); });
    }
    const Message &m = row.message;
    // The words go through the same wordsOf as a bubble's, so the translation, reply and
    // undecryptable rules hold in both looks.
    const BubbleWords words = wordsOf(m, _deps.shownWords ? _deps.shownWords(m) : std::nullopt);
    QPointer<ThreadState> target(const_cast<ThreadState *>(&state));
    MessageLineFields f;
    f.name = m.outgoing ? QStringLiteral("You") : state.lineName(m);
    f.mine = m.outgoing;
    f.text = words.shown;
    f.italic = words.undecryptable;
    // Hidden takes both the effect and a message not yet revealed; either alone shows the words.
    f.hidden = words.effect == effects::BubbleEffect::invisibleInk && !state.revealed().contains(m.key());
    f.onReveal = [target, key = m.key()] {
        if (target)
            target->reveal(key);
    };
    f.status = row.status;
    f.failed = m.state == QLatin1String("failed");
    if (f.failed && _deps.onRetry)
        f.onRetry = [retry = _deps.onRetry, m] { retry(m); };
    // One entry for each reaction, in order and not folded, unlike a bubble's stickers.
    for (const Reaction &r : row.reactions)
        f.reactions << r.emoji;
    if (_deps.onReactions)
        f.onReactions = [act = _deps.onReactions, m] { act(m); };
    f.edited = row.edited;
    if (_deps.onEdited)
        f.onEdited = [act = _deps.onEdited, m] { act(m); };
    f.chosen = row.highlighted;
    f.faded = row.puffing;
    if (_deps.onMenu)
        f.onMenu = [act = _deps.onMenu, m](QRect r) { act(m, r); };
    return stelvane::view::widgetFrom<MessageLine>(
        row.key, [f] { return new MessageLine(f); }, [f](MessageLine &w) { w.setFields(f); });
}

// Fills in only the link callbacks the caller left empty. The phone and the thread are held by
// guarded pointers, since the callbacks may be called after either is gone: opening then answers
// false, and the toast is skipped.
LinkOpenDeps threadLinks(ThreadState &state, LinkOpenDeps links) {
    if (!links.open) {
        QPointer<Sms> phone = state.services().phone;
        links.open = [phone](QString url) { return phoneOpens(phone, url); };
    }
    if (!links.failed) {
        QPointer<ThreadState> target(&state);
        links.failed = [target](const QString &words) {
            if (target)
                Q_EMIT target->toast(words, true);
        };
    }
    return links;
}

// Makes the bubble painter for a thread, with its links completed and, unless the caller brings
// its own, a playsNow fed by the state's playFor signal.
std::unique_ptr<RowPainter> threadPainter(ThreadState &state, BubbleDeps deps) {
    deps.links = threadLinks(state, std::move(deps.links));
    if (!deps.playsNow) {
        // A message the state says came in just now plays its entrance once.
        auto fresh = std::make_shared<QSet<QString>>();
        QObject::connect(&state, &ThreadState::playFor, &state, [fresh](const QString &key) { fresh->insert(key); });
        // remove tells whether the key was there and takes it out, so the first question about a
        // new message gets yes and later ones no. Both functions share the set, which lives as
        // long as either does.
        deps.playsNow = [fresh](const QString &key) { return fresh->remove(key); };
    }
    return std::make_unique<BubblePainter>(std::move(deps));
}

} // namespace quorvel::conversation::bubbles

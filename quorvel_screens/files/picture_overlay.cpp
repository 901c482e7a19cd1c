/*
 * Builds, paints and closes a picture laid over the app's window. The constructor takes the first
 * source that gives a full picture, with the thumbnail standing in meanwhile, and a path still to
 * come is awaited and read later. Whether the full picture stands decides both how pictureBox()
 * sizes it and whether rebuildBar() offers the download. Painting and the test for presses outside
 * share pictureBox(), so what is seen is what is hit. close() starts the fade out, and the overlay
 * is removed when that fade ends at zero.
 */
#include "quorvel_screens/files/picture_overlay.h"

#include "brisomar/src/components/anchored_layer.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/files/files_parts.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace picture_overlay {

// An empty name counts as none. The title "Beach.jpg" is kept as it is, while "Beach" with the
// ending "jpg" gives "Picture.jpg", and with no ending "Picture.png".
QString saveName(const QString &title, const std::optional<QString> &name, const QString &ending) {
    if (name && !name->isEmpty())
        return *name;
    if (title.contains(QLatin1Char('.')))
        return title;
    return QStringLiteral("Picture.") + (ending.isEmpty() ? QStringLiteral("png") : ending);
}

QPointer<PictureOverlay> showPictureOverlay(QWidget *context, const QString &title, PictureValues values) {
    if (!context)
        return {};
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    auto *overlay = new PictureOverlay(title, std::move(values), t ? t->rootTokens() : nullptr);
    // The overlay stands outside the app's text scale too: it carries the context's.
    overlay->setTextScale(stelvane::view::textScaleAt(context));
    // Noted before the overlay takes the focus below; the other way round it would note itself and
    // close() would have nowhere to return to.
    overlay->setReturnFocus(QApplication::focusWidget());
    stelvane::view::RootOverlay::of(context)->show(overlay);
    overlay->setFocus(Qt::OtherFocusReason);
    return overlay;
}

} // namespace picture_overlay

namespace {

// Pictures here may come from other members: their size is checked before
// decoding, and they are decoded no wider than the screen.
QImage readCapped(QImageReader &reader, int width) {
    // Counted in megabytes and static in Qt, so it holds for later readers in the whole program
    // too. It is also the guard that remains when the size below can't be told before decoding.
    reader.setAllocationLimit(512);
    const QSize full = reader.size();
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, more than an int holds. The null image
    // returned here is ignored by setPicture() and makes readPath() fail.
    if (full.isValid() && qint64(full.width()) * full.height() > kit::picture_decode::kMaxPictureFrom)
        return {};
    // A 4000 by 3000 picture at width 1920 is read as 1920 by 1440. At least one row is kept,
    // since 10000 by 1 at width 1000 would round to a height of 0.
    if (full.isValid() && full.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::round(double(full.height()) * width / full.width())))));
    return reader.read();
}

QString endingOf(const QString &path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

// Tries the sources in the order thumbnail, bytes, path, path to come, and skips the later ones
// once a full picture stands. The bar and its scope are made before the sources are read, because
// a path that comes without waiting rebuilds the bar from within this constructor.
PictureOverlay::PictureOverlay(QString title, picture_overlay::PictureValues values,
                               std::shared_ptr<const brisomar::Tokens> tokens, QWidget *parent)
    : OverlayEntry(parent), _title(std::move(title)), _values(std::move(values)), _tokens(std::move(tokens)),
      _fade(std::make_unique<stelvane::view::AnimationController>(picture_overlay::fadeInMs)) {
    setObjectName(QStringLiteral("picture-overlay"));
    setCatchesAll(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_title);
    // The buttons read the look through a scope of their own: the window's
    // overlay stands outside the app's theme.
    _scope = new brisomar::OverlayTokensScope(this);
    _scope->setRootTokens(_tokens);
    _bar = new QWidget;
    _bar->setObjectName(QStringLiteral("picture-overlay-bar"));
    _scope->setContent(_bar);
    connect(_fade.get(), &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    // The fade in finishes here too, at its upper end, so the overlay is removed only at zero and
    // after close().
    connect(_fade.get(), &stelvane::view::AnimationController::finished, this, [this](double v) {
        if (v == 0 && _closing)
            if (auto *o = overlay())
                o->remove(this);
    });
    if (_values.thumb)
        setPicture(kit::picture_decode::decodeCapped(*_values.thumb, 512), false);
    if (_values.bytes) {
        const QByteArray bytes = *_values.bytes;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Asked before reading, as a reader may name no format once its image is read. For bytes
        // Qt doesn't know it is empty, which saveName() turns into "png".
        _ending = QString::fromLatin1(reader.format()).toLower();
        if (_ending == u"jpeg")
            _ending = QStringLiteral("jpg");
        setPicture(readCapped(reader, kit::picture_decode::fillDecodeWidth(this)), true);
    }
    if (!_full && _values.path)
        readPath(*_values.path);
    if (!_full && _values.coming) {
        auto t = await(std::move(_values.coming));
        Q_UNUSED(t);
    }
    rebuildBar();
    _fade->forward();
}

// Defined here because the header only declares the animation controller and the temporary folder,
// and their owning pointers need the full types to delete them. The temporary folder goes from
// disk with the overlay.
PictureOverlay::~PictureOverlay() = default;

void PictureOverlay::setTextScale(double factor) {
    stelvane::view::setTextScale(this, factor);
    rebuildBar(); // the buttons measure their words at the scale
    update();
}

// Changes nothing unless the picture could be read, so a failed read leaves the thumbnail up.
// Keeping the path lets a download save the file itself, not the image scaled down for the screen.
bool PictureOverlay::readPath(const QString &path) {
    QImageReader reader(path);
    const QImage image = readCapped(reader, kit::picture_decode::fillDecodeWidth(this));
    if (image.isNull())
        return false;
    _values.path = path;
    _ending = endingOf(path);
    setPicture(image, true);
    return true;
}

// The function is taken by value, so whatever it captured lives in this coroutine's frame until
// the path has come.
QCoro::Task<void> PictureOverlay::await(std::function<QCoro::Task<QString>()> coming) {
    QPointer<PictureOverlay> self(this);
    try {
        auto waiting = coming();
        const QString path = co_await std::move(waiting);
        // The overlay may be gone after the wait, or still fading out, when a new picture would be
        // of no use.
        if (!self || self->_closing)
            co_return;
        if (self->readPath(path))
            self->rebuildBar();
    } catch (const std::exception &) {
        // The thumbnail stays; the file can still be opened with More.
        stelvane::logCaught(u"files", QStringLiteral("a picture for the overlay did not come"));
    }
}

void PictureOverlay::setPicture(const QImage &image, bool full) {
    if (image.isNull())
        return;
    _image = image;
    _image.setDevicePixelRatio(1);
    _full = full;
    update();
}

QString PictureOverlay::saveName() const { return picture_overlay::saveName(_title, _values.name, _ending); }

double PictureOverlay::shown() const { return _fade->curvedValue(); }

// One control's height at the text scale, plus 12 above and 12 below. Without tokens and at scale
// 1.5 that is 54 + 24 = 78.
int PictureOverlay::barHeight() const {
    const double control = _tokens ? _tokens->lenOf(QStringLiteral("2.25rem")) : 36;
    return int(std::ceil(control * stelvane::view::textScaleAt(this))) + 24;
}

void PictureOverlay::rebuildBar() {
    // The buttons are deleted at once, so this must not be reached from a button's own press
    // handler.
    qDeleteAll(_bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // A widget takes no second layout while it has one, so the old one must go first.
    delete _bar->layout();
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    QPointer<PictureOverlay> self(this);
    if (_full) {
        auto *down = new FilesPill(stelvane::words::t(QStringLiteral("Download")), lucide::download, false, [self] {
            if (self)
                self->download();
        });
        down->setObjectName(QStringLiteral("picture-overlay-download"));
        row->addWidget(down);
    }
    if (_values.more) {
        auto *more = new FilesPill(stelvane::words::t(QStringLiteral("More")), lucide::ellipsis, false, [self] {
            if (!self)
                return;
            // Copied first, so the action doesn't depend on the overlay after close(). Closing
            // comes before the action so that focus is handed back first and doesn't undo any
            // focus the action sets.
            auto action = self->_values.more;
            self->close();
            action();
        });
        more->setObjectName(QStringLiteral("picture-overlay-more"));
        row->addWidget(more);
    }
    auto *shut = new FilesPill(stelvane::words::t(QStringLiteral("Close")), lucide::x, false, [self] {
        if (self)
            self->close();
    });
    shut->setObjectName(QStringLiteral("picture-overlay-close"));
    row->addWidget(shut);
    placeBar();
}

// Keeps the bar 16 from the end edge, which is the left one in right-to-left layouts. In a width
// of 1000 a bar 300 wide starts at 684. Must run again whenever the width, the direction or the
// buttons change.
void PictureOverlay::placeBar() {
    const int side = 16;
    const int h = barHeight();
    const int w = std::max(0, _bar->sizeHint().width());
    const int x = layoutDirection() == Qt::RightToLeft ? side : width() - side - w;
    _scope->setGeometry(x, 12, w, h - 24);
}

// Empty without an image or without room for one. Image pixels are divided by the screen's ratio,
// so at ratio 2 a full picture of 1000 by 600 takes 500 by 300. With a bar height of 60 in an 800
// by 600 overlay the area is 768 by 524, so it stays at that size, centred; a full picture is
// never enlarged. A thumbnail of the same shape is scaled to fill the area, here 768 by 460.8.
QRectF PictureOverlay::pictureBox() const {
    if (_image.isNull())
        return {};
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    const QRectF area = QRectF(rect()).adjusted(16, barHeight(), -16, -16);
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    QSizeF size = QSizeF(_image.size()) / ratio;
    if (!_full || size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// A local path is preferred, as nothing needs writing then. Bytes alone are written to a temporary
// file that is kept while the overlay lives and overwritten by the next download. None means there
// is nothing to save; a file that can't be opened or is written short throws.
std::optional<QString> PictureOverlay::sourceToSave() {
    if (_values.path)
        return _values.path;
    if (!_values.bytes)
        return std::nullopt;
    if (!_scratch)
        _scratch = std::make_unique<QTemporaryDir>();
    const QString file = _scratch->filePath(QStringLiteral("picture"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(*_values.bytes) != _values.bytes->size())
        throw FilesError(QStringLiteral("The picture couldn't be saved."), 0);
    return file;
}

void PictureOverlay::download() {
    try {
        const std::optional<QString> source = sourceToSave();
        if (!source)
            return;
        const QString said = FilePlatform::save(*source, saveName());
        kit::common::toast(this, said, std::nullopt, brisomar::BrisomarToastTone::success);
    } catch (const stelvane::UserError &e) {
        kit::common::toast(this, e.sentence(), std::nullopt, brisomar::BrisomarToastTone::danger);
    }
}

// Runs once, however many presses or Escapes arrive during the fade. The bar is hidden right away
// because its buttons are widgets of their own, which the opacity in paintEvent() doesn't fade.
void PictureOverlay::close() {
    if (_closing)
        return;
    _closing = true;
    setCatchesAll(false);
    _scope->hide();
    // The widget may have been deleted while the overlay was up; the guarded pointer is null then
    // and focus isn't moved.
    if (_back)
        _back->setFocus(Qt::OtherFocusReason);
    _fade->setDuration(picture_overlay::fadeOutMs);
    _fade->reverse();
}

void PictureOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const double on = shown();
    p.setOpacity(on);
    p.fillRect(rect(), QColor(0, 0, 0, 245)); // nearly opaque
    if (const QRectF box = pictureBox(); !box.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, _image);
    }
    // The title, plain and on one line, beside the buttons.
    const brisomar::Tokens *t = _tokens.get();
    if (!t)
        return;
    const QFont font = kit::pageText(*t, t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this),
                                     std::nullopt, std::nullopt, false, 0, QStringLiteral("semibold"))
                           .font();
    p.setFont(font);
    p.setPen(Qt::white);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Leaves a gap of 16 between title and bar: in a width of 1000 with a bar of 300 the reserve
    // is 332, so the title runs from 16 to 668 and the bar starts at 684. Once close() hides the
    // bar, the title may use the whole line.
    const int reserve = _scope->isVisible() ? _scope->width() + 32 : 16;
    QRect line(rtl ? reserve : 16, 0, std::max(0, width() - reserve - 16), barHeight());
    const QString shownTitle = QFontMetrics(font).elidedText(_title.simplified(), Qt::ElideRight, line.width());
    p.drawText(line, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, shownTitle);
}

// Closing takes both the press and the release outside the picture, so a drag that starts on the
// picture and ends beside it, or the reverse, leaves the overlay open.
void PictureOverlay::mousePressEvent(QMouseEvent *e) {
    _pressedOutside = !pictureBox().contains(e->position());
    e->accept();
}

void PictureOverlay::mouseReleaseEvent(QMouseEvent *e) {
    if (_pressedOutside && !pictureBox().contains(e->position()))
        close();
    _pressedOutside = false;
    e->accept();
}

void PictureOverlay::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        e->accept();
        return;
    }
    OverlayEntry::keyPressEvent(e);
}

void PictureOverlay::resizeEvent(QResizeEvent *e) {
    OverlayEntry::resizeEvent(e);
    placeBar();
}

bool PictureOverlay::focusNextPrevChild(bool next) {
    QList<QWidget *> stops;
    for (QWidget *w : _bar->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible())
            stops << w;
    // Returning true with nothing to focus, as after close() hides the bar, still keeps Tab from
    // moving on to the app below.
    if (stops.isEmpty())
        return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    // Wraps at both ends. With three buttons, Tab on the last gives (2 + 1) % 3 = 0 and back-Tab
    // on the first gives (0 + 2) % 3 = 2. When no button has focus, Tab starts at the first and
    // back-Tab at the last.
    const qsizetype to = at < 0 ? (next ? 0 : stops.size() - 1) : (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool PictureOverlay::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Polish)
        placeBar();
    // Escape reaches the overlay from a focused button as well.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as a plain key press, which
        // keyPressEvent() handles, instead of letting a shortcut of the window take it.
        e->accept();
        return true;
    }
    return OverlayEntry::event(e);
}

} // namespace quorvel

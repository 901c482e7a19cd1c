/*
 * Shows a plug-in's pictures side by side in a strip that scrolls sideways, filling in as they
 * arrive. Each name is fetched once while it stays on the list, and the bytes are kept only if
 * their SHA-256 in hex is the name itself. Every fetch that ends redraws the strip through
 * rebuild, which chooses between the pictures, a line saying none could be loaded, and a small
 * blank.
 */
#include "quorvel_screens/plugins/shots_strip.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/png_rules.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace quorvel::plugins_screens {

namespace {

brisomar::TokensPtr stripTokens(QWidget *w) { return brisomar::BrisomarTheme::maybeOf(w); }

// One picture, fitted in its box without cropping, with rounded corners.
class ShotPicture : public QWidget {
public:
    // Scales once, to device pixels, so painting stays sharp and cheap: a box 256 high at a ratio
    // of 2 gives an image 512 pixels high. Bytes that don't decode leave the image null, and the
    // widget keeps its size.
    ShotPicture(const QByteArray &png, QSizeF box, double corner, double ratio)
        : _box(box), _corner(corner) {
        setFixedSize(int(std::lround(box.width())), int(std::lround(box.height())));
        QImage image = QImage::fromData(png, "PNG");
        if (!image.isNull()) {
            const int h = int(std::lround(box.height() * ratio));
            _image = image.scaledToHeight(std::max(1, h), Qt::SmoothTransformation);
            _image.setDevicePixelRatio(ratio);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_image.isNull())
            return; // an empty box of the same size
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF shown = _image.deviceIndependentSize().scaled(_box, Qt::KeepAspectRatio);
        const QRectF at((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
        // The corners are cut from the picture's own rectangle, not the box, so they stay round
        // when the picture leaves room at the sides.
        QPainterPath clip;
        clip.addRoundedRect(at, _corner, _corner);
        p.setClipPath(clip);
        p.drawImage(at, _image);
    }

private:
    QSizeF _box;
    double _corner;
    QImage _image;
};

// A free coroutine that takes its arguments by value, so they live in its frame for the whole
// fetch. The strip may be destroyed meanwhile; the answer is then dropped.
QCoro::Task<void> fetchInto(QPointer<ShotsStrip> strip, ShotsStrip::Fetch fetch, QString name,
                            std::function<void(ShotsStrip &, const QString &, const std::optional<QByteArray> &)> done) {
    std::optional<QByteArray> bytes;
    try {
        auto fetching = fetch(name);
        bytes = co_await std::move(fetching);
    } catch (const std::exception &) {
        bytes.reset(); // a failed fetch counts as ended without a picture
    }
    if (strip)
        done(*strip, name, bytes);
}

} // namespace

ShotsStrip::ShotsStrip(QStringList shots, Fetch fetch, QWidget *parent)
    : QWidget(parent), _shots(std::move(shots)), _fetch(std::move(fetch)), _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("plugins-detail-shots"));
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Walks a copy, because a fetch may answer at once and lead back into the strip while the loop
    // runs.
    for (const QString &name : QStringList(_shots))
        fetchOne(name);
}

void ShotsStrip::setShots(QStringList shots) {
    if (shots == _shots)
        return;
    // Names that stay keep their picture and their fetch state, so only new ones are fetched
    // below. A name dropped and later added again starts afresh.
    for (auto it = _loaded.begin(); it != _loaded.end();)
        it = shots.contains(it.key()) ? std::next(it) : _loaded.erase(it);
    for (auto it = _tried.begin(); it != _tried.end();)
        it = shots.contains(it.key()) ? std::next(it) : _tried.erase(it);
    _shots = std::move(shots);
    rebuild();
    for (const QString &name : QStringList(_shots))
        fetchOne(name);
}

void ShotsStrip::fetchOne(const QString &name) {
    if (_tried.contains(name) || !_fetch)
        return;
    // False means under way, true means ended. It must be set before the fetch starts: one that
    // ends at once calls heard straight away, which ignores names without an entry.
    _tried.insert(name, false);
    auto running = fetchInto(this, _fetch, name, [](ShotsStrip &s, const QString &n, const std::optional<QByteArray> &b) {
        s.heard(n, b);
    });
    Q_UNUSED(running);
}

void ShotsStrip::heard(const QString &name, const std::optional<QByteArray> &bytes) {
    using stelvane::crypto::NetCrypto;
    // Bytes that don't match their name are not kept, but the name still counts as ended below,
    // just like a failed fetch.
    if (bytes && _shots.contains(name) && NetCrypto::hex(NetCrypto::sha256(*bytes)) == name)
        _loaded.insert(name, *bytes);
    if (!_tried.contains(name))
        return; // dropped meanwhile
    _tried.insert(name, true);
    rebuild();
}

// Follows the order of the list, not of arrival, so a late picture takes its proper place between
// the others.
QStringList ShotsStrip::ready() const {
    QStringList out;
    for (const QString &name : _shots) {
        if (_loaded.contains(name))
            out << name;
    }
    return out;
}

bool ShotsStrip::allTried() const {
    for (const QString &name : _shots) {
        if (!_tried.value(name, false))
            return false;
    }
    return true;
}

// Keeps the picture's proportions: 1600 by 800 at a height of 256 gives 512. If the size can't be
// read or the height is zero, it falls back to half the height, 128 here, which also avoids
// dividing by zero.
double ShotsStrip::widthFor(const QByteArray &png, double height) {
    const auto info = stelvane::plugin_kit::Png::info(png);
    if (!info || info->height == 0)
        return height / 2;
    return height * double(info->width) / double(info->height);
}

bool ShotsStrip::event(QEvent *e) {
    // Show counts only until a rebuild has found the theme; later ones would redo the same work.
    const bool styled = kit::isStyleEvent(e) || (e->type() == QEvent::Show && !_styled);
    const bool handled = QWidget::event(e);
    if (styled)
        rebuild();
    return handled;
}

// Replaces the whole content from the current state, and is run on every change. Without a theme
// it uses fixed sizes and leaves _styled false, so the next Show tries again.
void ShotsStrip::rebuild() {
    const auto t = stripTokens(this);
    _styled = bool(t);
    const double rem = t ? t->lenOf(QStringLiteral("1rem")) : 16;
    const double gap = t ? t->space(2) : 8;
    const double step = t ? t->space(1) : 4;
    const double corner = t ? t->radius(QStringLiteral("md")) : 8;
    const double ratio = devicePixelRatioF();

    QWidget *built = nullptr;
    const QStringList pictures = ready();
    if (!pictures.isEmpty()) {
        const double height = 16 * rem;
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("plugins-detail-shots-strip"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto *row = new QWidget;
        row->setAutoFillBackground(false);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(std::lround(gap)));
        for (const QString &name : pictures) {
            // The names come from ready, so each has an entry and this lookup never inserts one.
            const QByteArray &png = _loaded[name];
            auto *item = new ShotPicture(png, QSizeF(widthFor(png, height), height), corner, ratio);
            item->setObjectName(QStringLiteral("plugins-detail-shot-") + name);
            line->addWidget(item);
        }
        row->adjustSize();
        scroll->setWidget(row);
        // Adds the scroll bar's height, so that the bar sits under the pictures and doesn't cover
        // them.
        scroll->setFixedHeight(int(std::lround(height)) + scroll->horizontalScrollBar()->sizeHint().height());
        // The message needs every fetch to have ended with nothing kept; a single good picture
        // gives the strip instead.
        built = scroll;
    } else if (!_shots.isEmpty() && allTried()) {
        auto *none = new QLabel(tr("Its pictures couldn't be loaded."));
        none->setObjectName(QStringLiteral("plugins-detail-shots-none"));
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        if (t) {
            const QColor ink = t->color(QStringLiteral("app-ink-3"));
            kit::inkLabel(none, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink, 1.35), ink);
        }
        built = none;
    } else {
        // Stands in while fetches are under way, and when there are no pictures to show at all.
        auto *blank = new QWidget;
        blank->setFixedHeight(int(std::lround(step)));
        built = blank;
    }
    if (_shown) {
        // Hidden at once but deleted later, since a rebuild can run inside an event that is still
        // being handled.
        _shown->hide();
        _column->removeWidget(_shown);
        _shown->deleteLater();
    }
    _shown = built;
    _column->addWidget(built);
}

} // namespace quorvel::plugins_screens

/*
 * Shows a coloured band over a call while something is being watched, with one sentence and up to
 * two buttons. rebuild() sets everything from what the services say at that moment, and runs at
 * construction, when WatchTogether signals a change, and on polish, reparenting or a style event.
 * The sentence goes from words() into _full, and fit() puts a cut copy of it into the label
 * through twoLines(), so a new width needs only fit(). The band's Watch button calls the watchNow
 * service handed in; the free watchNow() here does the work of opening the video page from a
 * stream.
 */
#include "quorvel_screens/files/watching_line.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/clock.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QTextLayout>

#include <cmath>

namespace quorvel {

namespace watching_line {

// An empty who means the user, and spaceFound picks between the two endings. With who "Noor", file
// "film.mp4" and no space found, the result is "Noor is watching film.mp4 from a Files space you
// aren't in". Each sentence is looked up whole, so a translation can order its words freely.
QString words(const std::optional<QString> &who, const QString &fileName, bool spaceFound) {
    const QString sentence = who ? (spaceFound ? QStringLiteral("{name} is watching {file} together")
                                               : QStringLiteral("{name} is watching {file} from a Files space you aren't in"))
                                 : (spaceFound ? QStringLiteral("You are watching {file} together")
                                               : QStringLiteral("You are watching {file} from a Files space you aren't in"));
    // The "You" sentences have no {name} in them, so the empty name passed for them goes nowhere.
    return stelvane::words::t(sentence, {{QStringLiteral("file"), fileName}, {QStringLiteral("name"), who.value_or(QString())}});
}

// Does nothing unless the watch, the store, a watched file, the space and a navigator are all
// there; nothing is created before the last of these checks.
void watchNow(QWidget *context, QPointer<WatchTogether> watch, QPointer<FilesStore> store,
              const std::function<std::optional<VoiceChannel>(QString seed)> &spaceOf, FilePlatformHost platform) {
    if (!watch || !store || !watch->watching() || !spaceOf)
        return;
    // A copy, so the file stays the same for the rest of the function whatever the spaceOf
    // callback does to the watch.
    const Watching watching = *watch->watching();
    const std::optional<VoiceChannel> space = spaceOf(watching.space);
    if (!space)
        return;
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        return;
    recordings::VideoSource source;
    source.stream = store->stream(filesChannelOf(*space), watching.file);
    source.name = watching.file.name;
    source.together = watch;
    nav->push(new recordings::VideoScreen(std::move(source), std::move(platform)), recordings::VideoScreen::route());
}

// The services are asked for inside the factory, when the widget is made, not when the element is
// described. Without a function the band gets empty services and stays hidden, since it has no
// watch to read.
stelvane::view::Element band(std::function<WatchingLineServices()> services) {
    return stelvane::view::widgetFrom<WatchingLine>(QStringLiteral("watching-band"), [services = std::move(services)] {
        return new WatchingLine(services ? services() : WatchingLineServices{});
    });
}

} // namespace watching_line

namespace {

// Without a theme a step is 4 pixels, so n = 3 gives 12. This is the free function for distances;
// the spaceOf in WatchingLineServices finds a files space.
double spaceOf(QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? t->space(n) : 4.0 * n;
}

// The theme's size is multiplied by the text scale at the widget, so callers must ask again after
// a style change. Without a theme the widget's own font is returned and size and weight are
// ignored.
QFont bandFont(QWidget *w, const char *size, const char *weight) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    if (!t)
        return w->font();
    return kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(w), std::nullopt,
                         std::nullopt, false, 0, QString::fromLatin1(weight))
        .font();
}

// A white full-round pill holding its word in the band's colour.
class BandPill : public QWidget {
public:
    BandPill(const QString &word, std::function<void()> action) : _word(word) {
        setObjectName(QStringLiteral("watching-") + word.toLower());
        _press = new brisomar::BrisomarPressable(this);
        _press->setButton(true);
        _press->setSemanticLabel(word);
        _press->setOnTap(std::move(action));
        _press->setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(s.pressed ? QColor(0xe6e1fa) : QColor(Qt::white));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            if (s.focused) {
                p.setPen(QPen(QColor(Qt::white), 2));
                p.setBrush(Qt::NoBrush);
                const QRectF ring = r.adjusted(-3, -3, 3, 3);
                p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
            }
            // The word is drawn last, over the fill, in the same constant that paintEvent uses for
            // the band, so the two can't drift apart.
            p.setPen(QColor(WatchingLine::band));
            p.setFont(bandFont(this, "xs", "bold"));
            p.drawText(r, Qt::AlignCenter, _word);
        });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // With the fixed size policy the layout gives the pill exactly this size. Both sides are
    // rounded up so that no part of the word is cut: a word 30.2 wide with 12 of space on each
    // side needs 54.2 and gets 55. The cast is there because the helpers take a non-const widget.
    QSize sizeHint() const override {
        auto *self = const_cast<BandPill *>(this);
        const QFontMetricsF m(bandFont(self, "xs", "bold"));
        return QSize(int(std::ceil(m.horizontalAdvance(_word) + 2 * spaceOf(self, 3))),
                     int(std::ceil(m.height() + 2 * spaceOf(self, 1))));
    }
    brisomar::BrisomarPressable *press() const { return _press; }

protected:
    void resizeEvent(QResizeEvent *) override { _press->setGeometry(rect().adjusted(0, 0, 0, 0)); }

private:
    QString _word;
    brisomar::BrisomarPressable *_press;
};

} // namespace

WatchingLine::WatchingLine(WatchingLineServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    // The colour is painted by paintEvent behind this inner box, so the outer layout's margins
    // stay uncoloured and the row's margins lie inside the colour.
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("watching"));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(_box);
    _row = new QHBoxLayout(_box);
    auto *icon = new brisomar::AppIcon(stelvane::icons::lucide::film, 16);
    icon->setStrokeWidth(2);
    icon->setColor(QColor(Qt::white));
    _row->addWidget(icon, 0, Qt::AlignVCenter);
    _text = new QLabel;
    _text->setTextFormat(Qt::PlainText); // names and file names are outside text
    _text->setWordWrap(true);
    // The label's own width is ignored, so a long file name can't push the band wider; with
    // stretch 1 it takes what the icon and the pills leave.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    _text->setPalette(pal);
    _row->addWidget(_text, 1);
    if (_s.watch)
        connect(_s.watch, &WatchTogether::changed, this, [this] { rebuild(); });
    rebuild();
}

// The whole sentence, not the possibly shortened one in the label.
QString WatchingLine::text() const { return _full; }

namespace watching_line {

// Breaks the text into lines as a layout would and cuts it only if a third line is needed; text
// that fits comes back unchanged, without added breaks.
QString twoLines(const QString &text, const QFont &font, int width) {
    // A label that has not been given room yet has no width to break at.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.setTextOption(QTextOption(Qt::AlignLeading));
    QTextOption o;
    o.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(o);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    // The width decides where this line ends, and the next line starts there, so it must be set
    // before the next createLine().
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    // The third line is made only to learn whether any text is left after two.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return text;
    // If the first line holds characters 0 to 19, cut is 20 and everything from 20 on, not just
    // the second line, is handed to elidedText. That way the ellipsis lands where the width runs
    // out. The trim drops the space at the break, and the newline keeps the label's break at the
    // same place.
    const int cut = first.textStart() + first.textLength();
    const QString rest = QFontMetrics(font).elidedText(text.mid(cut), Qt::ElideRight, width);
    return text.left(cut).trimmed() + QLatin1Char('\n') + rest;
}

} // namespace watching_line

// Starts from _full each time, never from the label's text, so a band that grows wider gets its
// cut words back.
void WatchingLine::fit() {
    _text->setText(watching_line::twoLines(_full, _text->font(), _text->contentsRect().width()));
}

void WatchingLine::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fit();
}

bool WatchingLine::event(QEvent *e) {
    // The theme is looked up from the widget, so a new parent can bring other fonts, spaces and
    // radius.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || kit::isStyleEvent(e))
        rebuild();
    return QWidget::event(e);
}

void WatchingLine::rebuild() {
    // Showing polishes, which asks for a rebuild again.
    if (_building)
        return;
    _building = true;
    // Clears the flag on the early return for an unwatched call too; left set, it would block
    // every later rebuild.
    const QScopeGuard done([this] { _building = false; });
    for (QWidget *b : _buttons)
        delete b;
    _buttons.clear();
    const std::optional<Watching> watching = _s.watch ? _s.watch->watching() : std::nullopt;
    setVisible(watching.has_value());
    if (!watching)
        return;
    const double s1 = spaceOf(this, 1), s2 = spaceOf(this, 2), s3 = spaceOf(this, 3);
    layout()->setContentsMargins(int(s3), int(s1), int(s3), int(s1));
    _row->setContentsMargins(int(s3), int(s2), int(s3), int(s2));
    _row->setSpacing(int(s2));
    // The user's own id is "me", which becomes no name. Without a nameOf service the call id
    // itself is shown.
    const std::optional<QString> who = watching->by == QLatin1String("me")
                                           ? std::nullopt
                                           : std::optional(_s.nameOf ? _s.nameOf(watching->by) : watching->by);
    const bool found = _s.spaceOf && _s.spaceOf(watching->space).has_value();
    // The font comes before fit(), which measures with the label's font.
    _text->setFont(bandFont(this, "sm", "semibold"));
    _full = watching_line::words(who, watching->file.name, found);
    fit();
    // At most two lines.
    _text->setMaximumHeight(int(std::ceil(QFontMetricsF(_text->font()).lineSpacing() * 2)) + 1);
    QPointer<WatchingLine> self(this);
    // Watch needs a space the user is in and a watch without an engine(); Stop is added in both
    // cases. _s.watch can't be null here, since watching has a value only when it is set.
    if (found && !_s.watch->engine())
        _buttons << new BandPill(stelvane::words::t(QStringLiteral("Watch")), [self] {
            if (self && self->_s.watchNow)
                self->_s.watchNow(self);
        });
    QPointer<WatchTogether> watch = _s.watch;
    _buttons << new BandPill(stelvane::words::t(QStringLiteral("Stop")), [watch] {
        if (watch)
            watch->stop();
    });
    for (QWidget *b : _buttons)
        _row->addWidget(b, 0, Qt::AlignVCenter);
    updateGeometry();
    QPointer<WatchingLine> later(this);
    // Queued, because the label still has its width from before the pills were changed.
    QMetaObject::invokeMethod(this, [later] {
        if (later)
            later->fit(); // once the row has placed the text
    }, Qt::QueuedConnection);
}

void WatchingLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double r = t ? t->radius(QStringLiteral("lg")) : 12;
    p.setPen(Qt::NoPen);
    // The constant has no alpha byte, but QColor ignores alpha when built from a QRgb, so the
    // colour is opaque.
    p.setBrush(QColor(band));
    p.drawRoundedRect(QRectF(_box->geometry()), r, r);
}

} // namespace quorvel

/*
 * Shows the desk's tracks as a row of mixer strips, the mix first, and rebuilds the whole row
 * whenever something changes instead of updating strips in place. Change notices go to
 * refreshSoon, which gathers them and ends in refresh; width and text size changes call refresh
 * directly. The controls write to the desk through callbacks that hold the track's key, and their
 * effect comes back as a notice. Meter readings don't take that path: they are read from the desk
 * while the strips stand. The desk is held by reference and must outlive the view.
 */
#include "quorvel_screens/recordings/console_mixer.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/recordings/console_controls.h"
#include "quorvel_screens/recordings/console_model.h"
#include "quorvel_screens/recordings/level_meter.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {

namespace rec = stelvane::voice::record;

namespace {

constexpr int kRem = 16;

// px at 100 %, grown by the text size (scale).
QLabel *mono(const QString &text, int px, double scale, QColor ink, bool bold = false) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    // Qt takes only pixel sizes above zero, hence the minimum of 1. Sizes are rounded to whole
    // pixels: 10 at scale 1.25 gives 13.
    f.setPixelSize(std::max(1, int(std::lround(px * scale))));
    f.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A strip's ground with its divider on the right.
class StripGround : public QWidget {
public:
    explicit StripGround(QColor ground) : _ground(std::move(ground)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _ground);
        p.fillRect(QRect(width() - 1, 0, 1, height()), Palette::rule());
    }

private:
    QColor _ground;
};

// The strip's bar in the track colour, with corners of radius 2.
class ColourBar : public QWidget {
public:
    explicit ColourBar(QColor colour) : _colour(std::move(colour)) { setObjectName(QStringLiteral("recording-strip-bar")); }
    QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor _colour;
};

// Its child at full strength or dimmed.
class Dimmed : public QWidget {
public:
    // The layout makes the child this widget's own. The effect is added only when dimming is
    // wanted, because it sends every repaint of the child, meter included, through an offscreen
    // picture.
    Dimmed(QWidget *child, double opacity) {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
        if (opacity < 1) {
            auto *shade = new QGraphicsOpacityEffect(this);
            shade->setOpacity(opacity);
            setGraphicsEffect(shade);
        }
    }
};

// Silence is handled first, as its logarithm is minus infinity. Anything else is held at -54 or
// above: 0.5 reads \"-6\" and 0.001, which is -60 dB, reads \"-54\".
QString peakWords(double peak) {
    if (peak <= 0)
        return QStringLiteral("-∞");
    return QString::number(std::max(-54.0, 20 * std::log10(peak)), 'f', 0);
}

} // namespace

MixerView::MixerView(rec::RecordingDesk &desk, QObject *notifier, QWidget *parent) : QWidget(parent), _desk(desk) {
    setObjectName(QStringLiteral("recording-mixer"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = _scroll->palette();
    pal.setColor(QPalette::Window, Palette::ground());
    _scroll->setPalette(pal);
    // The viewport is what lies behind the transparent row, so it needs the palette and the fill
    // itself.
    _scroll->viewport()->setPalette(pal);
    _scroll->viewport()->setAutoFillBackground(true);
    outer->addWidget(_scroll);
    if (notifier)
        connect(notifier, SIGNAL(changed()), this, SLOT(refreshSoon()));
    // Needed beside the notifier, which may be null and doesn't speak for the mix.
    connect(&_desk.mix(), &rec::RecordingMix::changed, this, &MixerView::refreshSoon);
    refresh();
}

void MixerView::refreshSoon() {
    // Many notices in one turn make one refresh.
    if (_pending)
        return;
    _pending = true;
    // Waits for the event loop, so a control whose own handler caused the notice isn't deleted
    // while that handler runs. With this as context, the timer's call is dropped if the view goes
    // first.
    QTimer::singleShot(0, this, [this] {
        _pending = false;
        // A fader held by the pointer stays until it is let go; it shows its
        // own gain meanwhile.
        const QList<MixFader *> faders = findChildren<MixFader *>();
        // Rebuilding would delete the fader under the pointer and cut the drag short, so it is
        // tried again every 50 ms. _pending stays set during the wait, so further notices start no
        // second timer; it must be cleared before refreshSoon is called again, or that call would
        // return at once.
        if (std::any_of(faders.begin(), faders.end(), [](const MixFader *f) { return f->held(); })) {
            _pending = true;
            QTimer::singleShot(50, this, [this] {
                _pending = false;
                refreshSoon();
            });
            return;
        }
        refresh();
    });
}

// Strips share the width evenly within 84 to 120 px. With 800 px, 5 tracks would get 160 and are
// held to 120; 10 would get 80 and are raised to 84, so the row becomes wider than the view and
// scrolls. A count of zero is taken as one.
int MixerView::stripWidth(int available, int tracks) {
    return std::clamp(available / std::max(1, tracks), int(5.25 * kRem), int(7.5 * kRem));
}

std::vector<rec::DeskTrack> MixerView::consoleTracks(const rec::RecordingDesk &desk) {
    // The mix is entered as live, so it is never dimmed or labelled \"Left\".
    std::vector<rec::DeskTrack> out{{mixKey(), true, QStringLiteral("Everyone")}};
    for (const rec::DeskTrack &t : desk.tracks())
        out.push_back(t);
    return out;
}

void MixerView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // A change of height alone needs no rebuild, since only the width decides the strip size.
    if (_builtFor != width() || _builtScale != stelvane::view::textScaleAt(this))
        refresh();
}

bool MixerView::event(QEvent *e) {
    // Made before it stood under the text size, or the size changed above
    // it: made again at its size.
    if ((e->type() == QEvent::Show || e->type() == stelvane::view::ScopeChangedEvent::eventType()) &&
        _builtScale != stelvane::view::textScaleAt(this))
        refresh();
    return QWidget::event(e);
}

// Builds a complete new row and swaps it in, which deletes the old strips at once; code running
// inside a strip's control should therefore go through refreshSoon. Width and scale are recorded
// first, because strip() reads _builtScale and the event handlers compare against both.
void MixerView::refresh() {
    _builtFor = width();
    _builtScale = stelvane::view::textScaleAt(this);
    const std::vector<rec::DeskTrack> tracks = consoleTracks(_desk);
    const int w = stripWidth(std::max(1, _scroll->viewport()->width()), int(tracks.size()));
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (size_t i = 0; i < tracks.size(); ++i)
        l->addWidget(strip(tracks[i], i == 0 ? QStringLiteral("Mix") : QStringLiteral("A%1").arg(i), w));
    l->addStretch(1);
    _scroll->setWidget(row); // the old row goes
    _row = row;
}

QWidget *MixerView::strip(const rec::DeskTrack &track, const QString &shortLabel, int width) {
    const bool mixed = track.key == mixKey();
    // Two values with separate uses: gain is what the mix applies and decides whether the strip is
    // dimmed, fader is what the control and readout show. A track silenced by other means than its
    // fader thus keeps its fader position in view.
    const double gain = mixed ? 1 : _desk.mix().gain(track.key);
    const double fader = mixed ? 1 : _desk.mix().fader(track.key);
    const bool out = !mixed && gain == 0;
    const QColor colour = colourOf(brisomar::BrisomarTheme::maybeOf(this).get(), track.key);
    auto *box = new StripGround(mixed ? Palette::bar() : Palette::lanes());
    box->setObjectName(QStringLiteral("recording-strip-") + track.key);
    box->setFixedWidth(width);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);
    const Reading now = trackNow(_desk, track.key, track.live);
    const double ts = _builtScale;
    QLabel *readout = mixed ? mono(peakWords(now.peak), 10, ts, Palette::secondary())
                            : mono(gainWords(fader), 10, ts, fader != 1 ? Palette::primary() : Palette::secondary());
    readout->setObjectName(QStringLiteral("recording-gain-") + track.key);
    // A fixed height that grows with the text keeps the rows below level across strips, whatever
    // the readout says.
    readout->setFixedHeight(int(std::ceil(16 * ts)));
    if (mixed) {
        // The mix's peak follows the meter.
        QPointer<QLabel> shown(readout);
        // The label is the connection's context, so the connection ends when a refresh deletes the
        // strip; otherwise each rebuild would leave another one behind.
        connect(&_desk.meter(), &rec::RecordingMeter::changed, readout, [this, shown, key = track.key, live = track.live] {
            if (shown)
                shown->setText(peakWords(trackNow(_desk, key, live).peak));
        });
    }
    col->addWidget(readout);
    col->addSpacing(4);
    auto *middle = new QWidget;
    auto *ml = new QHBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(4);
    ml->addStretch(1);
    // The callbacks below outlive this call, while track refers to a list local to refresh(), so
    // they hold their own copies of key and live, and a pointer to the desk.
    rec::RecordingDesk *desk = &_desk;
    const QString key = track.key;
    const bool live = track.live;
    LevelMeterSettings meter;
    meter.read = [desk, key, live] {
        const Reading r = trackNow(*desk, key, live);
        return std::make_pair(r.peak, r.rms);
    };
    meter.listenable = &_desk.meter();
    // Clipping is kept by track key, so only real tracks get the clip light and its reset.
    if (!mixed) {
        meter.clipped = [desk, key] { return desk->meter().clipped().contains(key); };
        meter.onClear = [desk, key] { desk->meter().clearClip(key); };
    }
    meter.width = 10;
    meter.showScale = true;
    auto *levels = new LevelMeter(std::move(meter));
    levels->setObjectName(QStringLiteral("recording-meter-") + track.key);
    ml->addWidget(levels);
    if (!mixed) {
        auto *f = new MixFader(fader, [desk, key](double g) { desk->setFader(key, g); }, track.name + QStringLiteral(" in the mix"),
                               colour);
        f->setObjectName(QStringLiteral("recording-fader-") + track.key);
        ml->addWidget(f);
    }
    ml->addStretch(1);
    // Meter and fader are dimmed for a track that has left as well as for one at zero gain.
    // Readout and buttons stay outside the effect.
    col->addWidget(new Dimmed(middle, track.live && !out ? 1 : 0.45), 1);
    col->addSpacing(8);
    if (mixed) {
        QLabel *caption = mono(stelvane::words::t(QStringLiteral("OUT")), 10, ts, Palette::dim(), true);
        QFont f = caption->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        caption->setFont(f);
        caption->setFixedHeight(int(std::ceil(22 * ts)));
        col->addWidget(caption);
    } else {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addStretch(1);
        const auto [m, s] = muteAndSolo(_desk, track, 22, QStringLiteral("recording-"));
        buttons->addWidget(m);
        buttons->addWidget(s);
        buttons->addStretch(1);
        col->addLayout(buttons);
    }
    col->addSpacing(8);
    auto *bar = new ColourBar(colour);
    bar->setFixedHeight(3);
    col->addWidget(bar);
    col->addSpacing(4);
    auto *name = new QLabel;
    name->setTextFormat(Qt::PlainText);
    QFont nf = name->font();
    nf.setPixelSize(int(std::lround(12 * ts)));
    nf.setWeight(QFont::DemiBold);
    name->setFont(nf);
    // 16 is the sum of the column's left and right margins, so an 84 px strip has 68 px for the
    // name. It must be measured with the label's own font; the tooltip keeps the full name.
    name->setText(QFontMetrics(nf).elidedText(track.name, Qt::ElideRight, width - 16));
    name->setToolTip(track.name);
    name->setAlignment(Qt::AlignCenter);
    QPalette np = name->palette();
    np.setColor(QPalette::WindowText, track.live ? Palette::primary() : Palette::dim());
    name->setPalette(np);
    col->addWidget(name);
    // A track that has left shows that in place of its number, but the tracks after it keep
    // theirs.
    col->addWidget(mono(track.live ? shortLabel : QStringLiteral("Left"), 9, ts, Palette::dim()));
    return box;
}

} // namespace quorvel::recordings::console

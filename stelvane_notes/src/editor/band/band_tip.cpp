/*
 * Shows a small text label above a control once the pointer has rested on it. An event filter on
 * the control starts a single-shot timer, whose timeout calls show(); leaving, pressing or hiding
 * the control calls hide(), which also stops a running timer. show() puts an overlay entry holding
 * the label on the window's root overlay and then places the label within it. The entry is not a
 * child of the tip, so hide() also runs on destruction to take it away.
 */
#include "stelvane_notes/src/editor/band/band_tip.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/root_overlay.h"
#include "stelvane_view/semantics.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace stelvane::notes::band {

namespace {

// The label: the paper colour on the ink, small and on one line.
class TipPanel : public QLabel {
public:
    TipPanel(const QString &text, const brisomar::TokensPtr &tokens, QWidget *parent) : QLabel(parent) {
        // For the eye only: the control's own hint carries the same words.
        // Said before the text is set, which already tells readers of it.
        stelvane::view::Semantics hidden;
        hidden.hidden = true;
        stelvane::view::setSemantics(*this, hidden);
        setObjectName(QStringLiteral("band-tip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // Without a theme the label keeps its default font and palette, on the black ground and
        // radius set below.
        if (tokens) {
            _ground = tokens->colorOf(QStringLiteral("var(--app-ink, var(--brisomar-text))"));
            _radius = tokens->radius(QStringLiteral("sm"));
            QPalette p = palette();
            p.setColor(QPalette::WindowText, tokens->colorOf(QStringLiteral("var(--app-paper, var(--brisomar-bg))")));
            setPalette(p);
            QFont f = font();
            f.setPixelSize(std::max(1, int(std::lround(tokens->fontSize(QStringLiteral("xs"))))));
            f.setWeight(QFont::Weight(tokens->weight(QStringLiteral("medium"))));
            setFont(f);
            const int h = int(std::lround(tokens->space(2))), v = int(std::lround(tokens->space(1)));
            setContentsMargins(h, v, h, v);
            // One line box of 1.3 times the size, the text centred in it.
            setAlignment(Qt::AlignCenter);
            // With a font size of 10 and a margin v of 4 this is 13 + 8 = 21.
            setFixedHeight(int(std::ceil(1.3 * tokens->fontSize(QStringLiteral("xs")))) + 2 * v);
        }
        setText(text);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawRoundedRect(QRectF(rect()), _radius, _radius);
        // The ground's painter has to end before QLabel opens its own, since a widget takes one
        // active painter at a time.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor _ground = Qt::black;
    double _radius = 4;
};

} // namespace

// The control is the QObject parent, so the tip is deleted along with it.
BandTip::BandTip(QWidget *control, QString text, Clock &clock, int delayMs)
    : QObject(control), _control(control), _text(std::move(text)), _delayMs(delayMs) {
    _timer = clock.createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &Timer::timeout, this, [this] { show(); });
    control->installEventFilter(this);
    control->setAttribute(Qt::WA_Hover);
}

BandTip::~BandTip() { hide(); }

void BandTip::setText(QString text) {
    _text = std::move(text);
    if (auto *label = qobject_cast<QLabel *>(panel()))
        label->setText(_text);
}

bool BandTip::showing() const { return _entry && _entry->isVisible(); }

// Looks the label up by the object name its constructor sets; the two names must stay equal. Null
// while there is no entry.
QWidget *BandTip::panel() const {
    return _entry ? _entry->findChild<QWidget *>(QStringLiteral("band-tip")) : nullptr;
}

bool BandTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _control) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // Enter and HoverEnter can both arrive for one visit, and each starts the delay
            // afresh. Once the tip shows they change nothing.
            if (!showing()) {
                _timer->stop();
                _timer->start(_delayMs);
            }
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the control still receives the events watched here.
    return QObject::eventFilter(watched, event);
}

void BandTip::show() {
    // The control may have been hidden or deleted while the delay ran.
    if (!_control || !_control->isVisible())
        return;
    stelvane::view::RootOverlay *overlay = stelvane::view::RootOverlay::find(_control);
    if (!overlay)
        return;
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(_control);
    // The pointer clears itself when the entry is deleted, so a later call builds a new one with
    // the current text and theme.
    if (!_entry) {
        _entry = new stelvane::view::OverlayEntry();
        new TipPanel(_text, tokens, _entry);
    }
    // The entry must be in the window before mapFrom() below, which needs the window as an
    // ancestor.
    overlay->show(_entry);
    QWidget *tip = panel();
    tip->adjustSize();
    // Its bottom centre on the control's top centre, a spacing step above.
    const double gap = tokens ? tokens->space(2) : 8;
    const QPoint top = _control->mapTo(_control->window(), QPoint(_control->width() / 2, 0));
    const QPoint at = _entry->mapFrom(_control->window(), top);
    // The size from adjustSize() is used here. For a point at (100, 50), a gap of 8 and a tip of
    // 60 by 21, the tip goes to (70, 21).
    tip->move(at.x() - tip->width() / 2, at.y() - int(std::lround(gap)) - tip->height());
    tip->show();
}

void BandTip::hide() {
    if (_timer)
        _timer->stop();
    if (_entry) {
        // An entry on an overlay is given back through that overlay; one on none is deleted here.
        if (stelvane::view::RootOverlay *overlay = _entry->overlay())
            overlay->remove(_entry);
        else
            delete _entry.data();
    }
}

} // namespace stelvane::notes::band

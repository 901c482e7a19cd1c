/*
 * Draws QR codes and supplies the widgets and rules of the pairing screen. A text is turned into a
 * grid of dark and light modules once, when a QrView is made, and each paint scales that grid to
 * the view. Beside this, a pairing phase is mapped to what leaving it should tell the phone, and
 * the connection modes are offered as rows that measure and paint themselves. A click on a row
 * only passes the mode's id to the callback; the mark stays as built until a new ConnectionChoice
 * is made. Labels take their fonts and colours from the theme on style events and keep what they
 * have when there is none.
 */
#include "quorvel_screens/pairing/qr_view.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/spinner.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel::pairing {

using brisomar::Tokens;
using brisomar::TokensPtr;

namespace {

// A named text of the look at the app's text size where w stands.
QFont pairingText(const Tokens &t, const QString &name, const QWidget *w,
                  const QString &weight = QStringLiteral("regular")) {
    // Only a font sized in pixels is scaled, as pixelSize() is -1 for one sized in points. The
    // result is rounded and kept at 1 or more: 14 at a scale of 1.25 is 17.5 and becomes 18.
    QFont f = t.text(name, std::nullopt, weight).font();
    const double scale = stelvane::view::textScaleAt(w);
    if (scale != 1 && f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
    return f;
}

} // namespace

// Encodes the text's UTF-8 bytes, so the room it takes is counted in bytes, not characters.
// Version 0 lets the library pick the smallest code that fits at level M. It gives null when it
// cannot encode, for instance when the text is too long, and that becomes an empty optional.
std::optional<QrModules> qrModules(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    // The deleter is QRcode_free because the library allocates the code; it runs on both returns.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrModules m;
    m.side = code->width;
    // One entry per module, row after row. Only the lowest bit of the library's byte says dark or
    // light; the other bits describe the module's role and are masked off.
    m.dark.resize(m.side * m.side);
    for (int i = 0; i < m.side * m.side; ++i)
        m.dark[i] = code->data[i] & 1;
    return m;
}

// Draws black on white whatever the theme, since scanners rely on that contrast. The caller's pen,
// brush and hints are put back at the end.
void paintQr(QPainter &p, const QrModules &code, double side) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, side, side), Qt::white);
    // The 8 extra modules are the light margin of 4 on each side that a QR code needs to be found.
    // A code of 21 modules at side 290 gives 290 / 29 = 10 per module, and its first module starts
    // at 40.
    const double module = side / (code.side + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Each square is 0.3 larger than its module, so dark neighbours overlap and rounding leaves no
    // light seams between them.
    for (int y = 0; y < code.side; ++y)
        for (int x = 0; x < code.side; ++x)
            if (code.at(x, y))
                p.drawRect(QRectF((x + 4) * module, (y + 4) * module, module + 0.3, module + 0.3));
    p.restore();
}

// _modules is made from the member _text, because the parameter has been moved from by then. This
// needs _text to be declared before _modules, as members are initialised in the order of their
// declaration. A fractional side is rounded up, so 180.4 gives a widget of 181.
QrView::QrView(QString label, QString text, double side, double radius, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _side(side), _radius(radius), _modules(qrModules(_text)) {
    setAccessibleName(label);
    setObjectName(QStringLiteral("qr-view"));
    setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
}

QSize QrView::sizeHint() const { return QSize(int(std::ceil(_side)), int(std::ceil(_side))); }

void QrView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners are squared only when asked for and the theme has bevel chrome; without a theme
    // the given radius stays.
    double radius = _radius;
    if (_squareUnderBevel)
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && brisomar::bevel::isBevelChrome(*t))
                radius = 0;
        });
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, _side, _side), radius, radius);
    p.setClipPath(clip);
    // A text that could not be encoded shows as a blank white square.
    if (_modules)
        paintQr(p, *_modules, _side);
    else
        p.fillRect(rect(), Qt::white);
}

// ---- The pairing screen's pieces ----

PairingLeave pairingLeave(const QString &phase) {
    // These phases are still open, so leaving ends them. The two below are results, which leaving
    // reports as seen; other phases have nothing to report.
    if (phase == u"waiting" || phase == u"code")
        return PairingLeave::cancel;
    if (phase == u"done" || phase == u"failed")
        return PairingLeave::shown;
    return PairingLeave::nothing;
}

// Lays out the mark first and the words second; _restyle() reaches the words by that position. An
// icon name that isn't known falls back to the link icon.
PairingLead::PairingLead(QString icon, QString title, QString body, bool busy, QWidget *parent)
    : QWidget(parent), _busy(busy) {
    setObjectName(QStringLiteral("pairing-lead"));
    auto *row = new QHBoxLayout(this);
    if (busy) {
        _mark = new kit::QuorvelSpinner(22, {}, this);
        // Two more rows for the nudge down to the title's first line.
        _mark->setFixedSize(22, 22 + 2);
    } else {
        _mark = new brisomar::AppIcon(
            stelvane::icons::iconNamed(icon).value_or(stelvane::icons::lucide::link), 22, this);
    }
    row->addWidget(_mark, 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    _title = new QLabel(brisomar::words::t(title));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _body = new QLabel(brisomar::words::t(body));
    _body->setTextFormat(Qt::PlainText);
    _body->setWordWrap(true);
    words->addWidget(_title);
    words->addWidget(_body);
    _body->setVisible(!_body->text().isEmpty());
    row->addLayout(words, 1);
}

bool PairingLead::event(QEvent *e) {
    if (kit::isStyleEvent(e))
        _restyle();
    return QWidget::event(e);
}

void PairingLead::_restyle() {
    brisomar::tokenGuard([&] {
        const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const int pad = int(t->space(2));
        layout()->setContentsMargins(pad, pad, pad, pad);
        layout()->setSpacing(int(t->space(3)));
        _mark->setContentsMargins(0, 2, 0, 0);
        brisomar::TextOptions title;
        title.weight = QStringLiteral("semibold");
        title.height = 1.25;
        // The text scale is read at each restyle, so both labels follow a change of it that
        // arrives as a style event.
        const double scale = stelvane::view::textScaleAt(this);
        _title->setFont(t->textAt(t->fontSize(QStringLiteral("lg")) * scale, title).font());
        QPalette tp = _title->palette();
        tp.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink")));
        _title->setPalette(tp);
        brisomar::TextOptions body;
        body.height = 1.45;
        _body->setFont(t->textAt(t->fontSize(QStringLiteral("sm")) * scale, body).font());
        QPalette bp = _body->palette();
        bp.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-2")));
        _body->setPalette(bp);
        // Item 1 must stay the layout of the words: the cast is unchecked, and a widget put before
        // it would make layout() null here.
        static_cast<QVBoxLayout *>(layout()->itemAt(1)->layout())->setSpacing(int(t->space(1)));
        // The mark is a spinner when busy, and then the cast gives null and no colour is set.
        if (auto *icon = qobject_cast<brisomar::AppIcon *>(_mark))
            icon->setColor(t->color(QStringLiteral("app-ink")));
    });
}

// ---- How the two connect ----

const QList<ConnectionMode> &connectionModes() {
    static const QList<ConnectionMode> modes = {
        {"both", "Local network, then relay",
         "Tries the network the two share first, and the relay when they are apart.", "network"},
        {"local", "Local network only",
         "Only while the phone and the computer are on the same network. Nothing leaves it.", "wifi"},
        {"relay", "Relay only", "Always through the relay, which passes sealed data it cannot read.", "cloud"},
    };
    return modes;
}

// Gives the host alone, without scheme, user or path, and adds the port only when the address
// names one: with port 8443 it ends in ":8443". QUrl reports a port that isn't given as -1.
QString relayHost(const QString &address) {
    const QUrl url(address.trimmed());
    const QString host = url.host();
    return url.port() >= 0 ? host + u':' + QString::number(url.port()) : host;
}

QString connectionNote(const QString &relayAddress) {
    // The same blank test decides in ConnectionChoice which rows are disabled, so the note and the
    // rows must keep to one rule.
    if (relayAddress.trimmed().isEmpty())
        return QStringLiteral("No relay address is set, so only the local network can be used.");
    return QStringLiteral("The relay is ") + relayHost(relayAddress) +
           QStringLiteral(". It passes sealed data between the two while both are connected, and keeps none of it.");
}

namespace {

// One mode: its icon, label, description and a round choice mark.
class ModeRow : public QAbstractButton {
public:
    ModeRow(const ConnectionMode &mode, bool chosen, bool enabled, QWidget *parent)
        : QAbstractButton(parent), _mode(mode), _chosen(chosen) {
        // Set before the row is measured, since a disabled row has one more text and is taller.
        setEnabled(enabled);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("pair-mode-") + QString::fromLatin1(mode.id));
        setAccessibleName(QStringLiteral("Use ") + brisomar::words::t(QString::fromUtf8(mode.label)).toLower());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool chosen() const { return _chosen; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same lay() as painting, without a painter, so the height asked for matches what is
    // drawn. 64 stands in when there is no theme to measure with.
    int heightForWidth(int w) const override {
        int h = 64;
        brisomar::tokenGuard([&] {
            if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ModeRow *>(this)))
                h = int(std::ceil(lay(*t, w, nullptr)));
        });
        return h;
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    // Its height at a width is heightForWidth's; the least it ever needs is
    // each text on one line (a scrolling page would otherwise keep the room
    // of a narrow row below the real one).
    QSize minimumSizeHint() const override { return QSize(160, heightForWidth(4096)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                lay(*t, width(), &p);
        });
    }
    // The ring shows where the keys brought the focus, not where the window
    // gave it on opening or a click put it.
    void focusInEvent(QFocusEvent *e) override {
        _keyFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                    e->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(e);
    }

private:
    // Lays the row out at a width and paints it when given a painter; gives the height.
    double lay(const Tokens &t, int w, QPainter *p) const {
        // The row paints itself, so it mirrors by hand: right to left, the icon moves to the right
        // edge and the choice mark to the left.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double pad = t.space(3), gap = t.space(3), mark = 20;
        const QColor ink = t.color(isEnabled() ? QStringLiteral("app-ink") : QStringLiteral("app-ink-3"));
        const QColor ink2 = t.color(isEnabled() ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink-3"));
        const QFont titleFont = pairingText(t, QStringLiteral("md"), this, QStringLiteral("medium"));
        const QFont bodyFont = pairingText(t, QStringLiteral("sm"), this);
        // What is left between the icon of 18 and the mark, with padding and gaps: if space(3) is
        // 12, a width of 360 leaves 360 - 24 - 18 - 24 - 20 = 274. The floor of 40 keeps a very
        // narrow row from getting a zero or negative line width.
        const double textW = std::max(40.0, w - 2 * pad - 18 - 2 * gap - mark);
        // Breaks a text into lines of textW and returns their total height, which the caller adds
        // to y. It draws only when there is a painter, so measuring and painting break the lines
        // alike.
        auto lines = [&](const QString &s, const QFont &f, double top, const QColor &c) {
            QTextLayout layout(s, f);
            QTextOption o;
            o.setWrapMode(QTextOption::WordWrap);
            // The words keep their own direction; the row's side sets the alignment.
            o.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
            layout.setTextOption(o);
            layout.beginLayout();
            double y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(textW);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            if (p) {
                p->setPen(c);
                // The text starts after whatever stands on the left, the mark of 20 or the icon of
                // 18. With padding and gap of 12 that is 44 or 42.
                const double x = rtl ? pad + mark + gap : pad + 18 + gap;
                layout.draw(p, QPointF(x, top));
            }
            return y;
        };
        double y = pad;
        y += lines(brisomar::words::t(QString::fromUtf8(_mode.label)), titleFont, y, ink);
        y += 2;
        y += lines(brisomar::words::t(QString::fromUtf8(_mode.description)), bodyFont, y, ink2);
        if (!isEnabled()) {
            y += 2;
            y += lines(brisomar::words::t(QStringLiteral("There is no relay to use.")), bodyFont, y,
                       t.color(QStringLiteral("app-ink-3")));
        }
        y += pad;
        if (p) {
            if (hasFocus() && _keyFocus)
                brisomar::paintFocusRing(*p, QRectF(rect()).adjusted(2, 2, -2, -2), 8.0, 0, 2,
                                         brisomar::focusRingColorAt(const_cast<ModeRow *>(this)));
            const auto icon = stelvane::icons::iconNamed(QString::fromLatin1(_mode.icon))
                                  .value_or(stelvane::icons::lucide::globe);
            const auto plan = brisomar::planAppIcon(icon, ink, 2, true, false, rtl);
            p->save();
            p->translate(rtl ? w - pad - 18 : pad, pad + 2);
            plan.painter.paint(*p, QSizeF(18, 18));
            p->restore();
            // Centred on the full height, so it can be placed only once y is final: at y = 64 it
            // runs from 22 to 42.
            const QRectF ring(rtl ? pad : w - pad - mark, (y - mark) / 2, mark, mark);
            const QColor accent = t.color(QStringLiteral("app-accent"));
            p->setPen(QPen(_chosen ? accent : t.color(QStringLiteral("app-rule")), 1.6));
            p->setBrush(Qt::NoBrush);
            // Inset by 1, because the pen of 1.6 reaches 0.8 outside the line and so stays within
            // the mark's box.
            p->drawEllipse(ring.adjusted(1, 1, -1, -1));
            if (_chosen) {
                p->setPen(Qt::NoPen);
                p->setBrush(accent);
                p->drawEllipse(ring.adjusted(5, 5, -5, -5));
            }
        }
        return y;
    }
    ConnectionMode _mode;
    bool _chosen;
    bool _keyFocus = false;
};

} // namespace

// The members are used from here on, since the parameters have been moved from. A mode that
// matches none of the ids leaves every row unmarked.
ConnectionChoice::ConnectionChoice(QString mode, std::function<void(QString)> onMode, QString relayAddress,
                                   QWidget *parent)
    : QWidget(parent), _mode(std::move(mode)), _onMode(std::move(onMode)), _relay(std::move(relayAddress)) {
    setObjectName(QStringLiteral("connection-choice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _title = new QLabel(brisomar::words::t(QStringLiteral("From then on, connect by")));
    _title->setTextFormat(Qt::PlainText);
    column->addWidget(_title);
    // The relay's host comes from outside: plain text only.
    _note = new QLabel(connectionNote(_relay));
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    column->addWidget(_note);
    // With a blank relay address only "local" can be clicked; "both" and "relay" are disabled.
    const bool noRelay = _relay.trimmed().isEmpty();
    for (const ConnectionMode &m : connectionModes()) {
        const QString id = QString::fromLatin1(m.id);
        auto *row = new ModeRow(m, id == _mode, !(noRelay && id != u"local"), this);
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            // The callback may be empty, and calling an empty std::function throws.
            if (_onMode)
                _onMode(id);
        });
        _rows << row;
        column->addWidget(row);
    }
}

// Finds a row by the object name that ModeRow gives itself, so the two prefixes must match. An
// unknown id gives null, which enabled() and chosen() turn into false.
QWidget *ConnectionChoice::row(const QString &id) const {
    for (QWidget *r : _rows)
        if (r->objectName() == QStringLiteral("pair-mode-") + id)
            return r;
    return nullptr;
}

bool ConnectionChoice::enabled(const QString &id) const {
    QWidget *r = row(id);
    return r && r->isEnabled();
}

bool ConnectionChoice::chosen(const QString &id) const {
    // The cast holds because _rows is filled only with ModeRow objects. ModeRow has no Q_OBJECT,
    // so qobject_cast can't be used on it.
    auto *r = static_cast<ModeRow *>(row(id));
    return r && r->chosen();
}

bool ConnectionChoice::event(QEvent *e) {
    // A change of direction is handled here too, so the rows are asked to measure again when the
    // page is mirrored.
    if (kit::isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange)
        _restyle();
    return QWidget::event(e);
}

void ConnectionChoice::_restyle() {
    brisomar::tokenGuard([&] {
        const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        _title->setFont(pairingText(*t, QStringLiteral("sm"), this, QStringLiteral("semibold")));
        QPalette tp = _title->palette();
        tp.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-2")));
        _title->setPalette(tp);
        _note->setFont(pairingText(*t, QStringLiteral("sm"), this));
        QPalette np = _note->palette();
        np.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
        _note->setPalette(np);
        layout()->setSpacing(int(t->space(2)));
    });
    // The rows measure their words in the look's fonts.
    for (QWidget *r : _rows)
        r->updateGeometry();
}

} // namespace quorvel::pairing

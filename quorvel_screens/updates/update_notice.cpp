/*
 * Tells the user about a new version and lets them install it or set it aside. UpdateNotice keeps
 * the last state heard from the update source, by asking or by signal, and emits changed(). The
 * card and the tab listen to it and to the app state, and work out afresh what to show; both take
 * their wording from updateWords(). The card stays hidden while a tab exists, which the notice
 * tracks with a count. UpdateWatch works apart from them and prompts the source when a new page
 * comes up.
 */
#include "quorvel_screens/updates/update_notice.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/quietly.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::updates {

using brisomar::Tokens;
using brisomar::TokensPtr;

// Holds the version that was set aside rather than a yes or no, so a later version shows again.
const QString kDismissed = QStringLiteral("update_dismissed");

// No words means no notice, as shownIn() relies on this result. When the app updates itself and is
// able to install, the "available" and "downloading" phases stay silent, but "ready" and
// "installing" are still told. A phase not named here gives no words.
std::optional<QString> updateWords(const UpdateState &s, bool shortForm) {
    if (!s.available || s.available->isEmpty())
        return std::nullopt;
    const QString name = shortForm ? *s.available : QStringLiteral("Stelvane ") + *s.available;
    const bool quiet = s.autoUpdate && s.canInstall;
    if (s.phase == u"available")
        return quiet ? std::nullopt : std::optional<QString>(name + QStringLiteral(" is out"));
    if (s.phase == u"downloading") {
        if (quiet)
            return std::nullopt;
        QString line = QStringLiteral("Getting ") + name;
        // Progress is a share of one: 0.426 reads as 43%. While it is unknown the line goes
        // without a number.
        if (s.progress)
            line += QStringLiteral(" · %1%").arg(qint64(std::round(*s.progress * 100)));
        return line;
    }
    if (s.phase == u"ready")
        return name + QStringLiteral(" is ready");
    if (s.phase == u"installing")
        return QStringLiteral("Installing ") + name + QStringLiteral("…");
    return std::nullopt;
}

// While busy there is nothing to press, so the card and the tab hide their action button.
bool updateBusy(const UpdateState &s) { return s.phase == u"downloading" || s.phase == u"installing"; }

// Splits on the same phase as act(), so the label matches what the press does. Change the two
// together.
QString updateActLabel(const UpdateState &s) {
    return s.phase == u"ready" ? QStringLiteral("Relaunch now") : QStringLiteral("Update now");
}

// The bar never falls below 4 %, so it can be seen before progress is known: on a 300 px strip, no
// progress or 0.01 draws 12 px, and 0.5 draws 150.
double updateBarShare(const UpdateState &s) { return std::clamp(s.progress.value_or(0.04), 0.04, 1.0); }

// ---- The notice ----

UpdateNotice::UpdateNotice(UpdateSource *source, QObject *parent) : QObject(parent), _source(source) {}

// The words come first: they exist only with a version that is not empty, so the empty default for
// "nothing dismissed" cannot match it.
bool UpdateNotice::shownIn(const AppState &appState) const {
    return updateWords(_state) && appState.choice(kDismissed, QString()) != _state.available.value_or(QString());
}

// Emits nothing itself. The card and the tab also follow AppState::changed, and compare the stored
// version there.
void UpdateNotice::dismiss(AppState &appState) { appState.set(kDismissed, _state.available.value_or(QString())); }

// Installs when the update is ready, and otherwise asks for a check. The state is read before the
// wait and no member is touched after it, so the notice may go away meanwhile.
QCoro::Task<void> UpdateNotice::act() {
    QPointer<UpdateSource> source = _source;
    if (!source)
        co_return;
    try {
        if (_state.phase == u"ready") {
            auto asked = source->updateInstall();
            co_await std::move(asked);
        } else {
            auto asked = source->updateCheck(true);
            co_await std::move(asked);
        }
    } catch (const std::exception &e) {
        // The card stays as it was until the host says more.
        Q_UNUSED(e);
    }
}

// Safe to repeat, as each card, tab and gate calls it: the signal is connected once for a given
// source, and a different source replaces the old connection. The current state is asked for on
// each call, since the signal tells only of later changes.
void UpdateNotice::listen() {
    if (!_source)
        return;
    if (_following != _source) {
        disconnect(_watch);
        _following = _source;
        _watch = connect(_source.data(), &UpdateSource::updates, this, &UpdateNotice::_heard);
    }
    auto asking = _ask();
    // A QCoro task starts at once and runs on when its handle is dropped, so nothing waits here.
    Q_UNUSED(asking);
}

// The notice may be destroyed during the wait, so the code after it goes through the guarded
// pointer and not through this. A failed call leaves the last state and emits nothing.
QCoro::Task<void> UpdateNotice::_ask() {
    QPointer<UpdateNotice> self(this);
    QPointer<UpdateSource> source = _source;
    std::optional<UpdateState> heard;
    try {
        auto asked = source->update();
        heard = co_await std::move(asked);
    } catch (const std::exception &) {
        // No answer keeps the last state.
        heard.reset();
    }
    if (self && heard)
        self->_heard(*heard);
}

void UpdateNotice::_heard(const UpdateState &state) {
    _state = state;
    Q_EMIT changed();
}

// The count changes at once, but the signal waits for the event loop and is sent once for a whole
// batch. When one tab replaces another in the same pass, +1 and -1 give a single changed() with
// the count as before, and the card does not flicker.
void UpdateNotice::_tab(int delta) {
    _tabs += delta;
    if (_notifyQueued)
        return;
    _notifyQueued = true;
    // After the frame being built, so the card hides or shows on the next.
    QTimer::singleShot(0, this, [this] {
        _notifyQueued = false;
        Q_EMIT changed();
    });
}

// ---- Pieces shared by the card and the tab ----

namespace {

const QColor kFrom(0x4F, 0x5B, 0xD5), kVia(0x8B, 0x5C, 0xF6), kTo(0xEC, 0x48, 0x99);
const QColor kPillInk(0x4F, 0x3F, 0xC4);

// Runs level from the side where reading starts, so the colours swap ends in a right-to-left
// layout.
QLinearGradient stripGradient(const QRectF &box, bool rtl) {
    QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.topLeft() : box.topRight());
    g.setColorAt(0, kFrom);
    g.setColorAt(0.5, kVia);
    g.setColorAt(1, kTo);
    return g;
}

// A white circle at 20 % with the busy or idle icon.
class UpdateBadge : public QWidget {
public:
    UpdateBadge(QWidget *parent) : QWidget(parent) {}
    void setLook(double side, double iconSize, bool busy) {
        _side = side;
        _icon = iconSize;
        _busy = busy;
        // The widget takes whole pixels while the circle keeps its exact size: a side of 27.5
        // gives a 28 px widget.
        setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 51));
        p.drawEllipse(QRectF(0, 0, _side, _side));
        const auto plan = brisomar::planAppIcon(_busy ? stelvane::icons::lucide::download : stelvane::icons::lucide::sparkles,
                                                Qt::white, 2, false, false, false);
        // Centres the icon: a side of 32 with an icon of 16 moves it by 8 both ways.
        p.translate((_side - _icon) / 2, (_side - _icon) / 2);
        plan.painter.paint(p, QSizeF(_icon, _icon));
    }

private:
    double _side = 32, _icon = 16;
    bool _busy = false;
};

// The action: a white pill (card) or an underlined word (tab).
class UpdateAct : public kit::KeyRinged<QAbstractButton> {
public:
    UpdateAct(bool pill, QWidget *parent) : KeyRinged(parent), _pill(pill) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(const QFont &font, double height) {
        setFont(font);
        _height = height;
        // The size hint is built from the font and the height, so the layout has to ask for it
        // again.
        updateGeometry();
    }
    // For a text 60 px wide the pill asks for 84 and the underlined word for 68.
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        const double pad = _pill ? 12 : 4;
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 2 * pad)), int(std::ceil(_height)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (_pill) {
            p.setOpacity(isDown() ? 0.8 : 1.0);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 16, 16);
            p.setPen(kPillInk);
            p.setFont(font());
            p.drawText(box, Qt::AlignCenter, text());
        } else {
            p.setOpacity(isDown() ? 0.75 : 1.0);
            p.setFont(font());
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, text());
            const QFontMetricsF m(font());
            const double w = m.horizontalAdvance(text());
            // The underline is set from the middle of the box, where the text is centred: an
            // ascent of 12 puts it 9 px below.
            const double y = box.center().y() + m.ascent() / 2 + 3;
            p.setPen(QPen(Qt::white, 1.6));
            p.drawLine(QPointF(box.center().x() - w / 2, y), QPointF(box.center().x() + w / 2, y));
        }
        // Back to full strength, so that the focus ring is not faded while the button is held
        // down.
        p.setOpacity(1);
        if (ringShown())
            brisomar::paintFocusRing(p, box, _pill ? std::optional<double>(16) : std::optional<double>(4), 1, 2,
                                     Qt::white);
    }

private:
    bool _pill;
    double _height = 28;
};

// The card's words: wrapped to at most two lines, the second cut with an
// ellipsis when more would follow.
class CardWords : public QLabel {
public:
    explicit CardWords(QWidget *parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    // Keeps the full words apart from the text on show, which may be cut. Callers should use this
    // and not setText(), or the next resize brings the old words back.
    void setWords(const QString &words) {
        _words = words;
        cut();
    }
    const QString &words() const { return _words; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        cut();
    }
    void changeEvent(QEvent *e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            cut();
    }

private:
    // Cuts from the full words each time and not from text(), so a wider label gets back what a
    // narrow one lost. With no width yet there is nothing to measure against, and the words stay
    // whole.
    void cut() {
        const int w = contentsRect().width();
        const QString shown = w > 0 ? kit::cutToLines(_words, font(), w, 2) : _words;
        if (shown != text())
            QLabel::setText(shown);
    }
    QString _words;
};

void styleWords(QLabel *l, const Tokens &t) {
    brisomar::TextOptions o;
    o.weight = QStringLiteral("semibold");
    o.height = 1.25;
    l->setFont(t.textAt(t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(l), o).font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    // The side is already chosen from the direction; AlignAbsolute stops Qt from flipping it
    // again.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                    (l->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

// The widget passed in only tells which text size applies at its place; the font is returned and
// not set on it.
QFont actFont(const Tokens &t, const QWidget *at) {
    brisomar::TextOptions o;
    o.weight = QStringLiteral("bold");
    return t.textAt(t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(at), o).font();
}

// A new look, text size or direction.
bool isRestyle(const QEvent *e) { return kit::isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange; }

// The "Not now" button of a card's or a tab's row.
brisomar::IconTap *closeTap(QWidget *row, const QString &name) {
    auto *close = new brisomar::IconTap(stelvane::icons::lucide::x, brisomar::words::t(QStringLiteral("Not now")), row);
    close->setWash(false);
    close->setObjectName(name);
    close->setColor(Qt::white);
    return close;
}

// The act button starts what the notice offers; the close button sets the
// notice aside in the app's state.
void wireButtons(QObject *owner, QAbstractButton *act, QAbstractButton *close, QPointer<UpdateNotice> notice,
                 QPointer<AppState> appState) {
    // The owner is the context of both connections, so they end with the card or tab. The notice
    // and the app state may go sooner, so each press checks them first.
    QObject::connect(act, &QAbstractButton::clicked, owner, [notice] {
        if (notice) {
            auto acting = notice->act();
            Q_UNUSED(acting);
        }
    });
    QObject::connect(close, &QAbstractButton::clicked, owner, [notice, appState] {
        if (notice && appState)
            notice->dismiss(*appState);
    });
}

} // namespace

// ---- The card ----

UpdateCard::UpdateCard(UpdateNotice *notice, AppState *appState, QWidget *parent)
    : QWidget(parent), _notice(notice), _appState(appState) {
    setObjectName(QStringLiteral("update-card"));
    // Fixed in height, so the layout gives the card just its size hint. The easing in and out
    // works by changing that hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _appear = new stelvane::view::AnimationController(kAppearMs, this);
    _appear->setCurve(QEasingCurve::OutCubic);
    connect(_appear, &stelvane::view::AnimationController::valueChanged, this, [this] { updateGeometry(); });
    // On the way out the row stays until the easing ends, and is hidden only here.
    connect(_appear, &stelvane::view::AnimationController::finished, this, [this] {
        _row->setVisible(_showing);
        updateGeometry();
    });
    _row = new QWidget(this);
    // The row is placed by hand: a change of its height (the words taking
    // another line, a new font) is the card's own.
    _row->installEventFilter(this);
    auto *row = new QHBoxLayout(_row);
    _badge = new UpdateBadge(_row);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    _words = new CardWords(_row);
    _words->setObjectName(QStringLiteral("update-card-words"));
    row->addWidget(_words, 1);
    auto *act = new UpdateAct(true, _row);
    act->setObjectName(QStringLiteral("update-card-act"));
    brisomar::setHapticMark(act, brisomar::HapticKind::light);
    _act = act;
    row->addWidget(act, 0, Qt::AlignVCenter);
    _close = closeTap(_row, QStringLiteral("update-card-close"));
    row->addWidget(_close, 0, Qt::AlignVCenter);
    wireButtons(this, act, _close, _notice, _appState);
    if (_notice) {
        // Connected before listen(), so an answer that comes at once is not missed.
        connect(_notice.data(), &UpdateNotice::changed, this, &UpdateCard::_changed);
        _notice->listen();
    }
    if (_appState)
        connect(_appState.data(), &AppState::changed, this, &UpdateCard::_changed);
    _changed();
}

// Gives the full words, even where the label shows them cut with an ellipsis.
QString UpdateCard::line() const { return _showing ? static_cast<CardWords *>(_words)->words() : QString(); }

// Works out everything anew from the notice and the app state, so any signal may call it, in any
// order. The words, button and badge are refreshed on each call, but the easing starts only when
// the card turns from hidden to shown or back.
void UpdateCard::_changed() {
    const bool was = _showing;
    _showing = _notice && _appState && _notice->shownIn(*_appState) && _notice->tabs() <= 0;
    _row->setVisible(_showing);
    if (_showing) {
        const UpdateState &s = _notice->state();
        brisomar::tokenGuard([&] {
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            // Below 24rem the name is cut to the bare version number. Without a theme the card
            // counts as wide.
            const bool narrow = t && width() < t->lenOf(QStringLiteral("24rem"));
            static_cast<CardWords *>(_words)->setWords(updateWords(s, narrow).value_or(QString()));
        });
        // The row's layout drops a hidden button, so the words get its room while an update is on
        // its way.
        _act->setVisible(!updateBusy(s));
        static_cast<UpdateAct *>(_act)->setText(brisomar::words::t(updateActLabel(s)));
        _act->setAccessibleName(static_cast<UpdateAct *>(_act)->text());
        brisomar::tokenGuard([&] {
            if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                static_cast<UpdateBadge *>(_badge)->setLook(t->lenOf(QStringLiteral("2rem")), 16, updateBusy(s));
        });
    }
    if (was != _showing) {
        // Eased in and out while on screen; at once otherwise or under reduced motion.
        const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (isVisible() && t && !t->reducedMotion())
            _appear->animateTo(_showing ? 1 : 0);
        else
            _appear->jumpTo(_showing ? 1 : 0);
        // Comes after the easing has been started or skipped, because it asks whether one is
        // running: a card on its way out keeps its row for now.
        _row->setVisible(_showing || _appear->isAnimating());
        updateGeometry();
    }
    // Called by hand because the words or the margin may have changed with no change of size. The
    // handler must therefore never use its event, which is null here.
    resizeEvent(nullptr);
    update();
}

bool UpdateCard::appearing() const { return _appear->isAnimating(); }

bool UpdateCard::eventFilter(QObject *watched, QEvent *e) {
    // The row is not in a layout of the card's, so its wish for another height would stop here
    // without this.
    if (watched == _row && e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, e);
}

// The height is the top margin plus the row, scaled by the easing. With a margin of 8 and a row of
// 40, raised to the least of 44, the full height is 52 and half way along the curve it is 26. Once
// hidden and at rest the card takes no room.
QSize UpdateCard::sizeHint() const {
    if (!_showing && !_appear->isAnimating())
        return QSize(0, 0);
    int margin = 8;
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<UpdateCard *>(this)))
            margin = int(t->space(2));
    });
    // Measured for at least 200 px, as a card not yet laid out may be very narrow and would wrap
    // its words into too many lines.
    const int w = std::max(width(), 200) - 2 * margin;
    const int h = _row->layout()->hasHeightForWidth() ? _row->layout()->heightForWidth(w) : _row->sizeHint().height();
    return QSize(320, int(std::lround((margin + std::max(h, 44)) * _appear->curvedValue())));
}

bool UpdateCard::event(QEvent *e) {
    if (isRestyle(e)) {
        brisomar::tokenGuard([&] {
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            styleWords(_words, *t);
            // Room for two lines at the 1.25 line height: a line spacing of 16 allows 40 px.
            _words->setMaximumHeight(int(std::ceil(QFontMetricsF(_words->font()).lineSpacing() * 2 * 1.25)));
            static_cast<UpdateAct *>(_act)->setLook(actFont(*t, _act), t->lenOf(QStringLiteral("2rem")));
            _close->setIconSize(18);
            _close->setBox(t->lenOf(QStringLiteral("2.5rem")));
            const int pad = int(t->space(3));
            _row->layout()->setContentsMargins(pad, int(t->space(2)), int(t->space(1)), int(t->space(2)));
            _row->layout()->setSpacing(int(t->space(2)));
        });
        // Last, since the new fonts and spacing change how the words are cut and how tall the row
        // is.
        _changed();
    }
    return QWidget::event(e);
}

void UpdateCard::resizeEvent(QResizeEvent *) {
    int margin = 8;
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            margin = int(t->space(2));
    });
    // Margins on the left, right and top but none below, as in the size hint: a card of 400 by 60
    // with a margin of 8 gives a row of 384 by 52. While easing the card can be lower than its
    // margin, hence the floor of zero.
    _row->setGeometry(margin, margin, std::max(0, width() - 2 * margin), std::max(0, height() - margin));
    // The width decides between the long and the short name, so the words are chosen again on a
    // resize.
    if (_showing && _notice) {
        brisomar::tokenGuard([&] {
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            const bool narrow = t && width() < t->lenOf(QStringLiteral("24rem"));
            static_cast<CardWords *>(_words)->setWords(updateWords(_notice->state(), narrow).value_or(QString()));
        });
    }
}

void UpdateCard::paintEvent(QPaintEvent *) {
    if (!_showing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const QRectF box = QRectF(_row->geometry());
        const double r = t->radius(QStringLiteral("xl"));
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        p.fillPath(path, stripGradient(box, layoutDirection() == Qt::RightToLeft));
        if (_notice && _notice->state().phase == u"downloading") {
            // The bar grows from the side where reading starts: a box of 384 at a quarter done
            // gets 96 px. The clip below keeps its ends inside the round corners.
            const double w = box.width() * updateBarShare(_notice->state());
            const QRectF bar = layoutDirection() == Qt::RightToLeft
                                   ? QRectF(box.right() - w, box.bottom() - 3, w, 3)
                                   : QRectF(box.left(), box.bottom() - 3, w, 3);
            p.setClipPath(path);
            p.fillRect(bar, Qt::white);
        }
    });
}

// ---- The tab ----

double UpdateTab::overlap(const Tokens &t) { return t.lenOf(QStringLiteral("1.375rem")); }

// Builds its row inside the strip that the base class owns and shows or hides. The easing time is
// the card's, so the two move alike.
UpdateTab::UpdateTab(QWidget *child, UpdateNotice *notice, AppState *appState, QWidget *parent)
    : kit::StripAbove(child, parent), _notice(notice), _appState(appState) {
    setObjectName(QStringLiteral("update-tab-frame"));
    setAppearMs(UpdateCard::kAppearMs);
    _strip = strip();
    _strip->setObjectName(QStringLiteral("update-tab"));
    auto *row = new QHBoxLayout(_strip);
    _badge = new UpdateBadge(_strip);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    _words = new kit::OneLine(_strip);
    _words->setTextFormat(Qt::PlainText);
    _words->setObjectName(QStringLiteral("update-tab-words"));
    // Ignored across, so long words never widen the tab; they get what the badge and buttons
    // leave.
    _words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_words, 1);
    auto *act = new UpdateAct(false, _strip);
    act->setObjectName(QStringLiteral("update-tab-act"));
    _act = act;
    row->addWidget(act, 0, Qt::AlignVCenter);
    _close = closeTap(_strip, QStringLiteral("update-tab-close"));
    row->addWidget(_close, 0, Qt::AlignVCenter);
    wireButtons(this, act, _close, _notice, _appState);
    if (_notice) {
        connect(_notice.data(), &UpdateNotice::changed, this, &UpdateTab::_changed);
        _notice->listen();
        // Counted for as long as the tab exists, whether or not its strip is showing, so the card
        // gives way to the tab at once. The flag below lets the destructor take back only what was
        // added.
        _notice->_tab(1);
        _counted = true;
    }
    if (_appState)
        connect(_appState.data(), &AppState::changed, this, &UpdateTab::_changed);
    _changed();
}

// The notice may be gone first; then there is no count left to correct.
UpdateTab::~UpdateTab() {
    if (_counted && _notice)
        _notice->_tab(-1);
}

QString UpdateTab::line() const { return showing() ? _words->text() : QString(); }

// Takes the long wording at any width, and unlike the card does not look at the number of tabs.
void UpdateTab::_changed() {
    const bool showing = _notice && _appState && _notice->shownIn(*_appState);
    if (showing) {
        const UpdateState &s = _notice->state();
        _words->setText(updateWords(s).value_or(QString()));
        _act->setVisible(!updateBusy(s));
        static_cast<UpdateAct *>(_act)->setText(brisomar::words::t(updateActLabel(s)));
        _act->setAccessibleName(static_cast<UpdateAct *>(_act)->text());
        brisomar::tokenGuard([&] {
            if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                static_cast<UpdateBadge *>(_badge)->setLook(t->lenOf(QStringLiteral("1.75rem")), 14, updateBusy(s));
        });
    }
    // Comes after the content is set, so the strip opens with its new words already in place.
    showStrip(showing);
}

bool UpdateTab::event(QEvent *e) {
    if (isRestyle(e)) {
        brisomar::tokenGuard([&] {
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            styleWords(_words, *t);
            static_cast<UpdateAct *>(_act)->setLook(actFont(*t, _act), t->lenOf(QStringLiteral("1.75rem")));
            styleRow(*t, _close);
        });
        // Runs after the restyle, so the badge takes its size from the new look as well.
        _changed();
    }
    return StripAbove::event(e);
}

// The tab runs on behind the composer's top by the overlap, its radius.
void UpdateTab::paintGround(QPainter &p, const Tokens &, const Ground &ground) {
    const QRectF &strip = ground.strip;
    const QRectF &box = ground.box;
    const double r = ground.radius;
    QPainterPath path;
    // Rounded at the top only: the path runs one radius past the box, and the cut with the box
    // below removes the lower corners.
    path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
    QPainterPath clip;
    clip.addRect(box);
    p.fillPath(path.intersected(clip), stripGradient(box, layoutDirection() == Qt::RightToLeft));
    if (_notice && _notice->state().phase == u"downloading") {
        // Measured on the strip and not on the taller box, so the bar lies along the strip's lower
        // edge and is not hidden behind the composer.
        const double w = strip.width() * updateBarShare(_notice->state());
        const QRectF bar = layoutDirection() == Qt::RightToLeft ? QRectF(strip.right() - w, strip.bottom() - 3, w, 3)
                                                                : QRectF(strip.left(), strip.bottom() - 3, w, 3);
        p.fillRect(bar, QColor(255, 255, 255, 204));
    }
}

// ---- Looking on page changes ----

UpdateWatch::UpdateWatch(stelvane::view::Navigator *navigator, UpdateNotice *notice, QObject *parent)
    : QObject(parent), _navigator(navigator), _notice(notice) {
    if (navigator) {
        // Remembers the page already up, so the first signal asks nothing unless the top route has
        // really changed.
        _top = navigator->current();
        connect(navigator, &stelvane::view::Navigator::changed, this, &UpdateWatch::_changed);
    }
}

// Reacts to a change of the top route only; other signals from the navigator end at the
// comparison.
void UpdateWatch::_changed() {
    if (!_navigator)
        return;
    stelvane::view::Route *now = _navigator->current();
    if (now == _top.data())
        return;
    // Stored for sheets too. Opening a sheet over a page asks nothing, but closing it makes the
    // page the top again, and that counts as a new look.
    _top = now;
    // Pages only: a sheet or dialog over a page asks nothing.
    if (now && now->transition().opaque)
        _look();
}

namespace {
// Takes the pointer by value, so the coroutine holds its own copy across the wait and needs
// nothing from the watch that started it.
QCoro::Task<void> lookQuietly(QPointer<UpdateSource> source) {
    if (!source)
        co_return;
    try {
        auto asked = source->updateOnPage();
        co_await std::move(asked);
    } catch (const std::exception &) {
        // Nothing to tell: the next page asks again.
        source.clear();
    }
}
} // namespace

void UpdateWatch::_look() {
    // Counts each page change that calls for a look, even when there is no source to ask.
    ++_looks;
    if (_notice && _notice->source()) {
        auto looking = lookQuietly(_notice->source());
        Q_UNUSED(looking);
    }
}

// ---- The gate ----

RequiredVersionGate::RequiredVersionGate(QWidget *child, UpdateNotice *notice, QWidget *parent)
    : QWidget(parent), _child(child), _notice(notice) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
    // Focus given to the wrapper goes straight to the child, which fills it edge to edge.
    setFocusProxy(child);
    if (_notice) {
        // Starts the notice following its source even where no card or tab has been built.
        _notice->listen();
        _started = true;
    }
}

bool RequiredVersionGate::event(QEvent *e) { return QWidget::event(e); }

} // namespace quorvel::updates

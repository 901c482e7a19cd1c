/*
 * Builds the page on which a reviewer reads one submitted plug-in, inspects it and decides on it.
 * ReviewItemState reads the item and sends decisions; its changed signal leads through
 * scheduleRebuild to rebuild, which compares a stamp for each section and builds again only those
 * that differ. Sections not shown yet are added in stages between paints. Withdrawing, blocking
 * and listing go through act instead, one at a time. When a fresh admin sign-in is wanted, the
 * decision or action is held, and afterSignIn sends it again. The page can be destroyed while such
 * work runs, so it is reached through a QPointer that is tested first.
 */
#include "quorvel_screens/plugins/review_item_page.h"

#include "quorvel_screens/plugins/market_block.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_screens/plugins/market_text_area.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/plugins/market_flows.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/try_pack_section.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "quorvel_screens/plugins/mono_lines.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_text.h"
#include "quorvel_messaging/market/pack_consent.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "stelvane_base/words.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/review.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text_scale.h"

#include <QElapsedTimer>

#include <algorithm>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using market::ReviewRules;

// A screenshot cell: the picture at its own proportions, or why not.
class ShotCell : public QWidget {
public:
    // The width is worked out from the members, not the parameters, because both parameters have
    // been moved from by the time the body runs.
    ShotCell(std::optional<QImage> picture, QString words, int height) : _picture(std::move(picture)), _words(std::move(words))
    {
        // The height is given and the width follows: at a height of 224, a 1080 by 1920 picture
        // becomes 1080 * 224 / 1920 = 126 wide. The inner max keeps a picture of zero height from
        // dividing by zero, and the outer one keeps a very narrow picture one pixel wide. Without
        // a picture the cell is 112 wide for the waiting "…" and 134 for a sentence, which has to
        // wrap.
        const int width = _picture ? std::max(1, _picture->width() * height / std::max(1, _picture->height()))
                                   : int(height * (_words == u"…" ? 0.5 : 0.6));
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        if (_picture) {
            // Filling the whole rectangle doesn't distort the picture, since the constructor gave
            // the cell the picture's own proportions.
            p.drawImage(rect(), *_picture);
            return;
        }
        // With no theme above the cell it still paints, in plain greys.
        p.fillRect(rect(), t ? t->color(QStringLiteral("app-paper-3")) : QColor(0xeeeeee));
        p.setPen(t ? t->color(QStringLiteral("app-ink-2")) : Qt::gray);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, _words);
    }

private:
    std::optional<QImage> _picture;
    QString _words;
};

// One section of the page. Its body is laid out inside it, and what the
// body measures (its size hints and its height for a width) is kept until
// the body asks to be laid out again: a section added or built again
// beside it never measures this one's words again.
class SectionBox : public QWidget {
public:
    explicit SectionBox(QWidget *body) : _body(body)
    {
        // The box owns the body from here on, so deleting the box deletes what the section built.
        body->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the surrounding layout that the height depends on the width, so it asks
        // heightForWidth and wrapped text gets the room it needs.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override
    {
        // Measured once and then answered from the copy, which stays good until event() clears it.
        // The caches are mutable because Qt asks these questions through const methods.
        if (!_hint)
            _hint = _body->sizeHint();
        return *_hint;
    }
    QSize minimumSizeHint() const override
    {
        if (!_least)
            _least = _body->minimumSizeHint();
        return *_least;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (const auto it = _heights.constFind(width); it != _heights.cend())
            return *it;
        // A box of fixed width is as high as its body at that width, whatever
        // the width it is asked at: a wider one would wrap fewer lines.
        width = std::clamp(width, minimumWidth(), maximumWidth());
        // A body that can't tell its height for a width, or answers -1, is given the height of its
        // size hint. Its minimum height is the floor in both cases.
        const int h = _body->hasHeightForWidth() ? _body->heightForWidth(width) : -1;
        const int height = std::max(h < 0 ? _body->sizeHint().height() : h, _body->minimumHeight());
        // Dragging the window edge asks for many widths, so the cache is emptied once it holds
        // nine. It never grows past that, and losing it costs only a new measurement.
        if (_heights.size() > 8)
            _heights.clear();
        _heights.insert(width, height);
        return height;
    }

protected:
    bool event(QEvent *e) override
    {
        // The body's layout changed, or its words may have (shown, polished,
        // another font or style): measured again when next asked. A body
        // laid out again while this was hidden asks nothing of it.
        const QEvent::Type type = e->type();
        // The box has no layout of its own, so Qt posts it a LayoutRequest when the body's
        // geometry changes, though only while the box is visible. That is why Show has to clear
        // the caches too.
        if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Polish ||
            type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::LayoutDirectionChange) {
            _hint.reset();
            _least.reset();
            _heights.clear();
            // Passes the news on to the layout that holds this box. It comes after the caches are
            // emptied, so the questions that follow are answered with new measurements.
            updateGeometry();
        }
        return QWidget::event(e);
    }
    // With no layout in the box, nothing else would size the body: it is stretched over the box by
    // hand each time.
    void resizeEvent(QResizeEvent *) override { _body->setGeometry(rect()); }

private:
    QWidget *_body;
    // These three caches are filled one by one as they are asked for, but emptied together in
    // event(). A new cached measurement has to be cleared there as well.
    mutable std::optional<QSize> _hint, _least;
    mutable QHash<int, int> _heights;
};

// The plug-in's tile in the head, with the pack's own picture laid over
// it: centred at 70 % under the bevelled chrome, else filling the tile.
class HeadTile : public QWidget {
public:
    HeadTile(std::shared_ptr<QuorvelPlugin> face, std::optional<QImage> icon, double side, bool bevel)
        : _icon(std::move(icon)), _side(side), _bevel(bevel)
    {
        // The tile is created first and the picture after it, so the picture stacks on top. The
        // widget takes its size from the tile, which needn't equal side; the painting below
        // centres for that reason.
        auto *tile = new PluginTile(std::move(face), side, 0, false, this);
        setFixedSize(tile->size());
        // Mouse events go to whatever lies behind this widget, as though the tile and its picture
        // weren't there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_icon) {
            auto *over = new IconOver(this);
            over->setObjectName(QStringLiteral("market-review-icon"));
            over->setGeometry(rect());
        }
    }

private:
    class IconOver : public QWidget {
    public:
        explicit IconOver(HeadTile *tile) : QWidget(tile), _tile(tile) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            // A missing or null picture draws nothing, and the plug-in's own tile stays visible
            // underneath. The fields are read through the parent, which outlives this child.
            if (!_tile->_icon || _tile->_icon->isNull())
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const double side = _tile->_side;
            // Centres a square of the given side in the widget: a side of 40 in a widget 44 wide
            // starts at 2.
            const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
            if (_tile->_bevel) {
                // For a side of 40 the picture is 28 wide, which leaves 6 pixels of chrome on each
                // edge.
                const double in = side * 0.7;
                p.drawImage(QRectF(box.center().x() - in / 2, box.center().y() - in / 2, in, in), *_tile->_icon);
                return;
            }
            QPainterPath clip;
            // The corner radius is 26 % of the side, 10.4 for a side of 40. The clip has to be set
            // before the picture is drawn, or its square corners would show.
            clip.addRoundedRect(box, side * 0.26, side * 0.26);
            p.setClipPath(clip);
            p.drawImage(box, *_tile->_icon);
        }

    private:
        HeadTile *_tile;
    };

    std::optional<QImage> _icon;
    double _side;
    bool _bevel;
};

} // namespace

// Sets up the scroll frame and starts the read, but builds no section: that needs the theme, which
// event() waits for. The store, registry and installed plug-ins are kept as plain pointers, so
// they have to outlive the page.
ReviewItemScreen::ReviewItemScreen(market::MarketApi api, QString sid, InstalledPlugins *installed, QStringList trusted,
                                   PluginStore *store, PluginRegistry *registry, QWidget *parent)
    : QWidget(parent), _installed(installed), _trusted(std::move(trusted)), _store(store), _registry(registry)
{
    // The name is made before sid is moved into the state on the next line; after that the string
    // can't be relied on.
    setObjectName(QStringLiteral("market-review-item-") + sid);
    _state = new market::ReviewItemState(std::move(api), std::move(sid), QStringLiteral("0.13.62"), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Makes the content as wide as the viewport. Its resize events then reach eventFilter, which
    // sets the list's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    // Centres the list when the page is wider than the 760 pixels that listWidth allows.
    _column->setAlignment(Qt::AlignHCenter);
    scroll->setWidget(content);
    // The list's width follows the page's, never what is in it: a section
    // added or built again lays out only itself.
    _content = content;
    content->installEventFilter(this);
    // Growing as sections arrive below, it repaints only what is newly shown.
    content->setAttribute(Qt::WA_StaticContents);
    outer->addWidget(scroll);
    QPointer<ReviewItemScreen> self(this);
    // Connected before the read is started, so that no signal is missed. A change that comes
    // before the page is built does nothing here, as the first rebuild reads the state for itself.
    connect(_state, &market::ReviewItemState::changed, this, [self] {
        if (self)
            self->scheduleRebuild();
    });
    // Started but not awaited: a QCoro task runs as soon as it is called and goes on after its
    // handle is dropped. The page follows it through the changed signal.
    auto reading = _state->read();
    Q_UNUSED(reading);
}

ReviewItemScreen::~ReviewItemScreen() = default;

// Gathers what ReviewRules needs to know about this device's signing key, worked out anew at each
// call because the signer and the retired keys may change. Keys are compared as base64 text, so
// the trusted list has to hold them in that form. Without a signer the other two facts keep their
// defaults, and without a list of installed plug-ins no key counts as retired.
market::ReviewKeyFacts ReviewItemScreen::keyFacts() const
{
    market::ReviewKeyFacts k;
    const auto signer = _state->api().signer();
    k.hasSigner = signer != nullptr;
    if (signer) {
        const QString key = QString::fromLatin1(signer->publicKey().toBase64());
        k.builtIn = _trusted.contains(key);
        k.retired = _installed && _installed->retiredKeys().contains(key);
    }
    return k;
}

// Prefers the pack that was read over the submission's record, and falls back on the plug-in's id
// where a name is empty. A pack named "Tidy" at version 1.2 gives "Tidy 1.2"; before the item is
// read the title is just "Submission".
QString ReviewItemScreen::title() const
{
    if (!_state->item)
        return tr("Submission");
    const auto p = _state->pack();
    const auto &v = _state->item->submission.view;
    const QString name = p ? p->name : (v.name.isEmpty() ? v.plugin : v.name);
    return (name.isEmpty() ? v.plugin : name) + u' ' + (p ? p->version : v.version);
}

// The field is the truth while there is one; _note is the copy that carries the text from one
// field to the next when the decision section is built again.
QString ReviewItemScreen::note() const { return _noteField ? _noteField->toPlainText() : _note; }

// Sets both, so that the text shows at once and also survives the next rebuild. Setting only the
// copy would be undone there, as rebuild overwrites it from the field.
void ReviewItemScreen::setNote(const QString &text)
{
    _note = text;
    if (_noteField)
        _noteField->setPlainText(text);
}

// Between 1 and 760 pixels: a content width of 500 gives 500, 1200 gives 760, and 0, before the
// first layout, gives 1.
int ReviewItemScreen::listWidth() const { return std::max(1, std::min(760, _content->width())); }

bool ReviewItemScreen::eventFilter(QObject *watched, QEvent *e)
{
    // Acts only when the width really differs, so a change of height alone lays out nothing. The
    // box and the list inside it must keep the same fixed width, because the box measures its body
    // at its own limits. The event is passed on and never swallowed.
    if (watched == _content && e->type() == QEvent::Resize && _list && _list->width() != listWidth()) {
        _listBox->setFixedWidth(listWidth());
        _list->setFixedWidth(listWidth());
    }
    return QWidget::eventFilter(watched, e);
}

// Drives the page by its own events: a paint can start the font warming or the next stage of
// sections, the first Polish or Show under a theme builds the page, and later style events build
// it again.
bool ReviewItemScreen::event(QEvent *e)
{
    if (e->type() == QEvent::Paint && _warmAfterPaint) {
        // Cleared at once, so that only the first paint after emptyBody asked for it starts the
        // warming. A negative _warmNext means that none has begun.
        _warmAfterPaint = false;
        QPointer<ReviewItemScreen> self(this);
        QTimer::singleShot(stelvane::view::FrameScheduler::kFrameMs / 2, this, [self] {
            if (self && self->_warmNext < 0)
                self->warmFonts(0);
        });
    }
    // Several paints can arrive before the queued call runs, and stageAfterPaint has its own timer
    // as well. That does no harm: nextStage clears _stageTimer, and later calls return at once.
    if (e->type() == QEvent::Paint && _stageTimer) {
        // Painted: the next sections go on the next turn.
        QPointer<ReviewItemScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->nextStage();
        });
    }
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        // Set before the build, because scheduleRebuild ignores every call until it is true.
        // Polish and Show can both arrive, and the flag lets only the first of them build.
        _built = true;
        rebuild();
    } else if (_built && e->type() != QEvent::Show && kit::isStyleEvent(e)) {
        // A new look or text size lays the page out again, its title too.
        scheduleRebuild();
    }
    return QWidget::event(e);
}

// Gathers all changes of one event loop turn into one rebuild. Waiting for the next turn also
// means that a row's own callback can ask for a rebuild without the page being rebuilt while that
// callback runs. Before the page is built the call does nothing.
void ReviewItemScreen::scheduleRebuild()
{
    if (_pending || !_built)
        return;
    _pending = true;
    QPointer<ReviewItemScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before rebuilding, so that a change made during the rebuild can schedule another
        // one.
        self->_pending = false;
        self->rebuild();
    });
}

// Reports how a decision ended. A decision held for sign-in opens the sign-in page; words, if
// there are some, are shown as a toast; and a decision that went through has the item read again,
// so that the page shows its new status.
void ReviewItemScreen::told(const market::ReviewItemState::Outcome &o)
{
    if (_state->held && _state->heldForSignIn)
        pushSignIn(QStringLiteral("decision"));
    if (!o.words.isEmpty())
        kit::common::toast(this, o.words, std::nullopt,
                           o.danger ? brisomar::BrisomarToastTone::danger
                                    : (o.done ? brisomar::BrisomarToastTone::success : brisomar::BrisomarToastTone::neutral));
    if (o.done) {
        auto reading = _state->read();
        Q_UNUSED(reading);
    }
}

// Takes up what the sign-in interrupted: "read" reads the item, "act" repeats the held action, and
// for anything else the held decision is sent again if there is one. The parameters are taken by
// value because a coroutine may resume after the caller's own strings have gone.
QCoro::Task<void> ReviewItemScreen::afterSignIn(QPointer<ReviewItemScreen> self, QString what)
{
    if (!self)
        co_return;
    if (what == u"read") {
        auto reading = self->_state->read();
        co_await std::move(reading);
    } else if (what == u"act") {
        if (self->_heldAct) {
            // Taken out of _heldAct before it runs. If the sign-in is refused once more, act puts
            // it back and asks again.
            auto work = std::exchange(self->_heldAct, {});
            self->act(std::move(work), self->_heldActDone);
        }
    } else if (self->_state->held) {
        auto sending = self->sendAgain();
        co_await std::move(sending);
    }
}

// The held decision once more; a decision that went empties the note, but "start".
QCoro::Task<void> ReviewItemScreen::sendAgain()
{
    QPointer<ReviewItemScreen> self(this);
    if (!_state->held)
        co_return;
    // Read before the wait, as the held decision may be another one, or gone, when the answer
    // comes.
    const QString kind = market::MarketRead::text(*_state->held, "decision");
    auto sending = _state->decide(*_state->held);
    const auto o = co_await std::move(sending);
    // After a co_await the page may have been destroyed, so this test has to come before any
    // member is touched.
    if (!self)
        co_return;
    // startReview sends an empty note, so whatever the reviewer has typed by then is still waiting
    // for a later decision and is kept.
    if (o.done && kind != u"start")
        self->setNote(QString());
    self->told(o);
}

// The stamps of the decision and listing sections take in whether there is an admin call, so this
// rebuild changes those two even when the item was read long before.
void ReviewItemScreen::setAdmin(AdminCall admin, QString reviewer)
{
    _admin = std::move(admin);
    _reviewer = std::move(reviewer);
    scheduleRebuild();
}

void ReviewItemScreen::startReview()
{
    QPointer<ReviewItemScreen> self(this);
    // The captures of a coroutine lambda live in the closure object, not in the coroutine's frame,
    // so the closure has to stay alive while the coroutine is suspended. That is why keepRunning
    // is given the closure itself and not a task already started. The other actions on this page
    // do the same.
    auto body = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->_state->decide(market::ReviewItemState::decisionJson(QStringLiteral("start"), QString()));
        const auto o = co_await std::move(sending);
        if (self)
            self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Has three outcomes, which callers must tell apart: nullopt means that the note has a problem,
// already shown as a toast, and the caller must stop; an empty string means no note; anything else
// is the text to send. The limit is the caller's: 2000 for decisions, 500 for blocking and
// listing.
std::optional<QString> ReviewItemScreen::noteFor(int most)
{
    // The words are normalised and cut first, and only then checked, so what is checked is exactly
    // what would be sent.
    const QString text = market::MarketText::cut(market::MarketRead::marketWords(note()), most);
    if (!text.isEmpty()) {
        if (const auto problem = market::MarketText::problem(text, most)) {
            kit::common::toast(this, QStringLiteral("The note: ") + *problem, std::nullopt,
                               brisomar::BrisomarToastTone::danger);
            return std::nullopt;
        }
    }
    return text;
}

void ReviewItemScreen::approve()
{
    // The row is disabled in this case too, but the state may have changed since that row was
    // built, so the rule is asked again at the press.
    if (ReviewRules::approveWhy(*_state, keyFacts()))
        return;
    const auto noted = noteFor(2000);
    if (!noted)
        return;
    QPointer<ReviewItemScreen> self(this);
    const QString text = *noted;
    auto body = [self, text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The clock is handed over as a function, so the time is read when the state asks for it
        // and not when the button was pressed.
        auto sending = self->_state->approve(text, [] { return stelvane::nowMs(); });
        const auto o = co_await std::move(sending);
        if (!self)
            co_return;
        // The note is emptied only once the decision went through. After a failure it stays in the
        // field for another try.
        if (o.done)
            self->setNote(QString());
        self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Sends "changes" or "reject", the two decisions that need a note. An empty note is turned away
// here, with words fitting the kind, because noteFor lets an empty one pass.
void ReviewItemScreen::ask(const QString &kind)
{
    if (market::MarketRead::marketWords(note()).isEmpty()) {
        kit::common::toast(this, kind == u"changes" ? tr("Say what to change in the note first.")
                                                    : tr("Say why in the note first."));
        return;
    }
    const auto noted = noteFor(2000);
    if (!noted)
        return;
    const QString text = *noted;
    QPointer<ReviewItemScreen> self(this);
    // kind is a reference to the caller's string, so it is copied into the closure: the caller is
    // finished long before the answer arrives.
    auto body = [self, kind, text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->_state->decide(market::ReviewItemState::decisionJson(kind, text));
        const auto o = co_await std::move(sending);
        if (!self)
            co_return;
        if (o.done)
            self->setNote(QString());
        self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Behind the "Try again" row. sendAgain tests for a held decision once more, since it may be gone
// by the time that coroutine runs.
void ReviewItemScreen::sendHeld()
{
    if (!_state->held)
        return;
    QPointer<ReviewItemScreen> self(this);
    auto body = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->sendAgain();
        co_await std::move(sending);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Asks before something is done. The action runs only if it is chosen while the page still exists;
// "Not now" has no callback and so changes nothing. danger picks both the icon and the colour.
void ReviewItemScreen::confirm(const QString &title, const QString &body, const QString &action, bool danger,
                               std::function<void()> then)
{
    auto *words = sheetWords(this, body);
    words->setObjectName(QStringLiteral("market-review-confirm"));
    QPointer<ReviewItemScreen> self(this);
    kit::ChoicesOptions options;
    options.title = title;
    options.header = words;
    kit::common::showChoices(this,
                             {kit::Choice{action, danger ? lucide::ban : lucide::check,
                                          [self, then] {
                                              if (self)
                                                  then();
                                          },
                                          danger},
                              kit::Choice{tr("Not now"), lucide::x}},
                             options);
}

// Runs one marketplace action and reports it: while one is running, further calls are dropped.
// work may be run a second time after a sign-in, so it has to hold everything it needs by value
// and must be fit to be repeated.
void ReviewItemScreen::act(std::function<QCoro::Task<void>()> work, QString done)
{
    if (_acting)
        return;
    _acting = true;
    // _acting is part of the developer and listing stamps, so this rebuild disables the rows that
    // could start another action.
    scheduleRebuild();
    QPointer<ReviewItemScreen> self(this);
    auto body = [self, work, done]() -> QCoro::Task<void> {
        // Either kind of exception ends up here as one MarketError, so that the outcome is handled
        // in one place, after the test that the page still exists.
        std::optional<market::MarketError> refused;
        try {
            // work is this closure's own copy, and its captures therefore stay alive while the
            // coroutine it returns is suspended.
            auto running = work();
            co_await std::move(running);
        } catch (const market::MarketError &e) {
            refused = e;
        } catch (const std::exception &e) {
            refused = market::brokenRead("review action", e);
        }
        // The action itself is finished by now, even if the page has gone; only telling the
        // reviewer is left out.
        if (!self)
            co_return;
        // Has to be cleared before the sign-in is opened, because afterSignIn calls act again and
        // a flag still set would drop that call.
        self->_acting = false;
        if (!refused) {
            kit::common::toast(self, done, std::nullopt, brisomar::BrisomarToastTone::success);
            auto reading = self->_state->read();
            Q_UNUSED(reading);
        } else if (refused->code() == u"not_admin") {
            // Keeps a copy of the same function, with whatever its captures share, together with
            // the words for its success. listingNowSection shows a row for as long as it is held.
            self->_heldAct = work;
            self->_heldActDone = done;
            self->pushSignIn(QStringLiteral("act"));
        } else {
            kit::common::toast(self, refused->message(), std::nullopt, brisomar::BrisomarToastTone::danger);
        }
        // Runs after success, refusal and sign-in alike, so the rows come alive again in every
        // case.
        self->scheduleRebuild();
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// The first of several steps: ask for a reason here, check it in withdrawFor, have it confirmed,
// then sign and send through act. Nothing leaves the device before the confirmation.
void ReviewItemScreen::withdraw()
{
    if (!_state->item || !_state->api().signer())
        return;
    const auto &v = _state->item->submission.view;
    const QString label = (v.name.isEmpty() ? v.plugin : v.name) + u' ' + v.version;
    QPointer<ReviewItemScreen> self(this);
    new_circle::askCircleWords(
        this,
        [self](QString why) {
            if (!self)
                return;
            // Taken up on the next turn, once the words page has gone.
            QTimer::singleShot(0, self, [self, why] {
                if (self)
                    self->withdrawFor(why);
            });
        },
        QStringLiteral("Why withdraw ") + label + u'?',
        QStringLiteral("One line, shown to everyone who has it: \"It mutes texts it shouldn't\"."));
}

// The item and the signer are tested again, because time has passed while the reviewer typed and
// the state may have been read anew.
void ReviewItemScreen::withdrawFor(const QString &typed)
{
    if (!_state->item || !_state->api().signer())
        return;
    const auto &v = _state->item->submission.view;
    const QString label = (v.name.isEmpty() ? v.plugin : v.name) + u' ' + v.version;
    const QString why = typed.trimmed();
    // The reason must be a single line of 1 to 200 UTF-16 units, counted after trimming: 200
    // letters with a space at the end still pass, 201 letters don't.
    if (why.isEmpty() || why.size() > 200 || !PackRules::packCharactersOk(why, false) || why != typed.trimmed()) {
        kit::common::toast(this, tr("Say why in one line of up to 200 characters."), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    // revokeWhy answers with the reason why withdrawing is closed, or with nothing when it is
    // open.
    if (const auto no = ReviewRules::revokeWhy(*_state, keyFacts())) {
        kit::common::toast(this, *no, std::nullopt, brisomar::BrisomarToastTone::danger);
        return;
    }
    QPointer<ReviewItemScreen> self(this);
    confirm(QStringLiteral("Withdraw ") + label + u'?',
            QStringLiteral("It's switched off on every device that has it, with \"") + why +
                QStringLiteral("\" on its page. This can't be undone."),
            tr("Withdraw this version"), true, [self, why, label] {
                // Asked once more at the press, as the sheet may have stood open while the item
                // changed.
                if (!self || ReviewRules::revokeWhy(*self->_state, self->keyFacts()))
                    return;
                // The id comes from the package that was read. Without one there is nothing to
                // sign for, and the press does nothing.
                const auto id = ReviewRules::idInPackage(*self->_state);
                if (!id)
                    return;
                // The signer, digest and api are copied out of the state, so the work below never
                // touches the page and can finish without it.
                const auto signer = self->_state->api().signer();
                const QString sha = self->_state->packageDigest;
                market::MarketApi api = self->_state->api();
                // Signed once; a sign-in sends the same record again.
                auto signedOnce = std::make_shared<std::optional<stelvane::plugin_kit::PackRevocation>>();
                self->act(
                    [api, signer, id = *id, sha, why, signedOnce]() mutable -> QCoro::Task<void> {
                        // The record sits behind a shared pointer, which every copy of this
                        // function shares. When act holds the work and runs it again after a
                        // sign-in, the record is already there. Signing anew would read the clock
                        // again and make a different record.
                        if (!*signedOnce) {
                            auto signing = stelvane::plugin_kit::Review::signRevocation(
                                signer.get(), id, sha, why, [] { return stelvane::nowMs(); });
                            *signedOnce = co_await std::move(signing);
                        }
                        auto sending = api.revoke(id, **signedOnce);
                        co_await std::move(sending);
                    },
                    label + QStringLiteral(" was withdrawn"));
            });
}

void ReviewItemScreen::blockDeveloper()
{
    if (!_state->item)
        return;
    // A copy and not a reference: the item may be replaced while the sheet is open, and the choice
    // has to apply to the developer it names.
    const market::DeveloperView d = _state->item->developer;
    const QString name = d.username ? QStringLiteral("@") + *d.username : QStringLiteral("this developer");
    // The note is taken when the row is pressed, not when the sheet is answered. One with a
    // problem stops here, before the sheet opens.
    const auto noted = noteFor(500);
    if (!noted)
        return;
    // An empty note is sent as no note at all.
    const std::optional<QString> note = noted->isEmpty() ? std::nullopt : std::optional<QString>(*noted);
    QPointer<ReviewItemScreen> self(this);
    market::MarketApi api = _state->api();
    // blocked is the state wanted, not the present one. (true, false) blocks, (true, true) blocks
    // and also unlists the plug-ins, and (false, false) lets the developer submit again.
    auto run = [self, api, d, note, name](bool blocked, bool unlist) {
        if (!self)
            return;
        self->act(
            [api, id = d.id, blocked, note, unlist]() mutable -> QCoro::Task<void> {
                auto sending = api.block(id, blocked, note, unlist);
                co_await std::move(sending);
            },
            name + (blocked ? QStringLiteral(" is blocked") : QStringLiteral(" can submit again")));
    };
    auto *words = sheetWords(this, d.blocked ? tr("They can submit plugins again. Unlisted plugins stay unlisted.")
                                             : tr("They can't submit plugins while blocked. Their plugins stay listed "
                                                  "unless you unlist them too."));
    kit::ChoicesOptions options;
    options.header = words;
    QList<kit::Choice> choices;
    // A blocked developer gets the single choice of being let back; otherwise there are two ways
    // to block, with and without unlisting.
    if (d.blocked) {
        options.title = QStringLiteral("Let ") + name + QStringLiteral(" submit again?");
        choices << kit::Choice{QStringLiteral("Let ") + name + QStringLiteral(" submit again"), lucide::check,
                               [run] { run(false, false); }};
    } else {
        options.title = QStringLiteral("Block ") + name + u'?';
        choices << kit::Choice{QStringLiteral("Block ") + name, lucide::ban, [run] { run(true, false); }, true}
                << kit::Choice{QStringLiteral("Block ") + name + QStringLiteral(", and unlist their plugins too"),
                               lucide::eyeOff, [run] { run(true, true); }, true};
    }
    choices << kit::Choice{tr("Not now"), lucide::x};
    kit::common::showChoices(this, choices, options);
}

// Lists or unlists by plug-in, not by version. listed is the state wanted, and it also picks the
// words for the question and for the toast.
void ReviewItemScreen::setListed(bool listed)
{
    if (!_state->item)
        return;
    const auto &v = _state->item->submission.view;
    const QString name = v.name.isEmpty() ? v.plugin : v.name;
    const auto noted = noteFor(500);
    if (!noted)
        return;
    const std::optional<QString> note = noted->isEmpty() ? std::nullopt : std::optional<QString>(*noted);
    QPointer<ReviewItemScreen> self(this);
    market::MarketApi api = _state->api();
    const QString plugin = v.plugin;
    // Everything the call needs is captured by value, since this runs only after the reviewer has
    // answered and the item may have been read again by then.
    auto then = [self, api, plugin, listed, note, name] {
        if (!self)
            return;
        self->act(
            [api, plugin, listed, note]() mutable -> QCoro::Task<void> {
                auto sending = api.setListed(plugin, listed, note);
                co_await std::move(sending);
            },
            name + (listed ? QStringLiteral(" is listed again") : QStringLiteral(" was unlisted")));
    };
    if (listed)
        confirm(QStringLiteral("List ") + name + QStringLiteral(" again?"),
                tr("It goes back in the Marketplace for anyone to add."), tr("List again"), false, then);
    else
        confirm(QStringLiteral("Unlist ") + name + u'?',
                tr("People who added it keep it. Nobody new can add it, and only review can list it again."),
                tr("Unlist"), true, then);
}

// Needs a theme, as it uses the tokens without a test. Its callers see to that: rebuild and
// warmFonts both return early when there is none.
MonoLook ReviewItemScreen::monoLook()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    MonoLook look;
    look.font = QFont(QStringLiteral("JetBrains Mono Variable"));
    // If the named font isn't installed, this makes Qt choose another one of fixed width, so that
    // columns still line up.
    look.font.setStyleHint(QFont::Monospace);
    // The pixel size is an int and the fraction is dropped: 12 at a text scale of 1.15 is 13.8 and
    // becomes 13.
    look.font.setPixelSize(int(t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this)));
    look.ground = t->color(QStringLiteral("app-paper-3"));
    look.ink = t->color(QStringLiteral("app-ink-2"));
    look.added = t->color(QStringLiteral("app-accent"));
    look.removed = kit::app_colors::danger(*t);
    look.focus = t->color(QStringLiteral("app-accent"));
    return look;
}

// The height is fixed in root units and doesn't depend on the number of lines: 14 at a rem of 16
// is 224 pixels. Callers wanting a box that fits its lines work that out themselves.
QWidget *ReviewItemScreen::monoBox(const QStringList &lines, bool diff, double heightRem)
{
    const double rem = brisomar::BrisomarTheme::maybeOf(this)->lenOf(QStringLiteral("1rem"));
    // Drawn a screenful at a time: a whole pack's file costs what is shown.
    auto *box = new MonoLines(lines, diff, monoLook());
    box->setFixedHeight(int(heightRem * rem));
    return box;
}

// The faces the page's words are set in, each at its size: loaded and
// their glyphs drawn while the item is read, not in the frame that first
// shows them. The code's first: the file and its changes need it as soon
// as the item is in, and it is found, not given.
QFont ReviewItemScreen::pageFont(int face)
{
    if (face == 0)
        return monoLook().font;
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double scale = stelvane::view::textScaleAt(this);
    // Builds a face the same way the sections do, text scale included. The two have to agree in
    // size and weight, or glyphs are drawn for a face that the page never uses.
    const auto at = [&](const char *size, const char *weight, bool italic = false) {
        QFont f = kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * scale, std::nullopt, std::nullopt, false, 0,
                                QString::fromLatin1(weight))
                      .font();
        f.setItalic(italic);
        return f;
    };
    // Case 4, for instance, is the head's title and case 6 its smaller headings. Every number past
    // 7 gives the small italic, so a new face needs a case here as well as a place in kFaces.
    switch (face) {
    case 1:
        return at("md", "medium");
    case 2:
        return at("sm", "regular");
    case 3:
        return kit::pageText(*t, t->lenOf(QStringLiteral("0.72rem")) * scale, std::nullopt, std::nullopt, false, 0,
                             QStringLiteral("semibold"))
            .font();
    case 4:
        return at("lg", "semibold");
    case 5:
        return at("xs", "regular");
    case 6:
        return at("sm", "semibold");
    case 7:
        return at("md", "regular");
    default:
        return at("xs", "regular", true);
    }
}

// next counts pieces over all faces, twelve to a face: four quarter positions times three samples.
// Piece 17 is face 17 / 12 = 1 with piece 5 of it, which is quarter 5 % 4 = 1, or 0.25, and sample
// 5 / 4 = 1, the small letters.
void ReviewItemScreen::warmFonts(int next)
{
    if (!brisomar::BrisomarTheme::maybeOf(this))
        return;
    // A face at one of the quarter pixels its glyphs are kept for, a third
    // of its characters a piece, for at most a millisecond a turn (a face's
    // first piece loads it, and goes alone), a half frame apart: the turns
    // stay short and the frames between them free. Only the turn's face is
    // made: making a face loads it.
    constexpr double kQuarters[] = {0.0, 0.25, 0.5, 0.75};
    static const QString kSamples[] = {QStringLiteral("{}[]\":,.;!?'’…·—()+-_/@#%&*0123456789 "),
                                       QStringLiteral("abcdefghijklmnopqrstuvwxyz "),
                                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")};
    constexpr int kPerFace = int(std::size(kQuarters) * std::size(kSamples));
    const int pieces = kFaces * kPerFace;
    const double ratio = devicePixelRatioF();
    // Only the glyphs that Qt keeps are of use; the picture itself is thrown away. It carries the
    // screen's pixel ratio so that the glyphs are made at the size the screen will ask for.
    QImage scratch(QSize(8, 8) * ratio, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    QElapsedTimer spent;
    spent.start();
    {
        QPainter p(&scratch);
        const int first = next;
        p.setFont(pageFont(next / kPerFace));
        // The first piece is drawn whatever it costs, so each turn gets somewhere. After that the
        // loop ends when the time is used up or when next reaches a multiple of twelve, because
        // the painter holds just one face and piece 12 belongs to the next.
        for (; next < pieces && (next == first || (spent.nsecsElapsed() < kWarmNs && next % kPerFace != 0)); ++next) {
            const int piece = next % kPerFace;
            p.drawText(QPointF(kQuarters[piece % std::size(kQuarters)], 4), kSamples[piece / std::size(kQuarters)]);
        }
    }
    // Zero means finished. As it isn't negative, event() doesn't start the warming over again.
    _warmNext = next < pieces ? next : 0;
    if (_warmNext == 0)
        return;
    QPointer<ReviewItemScreen> self(this);
    QTimer::singleShot(stelvane::view::FrameScheduler::kFrameMs / 2, this, [self] {
        if (!self)
            return;
        // Sections being placed have the turn, and a frame that built some
        // has had its share; the rest waits for them.
        const bool busy = self->_stageTimer || self->_pending ||
                          (self->_builtAt.isValid() && self->_builtAt.elapsed() < stelvane::view::FrameScheduler::kFrameMs);
        // When busy it waits another half frame and then goes on without asking again, so the
        // warming can be delayed but never put off for good.
        if (busy)
            QTimer::singleShot(stelvane::view::FrameScheduler::kFrameMs / 2, self, [self] {
                if (self)
                    self->warmFonts(self->_warmNext);
            });
        else
            self->warmFonts(self->_warmNext);
    });
}

// What every section of one rebuild reads.
struct ReviewBuild {
    // Points at the layout of the section being built. placeSections changes it before each
    // section method, so a method adds its widgets here and nowhere else.
    QVBoxLayout *col = nullptr;
    brisomar::TokensPtr t;
    double rem = 16;
    QColor danger;
    // Null when the file didn't load as a pack; the sections then use the submission's own record,
    // or say so.
    std::shared_ptr<const PluginPack> pack;
    market::ReviewKeyFacts key;
};

// Opens the sign-in as a page of its own, for a held decision or a held action. Nothing happens
// without an admin call, or while such a page is already known, so repeated refusals don't stack
// pages.
void ReviewItemScreen::pushSignIn(const QString &what)
{
    if (!_admin || _signInPage)
        return;
    QPointer<ReviewItemScreen> self(this);
    const bool decision = what == u"decision";
    QWidget *page = pushAdminSignIn(
        this, _admin, _reviewer,
        decision ? QStringLiteral("market-review-signin-sheet") : QStringLiteral("market-review-act-signin"),
        decision ? tr("The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept.")
                 : tr("The Marketplace wants a fresh admin sign-in for that."),
        [self, what] {
            if (!self)
                return;
            // The coroutine gets its own copies of self and what, because the callback that starts
            // it returns at once.
            auto body = [self, what]() -> QCoro::Task<void> { return afterSignIn(self, what); };
            auto t = keepRunning(std::move(body));
            Q_UNUSED(t);
        });
    _signInPage = page;
    _pushedSignIn = page ? page->findChild<AdminSignIn *>() : nullptr;
}

QWidget *ReviewItemScreen::signInFor(const QString &what)
{
    // Made once for what it is for, and kept, with what was typed, while it is needed.
    if (!_signIn || _signInFor != what) {
        delete _signIn;
        _signInFor = what;
        QPointer<ReviewItemScreen> self(this);
        auto after = [self, what]() -> QCoro::Task<void> { return afterSignIn(self, what); };
        // Made without a parent. The layout of the section that shows it takes it in, releaseKept
        // takes it out before that section goes, and rebuild deletes it when no section has it any
        // more.
        _signIn = new AdminSignIn(_admin, after, _reviewer, QStringLiteral("market-review-signin"));
    }
    return _signIn;
}

// Fills the page while there is no item: a way to try again when the Marketplace can't be reached,
// the sign-in when that is wanted, the words of other errors, or "Loading".
void ReviewItemScreen::emptyBody(QVBoxLayout *col)
{
    market::ReviewItemState &s = *_state;
    QPointer<ReviewItemScreen> self(this);
    auto readAgain = [self] {
        if (self) {
            auto r = self->_state->read();
            Q_UNUSED(r);
        }
    };
    const QString code = s.error ? s.error->code() : QString();
    // The order matters: the two special codes are tested before the general error. A "not_admin"
    // without an admin call falls through to the plain message, as there is nothing to sign in
    // with.
    if (s.error && code == u"unreachable")
        col->addWidget(marketUnreachable(QStringLiteral("market-review-again"), readAgain));
    else if (s.error && code == u"not_admin" && _admin)
        col->addWidget(signInFor(QStringLiteral("read")));
    else if (s.error)
        col->addWidget(MarketBlock::failed(s.error->message(), QStringLiteral("market-review-error")).build());
    else
        col->addWidget(new kit::PaneSection(QString(), {marketRow(QString(), lucide::clock, tr("Loading"))}));
    // After the page's first frame, which has enough to do: half a frame
    // after it is painted.
    if (!s.error && _warmNext < 0)
        _warmAfterPaint = true;
}

// What each section shows comes from these; a section whose words are
// the same as last time is kept as it is.
QStringList ReviewItemScreen::sectionStamps(const ReviewBuild &b) const
{
    const market::ReviewItemState &s = *_state;
    // The read counter is part of every stamp, so a change in it has every section built again.
    // What can change between two reads has to be added to the stamps of the sections that show
    // it, or they keep showing the old state.
    const QString read = QString::number(s.reads);
    const auto keysOf = [](const auto &set) {
        QStringList out;
        for (const int i : set)
            out << QString::number(i);
        // Hash order isn't fixed, so the same keys could give different text and a needless
        // rebuild. Sorting as text puts "10" before "2", which is fine because stamps are only
        // compared for being equal.
        out.sort();
        return out.join(u',');
    };
    const QString listingWrong = ReviewRules::listingWrong(s).value_or(QString());
    const QString deciding = s.deciding.value_or(QString());
    const QString acting = _acting ? QStringLiteral("acting") : QString();
    // One stamp for each section, in the same order as the array in placeSections, which uses one
    // index for both: a section added there needs its stamp at the same place here. In the stamp
    // for the changes, a comparison under way with no result yet reads "|10000" at its end.
    return {
        read + listingWrong,
        read + deciding + (s.icon ? QString::number(s.icon->cacheKey()) : QString()),
        read,
        read,
        read,
        read,
        read + QStringLiteral("|%1%2%3%4%5")
                   .arg(s.comparing)
                   .arg(s.sincePrevious.has_value())
                   .arg(s.sinceAsked.has_value())
                   .arg(s.previousTooDifferent)
                   .arg(s.askedTooDifferent),
        read + u'|' + keysOf(s.pictures.keys()) + u'|' + keysOf(s.picturesDone) + u'|' + keysOf(s.picturesFailed) + u'|' +
            QStringList(s.pictureNotes.values()).join(u','),
        read + acting,
        read + deciding + ReviewRules::approveWhy(s, b.key).value_or(QString()) +
            QStringLiteral("|%1%2%3%4%5%6%7")
                .arg(s.held.has_value())
                .arg(s.heldForSignIn)
                .arg(s.unreachable)
                .arg(s.previousDigest.has_value())
                .arg(s.withdrawPreviousToo)
                .arg(bool(_admin))
                .arg(_signInFor),
        read + acting + (_heldAct ? QStringLiteral("held") : QString()) + (_admin ? QStringLiteral("admin") : QString()) +
            ReviewRules::revokeWhy(s, b.key).value_or(QString()),
    };
}

// Brings the page in line with the state. Usually it reaches only the sections whose stamps
// changed; a new theme, root size or text scale, or the item's first arrival, replaces the whole
// list.
void ReviewItemScreen::rebuild()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return; // no theme above it any more: it is going
    // Saved before a section is replaced, because the new note field is filled from _note and
    // would otherwise lose what was typed.
    if (_noteField)
        _note = _noteField->toPlainText();
    Q_EMIT titleChanged(title());
    ReviewBuild b;
    b.t = t;
    b.rem = t->lenOf(QStringLiteral("1rem"));
    b.danger = kit::app_colors::danger(*t);
    // A new look, text size or the first item lays the whole page out again.
    const QString look = QStringLiteral("%1|%2|%3|%4")
                             .arg(quintptr(t.get()))
                             .arg(b.rem)
                             .arg(stelvane::view::textScaleAt(this))
                             .arg(_state->item.has_value());
    // The look starts with the address of the theme's tokens, so another token object counts as a
    // new look. Its last part turns from 0 to 1 when the item arrives, which replaces the loading
    // block by a fresh list.
    if (!_list || look != _look) {
        _look = look;
        // The boxes belong to the list that is about to go. With the entries dropped,
        // placeSections takes every section for one not shown yet and stages them anew.
        _sections.clear();
        if (_list) {
            releaseKept(_list);
            _column->removeWidget(_listBox);
            // Removed from the column now but destroyed only later, when control is back in the
            // event loop and none of its widgets is in use.
            _listBox->deleteLater();
        }
        _list = new QWidget;
        _list->setAttribute(Qt::WA_StaticContents);
        _list->setFixedWidth(listWidth());
        auto *col = new QVBoxLayout(_list);
        col->setContentsMargins(int(b.rem * 1.25), int(b.rem * 0.5), int(b.rem * 1.25), int(b.rem * 2));
        col->setSpacing(int(b.rem * 1.25));
        // The stretch stays the last item in the list. Sections are inserted before it, and the
        // loop that empties the list below counts on exactly one item being left.
        col->addStretch(1);
        // Boxed, so the page asks its height at its own width.
        _listBox = new SectionBox(_list);
        _listBox->setAttribute(Qt::WA_StaticContents);
        _listBox->setFixedWidth(listWidth());
        _column->addWidget(_listBox);
    }
    if (_state->item) {
        b.pack = _state->pack();
        b.key = keyFacts();
        placeSections(b);
    } else {
        // No item yet: the block in its place, made again.
        releaseKept(_list);
        auto *col = static_cast<QVBoxLayout *>(_list->layout());
        // Takes everything but the stretch. A layout item doesn't own its widget, so the two are
        // removed separately: the widget is hidden now and deleted later, the item at once.
        while (col->count() > 1) {
            QLayoutItem *gone = col->takeAt(0);
            if (QWidget *w = gone->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete gone;
        }
        auto *top = new QWidget;
        auto *lay = new QVBoxLayout(top);
        lay->setContentsMargins(0, 0, 0, 0);
        emptyBody(lay);
        col->insertWidget(0, top);
    }
    // Having no parent here means that no section took the widget in during this pass, so nothing
    // else would delete it.
    if (_signIn && !_signIn->parent())
        delete _signIn;
    if (_trying && !_trying->parent())
        delete _trying;
    // warmFonts reads this time to keep out of the frame that has just built sections.
    _builtAt.start();
}

void ReviewItemScreen::releaseKept(QWidget *going)
{
    // The sign-in and the try-out outlive the section they stood in.
    for (QWidget *kept : {static_cast<QWidget *>(_signIn), static_cast<QWidget *>(_trying)}) {
        // Without its parent the widget isn't deleted along with the section, and what was typed
        // in it lives on. Adding it to a layout later gives it a parent again. This has to be
        // called before a section or list is thrown away.
        if (kept && going->isAncestorOf(kept))
            kept->setParent(nullptr);
    }
}

// Goes through the sections in page order, keeps those whose stamp is unchanged, replaces changed
// ones in place and adds new ones until the time for this pass is spent.
void ReviewItemScreen::placeSections(ReviewBuild &b)
{
    using Section = void (ReviewItemScreen::*)(ReviewBuild &);
    // A section's place here is also its index in _sections, in the stamps and in the list's
    // layout. New sections are added from the top without gaps, so inserting at i is right.
    static constexpr Section order[] = {
        &ReviewItemScreen::warningRows,    &ReviewItemScreen::headSection,    &ReviewItemScreen::abilitySections,
        &ReviewItemScreen::checksSection,  &ReviewItemScreen::trySection,     &ReviewItemScreen::fileSections,
        &ReviewItemScreen::changesSections, &ReviewItemScreen::listingSection, &ReviewItemScreen::developerSection,
        &ReviewItemScreen::decisionSection, &ReviewItemScreen::listingNowSection,
    };
    const QStringList stamps = sectionStamps(b);
    auto *col = static_cast<QVBoxLayout *>(_list->layout());
    // Keeps the entries that exist; new ones start without a box, which marks a section as not
    // shown yet.
    _sections.resize(std::size(order));
    // Sections not shown yet are built a few a frame, top first, so that no
    // frame lays out and paints the whole page at once; a changed one is
    // built again at once.
    QElapsedTimer spent;
    spent.start();
    _staged = false;
    for (int i = 0; i < int(std::size(order)); ++i) {
        Shown &shown = _sections[i];
        if (shown.box && shown.stamp == stamps[i])
            continue;
        // Only sections not shown yet are put off, and the first never is. Changed sections may
        // use up the time by themselves; the next pass finds them unchanged and goes on to the new
        // ones. Stopping here skips no changed section, because those after it aren't shown
        // either.
        if (!shown.box && i > 0 && spent.nsecsElapsed() > kStageNs) {
            _staged = true;
            break;
        }
        auto *body = new QWidget;
        auto *lay = new QVBoxLayout(body);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(int(b.rem * 1.25));
        b.col = lay;
        (this->*order[i])(b);
        auto *box = new SectionBox(body);
        // Laid out first at the width it has in the list, not at a new
        // widget's own narrow one: its words wrap once, not twice.
        const QMargins m = col->contentsMargins();
        // In a list of 760 with a rem of 16 the margins are 20 a side, so the box starts at 720.
        box->resize(std::max(1, _list->width() - m.left() - m.right()), box->height());
        if (shown.box) {
            // The section method has already run, and it may have moved the try-out into the new
            // body. Only what still stands in the old box is taken out here.
            releaseKept(shown.box);
            col->replaceWidget(shown.box, box);
            shown.box->hide();
            shown.box->deleteLater();
        } else {
            col->insertWidget(i, box);
        }
        // A section with nothing to show takes no room, nor a gap.
        box->setVisible(lay->count() > 0);
        shown.box = box;
        shown.stamp = stamps[i];
    }
    if (_staged)
        stageAfterPaint();
}

void ReviewItemScreen::stageAfterPaint()
{
    // The rest follows the next paint, or a frame's time later when nothing paints.
    if (_stageTimer)
        return;
    // Both event(), on a paint, and the timer below lead to nextStage. Whichever comes first
    // clears this flag, and the other then finds nothing to do.
    _stageTimer = true;
    // A pixel is enough to bring a paint when the new sections lie below the view.
    update(QRect(0, 0, 1, 1));
    QPointer<ReviewItemScreen> self(this);
    QTimer::singleShot(stelvane::view::FrameScheduler::kFrameMs, this, [self] {
        if (self)
            self->nextStage();
    });
}

void ReviewItemScreen::nextStage()
{
    if (!_stageTimer)
        return;
    _stageTimer = false;
    // A rebuild for another reason may have placed the last sections in the meantime; _staged is
    // then false and no further pass is needed.
    if (_staged)
        scheduleRebuild();
}

// The try-out of the pack read here, on a typed text or the sample texts.
void ReviewItemScreen::trySection(ReviewBuild &b)
{
    // Adding nothing is enough to leave the section out: placeSections hides a box whose layout is
    // empty.
    if (!b.pack)
        return;
    // Packs are compared by pointer, so a rebuild with the same pack object keeps the try-out and
    // the text typed in it, while another pack gets a new one.
    if (!_trying || _tryingPack != b.pack) {
        delete _trying;
        _tryingPack = b.pack;
        _trying = new TryPackSection(b.pack, QStringLiteral("market-review-"), _store, _registry);
        _trying->setObjectName(QStringLiteral("market-review-try-") + _state->sid());
    }
    // When the widget still stands in the old section, adding it here moves it over, as a layout
    // makes its own widget the parent.
    b.col->addWidget(_trying);
}

// The warnings at the top, and what review asked before.
void ReviewItemScreen::warningRows(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const QColor danger = b.danger;
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    // The digest worked out from the package is held against the one in the record. checksSection
    // shows the same comparison with both values.
    if (s.packageDigest != v.sha256)
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-review-mismatch", lucide::triangleAlert,
                                tr("This package isn't the one the store lists. Don't approve it."), {}, {}, false, danger)}));
    if (const auto wrong = ReviewRules::listingWrong(s))
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-review-listing-mismatch", lucide::triangleAlert, *wrong, {}, {}, false, danger)}));
    // For an earlier note "Fix the icon" on version 1.2 this reads "You asked: Fix the icon", and
    // below it "Of 1.2, changes asked for." or, if that one was rejected, "Of 1.2, not accepted."
    if (s.item->asked)
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-review-asked", lucide::messageSquare,
                                stelvane::words::t(QStringLiteral("You asked: {note}"),
                                                   {{QStringLiteral("note"), s.item->asked->note}}),
                                stelvane::words::t(s.item->asked->status == u"rejected"
                                                       ? QStringLiteral("Of {version}, not accepted.")
                                                       : QStringLiteral("Of {version}, changes asked for."),
                                                   {{QStringLiteral("version"), s.item->asked->version}}))}));

}

// The tile, name and version, and "Start review".
void ReviewItemScreen::headSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    QPointer<ReviewItemScreen> self(this);
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const std::shared_ptr<const PluginPack> &pack = b.pack;
    QStringList under;
    const QString tagline = pack ? pack->tagline : v.tagline;
    // The pack's values come before the record's, as the pack is what is being reviewed. A
    // developer without a name is shown as "@?".
    const QString dev = (pack ? pack->developer : v.developer).value_or(QStringLiteral("?"));
    if (!tagline.isEmpty())
        under << tagline;
    under << QStringLiteral("@") + dev;
    under << market::MarketWords::statusWords(v);
    // The face from the pack read here, else from the record; its picture laid over.
    std::shared_ptr<QuorvelPlugin> face =
        pack ? std::make_shared<market::MarketFace>(pack->id, pack->name, pack->symbol, pack->hue)
             : std::static_pointer_cast<QuorvelPlugin>(market::MarketFace::of(v));
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("market-review-head"));
    auto *row = new QHBoxLayout(head);
    const int pad = int(b.t->space(3));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(pad);
    row->addWidget(new HeadTile(std::move(face), s.icon, 2.4 * b.rem, kit::settings_kit::bevel(*b.t)), 0,
                   Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    auto *name = new QLabel(title());
    // A QLabel takes text that looks like markup for rich text unless told otherwise. This name
    // comes from the submission and has to show as it was written.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    kit::inkLabel(name, kit::pageText(*b.t, b.t->fontSize(QStringLiteral("lg")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, false, 0,
                                      QStringLiteral("semibold")),
                  b.t->color(QStringLiteral("app-ink")));
    words->addWidget(name);
    auto *line = new QLabel(under.join(QStringLiteral(" · ")));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    kit::inkLabel(line, kit::pageText(*b.t, b.t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)), b.t->color(QStringLiteral("app-ink-2")));
    words->addWidget(line);
    row->addLayout(words, 1);
    QList<QWidget *> rows{head};
    // Starting is offered only for a submission nobody has taken up yet. The row is disabled while
    // any decision is being sent, but its words change only when that decision is "start".
    if (v.status == u"submitted")
        rows << marketRow("market-review-start", lucide::play, s.deciding == u"start" ? tr("Starting…") : tr("Start review"),
                        tr("Its developer sees it's being reviewed."), [self] {
                            if (self)
                                self->startReview();
                        },
                        s.deciding.has_value());
    col->addWidget(new kit::PaneSection(QString(), rows));
}

// What it can do, as on a phone, and what acts on texts or reaches outside.
void ReviewItemScreen::abilitySections(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const brisomar::TokensPtr &t = b.t;
    market::ReviewItemState &s = *_state;
    const std::shared_ptr<const PluginPack> &pack = b.pack;
    QList<QWidget *> rows;
    if (!pack) {
        rows << marketRow(QString(), lucide::info, tr("It doesn't load here, so what it can do can't be said: see Checks."));
    } else {
        const int pad = int(t->space(3));
        for (const PluginReach &r : PackRules::packReaches(*pack, QStringLiteral("phone")))
            rows << marketLine(this, reachIcon(r.icon), r.title, r.text, pad);
        for (const QString &a : PackRules::packAdds(*pack, QStringLiteral("phone")))
            rows << marketLine(this, lucide::plus, a, {}, pad);
        // What is new can be said only when the previous version's pack was read and compared, and
        // the heading appears only if something was really added.
        if (s.previousPack && s.grew) {
            const market::PackGrowth &grew = *s.grew;
            if (!grew.adds.isEmpty() || !grew.reaches.isEmpty()) {
                auto *heading = new QLabel(tr("New in this version:"));
                heading->setObjectName(QStringLiteral("market-review-new"));
                heading->setContentsMargins(pad, pad, pad, 0);
                heading->setTextFormat(Qt::PlainText);
                kit::inkLabel(heading, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, false, 0, QStringLiteral("semibold")),
                              t->color(QStringLiteral("app-ink")));
                rows << heading;
                for (const PluginReach &r : grew.reaches)
                    rows << marketLine(this, reachIcon(r.icon), r.title, r.text, pad);
                for (const QString &a : grew.adds)
                    rows << marketLine(this, lucide::plus, a, {}, pad);
            }
        }
    }
    auto *what = new kit::PaneSection(tr("What it can do"), rows, tr("As on a phone, where it does the most."));
    what->setObjectName(QStringLiteral("market-review-what"));
    col->addWidget(what);

    const QStringList risky = pack ? s.risky : QStringList();
    QList<QWidget *> looks;
    // The box grows with its lines up to a limit: 5 lines take 2 + 5 * 1.2 = 8 rem, and from 9
    // lines on it stays at 12. Both are multiplied by the text scale.
    if (risky.isEmpty())
        looks << marketRow(QString(), lucide::check, tr("Nothing: it only tags and sorts."));
    else
        looks << monoBox(risky, false, std::min(12.0, 2.0 + risky.size() * 1.2) * stelvane::view::textScaleAt(this));
    if (s.previousPack && s.riskySince) {
        auto *since = new QLabel(QStringLiteral("Since ") + s.item->previous->version + u':');
        since->setTextFormat(Qt::PlainText);
        since->setContentsMargins(int(t->space(3)), int(t->space(2)), int(t->space(3)), 0);
        kit::inkLabel(since, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, false, 0, QStringLiteral("semibold")), t->color(QStringLiteral("app-ink")));
        looks << since;
        const QStringList &changed = *s.riskySince;
        // Drawn as a diff, with a lower limit than the list above: 2 + 5 * 1.2 reaches the 8 rem
        // at five lines.
        looks << monoBox(changed, true, std::min(8.0, 2.0 + changed.size() * 1.2) * stelvane::view::textScaleAt(this));
    }
    auto *closely = new kit::PaneSection(tr("Look closely"), looks,
                                         tr("What acts on texts or reaches outside it, set apart from its phrases."));
    closely->setObjectName(QStringLiteral("market-review-risky"));
    col->addWidget(closely);
}

// The checks worked out here.
namespace {

// A digest that may wrap: a zero-width space after every 16 digits.
QString wrappingDigest(const QString &hex)
{
    // The 64 digits of a SHA-256 become four groups with three invisible breaks between them, 67
    // characters in all. The result is for showing only, since it no longer equals the digest.
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 16) {
        if (i > 0)
            out += QChar(0x200B);
        out += hex.mid(i, 16);
    }
    return out;
}

// The reviewer's note to the developer, in the kit's field edge.
QPlainTextEdit *reviewNoteField(const QString &note)
{
    // Held to what the Marketplace takes, as typed: nothing is cut on sending.
    MarketTextAreaFields f;
    // This is a free function without a tr of its own, so it borrows the screen's, and the words
    // are translated in the same context as the rest of the page.
    f.label = ReviewItemScreen::tr("Note");
    f.hint = ReviewItemScreen::tr(
        "A note for the developer: what to change, or why not. Needed to ask for changes or to reject.");
    // The same limit that approve and ask pass to noteFor; the two have to be changed together.
    f.most = 2000;
    f.leastLines = 3;
    f.mostLines = 10;
    auto *field = new MarketTextArea(std::move(f), note);
    field->setObjectName(QStringLiteral("market-review-note"));
    return field;
}

} // namespace

void ReviewItemScreen::checksSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const std::shared_ptr<const PluginPack> &pack = b.pack;
    QList<QWidget *> rows;
    if (s.packageDigest == v.sha256)
        rows << marketRow("market-review-sha", lucide::check, tr("SHA-256 matches"), wrappingDigest(s.packageDigest));
    else
        rows << marketRow("market-review-sha", lucide::triangleAlert, tr("SHA-256 doesn't match"),
                        QStringLiteral("Worked out here: ") + wrappingDigest(s.packageDigest) +
                            QStringLiteral(". The store says: ") + wrappingDigest(v.sha256) + u'.');
    rows << marketRow("market-review-canonical", s.sentCanonical ? lucide::check : lucide::triangleAlert,
                    s.sentCanonical ? tr("Sent canonical") : tr("Not sent canonical"));
    // The digest can match while the package names another plug-in or version than the record
    // does. The row appears only then, and gives both pairs.
    if (pack && (pack->id != v.plugin || pack->version != v.version))
        rows << marketRow(QString(), lucide::triangleAlert,
                        QStringLiteral("Its file says %1 %2, the submission %3 %4")
                            .arg(pack->id, pack->version, v.plugin, v.version));
    const QList<PackIssue> issues = s.parse ? s.parse->issues : QList<PackIssue>();
    if (issues.isEmpty()) {
        rows << marketRow(QString(), lucide::check, tr("No problems found"));
    } else {
        // Each line reads severity, code, path and message, such as "warning long-name at name:
        // Too long"; the " at " part is left out when the issue has no path.
        const QStringList lines = market::MarketWords::issueLines(int(issues.size()), [&](int i) {
            const PackIssue &is = issues[i];
            return QString(is.severity == PackSeverity::error ? "error" : "warning") + u' ' + is.code +
                   (is.path.isEmpty() ? QString() : QStringLiteral(" at ") + is.path) + QStringLiteral(": ") +
                   is.message;
        });
        rows << monoBox(lines, false, std::min(12.0, 1.5 + lines.size() * 1.2));
    }
    auto *checks = new kit::PaneSection(tr("Checks"), rows);
    checks->setObjectName(QStringLiteral("market-review-checks"));
    col->addWidget(checks);
}

// The file as sent.
void ReviewItemScreen::fileSections(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    market::ReviewItemState &s = *_state;
    auto *file = new kit::PaneSection(tr("The file"), {monoBox(s.fileLines, false, 22)});
    file->setObjectName(QStringLiteral("market-review-manifest"));
    col->addWidget(file);
}

// What changed since the version it replaces and since review asked.
void ReviewItemScreen::changesSections(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    market::ReviewItemState &s = *_state;
    // Shows the diff if there is one; otherwise the row says, in this order, that the two are too
    // different, that the comparison is still running, or that it failed.
    const auto changes = [&](const char *key, const QString &heading, const std::optional<QStringList> &diff,
                             bool tooDifferent) {
        QWidget *body = nullptr;
        if (diff)
            body = monoBox(*diff, true, 14);
        else
            body = marketRow(QString(), lucide::info,
                           tooDifferent ? tr("Too different to compare here")
                                        : (s.comparing ? tr("Comparing…") : tr("Couldn't compare them.")));
        auto *section = new kit::PaneSection(heading, {body});
        section->setObjectName(QString::fromLatin1(key));
        col->addWidget(section);
    };
    // This block and the next are independent: both show when there is a replaced version and an
    // earlier request, and the section stays empty when there is neither.
    if (s.item->previous)
        changes("market-review-diff", QStringLiteral("Changes since ") + s.item->previous->version,
                s.sincePreviousShown, s.previousTooDifferent);
    if (s.item->asked)
        changes("market-review-diff-asked", tr("Changes since you asked"), s.sinceAskedShown, s.askedTooDifferent);
}

// Its listing.
void ReviewItemScreen::listingSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const double rem = b.rem;
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const std::shared_ptr<const PluginPack> &pack = b.pack;
    QList<QWidget *> rows;
    const QStringList shas = ReviewRules::shotShas(s);
    if (shas.isEmpty()) {
        rows << marketRow(QString(), lucide::image, tr("No screenshots."));
    } else {
        auto *strip = new QWidget;
        auto *lay = new QHBoxLayout(strip);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(int(rem * 0.5));
        const int height = int(rem * 14);
        // Pictures arrive one by one, and their state is kept by index, so i has to follow the
        // order of shotShas.
        for (int i = 0; i < shas.size(); ++i) {
            QWidget *cell = nullptr;
            // Tested in this order: a picture that is there, one still under way, one that failed
            // to load, and last one that arrived but can't be shown, with its own note if it has
            // one.
            if (s.pictures.contains(i))
                cell = new ShotCell(s.pictures.value(i), {}, height);
            else if (!s.picturesDone.contains(i))
                cell = new ShotCell(std::nullopt, QStringLiteral("…"), height);
            else if (s.picturesFailed.contains(i))
                cell = new ShotCell(std::nullopt, tr("Couldn't load this picture. Refresh to try again."), height);
            else
                cell = new ShotCell(std::nullopt, s.pictureNotes.value(i, tr("Can't show this picture here")), height);
            cell->setObjectName(QStringLiteral("market-review-shot-%1").arg(i));
            lay->addWidget(cell);
        }
        lay->addStretch(1);
        auto *scroller = new QScrollArea;
        // The strip is filled before it is handed over, because a scroll area that doesn't resize
        // its widget gives it the size it asks for at that moment. Wider than the page, it scrolls
        // sideways.
        scroller->setWidget(strip);
        scroller->setFrameShape(QFrame::NoFrame);
        // One rem taller than the cells, so that the horizontal scroll bar has room below them.
        scroller->setFixedHeight(height + int(rem));
        scroller->viewport()->setAutoFillBackground(false);
        rows << scroller;
    }
    if (pack && !pack->whatsNew.isEmpty())
        rows << marketRow(QString(), lucide::sparkles, tr("What's new"), pack->whatsNew);
    // Takes the pack's contact, then the record's, and "None" only when both are missing.
    rows << marketRow(QString(), lucide::link, tr("Help link or email"),
                    (pack ? pack->support : v.support).value_or(v.support.value_or(tr("None"))));
    for (const market::SubmissionNote &n : v.notes) {
        if (n.by == u"developer") {
            rows << marketRow(QString(), lucide::messageSquare, tr("The developer's notes"), n.text);
            // Only the first of the developer's notes is shown.
            break;
        }
    }
    auto *listing = new kit::PaneSection(tr("Its listing"), rows, {},
                                         tr("Check the screenshots show no real person's texts or number."));
    listing->setObjectName(QStringLiteral("market-review-listing"));
    col->addWidget(listing);
}

// The developer and their earlier submissions.
void ReviewItemScreen::developerSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const QColor danger = b.danger;
    QPointer<ReviewItemScreen> self(this);
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const market::DeveloperView &d = s.item->developer;
    QStringList under{s.item->submission.verified ? tr("Number verified") : tr("Number not verified")};
    if (d.blocked)
        under << tr("blocked");
    QList<QWidget *> rows{marketRow("market-review-developer",
                                  s.item->submission.verified ? lucide::badgeCheck : lucide::userRound,
                                  ReviewRules::developerTitle(d, v.developer), under.join(QStringLiteral(" · ")))};
    // Blocking is addressed by the developer's id, so without one there is no row. The danger
    // colour marks blocking but not letting someone back.
    if (!d.id.isEmpty())
        rows << marketRow("market-review-block", d.blocked ? lucide::check : lucide::ban,
                        d.blocked ? tr("Let them submit again") : tr("Block this developer"), {},
                        [self] {
                            if (self)
                                self->blockDeveloper();
                        },
                        _acting, d.blocked ? std::nullopt : std::optional<QColor>(danger));
    // Shows the first eight earlier submissions at most, in the order they came.
    for (int i = 0; i < s.item->history.size() && i < 8; ++i) {
        const auto &h = s.item->history[i];
        rows << marketRow(QString(), lucide::clock, h.version + QStringLiteral(" · ") + market::MarketWords::statusWords(h),
                        market::MarketWords::date(h.submittedAt));
    }
    col->addWidget(new kit::PaneSection(tr("The developer"), rows));
}

// "Withdraw <previous> too", its switch bound to the state's choice.
QWidget *ReviewItemScreen::withdrawPreviousRow(const QString &title)
{
    QPointer<ReviewItemScreen> self(this);
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(QStringLiteral("market-review-revoke-previous-switch"));
    sw->setAccessibleName(title);
    // The value is set before the callback, so that showing the present choice isn't reported as a
    // new one.
    sw->setValue(_state->withdrawPreviousToo);
    sw->setOnChanged([self](bool on) {
        if (self)
            self->_state->setWithdrawPreviousToo(on);
    });
    kit::SettingRowFields f = kit::SettingRowFields::titled(title);
    f.icon = lucide::archive;
    f.subtitle = tr("Off: devices that haven't updated keep it. On: it's switched off on each of them.");
    f.valueWidget = sw;
    // Pressing anywhere on the row flips the choice as the switch does. The choice lives in the
    // state and is part of the decision stamp, so a rebuilt row shows it as it stands.
    f.onPress = [self] {
        if (self)
            self->_state->setWithdrawPreviousToo(!self->_state->withdrawPreviousToo);
    };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("market-review-revoke-previous"));
    return row;
}

// The decision.
void ReviewItemScreen::decisionSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const brisomar::TokensPtr &t = b.t;
    const QColor danger = b.danger;
    QPointer<ReviewItemScreen> self(this);
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const market::ReviewKeyFacts &key = b.key;
    // Empty when approving is open, otherwise the reason it isn't. It disables the approve row
    // below and is shown under the section.
    const auto why = ReviewRules::approveWhy(s, key);
    const bool waiting = ReviewRules::waiting(v);
    QList<QWidget *> rows;
    if (s.held && s.heldForSignIn) {
        rows << marketRow("market-review-signin-reason", lucide::shieldCheck,
                        tr("The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept."),
                        {}, {}, false, danger);
    }
    // A held decision can be sent again as it is, after a sign-in or once the Marketplace can be
    // reached. The row is disabled while one is being sent.
    if (s.held && (s.unreachable || s.heldForSignIn)) {
        if (s.unreachable)
            rows << marketRow(QString(), lucide::globe, market::MarketError::unreachable().message());
        rows << marketRow("market-review-again", lucide::refreshCw, tr("Try again"), {}, [self] {
            if (self)
                self->sendHeld();
        },
                        s.deciding.has_value());
    }
    // A new field for each build, filled with the text that rebuild saved. From the next line on,
    // note() and setNote() work on this one, while the old field goes with its section.
    auto *field = reviewNoteField(_note);
    _noteField = field;
    rows << field;
    // Offered only while this version waits for a decision and replaces another. Without the
    // previous version's digest the row is shown disabled and says why, instead of offering a
    // switch that couldn't be carried out.
    if (s.item->previous && waiting) {
        if (s.previousDigest)
            rows << withdrawPreviousRow(QStringLiteral("Withdraw %1 too").arg(s.item->previous->version));
        else
            rows << marketRow("market-review-revoke-previous-off", lucide::archive,
                            QStringLiteral("Withdraw %1 too").arg(s.item->previous->version),
                            tr("Can't from here: the copy of it the Marketplace sent doesn't check out on this device."),
                            {}, true);
    }
    QString approveLine = tr("Signed here with this device's key, and listed.");
    const auto shown = ReviewRules::listingView(s);
    // The developer's wish to list it themselves comes first; the line about an unlisted plug-in
    // is used only without it.
    if (v.list == u"later")
        approveLine = tr("Its developer asked to list it themselves once it's approved.");
    else if (shown && shown->listing == u"unlisted")
        approveLine = tr("Signed here with this device's key, and listed, unless its developer took it off the Marketplace.");
    rows << marketRow("market-review-approve", lucide::circleCheck,
                    s.deciding == u"approve" ? tr("Approving…") : tr("Approve and list"), approveLine,
                    [self] {
                        if (self)
                            self->approve();
                    },
                    why.has_value() || s.deciding.has_value());
    rows << marketRow("market-review-changes", lucide::pencil,
                    s.deciding == u"changes" ? tr("Asking…") : tr("Ask for changes"), {},
                    [self] {
                        if (self)
                            self->ask(QStringLiteral("changes"));
                    },
                    !waiting || s.deciding.has_value());
    // Rejecting stays open after changes were asked for, which asking for changes again does not.
    rows << marketRow("market-review-reject", lucide::ban,
                    s.deciding == u"reject" ? tr("Rejecting…") : tr("Reject"), {},
                    [self] {
                        if (self)
                            self->ask(QStringLiteral("reject"));
                    },
                    !(waiting || v.status == u"changes_requested") || s.deciding.has_value(), danger);
    col->addWidget(new kit::PaneSection(tr("The decision"), rows));
    // The reason is shown only while a decision is awaited; for an item already decided the
    // disabled row is enough.
    if (why && waiting) {
        // Why approving is closed, in the danger colour.
        auto *note = new QLabel(*why);
        note->setObjectName(QStringLiteral("market-review-approve-why"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        kit::inkLabel(note, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)), danger);
        col->addWidget(note);
    }
}

// Its listing now, withdrawing this version, and the closing line.
void ReviewItemScreen::listingNowSection(ReviewBuild &b)
{
    QVBoxLayout *col = b.col;
    const QColor danger = b.danger;
    QPointer<ReviewItemScreen> self(this);
    market::ReviewItemState &s = *_state;
    const market::SubmissionView &v = s.item->submission.view;
    const market::ReviewKeyFacts &key = b.key;
    // Without a listing the whole group is left out, the withdrawal and the held action's row
    // included.
    if (const auto shown = ReviewRules::listingView(s)) {
        QList<QWidget *> rows;
        const bool listed = shown->listing == u"listed";
        if (listed)
            rows << marketRow("market-review-unlist", lucide::eyeOff, tr("Unlist"), shown->version + QStringLiteral(" is listed."),
                            [self] {
                                if (self)
                                    self->setListed(false);
                            },
                            _acting);
        else
            rows << marketRow("market-review-relist", lucide::store, tr("List again"),
                            shown->version + QStringLiteral(" isn't listed."),
                            [self] {
                                if (self)
                                    self->setListed(true);
                            },
                            _acting);
        // Only an approved version that review hasn't withdrawn yet can be withdrawn. If a rule
        // forbids it, the row stays but is disabled, with the rule's reason in place of the usual
        // line.
        if (v.status == u"approved" && !v.withdrawnByReview()) {
            const auto no = ReviewRules::revokeWhy(s, key);
            rows << marketRow("market-review-revoke", lucide::archive, tr("Withdraw this version"),
                            no.value_or(tr("Switched off on every device that has it, with your reason.")),
                            [self] {
                                if (self)
                                    self->withdraw();
                            },
                            _acting || no.has_value(), danger);
        }
        if (_heldAct) {
            // Pressed, the sign-in page opens again, for when it was closed.
            rows << marketRow("market-review-act-signin-reason", lucide::shieldCheck,
                            tr("The Marketplace wants a fresh admin sign-in for that."), {},
                            [self] {
                                if (self)
                                    self->pushSignIn(QStringLiteral("act"));
                            },
                            false, danger);
        }
        auto *now = new kit::PaneSection(tr("Its listing now"), rows);
        now->setObjectName(QStringLiteral("market-review-listing-now"));
        col->addWidget(now);
    }
    if (v.withdrawnByReview())
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow(QString(), lucide::triangleAlert,
                                stelvane::words::t(QStringLiteral("Withdrawn by review: {why}"),
                                                   {{QStringLiteral("why"), v.revokedWhy.value_or(QString())}}),
                                {}, {}, false, danger)}));
    // Added in every case, so this last section is never empty and the page always ends with the
    // date it was sent.
    auto *closing = new QLabel(stelvane::words::t(v.list == u"later"
                                                      ? QStringLiteral("Sent {date} · its developer lists it themselves")
                                                      : QStringLiteral("Sent {date}"),
                                                  {{QStringLiteral("date"), market::MarketWords::date(v.submittedAt)}}));
    closing->setObjectName(QStringLiteral("market-review-sent"));
    closing->setTextFormat(Qt::PlainText);
    kit::inkLabel(closing, kit::pageText(*b.t, b.t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)), b.t->color(QStringLiteral("app-ink-2")));
    col->addWidget(closing);
}

} // namespace quorvel::plugins_screens

/*
 * Shows a reviewer what the Marketplace holds for review and leads on to the pages where it is
 * handled. Reads go through the ReviewQueueState; its changed signal, not the read's caller,
 * redraws the screen, and rebuild picks what to show from the error and queue it finds there. The
 * wording of rows sits in ReviewQueueRules, which keeps no state. The screen may go while a read
 * or a signing is under way, so callbacks hold it in a QPointer and test it after a wait. Nothing
 * is drawn until a theme is found above the widget.
 */
#include "quorvel_screens/plugins/review_queue_page.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/friends/skeleton_people.h"

#include "quorvel_screens/plugins/market_block.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/plugins/market_flows.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_screens/plugins/report_pages.h"
#include "quorvel_screens/plugins/review_item_page.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_messaging/market/review_loads.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/review.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;

} // namespace

void marketLeaveOnEscape(QWidget *page)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // Limits the key to the page that has the focus inside it. Several such pages can be stacked
    // in one window, each with its own Escape, and Qt's default window-wide context could match
    // more than one of them and fire none.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [page] {
        // The navigator is looked up when the key is pressed, as the page is not yet pushed when
        // the shortcut is made. With nothing to pop, the key does nothing.
        if (auto *nav = stelvane::view::Navigator::of(page); nav && nav->canPop())
            nav->maybePop();
    });
}

namespace {

} // namespace

QString ReviewQueueRules::rowHint(const market::ReviewRow &row, const std::optional<QString> &current)
{
    QStringList parts;
    if (row.isUpdate)
        parts << (current ? QStringLiteral("Update from ") + *current : QStringLiteral("Update"));
    else
        parts << QStringLiteral("New plugin");
    if (row.again)
        parts << QStringLiteral("sent again after changes");
    if (!row.newPermissions.isEmpty())
        parts << QStringLiteral("can now: ") + row.newPermissions.join(QStringLiteral(", "));
    if (!row.verified)
        parts << QStringLiteral("developer not verified");
    if (row.blocked)
        parts << QStringLiteral("developer blocked");
    return parts.join(QStringLiteral(" · "));
}

QString ReviewQueueRules::rowTitle(const market::ReviewRow &row)
{
    const market::SubmissionView &s = row.view;
    // A submission without a name is shown by its plug-in id, so the title still tells which one
    // it is.
    return (s.name.isEmpty() ? s.plugin : s.name) + u' ' + s.version + QStringLiteral(" · @") +
           s.developer.value_or(QStringLiteral("?"));
}

std::optional<QString> ReviewQueueRules::currentOf(const QString &plugin, const market::ReviewQueue &queue,
                                                   const market::MarketState *market)
{
    // Decided rows are searched before open ones and the first match wins, so the order of this
    // pair matters if both hold a listed version of the plug-in.
    for (const auto *rows : {&queue.recent, &queue.open}) {
        for (const market::ReviewRow &r : *rows) {
            // An approved version that was unlisted or revoked is passed over, and the search goes
            // on to older answers or the catalogue.
            if (r.view.plugin == plugin && r.view.status == u"approved" && r.view.listing && !r.view.revokedAt)
                return r.view.version;
        }
    }
    // Reached only when no row of the queue matched. Without a market or a catalogue read so far
    // the result is nullopt, and rowHint then says "Update" with no version.
    if (market && market->catalogue()) {
        for (const market::CatalogEntry &e : market->catalogue()->plugins) {
            if (e.id == plugin)
                return e.version;
        }
    }
    return std::nullopt;
}

QString ReviewQueueRules::keyHint(const QString &key, bool trusted)
{
    return key.left(12) + QStringLiteral("… · ") +
           (trusted ? QStringLiteral("trusted by this build")
                    : QStringLiteral("not trusted by this build: its approvals wouldn't install"));
}

ReviewQueueScreen::ReviewQueueScreen(ReviewQueueInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("review-queue"));
    const market::MarketApi api =
        _in.market ? _in.market->api() : market::MarketApi(QString(), nullptr);
    _state = new market::ReviewQueueState(api, _in.market, this);
    _state->loading = true;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page's own background show through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    QPointer<ReviewQueueScreen> self(this);
    // A change that comes before the first build is not drawn: the columns need the theme. Nothing
    // is lost, because the first rebuild reads the state as it is by then.
    connect(_state, &market::ReviewQueueState::changed, this, [self] {
        if (self && self->_built)
            self->rebuild();
    });
    // The task starts running at once and goes on after this handle is dropped, so the constructor
    // doesn't wait for the Marketplace.
    auto reading = refresh();
    Q_UNUSED(reading);
}

ReviewQueueScreen::~ReviewQueueScreen() = default;

// Touches nothing of the screen after the wait, since it may be gone by then. The redraw comes
// from the changed connection made in the constructor.
QCoro::Task<void> ReviewQueueScreen::refresh()
{
    QPointer<ReviewQueueScreen> self(this);
    auto reading = _state->read();
    co_await std::move(reading);
    Q_UNUSED(self);
}

bool ReviewQueueScreen::event(QEvent *e)
{
    // Builds once, at the first Polish or Show that finds a theme above the widget. If Polish
    // comes too early, Show tries again; after that only the state's changes rebuild the list.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        _built = true;
        rebuild();
    }
    return QWidget::event(e);
}

// Builds one row for either list. The queue is dereferenced unchecked, so call this only where
// rebuild has made sure there is one. A decided row starts its hint with the outcome and carries
// the date of its last update; a waiting one carries the date it was sent.
QWidget *ReviewQueueScreen::rowOf(const market::ReviewRow &row, bool decided)
{
    const auto current = ReviewQueueRules::currentOf(row.view.plugin, *_state->queue, _in.market.data());
    QString sub = ReviewQueueRules::rowHint(row, current);
    if (decided)
        sub = market::MarketWords::statusWords(row.view) + QStringLiteral(" · ") + sub;
    kit::SettingRowFields f = kit::SettingRowFields::titled(ReviewQueueRules::rowTitle(row));
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    // The tile follows the theme's rem: at 16 pixels it is 29.6 pixels. The same 16 stands in when
    // no theme is found.
    f.lead = new PluginTile(market::MarketFace::of(row.view), 1.85 * (t ? t->lenOf(QStringLiteral("1rem")) : 16));
    f.subtitle = sub;
    f.value = market::MarketWords::date(decided ? row.view.updatedAt : row.view.submittedAt);
    QPointer<ReviewQueueScreen> self(this);
    // The press keeps the id rather than the row, because the queue the row belongs to can be
    // replaced by a later read.
    const QString sid = row.view.sid;
    f.onPress = [self, sid] {
        if (self)
            self->openItem(sid);
    };
    auto *w = new kit::SettingRow(std::move(f));
    w->setObjectName(QStringLiteral("review-row-") + row.view.sid);
    return w;
}

// This device's review key: copied to share, or retired.
QWidget *ReviewQueueScreen::keySection()
{
    QPointer<ReviewQueueScreen> self(this);
    const market::MarketApi api = _in.market ? _in.market->api() : market::MarketApi(QString(), nullptr);
    const auto signer = api.signer();
    // Without a signer there is no key to show; rebuild then leaves the section out.
    if (!signer)
        return nullptr;
    const QString key = QString::fromLatin1(signer->publicKey().toBase64());
    const QSet<QString> retired = _in.installed ? _in.installed->retiredKeys() : QSet<QString>();
    const QStringList keys = _in.market ? _in.market->trustedKeys() : stelvane::plugin_kit::Review::builtInKeys();
    // A key on the trusted list still counts as not trusted once this device has a retirement for
    // it.
    const bool trusted = keys.contains(key) && !retired.contains(key);
    return new kit::PaneSection(
        QString(),
        {marketRow("review-key", lucide::keyRound, tr("This device's review key"),
                  ReviewQueueRules::keyHint(key, trusted),
                  [self, key] {
                      // Copies the whole key, not the 12 characters shown in the hint. The copy
                      // needs nothing of the screen; only the toast does.
                      QGuiApplication::clipboard()->setText(key);
                      if (self)
                          kit::common::toast(self, tr("Key copied"));
                  }),
         marketRow("review-retire", lucide::archive, tr("Make a retirement for this key"),
                  tr("Signed by this key, copied to keep offline. Nothing is sent."), [self] {
                      if (self)
                          self->retire();
                  })});
}

// Draws the list anew from the state. The order of the branches is the rule: no_identity and
// not_admin take the place of the queue even if one was read earlier, while other errors do so
// only when there is no queue. With an earlier queue at hand they become a row above it, so a
// failed refresh doesn't empty the screen.
void ReviewQueueScreen::rebuild()
{
    QVBoxLayout *col = freshMarketList(this, _column, _list);
    if (!col)
        return; // no theme above it any more: it is going
    QPointer<ReviewQueueScreen> self(this);
    auto again = [self] {
        if (self) {
            auto t = self->refresh();
            Q_UNUSED(t);
        }
    };
    const auto &err = _state->error;
    const auto &queue = _state->queue;
    const QString code = err ? err->code() : QString();
    if (err && code == u"no_identity") {
        col->addWidget(new kit::PaneSection(QString(), {marketRow("review-who", lucide::keyRound, err->message())}));
    } else if (err && code == u"not_admin" && _in.admin) {
        // A plain lambda that calls a static coroutine: the pointer is copied into the coroutine's
        // own frame, so the read doesn't depend on this closure staying alive.
        auto after = [self]() -> QCoro::Task<void> { return signedIn(self); };
        col->addWidget(new AdminSignIn(_in.admin, after, _in.reviewer, QStringLiteral("review-signin")));
    } else if (err && code == u"not_admin") {
        // With no admin call to sign in through, all the page can offer is to read again.
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("review-not-admin", lucide::shieldCheck, err->message()),
                        marketRow("review-again", lucide::refreshCw, tr("Try again"), {}, again)}));
    } else if (err && code == u"unreachable" && !queue) {
        col->addWidget(marketUnreachable(QStringLiteral("review-again"), again));
    } else if (err && !queue) {
        col->addWidget(MarketBlock::failed(err->message(), QStringLiteral("review-error")).build());
    } else if (!queue) {
        col->addWidget(new SkeletonPeople({tr("Loading"), 4, 34, true, std::nullopt, true}, this));
    } else {
        if (err)
            col->addWidget(new kit::PaneSection(QString(), {marketRow("review-error", lucide::globe, err->message())}));
        if (queue->open.isEmpty())
            col->addWidget(new kit::PaneSection(
                QString(), {marketRow("review-none", lucide::check, tr("Nothing waits for review."))}));
        // Each status gets its own section, in this order whatever the order of the rows, and a
        // status without rows gets no heading.
        const std::pair<const char *, const char *> groups[] = {
            {"submitted", "Waiting"}, {"in_review", "In review"}, {"changes_requested", "Changes asked for"}};
        for (const auto &[status, title] : groups) {
            QList<QWidget *> rows;
            for (const market::ReviewRow &r : queue->open) {
                if (r.view.status == QLatin1String(status))
                    rows << rowOf(r, false);
            }
            if (!rows.isEmpty())
                col->addWidget(new kit::PaneSection(tr(title), rows));
        }
        // These two rows stand even when nothing waits for review, as reports are counted apart
        // from the submissions.
        col->addWidget(new kit::PaneSection(
            QString(),
            {marketRow("review-reports", lucide::flag,
                      QStringLiteral("Reports · %1 open").arg(queue->count(QStringLiteral("reports"))), {},
                      [self] {
                          if (self)
                              self->openReports(false);
                      }),
             marketRow("review-people", lucide::userRound,
                      QStringLiteral("Reports of people · %1 open").arg(queue->count(QStringLiteral("abuse"))), {},
                      [self] {
                          if (self)
                              self->openReports(true);
                      })}));
        if (!queue->recent.isEmpty()) {
            QList<QWidget *> rows;
            for (const market::ReviewRow &r : queue->recent)
                rows << rowOf(r, true);
            col->addWidget(new kit::PaneSection(tr("Decided lately"), rows));
        }
    }
    // Outside the branches above, so the key can be copied or retired even while the queue can't
    // be read.
    if (QWidget *keys = keySection())
        col->addWidget(keys);
    col->addStretch(1);
    _column->addWidget(_list);
}

// Runs after the sign-in form has done its part and reads the queue again. If the Marketplace
// still answers not_admin, that is thrown to the form that awaits this; any other error ends it
// normally and is left to rebuild. The screen is not touched after the wait.
QCoro::Task<void> ReviewQueueScreen::signedIn(QPointer<ReviewQueueScreen> self)
{
    if (!self)
        co_return;
    auto reading = self->_state->read();
    const auto still = co_await std::move(reading);
    if (still && still->code() == u"not_admin")
        throw stelvane::UserError(still->message());
}

void ReviewQueueScreen::openItem(const QString &sid)
{
    const market::MarketApi api = _in.market ? _in.market->api() : market::MarketApi(QString(), nullptr);
    // The item page gets the same trusted keys as keySection uses: the market's list, or the
    // built-in one when there is no market.
    auto *item = new ReviewItemScreen(api, sid, _in.installed,
                                      _in.market ? _in.market->trustedKeys() : stelvane::plugin_kit::Review::builtInKeys(),
                                      _in.store, _in.registry);
    item->setAdmin(_in.admin, _in.reviewer);
    brisomar::QuorvelPageOptions o;
    o.heading = item->title();
    o.body = item;
    auto *again = new brisomar::IconTap(lucide::refreshCw, tr("Refresh"));
    again->setIconSize(20);
    again->setObjectName(QStringLiteral("market-review-refresh"));
    QPointer<ReviewItemScreen> shown(item);
    // The item is the connection's context, so the button goes quiet once the item is destroyed.
    connect(again, &QAbstractButton::clicked, item, [shown] {
        if (shown) {
            auto t = shown->state().read();
            Q_UNUSED(t);
        }
    });
    o.trailing = {again};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("market-review-page"));
    marketLeaveOnEscape(page);
    // The title names the plug-in once it is read.
    QPointer<brisomar::QuorvelPage> framed(page);
    connect(item, &ReviewItemScreen::titleChanged, page, [framed](const QString &title) {
        // The heading belongs to the frame, not to the item, so its label is looked up by object
        // name. Renaming that label would leave the first title standing without any error.
        if (auto *label = framed ? framed->findChild<QLabel *>(QStringLiteral("page-title")) : nullptr)
            label->setText(title);
    });
    QPointer<ReviewQueueScreen> self(this);
    // The push can give no route, and then there is no return to listen for. Otherwise coming back
    // reads the queue again, since a decision made on the item page moves its row.
    if (stelvane::view::Route *route = kit::common::push(this, page)) {
        // Back at the queue: read it again.
        connect(route, &stelvane::view::Route::popped, this, [self] {
            if (self) {
                auto t = self->refresh();
                Q_UNUSED(t);
            }
        });
    }
}

// Both kinds of report share one base class, so the frame and the refresh button are wired once.
// Only the page for people gets reviewerKeys.
void ReviewQueueScreen::openReports(bool people)
{
    const market::MarketApi api = _in.market ? _in.market->api() : market::MarketApi(QString(), nullptr);
    brisomar::QuorvelPageOptions o;
    o.heading = people ? tr("Reports of people") : tr("Reports");
    ReportsScreenBase *reports = nullptr;
    if (people)
        reports = new PeopleReportsScreen(api, _in.reviewerKeys, _in.admin, _in.reviewer);
    else
        reports = new PluginReportsScreen(api, _in.admin, _in.reviewer);
    o.body = reports;
    auto *again = new brisomar::IconTap(lucide::refreshCw, tr("Refresh"));
    again->setIconSize(20);
    again->setObjectName(people ? QStringLiteral("people-reports-refresh") : QStringLiteral("reports-refresh"));
    QPointer<ReportsScreenBase> shown(reports);
    connect(again, &QAbstractButton::clicked, reports, [shown] {
        if (shown)
            shown->reload();
    });
    o.trailing = {again};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(people ? QStringLiteral("people-reports-page") : QStringLiteral("reports-page"));
    marketLeaveOnEscape(page);
    kit::common::push(this, page);
}

// Asks first, then signs with this device's key and puts the result on the clipboard as JSON.
// Nothing is signed unless the first choice is taken.
void ReviewQueueScreen::retire()
{
    QPointer<ReviewQueueScreen> self(this);
    const market::MarketApi api = _in.market ? _in.market->api() : market::MarketApi(QString(), nullptr);
    const auto signer = api.signer();
    if (!signer)
        return;
    // The signer is captured by copy, so it stays alive through the signing even if the screen and
    // its market go.
    kit::Choice make{tr("Make the retirement"), lucide::keyRound, [self, signer] {
                         auto body = [self, signer]() -> QCoro::Task<void> {
                             try {
                                 auto signing = stelvane::plugin_kit::Review::signRetirement(
                                     signer.get(), [] { return stelvane::nowMs(); });
                                 const auto r = co_await std::move(signing);
                                 // If the screen went during the signing, the result is dropped
                                 // and the clipboard is left as it was.
                                 if (!self)
                                     co_return;
                                 QGuiApplication::clipboard()->setText(
                                     QString::fromUtf8(stelvane::dumpJson(market::RetirementJson::toJson(r))));
                                 kit::common::toast(self, tr("Retirement copied: keep it somewhere safe"));
                             } catch (const std::exception &e) {
                                 if (self)
                                     kit::common::toast(self, QString::fromUtf8(e.what()));
                             }
                         };
                         // The body is a coroutine whose captures live in the closure, not in its
                         // frame. The closure therefore has to outlast every wait, which is why it
                         // is handed over here and not just called.
                         auto t = keepRunning(std::move(body));
                         Q_UNUSED(t);
                     }};
    kit::Choice notNow{tr("Not now"), lucide::x};
    kit::ChoicesOptions o;
    o.title = tr("Make a retirement for this key?");
    o.header = sheetWords(this, tr("Keep it offline. Sending it later makes every build stop trusting this key, for good."));
    o.header->setObjectName(QStringLiteral("review-retire-words"));
    kit::common::showChoices(this, {make, notNow}, o);
}

} // namespace quorvel::plugins_screens

/*
 * Shows a person's submitted plugins as a list grouped by plugin, and one submission on a page of
 * its own. In both screens a state object does the reading and signals changed; the handler copies
 * its results into the screen's fields and schedules a rebuild, which makes the widgets afresh
 * from those fields. Rows call back into the screen for listing, withdrawing, resubmitting or
 * copying. Closing a submission's page makes the list read again. Requests can outlast a screen,
 * so code that touches it after a wait or from a row checks a QPointer first.
 */
#include "quorvel_screens/plugins/my_submissions_page.h"

#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/plugins/market_block.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/plugins/market_flows.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_entry.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_messaging/market/review_loads.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "quorvel_screens/plugins/review_queue_page.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/png_rules.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using Tone = brisomar::BrisomarToastTone;
using market::SubmissionView;

// Plain text format shows any markup in a note or a plugin's words literally instead of rendering
// it. Without a theme around the context the label comes back unstyled, with size, ink and weight
// unused.
QLabel *mineLabel(QWidget *context, const QString &text, const char *size, const QColor &ink, int weight = 400)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context)) {
        brisomar::TextStyle style =
            kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(context), ink, 1.35);
        style.weight = weight;
        kit::inkLabel(l, style, ink);
    }
    return l;
}

// A screenshot 12rem high at its PNG's proportions; half as wide while it hasn't come.
class StripShot : public QWidget {
public:
    StripShot(std::optional<QImage> picture, int height, double ratio) : _picture(std::move(picture))
    {
        // Must be worked out before the picture is scaled below. A 640 by 400 picture at height
        // 192 gives 640 / 400 * 192 = 307; with no picture the cell is 96 wide. The height test
        // avoids a division by zero, and the floor of 1 keeps a very narrow picture visible.
        const int w = _picture && _picture->height() > 0
                          ? std::max(1, int(double(_picture->width()) / _picture->height() * height))
                          : height / 2;
        setFixedSize(w, height);
        // Scaled once to device pixels, so a height of 192 at ratio 2 keeps 384 rows. Painting
        // then maps them onto the cell's rectangle without resampling the full picture at each
        // repaint.
        if (_picture)
            _picture = _picture->scaledToHeight(int(height * ratio), Qt::SmoothTransformation);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), height() * 0.08, height() * 0.08);
        p.setClipPath(clip);
        // Shows through while there is no picture and behind any transparent parts of one. The
        // clip set above rounds both alike.
        p.fillRect(rect(), t ? t->color(QStringLiteral("app-paper")) : QColor(Qt::white));
        if (_picture)
            p.drawImage(QRectF(rect()), *_picture);
    }

private:
    std::optional<QImage> _picture;
};

// Wrapped words laid out again once the page has its final width (a
// scroll bar may have come and narrowed it).
void relayOut(QWidget *list)
{
    QPointer<QWidget> guarded(list);
    // Zero delay puts this behind the current call, after the caller has added the list to its
    // page. Using the list as context drops the call if a later rebuild has deleted it.
    QTimer::singleShot(0, list, [guarded] {
        if (!guarded)
            return;
        for (QLabel *l : guarded->findChildren<QLabel *>())
            l->updateGeometry();
        // Nested layouts cache their size hints too. They are all invalidated before the outer
        // layout is activated, or it would place its children by the old heights.
        for (QLayout *lay : guarded->findChildren<QLayout *>())
            lay->invalidate();
        if (guarded->layout())
            guarded->layout()->activate();
    });
}

} // namespace

// --- the list ---

MySubmissionsScreen::MySubmissionsScreen(MySubmissionsInputs inputs, QWidget *parent) : MarketScrollPage(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("market-mine"));
    // Without a signer there is no account to read for, so loading ends here and rebuild shows the
    // block about who is signed in. With one, the read starts at once; a QCoro task keeps running
    // after its handle is dropped.
    if (api().signer()) {
        auto reading = read();
        Q_UNUSED(reading);
    } else {
        _loading = false;
    }
}

// Asked again at each use, so callers get the client the inputs give at that moment. The api
// function goes before the shared market state, and with neither a bare client is returned, so
// callers have no missing client to handle.
market::MarketApi MySubmissionsScreen::api() const
{
    if (_in.api)
        return _in.api();
    if (_in.market)
        return _in.market->api();
    return market::MarketApi(QString(), nullptr);
}

QCoro::Task<void> MySubmissionsScreen::read()
{
    // A fresh read on the client of now; one still under way is dropped.
    delete _reading;
    _reading = new market::MySubmissionsState(api(), _in.market, this);
    // The state is the sender, so the raw pointer captured here is valid whenever the handler
    // runs; deleting the state for a newer read also ends the connection.
    connect(_reading, &market::MySubmissionsState::changed, this, [this, state = _reading] {
        _loading = state->loading;
        _unreachable = state->unreachable;
        _problem = state->problem;
        // Only a list that has come replaces the old one. A reread that fails leaves the previous
        // list on screen, since rebuild looks at the loading and error fields only when _mine is
        // empty.
        if (state->mine)
            _mine = state->mine;
        scheduleRebuild();
        Q_EMIT loadingChanged();
    });
    // Nothing after this wait touches the screen, so no guard is needed here.
    auto reading = _reading->read();
    co_await std::move(reading);
}

// Listing again goes straight to changeListing, while taking a plugin off asks first. A plugin
// with a change under way is ignored, so a second press sends nothing.
void MySubmissionsScreen::setListed(const QString &plugin, bool listed)
{
    if (_changing.contains(plugin))
        return;
    // The id stands in for the name when nothing has been read or no group matches.
    QString name = plugin;
    if (_mine) {
        for (const auto &g : market::MySubmissions::groups(*_mine)) {
            if (g.plugin == plugin)
                name = g.name();
        }
    }
    QPointer<MySubmissionsScreen> self(this);
    if (listed) {
        auto t = changeListing(plugin, true);
        Q_UNUSED(t);
        return;
    }
    QList<kit::Choice> choices{{tr("Take it off the Marketplace"), lucide::eyeOff,
                                [self, plugin] {
                                    // The sheet is answered later, when the screen may be gone.
                                    if (self) {
                                        auto t = self->changeListing(plugin, false);
                                        Q_UNUSED(t);
                                    }
                                },
                                true},
                               {tr("Keep it listed"), lucide::store, {}}};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Take %1 off the Marketplace?").arg(name);
    o.header = mineLabel(this, tr("People who added it keep it. Nobody new can add it until you list it again."), "sm",
                         brisomar::BrisomarTheme::maybeOf(this) ? brisomar::BrisomarTheme::maybeOf(this)->color(QStringLiteral("app-ink-2"))
                                                                : QColor(Qt::gray));
    kit::common::showChoices(this, choices, o);
}

// Marks the plugin as busy, sends the change, then patches the list in memory before reading it
// afresh. On failure the list stays as it was and only the busy mark is taken away.
QCoro::Task<void> MySubmissionsScreen::changeListing(QString plugin, bool listed)
{
    QPointer<MySubmissionsScreen> self(this);
    QString name = plugin;
    if (_mine) {
        for (const auto &g : market::MySubmissions::groups(*_mine)) {
            if (g.plugin == plugin)
                name = g.name();
        }
    }
    // The scheduled rebuild shows the plugin's row with its busy words, and setListed turns away
    // further requests until the id is removed below.
    _changing.insert(plugin);
    scheduleRebuild();
    // The outcome is carried out of the try block so that the check for a deleted screen comes
    // before success or failure touches any member.
    std::optional<market::MarketError> failed;
    std::optional<market::PluginState> state;
    try {
        // A local in the coroutine's frame, so the client lasts through the wait even if the
        // screen is deleted meanwhile.
        market::MarketApi client = api();
        auto asking = client.setListed(plugin, listed);
        state = co_await std::move(asking);
    } catch (const market::MarketError &e) {
        failed = e;
    }
    if (!self)
        co_return;
    // Taken out ahead of the failure test, so both outcomes free the plugin for another try.
    _changing.remove(plugin);
    if (failed) {
        kit::common::toast(this, failed->message(), std::nullopt, Tone::danger);
        scheduleRebuild();
        co_return;
    }
    // The answer's state replaces the one with the same id, or is added when there is none, so the
    // list in memory is right even if the reread below fails.
    if (_mine && state) {
        bool replaced = false;
        for (market::PluginState &p : _mine->plugins) {
            if (p.id == plugin) {
                p = *state;
                replaced = true;
            }
        }
        if (!replaced)
            _mine->plugins << *state;
        // Hands the patched list to the shared market state as well, which other users of that
        // state can then read.
        if (_in.market)
            _in.market->mine().seenMine(*_mine);
    }
    kit::common::toast(this, listed ? name + QStringLiteral(" is listed again")
                                    : name + QStringLiteral(" was taken off the Marketplace"),
                       std::nullopt, Tone::success);
    // This path schedules no rebuild of its own; the changed signal of the new read does that.
    auto again = read();
    co_await std::move(again);
}

void MySubmissionsScreen::openSubmission(const SubmissionView &s)
{
    // Taken from the plugin's state rather than from the submission. It stays empty when the
    // plugin has no state in the list, and later helps to choose the version number for a
    // resubmission.
    std::optional<QString> current;
    if (_mine) {
        for (const market::PluginState &p : _mine->plugins) {
            if (p.id == s.plugin) {
                current = p.current;
                break;
            }
        }
    }
    auto *body = new MySubmissionScreen(s, api(), current, _in);
    brisomar::QuorvelPageOptions o;
    o.heading = body->title();
    o.body = body;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("market-section-page"));
    // The app shell is tried first, then a navigator around this screen. If neither takes the page
    // it still belongs to this method, which deletes it and returns before connecting, so no
    // reread follows.
    if (!shell::AppShell::pushOver(this, page) && !(stelvane::view::Navigator::of(this) && kit::common::push(this, page))) {
        delete page;
        return;
    }
    // Closed again: read what may have changed.
    QPointer<MySubmissionsScreen> self(this);
    // Destruction of the body covers every way the page can close. The list may be torn down at
    // the same time, which the context object and the guard both allow for.
    connect(body, &QObject::destroyed, this, [self] {
        if (self) {
            auto r = self->read();
            Q_UNUSED(r);
        }
    });
}

// Adds one section for each plugin and returns the row to scroll to, or null when no submission
// matches the mark. It reads _mine and the theme unchecked, so rebuild calls it only once both are
// there.
QWidget *MySubmissionsScreen::groupSections(QVBoxLayout *col)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor danger = kit::app_colors::danger(*t);
    QPointer<MySubmissionsScreen> self(this);
    QWidget *marked = nullptr;
    const auto groups = market::MySubmissions::groups(*_mine);
    if (groups.isEmpty())
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-mine-none", lucide::send,
                                tr("Nothing sent yet. Submit a plugin when you've made one."), {}, [self] {
                                    if (self && self->_in.openSubmit)
                                        self->_in.openSubmit(self, std::nullopt, std::nullopt, std::nullopt);
                                })}));
    for (const market::SubmissionGroup &g : groups) {
        QList<QWidget *> rows;
        const QString id = g.plugin;
        const bool busy = _changing.contains(id);
        // At most one listing row is added. A listed plugin can be taken off, and one its owner
        // took off can be listed again. One unlisted by anybody else gets neither row, so the
        // owner isn't offered a way back here.
        if (g.state && g.state->listing == u"listed")
            rows << marketRow("market-mine-unlist-" + id, lucide::eyeOff,
                            busy ? tr("Taking it off…") : tr("Take it off the Marketplace"), {}, [self, id] {
                                if (self)
                                    self->setListed(id, false);
                            },
                            busy);
        else if (g.state && g.state->listing == u"unlisted" && g.state->by == QStringLiteral("owner"))
            rows << marketRow("market-mine-list-" + id, lucide::store, busy ? tr("Listing it…") : tr("List it again"),
                            {}, [self, id] {
                                if (self)
                                    self->setListed(id, true);
                            },
                            busy);
        for (const SubmissionView &s : g.submissions) {
            kit::SettingRowFields f = kit::SettingRowFields::titled(market::MySubmissions::title(s));
            f.lead = new PluginTile(market::MarketFace::of(s), 1.85 * t->lenOf(QStringLiteral("1rem")));
            f.subtitle = market::MarketWords::statusWords(s);
            if (market::MySubmissions::alarming(s))
                f.subtitleInk = danger;
            f.value = market::MarketWords::date(s.submittedAt);
            // The submission is captured by value, because a later read may replace _mine and the
            // view this loop refers to while the row is still on screen.
            f.onPress = [self, s] {
                if (self)
                    self->openSubmission(s);
            };
            auto *row = new kit::SettingRow(std::move(f));
            row->setObjectName(QStringLiteral("market-mine-row-") + s.sid);
            // The marked row gets a faint accent ground, and the description tells screen readers
            // the same without relying on colour.
            if (_in.mark && *_in.mark == s.sid) {
                row->setAccessibleDescription(tr("Selected"));
                row->setAutoFillBackground(true);
                QPalette pal = row->palette();
                QColor accent = t->color(QStringLiteral("app-accent"));
                accent.setAlphaF(0.12);
                pal.setColor(QPalette::Window, accent);
                row->setPalette(pal);
                marked = row;
            }
            rows << row;
        }
        auto *section = new kit::PaneSection(g.name(), rows, g.subtitle());
        section->setObjectName(QStringLiteral("market-mine-plugin-") + id);
        col->addWidget(section);
    }
    return marked;
}

// Makes the whole list again from the fields. It can run many times, so anything that should
// happen once, such as scrolling to the mark, needs its own flag.
void MySubmissionsScreen::rebuild()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    // The rows need theme lengths and colours; without a theme the present content stays as it is.
    if (!t)
        return;
    QVBoxLayout *col = freshMarketList(this, column(), _list, 760);
    QPointer<MySubmissionsScreen> self(this);
    const bool signing = api().signer() != nullptr;
    const QString hub = _in.hubUrl ? _in.hubUrl() : QString();
    if (_in.hubUrl && market::MarketEntry::hubIsOther(hub))
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-mine-server", lucide::globe, market::MarketWords::serverWords(hub, !_in.desktop))}));
    QWidget *marked = nullptr;
    // The order of these cases matters. A missing signer goes first, then the three reasons for
    // having no list: still loading, unreachable, or another problem. Once a list has been read
    // the last case holds, even during a reread.
    if (!signing) {
        col->addWidget(marketWhoBlock(this, _in.openMe, _in.desktop, QStringLiteral("market-mine-who"),
                                      QStringLiteral("market-mine-me"))
                           .build());
    } else if (!_mine && _loading) {
        col->addWidget(new SkeletonPeople({tr("Loading"), 4, 34, true, std::nullopt, true}, this));
    } else if (!_mine && _unreachable) {
        col->addWidget(marketUnreachable(QStringLiteral("market-mine-again"), [self] {
            if (self) {
                auto t = self->read();
                Q_UNUSED(t);
            }
        }));
    } else if (!_mine) {
        // With no recorded problem, the general message for an unreachable market is shown, so the
        // block isn't left without words.
        col->addWidget(MarketBlock::failed(_problem.value_or(market::MarketError::unreachable().message()),
                                           QStringLiteral("market-mine-error"))
                           .build());
    } else {
        // A blocked account still sees its earlier submissions below the notice.
        if (_mine->blocked)
            col->addWidget(MarketBlock{tr("This account can't submit plugins."), lucide::ban, std::nullopt, {}, {},
                                       QStringLiteral("market-mine-blocked")}
                               .build());
        marked = groupSections(col);
    }
    col->addStretch(1);
    column()->addWidget(_list);
    relayOut(_list);
    // Only the first rebuild with a marked row scrolls. Later ones would pull the page back while
    // the person is reading elsewhere.
    if (marked && !_scrolled) {
        _scrolled = true;
        QPointer<QWidget> target(marked);
        QPointer<QScrollArea> scroll(this->scroll());
        // Row positions are known only after the new list has been laid out, so the scroll waits
        // for the event loop. By then the row or the area may be gone, hence the two guarded
        // pointers.
        QTimer::singleShot(0, this, [target, scroll] {
            if (!target || !scroll)
                return;
            // Puts the row three tenths of the way down the viewport. A row at 900 in a viewport
            // 600 high gives 900 - 180 = 720; a row at 100 gives -80, which is raised to 0 below.
            const int y = target->mapTo(scroll->widget(), QPoint(0, 0)).y() - int(scroll->viewport()->height() * 0.3);
            // Owned by the scroll area and deleted when it stops, so it can't outlive the scroll
            // bar it moves.
            auto *move = new QPropertyAnimation(scroll->verticalScrollBar(), "value", scroll);
            move->setDuration(250);
            move->setEndValue(std::max(0, y));
            move->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
}

// --- one submission ---

MySubmissionScreen::MySubmissionScreen(SubmissionView submission, market::MarketApi api, std::optional<QString> current,
                                       MySubmissionsInputs inputs, QWidget *parent)
    : MarketScrollPage(parent), _s(std::move(submission)), _api(std::move(api)), _current(std::move(current)), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("market-submission-") + _s.sid);
    // The page opens with the submission it was given, and load fills in the rest as it comes.
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<void> MySubmissionScreen::load()
{
    // A fresh copy (a failure keeps the one given), its file, then its
    // screenshots, each only when it is the one named.
    delete _loading;
    _loading = new market::MySubmissionState(_api, _s, this);
    // Runs at each step of the load, so the page grows piece by piece: the fresh submission, then
    // the package, then the screenshots.
    connect(_loading, &market::MySubmissionState::changed, this, [this, state = _loading] {
        _s = state->submission;
        // The package is parsed on its first arrival only; later signals, such as those for
        // screenshots, find _bytes set and skip the work.
        if (state->packageBytes && !_bytes) {
            _bytes = state->packageBytes;
            // The minimum app version isn't checked, so a pack that needs a newer app can still be
            // shown and sent again from here.
            const PackParse p = Manifest::parsePack(*_bytes, PackParseOptions{.minimumAppCheck = false});
            const auto manifest = p.canonical ? stelvane::parseJson(*p.canonical) : std::nullopt;
            // Both the parsed pack and a manifest that is a JSON object are needed; with either
            // missing, _pack stays empty.
            if (state->pack && manifest && manifest->is_object())
                _pack = market::SubmittingPack{state->pack, *manifest};
        }
        // Bytes that came but made no pack count as unreadable too. With neither _pack nor
        // _unreadable set, the page says it is still reading.
        _unreadable = state->packageUnreadable || (_bytes && !_pack);
        _shots = state->shots;
        scheduleRebuild();
    });
    auto loading = _loading->load();
    co_await std::move(loading);
}

// Asks first, and sends the request only from the first choice. The row is disabled while
// _withdrawing is set, and this test also stops a call that comes by another way.
void MySubmissionScreen::withdraw()
{
    if (_withdrawing)
        return;
    QPointer<MySubmissionScreen> self(this);
    QList<kit::Choice> choices{{tr("Withdraw from review"), lucide::undo2,
                                [self] {
                                    if (!self)
                                        return;
                                    // A lambda coroutine's captures live in the lambda object, not
                                    // in the coroutine's frame. The lambda must therefore last
                                    // until the request is done, or self would dangle after the
                                    // wait, so it is handed to keepRunning instead of being called
                                    // as a temporary.
                                    auto t = keepRunning([self]() -> QCoro::Task<void> {
                                        if (!self)
                                            co_return;
                                        self->_withdrawing = true;
                                        self->scheduleRebuild();
                                        std::optional<market::MarketError> failed;
                                        stelvane::Json answer;
                                        try {
                                            // Copied into the frame so that the request doesn't
                                            // depend on the screen's own client, which goes with
                                            // the screen.
                                            market::MarketApi client = self->_api;
                                            auto asking = client.withdraw(self->_s.sid);
                                            answer = co_await std::move(asking);
                                        } catch (const market::MarketError &e) {
                                            failed = e;
                                        }
                                        // The screen may have closed during the wait. The request
                                        // has still been sent; only its display is dropped.
                                        if (!self)
                                            co_return;
                                        self->_withdrawing = false;
                                        if (failed) {
                                            kit::common::toast(self, failed->message(), std::nullopt, Tone::danger);
                                        } else {
                                            const SubmissionView view = SubmissionView::fromJson(answer);
                                            // The answer is taken over only when it names this
                                            // submission. Anything else would swap the page's
                                            // subject, so the present view is kept.
                                            if (view.sid == self->_s.sid)
                                                self->_s = view;
                                            kit::common::toast(self, QStringLiteral("Withdrawn"));
                                        }
                                        self->scheduleRebuild();
                                    });
                                    Q_UNUSED(t);
                                },
                                true},
                               {tr("Keep it"), lucide::check, {}}};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Withdraw %1?").arg(title());
    o.header = sheetWords(this, tr("It leaves the review queue. Send a new version whenever you're ready."));
    o.header->setObjectName(QStringLiteral("market-withdraw-words"));
    kit::common::showChoices(this, choices, o);
}

void MySubmissionScreen::resubmit()
{
    // The row is disabled without a pack, but the opener may be absent as well, and then nothing
    // happens.
    if (!_pack || !_in.openSubmit)
        return;
    // Passes the old submission along with its pack and the suggested version, so the submit page
    // can start from them.
    _in.openSubmit(this, _pack, market::MySubmissions::resubmitVersion(_s, _current), _s);
}

void MySubmissionScreen::copyPackage()
{
    if (!_bytes)
        return;
    // Copies the bytes as they were received, read as UTF-8, and not the canonical form made while
    // parsing.
    if (QApplication::clipboard())
        QApplication::clipboard()->setText(QString::fromUtf8(*_bytes));
    kit::common::toast(this, QStringLiteral("Package copied"));
}

void MySubmissionScreen::bodySections(QVBoxLayout *col)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    const QColor danger = kit::app_colors::danger(*t);
    const QColor ink = t->color(QStringLiteral("app-ink"));
    const QColor ink2 = t->color(QStringLiteral("app-ink-2"));
    QPointer<MySubmissionScreen> self(this);
    // What it can do.
    {
        QList<QWidget *> rows;
        // One row stands in for the list until the pack is parsed, and tells a package still on
        // its way from one that can't be read.
        if (!_pack)
            rows << marketRow("market-submission-reading", lucide::info,
                            _unreadable ? tr("Couldn't read its package.") : tr("Reading its package…"));
        else
            for (const PluginReach &r : PackRules::packReaches(*_pack->pack, QStringLiteral("computer"))) {
                // Its own words wrap in full, whatever the text size.
                auto *box = new QWidget;
                auto *b = new QVBoxLayout(box);
                b->setContentsMargins(int(rem), int(rem * 0.6), int(rem), int(rem * 0.6));
                b->setSpacing(int(rem * 0.15));
                b->addWidget(mineLabel(this, r.title, "md", ink, 500));
                b->addWidget(mineLabel(this, r.text, "sm", ink2));
                rows << box;
            }
        col->addWidget(new kit::PaneSection(tr("What it can do"), rows));
    }
    // Screenshots.
    if (!_s.shots.isEmpty()) {
        auto *strip = new QWidget;
        auto *lay = new QHBoxLayout(strip);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(int(rem * 0.5));
        const int height = int(rem * 12);
        // Goes through the screenshots the submission names, not those that have arrived, so each
        // keeps its place and number while others are still loading.
        for (int i = 0; i < _s.shots.size(); ++i) {
            std::optional<QImage> picture;
            if (_shots.contains(i)) {
                QImage image = QImage::fromData(_shots.value(i));
                // Bytes that don't decode as an image leave the blank cell, just like a screenshot
                // that hasn't come.
                if (!image.isNull())
                    picture = image;
            }
            auto *cell = new StripShot(picture, height, devicePixelRatioF());
            cell->setObjectName(QStringLiteral("market-submission-shot-%1").arg(i));
            lay->addWidget(cell);
        }
        lay->addStretch(1);
        auto *scroller = new QScrollArea;
        scroller->setWidget(strip);
        scroller->setFrameShape(QFrame::NoFrame);
        // With a rem of 16 the cells are 192 high and the scroller 208, which leaves 16 for a
        // horizontal scroll bar.
        scroller->setFixedHeight(height + int(rem));
        scroller->viewport()->setAutoFillBackground(false);
        col->addWidget(new kit::PaneSection(tr("Screenshots"), {scroller}));
    }
    // Actions.
    {
        QList<QWidget *> rows;
        // Only a submission that is still open can be withdrawn; the two rows after this one are
        // there in every state.
        if (_s.isOpen())
            rows << marketRow("market-submission-withdraw", lucide::undo2,
                            _withdrawing ? tr("Withdrawing…") : tr("Withdraw from review"), tr("Out of the review queue."),
                            [self] {
                                if (self)
                                    self->withdraw();
                            },
                            _withdrawing, danger);
        // Names the version resubmit will pass on, from the same call with the same arguments, so
        // the words and the action agree.
        const QString resubmitLine =
            _pack ? QStringLiteral("As %1, from this one, its screenshots kept.")
                        .arg(market::MySubmissions::resubmitVersion(_s, _current))
                  : (_unreadable ? tr("Its package couldn't be read.") : tr("Reading its package…"));
        rows << marketRow("market-submission-resubmit", lucide::send, tr("Submit a new version"), resubmitLine,
                        [self] {
                            if (self)
                                self->resubmit();
                        },
                        !_pack);
        // Needs only the bytes, so a package that arrived but couldn't be parsed can still be
        // copied, while sending a new version stays disabled.
        rows << marketRow("market-submission-copy", lucide::copy, tr("Copy the package"),
                        tr("Its file as it was sent, to change and load again."),
                        [self] {
                            if (self)
                                self->copyPackage();
                        },
                        !_bytes);
        col->addWidget(new kit::PaneSection(QString(), rows));
    }
}

// Runs after each step of the load and around a withdrawal. The head and notes need only the
// submission and so are complete from the start; bodySections deals with whatever hasn't arrived
// yet.
void MySubmissionScreen::rebuild()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double rem = t->lenOf(QStringLiteral("1rem"));
    const QColor danger = kit::app_colors::danger(*t);
    const QColor ink = t->color(QStringLiteral("app-ink"));
    const QColor ink2 = t->color(QStringLiteral("app-ink-2"));
    QVBoxLayout *col = freshMarketList(this, column(), _list, 760);
    QPointer<MySubmissionScreen> self(this);

    // The head.
    {
        QStringList under{QStringLiteral("Sent ") + market::MarketWords::date(_s.submittedAt)};
        // The change date is added only when it is later than the sending, so an untouched
        // submission doesn't show its date twice.
        if (_s.updatedAt > _s.submittedAt)
            under << QStringLiteral("changed ") + market::MarketWords::date(_s.updatedAt);
        under << (_s.list == u"later" ? tr("listed when you choose") : tr("listed once approved"));
        kit::SettingRowFields f = kit::SettingRowFields::titled(market::MarketWords::statusWords(_s));
        // The tile is drawn from the submission until the pack is parsed, then from the pack
        // itself. The casts give both branches one type, which the conditional operator needs.
        f.lead = new PluginTile(_pack ? std::static_pointer_cast<QuorvelPlugin>(market::MarketFace::ofPack(*_pack->pack))
                                      : std::static_pointer_cast<QuorvelPlugin>(market::MarketFace::of(_s)),
                                1.85 * rem);
        f.subtitle = under.join(QStringLiteral(" · "));
        if (market::MySubmissions::alarming(_s))
            f.titleInk = danger;
        auto *head = new kit::SettingRow(std::move(f));
        head->setObjectName(QStringLiteral("market-submission-head"));
        col->addWidget(new kit::PaneSection(QString(), {head}));
    }
    // Notes.
    {
        QList<QWidget *> rows;
        if (_s.notes.isEmpty())
            rows << marketRow(QString(), lucide::messageSquare, tr("No notes yet."));
        for (const market::SubmissionNote &n : _s.notes) {
            auto *box = new QWidget;
            auto *b = new QVBoxLayout(box);
            b->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
            // A note by anyone but a reviewer is shown as the person's own.
            b->addWidget(mineLabel(this,
                                   (n.by == u"reviewer" ? tr("Reviewer") : tr("You")) + QStringLiteral(" · ") +
                                       market::MarketWords::date(n.at),
                                   "sm", ink2, 600));
            b->addWidget(mineLabel(this, n.text, "md", ink));
            rows << box;
        }
        auto *notes = new kit::PaneSection(tr("Notes"), rows);
        notes->setObjectName(QStringLiteral("market-submission-notes"));
        col->addWidget(notes);
    }
    bodySections(col);
    col->addStretch(1);
    // The list joins the page only when it is filled, and relayOut must follow, since the labels
    // get their final width from the page.
    column()->addWidget(_list);
    relayOut(_list);
}

} // namespace quorvel::plugins_screens

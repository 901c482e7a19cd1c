/*
 * Builds the two reviewer pages and the full page of one opened people report. Each screen makes
 * its state object and starts a read in its constructor; the state's changed signal then leads to
 * rebuild, which draws the whole list again from the state and the set of reports being marked.
 * ReportsScreenBase holds the first build back until a theme is found, and runs "Mark done" for
 * both screens through their resolve and markedDone. A not_admin answer leads to a sign-in, after
 * which the read or the marking is tried again. Pages can go while a call is waiting, so callbacks
 * hold them by QPointer.
 */
#include "quorvel_screens/plugins/report_pages.h"
#include "quorvel_screens/plugins/market_look.h"

#include "quorvel_screens/plugins/market_block.h"
#include "quorvel_messaging/market/plugin_report.h"
#include "quorvel_messaging/market/review_loads.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_screens/plugins/review_queue_page.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;

// These are handed to rows as functions rather than colours, because the code that makes the rows
// has no tokens at hand.
QColor dangerInk(const brisomar::Tokens &t) { return kit::app_colors::danger(t); }
QColor mutedInk(const brisomar::Tokens &t) { return t.color(QStringLiteral("app-ink-3")); }

// Fills the page with a scroll area and returns the layout inside it, so callers add their content
// there and not to the page's own layout.
QVBoxLayout *reportColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    // The layout has to be on content before setWidget: QScrollArea doesn't show a widget whose
    // layout is added afterwards.
    auto *column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

// The row comes back without a parent, for the caller to place in a section. An empty key leaves
// the object name unset, as for loading rows and the rows of an opened report that need no name.
kit::SettingRow *reportRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                           const QString &subtitle = {}, QWidget *end = nullptr, std::function<void()> onPress = {},
                           const QString &value = {}, std::function<QColor(const brisomar::Tokens &)> ink = {},
                           int lines = 0)
{
    kit::SettingRowFields f = kit::SettingRowFields::titled(title);
    f.value = value;
    f.iconInk = std::move(ink);
    f.subtitleLines = lines;
    f.icon = icon;
    f.subtitle = subtitle;
    f.valueWidget = end;
    f.onPress = std::move(onPress);
    auto *row = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        row->setObjectName(key);
    return row;
}

// The context is used just to look up the theme for the font; without one the button keeps its
// default font. A button drawn while its report is being marked is disabled, which stops a second
// press before markDone has to refuse it.
QWidget *doneButton(QWidget *context, const QString &key, bool marking, std::function<void()> press)
{
    auto *b = new QPushButton(marking ? QObject::tr("Marking…") : QObject::tr("Mark done"));
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context))
        b->setFont(kit::pageText(*t, t->fontSize(QStringLiteral("sm"))).font());
    b->setObjectName(key);
    b->setEnabled(!marking);
    b->setCursor(Qt::PointingHandCursor);
    // The button is the connection's context, so the handler goes with the button. It doesn't
    // guard the page, so press must check that itself, as both screens do with a QPointer.
    QObject::connect(b, &QPushButton::clicked, b, std::move(press));
    return b;
}

// The block shown before a first list.
QWidget *blockBefore(const std::optional<market::MarketError> &error, std::function<void()> again)
{
    // Three outcomes: an unreachable market offers another try, any other error shows its message
    // without one, and no error means the first read is still under way, shown as four loading
    // rows.
    if (error && error->code() == u"unreachable")
        return marketUnreachable(QStringLiteral("reports-again"), std::move(again));
    if (error)
        return MarketBlock::failed(error->message(), QStringLiteral("reports-error")).build();
    QList<QWidget *> rows;
    for (int i = 0; i < 4; ++i)
        rows << reportRow(QString(), lucide::clock, QObject::tr("Loading"));
    return new kit::PaneSection(QString(), rows);
}

QString clockWords(qint64 ms)
{
    // The time is the reviewer's local time on a 24-hour clock.
    return market::MarketWords::date(ms) + u' ' + QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(u"HH:mm");
}

// One opened people report in full.
QWidget *peopleReportPage(const market::PeopleReport &r)
{
    // The report must have been opened: r.opened is read without a check, and rebuild gives a
    // press handler to opened rows alone. This reference lasts only as long as r, so the handlers
    // below take copies of the text they need.
    const market::AbuseReport &a = r.opened->report;
    auto *body = new QWidget;
    auto *col = reportColumn(body);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(20);
    // Makes a press handler that puts this exact text on the clipboard, which can differ from the
    // words the row shows.
    auto copy = [body](const QString &text) {
        return [body, text] {
            QGuiApplication::clipboard()->setText(text);
            kit::common::toast(body, QObject::tr("Copied"));
        };
    };
    // The username may come with or without its "@": "@ann" and "ann" both read "@ann". Without a
    // username the name stands in, then "Unknown".
    QString who = !a.personUsername.isEmpty() ? QStringLiteral("@") + a.personUsername.mid(a.personUsername.startsWith(u'@') ? 1 : 0)
                  : !a.personName.isEmpty() ? a.personName
                                            : QObject::tr("Unknown");
    QStringList under;
    if (!a.personName.isEmpty())
        under << a.personName;
    if (!a.personId.isEmpty())
        under << QStringLiteral("Stelvane id ") + a.personId;
    // Pressing the first row copies the bare id; with no id the handler is empty, so there is
    // nothing to press.
    col->addWidget(new kit::PaneSection(
        QObject::tr("Who"),
        {reportRow(QString(), lucide::userRound, who, under.join(QStringLiteral(" · ")), nullptr,
                   a.personId.isEmpty() ? std::function<void()>() : copy(a.personId)),
         reportRow(QString(), lucide::flag, ReportWords::abuseReasonWords(a.reason),
                   a.note.isEmpty() ? QObject::tr("No note") : a.note),
         reportRow(QString(), lucide::messageSquare, ReportWords::whereOf(a), QStringLiteral("Reported ") + clockWords(a.at))}));
    // A report about a person may carry no messages, and the section is then left out. The flag
    // icon and danger ink mark the reported message among those sent for context.
    if (!a.messages.isEmpty()) {
        QList<QWidget *> rows;
        for (const auto &m : a.messages)
            rows << reportRow(QString(), m.reported ? lucide::flag : lucide::messageSquare,
                              m.name + (m.mine ? QStringLiteral(" (the reporter)") : QString()) + QStringLiteral(" · ") +
                                  clockWords(m.at),
                              m.text.isEmpty() ? QObject::tr("(no words)") : m.text, nullptr, copy(m.text), {},
                              m.reported ? dangerInk : mutedInk);
        col->addWidget(new kit::PaneSection(
            QObject::tr("What came with it"), rows,
            QObject::tr("Handed over by the reporter: the message reported is flagged, the rest were said round it.")));
    }
    const QString id = r.opened->reporterId;
    // A signature that fails doesn't hold the report back: it changes the words here and the icon
    // below, and the reviewer judges the rest.
    QString line = QStringLiteral("Stelvane id ") + id + QStringLiteral(" · ") +
                   (r.opened->signatureOk ? QStringLiteral("their signature checks out")
                                          : QStringLiteral("their signature does NOT check out"));
    // The app version is shown just when the platform is known, as the two read as one phrase.
    if (!a.platform.isEmpty())
        line += QStringLiteral(" · ") + a.platform + u' ' + a.appVersion;
    col->addWidget(new kit::PaneSection(
        QObject::tr("Sent by"),
        {reportRow("people-report-by", r.opened->signatureOk ? lucide::circleCheck : lucide::circle,
                   a.reporterUsername.isEmpty() ? QObject::tr("No username")
                                                : QStringLiteral("@") + a.reporterUsername.mid(a.reporterUsername.startsWith(u'@') ? 1 : 0),
                   line, nullptr, copy(id))}));
    col->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = a.isMessage() ? QObject::tr("Reported message") : QObject::tr("Reported person");
    o.body = body;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("people-report-page-") + r.row.rid);
    marketLeaveOnEscape(page);
    return page;
}

} // namespace

QString ReportWords::reasonWords(const QString &reason) { return market::ReportReason::wordsOf(reason); }

QString ReportWords::abuseReasonWords(const QString &reason)
{
    static const QHash<QString, QString> words{{"spam", "Spam"},
                                               {"harassment", "Harassment"},
                                               {"scam", "A scam"},
                                               {"impersonation", "Pretending to be someone"},
                                               {"violence", "Violence or threats"},
                                               {"sexual", "Sexual content"},
                                               {"other", "Something else"}};
    // A reason missing from the table is shown as its raw code, so a new one stays readable in the
    // list.
    return words.value(reason, reason);
}

QString ReportWords::reporterWords(const market::ReportView &r)
{
    // Without a username the verified state is left out too. Otherwise "ann" reads "@ann
    // (verified)" or "@ann (not verified)".
    if (!r.username)
        return QStringLiteral("No username");
    return QStringLiteral("@") + *r.username + QStringLiteral(" (") +
           (r.verified ? QStringLiteral("verified") : QStringLiteral("not verified")) + u')';
}

QString ReportWords::whereOf(const market::AbuseReport &r)
{
    if (r.whereKind == u"space")
        return r.whereName.isEmpty() ? QStringLiteral("a space") : QStringLiteral("space ") + r.whereName;
    if (r.whereKind == u"chat")
        return r.whereName.isEmpty() ? QStringLiteral("a chat") : QStringLiteral("chat ") + r.whereName;
    // Any other kind, an empty one included, is read as the profile.
    return QStringLiteral("their profile");
}

QString ReportWords::whoOf(const market::AbuseReport &r)
{
    // A leading "@" is dropped before one is added, so it isn't doubled.
    if (!r.personUsername.isEmpty())
        return QStringLiteral("@") + r.personUsername.mid(r.personUsername.startsWith(u'@') ? 1 : 0);
    if (!r.personName.isEmpty())
        return r.personName;
    return QStringLiteral("someone");
}

// --- what both pages share ---

ReportsScreenBase::ReportsScreenBase(market::MarketApi api, AdminCall admin, QString reviewer, QWidget *parent)
    : QWidget(parent), _api(std::move(api)), _admin(std::move(admin)), _reviewer(std::move(reviewer))
{
}

namespace {

// A free function rather than a coroutine lambda: its arguments are copied into the coroutine's
// frame, while a lambda's captures stay in the lambda. It starts the read and finishes at once,
// without waiting for the answer.
QCoro::Task<void> readAfterSignIn(QPointer<ReportsScreenBase> page, std::function<void()> read)
{
    if (page && read)
        read();
    co_return;
}

} // namespace

QWidget *ReportsScreenBase::signInCard(const QString &key)
{
    // Callers must handle null; both screens then show the error's message in a plain row under
    // the same key.
    if (!_admin)
        return nullptr;
    QPointer<ReportsScreenBase> self(this);
    std::function<void()> read = [self] {
        if (self)
            self->readAgain();
    };
    return new AdminSignIn(_admin, [self, read] { return readAfterSignIn(self, read); }, _reviewer, key);
}

bool ReportsScreenBase::event(QEvent *e)
{
    // The theme is looked up through the widgets above, which may not be in place at Polish, so
    // Show gets another chance. Until then _built is false and the changed handlers do nothing; an
    // answer that arrives early waits in the state and is drawn by this first build.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built && brisomar::BrisomarTheme::maybeOf(this)) {
        // Set before rebuild, so that an event raised while building can't start a second first
        // build.
        _built = true;
        rebuild();
    }
    return QWidget::event(e);
}

// Returns null when no theme stands above, and rebuild must then stop. The caller fills the
// returned layout and afterwards adds _list to _column itself.
QVBoxLayout *ReportsScreenBase::freshList() { return freshMarketList(this, _column, _list); }

// Marks one report: its button turns to "Marking…", the network is asked, and then either the
// state records it or the button comes back with a reason shown.
void ReportsScreenBase::markDone(const QString &rid)
{
    // The guard is per report, so different reports can be marked at the same time while a
    // repeated call for one of them is dropped.
    if (_marking.contains(rid))
        return;
    _marking.insert(rid);
    // Redraws at once so that the button is made again from _marking, now disabled.
    rebuild();
    QPointer<ReportsScreenBase> self(this);
    // The captures live in the lambda and not in the coroutine's frame, so the lambda has to
    // outlast each wait. That is why it is moved into keepRunning below rather than called here,
    // where it would end with markDone.
    auto body = [self, rid, api = _api]() mutable -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            // The request gets its own copy of the api, and both overrides of resolve use just
            // their arguments, so the page may close while it waits.
            auto asking = self->resolve(api, rid);
            co_await std::move(asking);
            // The page may have been closed during the wait; self is then null and nothing below
            // may run.
            if (!self)
                co_return;
            // Taken out before the state changes, so a redraw set off by markedDone no longer
            // finds the report being marked. The redraw is left to the state's changed signal
            // here, while the failure branches call rebuild themselves.
            self->_marking.remove(rid);
            self->markedDone(rid);
            kit::common::toast(self, tr("Marked done"), std::nullopt, brisomar::BrisomarToastTone::success);
        } catch (const market::MarketError &e) {
            if (!self)
                co_return;
            self->_marking.remove(rid);
            self->rebuild();
            // The id has already left _marking, or the markDone after sign-in would be dropped by
            // its own guard. Without an admin call there is no way to sign in, so the refusal is
            // shown as a toast like other errors.
            if (e.code() == u"not_admin" && self->_admin) {
                // Signed in afresh, the same report is marked again.
                pushAdminSignIn(self, self->_admin, self->_reviewer, self->signInSheetKey(),
                                tr("The Marketplace wants a fresh admin sign-in for that."), [self, rid] {
                                    if (self)
                                        self->markDone(rid);
                                });
            } else {
                kit::common::toast(self, e.message(), std::nullopt, brisomar::BrisomarToastTone::danger);
            }
        } catch (const std::exception &e) {
            // Any other failure: the report can be marked again, and the page says so.
            if (!self)
                co_return;
            self->_marking.remove(rid);
            self->rebuild();
            kit::common::toast(self, market::brokenRead("report", e).message(), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
        }
    };
    // The task is dropped on purpose: the coroutine runs on by itself, and its failures are caught
    // inside it.
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// --- plug-in reports ---

PluginReportsScreen::PluginReportsScreen(market::MarketApi api, AdminCall admin, QString reviewer, QWidget *parent)
    : ReportsScreenBase(api, std::move(admin), std::move(reviewer), parent)
{
    setObjectName(QStringLiteral("reports"));
    // The base was given a copy of api first, so moving the parameter here leaves _api whole for
    // markDone.
    _state = new market::ReportsState(std::move(api), this);
    _column = reportColumn(this);
    QPointer<PluginReportsScreen> self(this);
    // A change before the first build needs no drawing: event builds from whatever the state holds
    // by then.
    connect(_state, &market::ReportsState::changed, this, [self] {
        if (self && self->_built)
            self->rebuild();
    });
    // Reading begins before the page is shown, so the list may be ready by the first build.
    auto reading = _state->read();
    Q_UNUSED(reading);
}

// A refusal leaves here as an exception, which markDone turns into a sign-in or a toast.
QCoro::Task<void> PluginReportsScreen::resolve(market::MarketApi api, QString rid)
{
    co_await api.resolveReport(std::move(rid)); // api lives in this frame while it asks
}

// The time recorded is this device's clock when the answer arrived.
void PluginReportsScreen::markedDone(const QString &rid) { _state->markedDone(rid, stelvane::nowMs()); }

// Serves "Refresh", "Try again" and the read after a sign-in. The answer comes back through the
// changed signal, so the task isn't kept.
void PluginReportsScreen::readAgain()
{
    auto t = _state->read();
    Q_UNUSED(t);
}

void PluginReportsScreen::rebuild()
{
    QVBoxLayout *col = freshList();
    if (!col)
        return; // no theme above it any more: it is going
    QPointer<PluginReportsScreen> self(this);
    auto again = [self] {
        if (self)
            self->readAgain();
    };
    const auto &reports = _state->reports;
    // The sign-in stands above the list, so reports read earlier stay in view below it.
    if (_state->error && _state->error->code() == u"not_admin") {
        if (QWidget *card = signInCard(QStringLiteral("reports-signin")))
            col->addWidget(card);
        else
            col->addWidget(new kit::PaneSection(QString(), {reportRow("reports-signin", lucide::shieldCheck, _state->error->message())}));
    }
    if (!reports) {
        // After not_admin the sign-in above already says what is wrong, so no failure block is
        // added under it.
        if (!_state->error || _state->error->code() != u"not_admin")
            col->addWidget(blockBefore(_state->error, again));
    } else {
        QList<QWidget *> open, done;
        for (const market::ReportView &r : *reports) {
            // The words on a line of their own: the row's text engine breaks only at a line separator.
            QString sub = r.text.isEmpty() ? QString() : r.text + QChar(QChar::LineSeparator);
            // With text the row reads as two lines, the report's words and then "@ann (verified) ·
            // " and the date; without text just the second is left.
            sub += ReportWords::reporterWords(r) + QStringLiteral(" · ") + market::MarketWords::date(r.at);
            QWidget *end = nullptr;
            if (!r.done) {
                // Copied for the handler, since r belongs to the state's list and a new read may
                // replace that before the press.
                const QString rid = r.rid;
                end = doneButton(this, QStringLiteral("report-done-") + rid, _marking.contains(rid), [self, rid] {
                    if (self)
                        self->markDone(rid);
                });
            }
            auto *row = reportRow(QStringLiteral("report-") + r.rid, r.done ? lucide::check : lucide::flag,
                                  r.plugin + u' ' + r.version + QStringLiteral(" · ") + ReportWords::reasonWords(r.reason),
                                  sub, end, {}, r.done ? tr("Done") : QString());
            (r.done ? done : open) << row;
        }
        // The "Open" section is always drawn, with this row when nothing is open; "Done" appears
        // only when it has rows.
        if (open.isEmpty())
            open << reportRow("reports-none", lucide::check, tr("No reports to read."));
        col->addWidget(new kit::PaneSection(tr("Open"), open));
        if (!done.isEmpty())
            col->addWidget(new kit::PaneSection(tr("Done"), done));
    }
    col->addStretch(1);
    _column->addWidget(_list);
}

// --- people reports ---

PeopleReportsScreen::PeopleReportsScreen(market::MarketApi api, market::PeopleReportsState::Keys keys, AdminCall admin,
                                         QString reviewer, QWidget *parent)
    : ReportsScreenBase(api, std::move(admin), std::move(reviewer), parent)
{
    setObjectName(QStringLiteral("people-reports"));
    // The keys go to the state and the page keeps none: it sees a report as opened or not.
    _state = new market::PeopleReportsState(std::move(api), std::move(keys), this);
    _column = reportColumn(this);
    QPointer<PeopleReportsScreen> self(this);
    connect(_state, &market::PeopleReportsState::changed, this, [self] {
        if (self && self->_built)
            self->rebuild();
    });
    auto reading = _state->read();
    Q_UNUSED(reading);
}

// Sealed reports are resolved by a call of their own, but failures reach markDone in the same way.
QCoro::Task<void> PeopleReportsScreen::resolve(market::MarketApi api, QString rid)
{
    co_await api.resolveSealedReport(std::move(rid));
}

void PeopleReportsScreen::markedDone(const QString &rid) { _state->markedDone(rid); }

void PeopleReportsScreen::readAgain()
{
    auto t = _state->read();
    Q_UNUSED(t);
}

void PeopleReportsScreen::rebuild()
{
    QVBoxLayout *col = freshList();
    if (!col)
        return; // no theme above it any more: it is going
    QPointer<PeopleReportsScreen> self(this);
    auto again = [self] {
        if (self)
            self->readAgain();
    };
    const auto &err = _state->error;
    // At most one of these three is drawn, in this order: a needed sign-in hides a key problem,
    // and a key problem hides the loading or failure block.
    if (err && err->code() == u"not_admin") {
        if (QWidget *card = signInCard(QStringLiteral("people-reports-signin")))
            col->addWidget(card);
        else
            col->addWidget(new kit::PaneSection(QString(), {reportRow("people-reports-signin", lucide::shieldCheck, err->message())}));
    } else if (_state->keyProblem) {
        col->addWidget(MarketBlock::failed(*_state->keyProblem, QStringLiteral("people-reports-key")).build());
    } else if (!_state->reports) {
        col->addWidget(blockBefore(err, again));
    }
    // A failed reload keeps the list read before, under the sign-in when that is what was asked.
    if (_state->reports) {
        QList<QWidget *> open, done;
        for (const market::PeopleReport &r : *_state->reports) {
            QWidget *end = nullptr;
            const QString rid = r.row.rid;
            if (!r.row.done)
                end = doneButton(this, QStringLiteral("people-report-done-") + rid, _marking.contains(rid), [self, rid] {
                    if (self)
                        self->markDone(rid);
                });
            kit::SettingRow *row = nullptr;
            // A report that can't be opened has no page to press through to, but it can still be
            // marked done, as that needs just its id.
            if (!r.opened) {
                row = reportRow(QStringLiteral("people-report-") + rid, stelvane::icons::lucide::lock,
                                tr("Can't be opened on this device"),
                                QStringLiteral("Sealed to another review key, or changed on the way · ") +
                                    market::MarketWords::date(r.row.at),
                                end, {}, r.row.done ? tr("Done") : QString(), mutedInk);
            } else {
                const market::AbuseReport &a = r.opened->report;
                // A note "Rude" on a message in the space Garden gives "Rude" on one line, then "A
                // message · space Garden · " and the date.
                QString sub = a.note.isEmpty() ? QString() : a.note + QChar(QChar::LineSeparator);
                sub += (a.isMessage() ? QStringLiteral("A message") : QStringLiteral("The person")) + QStringLiteral(" · ") +
                       ReportWords::whereOf(a) + QStringLiteral(" · ") + market::MarketWords::date(r.row.at);
                // The press handler keeps the whole report by value, because the state's list may
                // be replaced while the row is still on screen.
                const market::PeopleReport copy = r;
                row = reportRow(QStringLiteral("people-report-") + rid,
                                r.row.done ? lucide::circleCheck : lucide::flag,
                                ReportWords::whoOf(a) + QStringLiteral(" · ") + ReportWords::abuseReasonWords(a.reason), sub,
                                end,
                                [self, copy] {
                                    if (self)
                                        kit::common::push(self, peopleReportPage(copy));
                                },
                                r.row.done ? tr("Done") : QString(),
                                r.row.done ? std::function<QColor(const brisomar::Tokens &)>() : dangerInk, 3);
            }
            (r.row.done ? done : open) << row;
        }
        QList<QWidget *> openRows;
        if (open.isEmpty())
            openRows << reportRow("people-reports-none", lucide::check, tr("No reports to read."));
        openRows += open;
        col->addWidget(new kit::PaneSection(
            tr("Open"), openRows,
            tr("Opened here with this device's review key: the relay keeps them sealed and never sees what they say.")));
        if (!done.isEmpty())
            col->addWidget(new kit::PaneSection(tr("Done"), done));
    }
    col->addStretch(1);
    _column->addWidget(_list);
}

} // namespace quorvel::plugins_screens

/*
 * Runs the sheets that add, remove, switch on and report a plug-in, and builds the consent block,
 * the report page and the updates page. A flow checks its inputs, makes a header widget and hands
 * it to showChoices together with the actions, so the work waits for a press; a developer plug-in
 * that may already be turned on skips the sheet. Pressed work runs as a coroutine through
 * keepRunning and holds pages and stores in QPointers, because they can go away while it waits.
 * The report page makes its rows once a theme is in reach and replaces them when its sending state
 * changes.
 */
#include "quorvel_screens/plugins/market_flows.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/market_text.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_screens/plugins/market_text_area.h"
#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/review_queue_page.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/kit_ids.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using brisomar::BrisomarToastTone;

// Makes a wrapping label in a named token size and ink. The size is multiplied by the text scale
// at context, so context decides the look but does not become the parent; the layout the label is
// added to does that. With no theme in reach the label keeps Qt's own font and colour.
QLabel *plain(QWidget *context, const QString &text, const char *size, const char *ink, const QString &weight = {})
{
    auto *label = new QLabel;
    // Names, hints and reach texts come from packs. QLabel guesses the format by default, so
    // without this a name holding markup would be drawn as rich text instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context)) {
        const QColor colour = t->color(QString::fromLatin1(ink));
        kit::inkLabel(label,
                      kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(context),
                                    colour, std::nullopt, false, 0, weight.isEmpty() ? QStringLiteral("regular") : weight),
                      colour);
    }
    return label;
}

// A small drawn icon in the secondary ink.
class LineIcon : public QWidget {
public:
    LineIcon(const stelvane::icons::LucideIcon &icon, QColor ink) : _icon(icon), _ink(ink) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        stelvane::icons::DrawnIconPainter painter;
        painter.fills = {_icon.mainText()};
        painter.washes = {_icon.washText()};
        painter.color = _ink;
        painter.paint(p, QSizeF(16, 16));
    }

private:
    // Held by reference, so the icon has to outlive the widget. The icons handed in from this code
    // are the lucide constants or what reachIcon() returns, which is one of them too.
    const stelvane::icons::LucideIcon &_icon;
    QColor _ink;
};

// Called after a wait, so the page may be gone by then; the outcome is then dropped. An empty
// message also shows nothing, which lets an operation end without a word to the user.
void toastOutcome(const QPointer<QWidget> &page, const PackOutcome &o)
{
    if (page && !o.message.isEmpty())
        kit::common::toast(page, o.message, std::nullopt, o.ok ? BrisomarToastTone::success : BrisomarToastTone::danger);
}

// The same word as MarketConsent's default for here, so the remove sheet and the consent block
// name the device alike. Change both together.
QString hereWord() { return QStringLiteral("computer"); }

} // namespace

// The names are keys chosen by the pack rules, not the names of the drawings: "eye" is drawn as
// the search icon and "bell" as bellOff. A name that isn't in the table gets the plain shield, so
// a new kind of reach still shows a line with an icon.
const stelvane::icons::LucideIcon &reachIcon(const QString &name)
{
    static const QHash<QString, const stelvane::icons::LucideIcon *> icons{
        {"eye", &lucide::search},       {"list-filter", &lucide::funnel}, {"folder-input", &lucide::folderOpen},
        {"check-check", &lucide::check}, {"bell", &lucide::bellOff},      {"copy", &lucide::copy},
        {"pencil", &lucide::pencil},    {"link", &lucide::link},          {"shield-check", &lucide::shieldCheck}};
    const auto it = icons.constFind(name);
    // The first star reads the pointer stored in the hash, the second the icon it points to.
    return it == icons.cend() ? lucide::shield : **it;
}

namespace {
// A line that asks for the height its words need at the width it was given:
// the cards it stands in lay it out by its size hint alone.
class FitLine : public QWidget {
protected:
    // Works in two steps: first each label is made as tall as its words need at the width it now
    // has, then the whole line is made as tall as its layout needs with those labels. The second
    // step reads the result of the first, so the order matters.
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        if (!layout())
            return;
        // The labels sit in a nested layout, but a layout is not a widget, so they are direct
        // children of the line and this search finds them.
        for (QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            const int own = label->heightForWidth(label->width());
            // Setting a minimum height starts another layout pass and so perhaps another resize.
            // Skipping an unchanged value lets that settle. A height of zero or less means that
            // the label has no height for this width.
            if (own > 0 && own != label->minimumHeight())
                label->setMinimumHeight(own);
        }
        // With no padding, a text 36 high and a hint 14 high, 2 apart, need 52; the icon's 16 is
        // less, so the line asks for 52.
        const int need = layout()->heightForWidth(width());
        if (need > 0 && need != minimumHeight())
            setMinimumHeight(need);
    }
};
} // namespace

// Returns a line without a parent; the layout it is added to takes it over. An empty hint adds no
// second label, so no gap is left under the words. The pad goes on all four sides.
QWidget *marketLine(QWidget *context, const stelvane::icons::LucideIcon &icon, const QString &text,
                    const QString &hint, int pad)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(context);
    auto *line = new FitLine;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when the words wrap. Grey
    // stands in where no theme gives the ink.
    row->addWidget(new LineIcon(icon, t ? t->color(QStringLiteral("app-ink-2")) : QColor(Qt::gray)), 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(plain(context, text, "sm", "app-ink"));
    if (!hint.isEmpty())
        words->addWidget(plain(context, hint, "xs", "app-ink-3"));
    row->addLayout(words, 1);
    return line;
}

// Uses whole pixels throughout: a rem of 16 gives 16 at the sides and 8 below, and a rem of 17
// gives 17 and, by integer division, 8.
QLabel *sheetWords(QWidget *context, const QString &text)
{
    auto *label = plain(context, text, "sm", "app-ink-2");
    const auto t = brisomar::BrisomarTheme::maybeOf(context);
    const int rem = int(t ? t->lenOf(QStringLiteral("1rem")) : 16);
    label->setContentsMargins(rem, 0, rem, rem / 2);
    return label;
}

// --- the steps ---

std::optional<QString> market_flows::listingWhyNot(const market::ListingPlugin &listing, bool noTexts)
{
    // Asked first because it is about this computer, not the listing: with no texts here each
    // listing is refused for this reason, even one that would also need a newer app.
    if (noTexts)
        return QStringLiteral("This plugin sorts texts, which this computer doesn't have.");
    if (listing.needsNewerApp())
        return QStringLiteral("Needs a newer Stelvane");
    return std::nullopt;
}

// Returns without a sheet when the market, the listing or its pack is missing, and with a toast
// when listingWhyNot() has a reason. These checks come first because the pack is dereferenced
// below for the name and the consent block.
void market_flows::addListing(QWidget *context, std::shared_ptr<market::ListingPlugin> listing,
                              QPointer<market::MarketState> market, InstalledPlugins *installed)
{
    if (!market || !listing || !listing->pack())
        return;
    if (const auto why = listingWhyNot(*listing, market->noTexts())) {
        kit::common::toast(context, *why, std::nullopt, BrisomarToastTone::danger);
        return;
    }
    const QString name = listing->pack()->name;
    auto *consent = new MarketConsent(*listing->pack(), listing, false, context);
    consent->setObjectName(QStringLiteral("market-consent"));
    QPointer<QWidget> page(context);
    QPointer<InstalledPlugins> store(installed);
    // The sheet's action outlives this call, so it owns what it needs: the listing is kept alive
    // by its shared pointer, while the page, market and store are only watched and are tested
    // again when the work runs.
    auto add = [page, listing, market, store] {
        auto body = [page, listing, market, store]() -> QCoro::Task<void> {
            PackOutcome out;
            const QString packId = listing->entry().id;
            if (store && store->storeOf(packId)) {
                auto removing = store->removeStore(packId);
                out = co_await std::move(removing);
            } else if (market) {
                auto installing = market->install(listing);
                out = co_await std::move(installing);
            } else {
                // The market state went away while the sheet stood open. The task ends here with
                // no message.
                co_return;
            }
            toastOutcome(page, out);
        };
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's
        // frame, so that object must live until the task ends. It is moved into keepRunning
        // instead of being called here, where it would die with this action. The other flows below
        // follow the same pattern.
        auto t = keepRunning(std::move(body));
        Q_UNUSED(t);
    };
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Add ") + name + u'?';
    options.header = consent;
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Add ") + name, lucide::plus, add},
                              kit::Choice{QStringLiteral("Not now"), lucide::x}},
                             options);
}

// An id that holds no pack id, such as one that packIdOf() doesn't recognise, opens no sheet. The
// plug-in itself must not be null, as it is read before the first check.
void market_flows::removeStorePack(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin, InstalledPlugins *installed)
{
    const auto packId = stelvane::plugin_kit::KitIds::packIdOf(plugin->id());
    if (!packId || !installed)
        return;
    auto *words = sheetWords(context, QStringLiteral("It's deleted from this ") + hereWord() +
                                          QStringLiteral(". Your choices for it are kept if you add it again."));
    words->setObjectName(QStringLiteral("market-remove-confirm"));
    QPointer<QWidget> page(context);
    QPointer<InstalledPlugins> store(installed);
    // The id is copied out now, so the task needs neither the plug-in nor the optional it came
    // from.
    const QString id = *packId;
    auto remove = [page, store, id] {
        auto body = [page, store, id]() -> QCoro::Task<void> {
            // The sheet can stand open for long, so the store is looked at again at the moment the
            // task starts.
            if (!store)
                co_return;
            auto removing = store->removeStore(id);
            const PackOutcome out = co_await std::move(removing);
            toastOutcome(page, out);
        };
        auto t = keepRunning(std::move(body));
        Q_UNUSED(t);
    };
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Remove ") + plugin->name() + u'?';
    options.header = words;
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Remove ") + plugin->name(), lucide::trash, remove, true},
                              kit::Choice{QStringLiteral("Keep it"), lucide::x}},
                             options);
}

// Takes one of two ways. If the store of installed packs already allows this plug-in, it is turned
// on at once through the registry; otherwise a consent sheet is shown first and its button calls
// agreeDev(). Note the two ids: permission is asked by the plug-in's id, the loaded pack by the
// pack's id.
void market_flows::switchOnDev(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry,
                               PluginStore *store, InstalledPlugins *installed)
{
    const auto packId = stelvane::plugin_kit::KitIds::packIdOf(plugin->id());
    if (!packId || !installed)
        return;
    if (installed->mayTurnOnDev(plugin->id())) {
        // Both are needed to turn it on. With either one null the call ends here quietly, without
        // falling through to the consent sheet.
        if (registry && store)
            registry->setOn(*plugin, *store, true);
        return;
    }
    std::shared_ptr<const PluginPack> pack = market::packOf(*plugin, installed);
    // The pack is first sought through the plug-in, then among the loaded developer packs. The
    // consent block can't be filled without one, so when both fail no sheet appears.
    if (!pack) {
        if (const auto loaded = installed->devOf(*packId))
            pack = loaded->pack;
    }
    if (!pack)
        return;
    auto *consent = new MarketConsent(*pack, plugin, true, context);
    consent->setObjectName(QStringLiteral("market-consent"));
    QPointer<QWidget> page(context);
    QPointer<InstalledPlugins> holder(installed);
    auto agree = [page, holder] {
        auto body = [page, holder]() -> QCoro::Task<void> {
            if (!holder)
                co_return;
            auto agreeing = holder->agreeDev();
            const PackOutcome out = co_await std::move(agreeing);
            toastOutcome(page, out);
        };
        auto t = keepRunning(std::move(body));
        Q_UNUSED(t);
    };
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Switch on ") + plugin->name() + u'?';
    options.header = consent;
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Switch it on"), lucide::check, agree},
                              kit::Choice{QStringLiteral("Not now"), lucide::x}},
                             options);
}

// Shows one choice for each reason and builds the report page only when one is pressed. The
// username is a function, not a value, so it is asked at that moment and reflects the account as
// it is then; an empty function counts as no username.
void market_flows::reportPlugin(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin,
                                QPointer<market::MarketState> market, std::function<std::optional<QString>()> username)
{
    auto *words = sheetWords(context, QStringLiteral("What's wrong with it? Every report is read."));
    words->setObjectName(QStringLiteral("market-report"));
    QPointer<QWidget> from(context);
    QList<kit::Choice> choices;
    for (const market::ReportReason &reason : market::ReportReason::all()) {
        // The reason is copied into the action because the loop's reference is gone long before a
        // press.
        choices << kit::Choice{reason.words, lucide::flag, [from, plugin, market, username, reason] {
                                   // Nothing to push onto once the page below has closed.
                                   if (!from)
                                       return;
                                   auto *body = new PluginReportPage(plugin, reason, market,
                                                                     username ? username() : std::nullopt);
                                   brisomar::QuorvelPageOptions o;
                                   o.heading = QStringLiteral("Report ") + plugin->name();
                                   o.body = body;
                                   auto *page = new brisomar::QuorvelPage(std::move(o));
                                   page->setObjectName(QStringLiteral("market-report-page"));
                                   marketLeaveOnEscape(page);
                                   kit::common::push(from, page);
                               }};
    }
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Report ") + plugin->name();
    options.header = words;
    kit::common::showChoices(context, choices, options);
}

// --- the consent block ---

MarketConsent::MarketConsent(const PluginPack &pack, std::shared_ptr<QuorvelPlugin> plugin, bool dev, QWidget *context,
                             QString here, QWidget *parent)
    : QWidget(parent)
{
    // Styled from the page it is shown over; the sheet takes it in before it shows.
    const auto t = brisomar::BrisomarTheme::maybeOf(context);
    // With a rem of 16 the block gets 16 at the sides, none on top and 8 below, and int(9.6) = 9
    // between its lines.
    const double rem = t ? t->lenOf(QStringLiteral("1rem")) : 16;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(int(rem), 0, int(rem), int(rem * 0.5));
    col->setSpacing(int(rem * 0.6));
    auto *head = new QHBoxLayout;
    head->setSpacing(int(rem * 0.6));
    // The plug-in is given away to the tile here; the rest of the block reads only the pack.
    head->addWidget(new PluginTile(std::move(plugin), 2.6 * rem), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    // Equal stretches above and below keep the name, with or without a developer under it, centred
    // in height against the tile.
    who->addStretch(1);
    who->addWidget(plain(context, pack.name, "md", "app-ink", QStringLiteral("semibold")));
    if (pack.developer && !pack.developer->isEmpty())
        who->addWidget(plain(context, QStringLiteral("By @") + *pack.developer, "xs", "app-ink-3"));
    who->addStretch(1);
    head->addLayout(who, 1);
    col->addLayout(head);
    // Exactly one of these two lines is shown, chosen by the dev flag alone. The caller must pass
    // it truthfully: the add sheet passes false and the switch-on sheet true.
    if (dev) {
        auto *line = marketLine(context, lucide::flaskConical,
                                 QStringLiteral("Not reviewed by anyone: switch this on only if you made it."));
        line->setObjectName(QStringLiteral("market-consent-dev"));
        col->addWidget(line);
    } else {
        auto *line = marketLine(context, lucide::badgeCheck, QStringLiteral("Reviewed by Stelvane"));
        line->setObjectName(QStringLiteral("market-consent-reviewed"));
        col->addWidget(line);
    }
    for (const PluginReach &r : PackRules::packReaches(pack, here))
        col->addWidget(marketLine(context, reachIcon(r.icon), r.title, r.text));
    const QStringList adds = PackRules::packAdds(pack, here);
    // The heading stands only over a list that has entries.
    if (!adds.isEmpty()) {
        auto *heading = plain(context, QStringLiteral("It adds:"), "sm", "app-ink", QStringLiteral("semibold"));
        heading->setObjectName(QStringLiteral("market-consent-adds"));
        col->addWidget(heading);
        for (const QString &a : adds)
            col->addWidget(marketLine(context, lucide::check, a));
    }
    col->addWidget(plain(context,
                         QStringLiteral("It works on this ") + here +
                             QStringLiteral(" alone. Remove it at any time from its page in Plugins."),
                         "xs", "app-ink-3"));
}

// --- the report page ---

PluginReportPage::PluginReportPage(std::shared_ptr<QuorvelPlugin> plugin, market::ReportReason reason,
                                   QPointer<market::MarketState> market, std::optional<QString> username,
                                   QWidget *parent)
    : QWidget(parent), _plugin(std::move(plugin)), _reason(std::move(reason)), _market(std::move(market)),
      _username(username && !me::tidyHandle(*username).isEmpty() ? std::optional<QString>(me::tidyHandle(*username))
                                                             : std::nullopt)
{
    // Only the frame is built here; the section and the rows wait for event(), as they need a
    // theme. A username that tidies down to nothing was stored as none above, so the switch for it
    // won't appear.
    setObjectName(QStringLiteral("market-report-body"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(20);
    MarketTextAreaFields box;
    box.label = tr("Say more");
    box.hint = tr("Don't paste your texts here.");
    // The same limit that send() gives to MarketText::problem(). Keep the two equal, or the box
    // would accept words that sending refuses.
    box.most = 1000;
    box.leastLines = 4;
    box.mostLines = 10;
    box.leastRem = 7;
    _words = new MarketTextArea(std::move(box));
    _words->setObjectName(QStringLiteral("market-report-words"));
    // The words and the rows get a holder each. rebuild() empties only the rows' holder, so what
    // has been typed, with its cursor, survives a change of the send row.
    _section = new QWidget;
    _sectionLayout = new QVBoxLayout(_section);
    _sectionLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_section);
    _rowsBox = new QWidget;
    _rowsLayout = new QVBoxLayout(_rowsBox);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_rowsBox);
    col->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

bool PluginReportPage::event(QEvent *e)
{
    // The theme is looked up from the widget's place in the tree, which may not be settled at the
    // first of these events. Whichever event first finds a theme builds the page, and _built keeps
    // a later one from doing it twice.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built && brisomar::BrisomarTheme::maybeOf(this)) {
        _built = true;
        auto *say = new kit::PaneSection(tr("Say more"), {_words}, _reason.words);
        say->setObjectName(QStringLiteral("market-report-say"));
        _sectionLayout->addWidget(say);
        rebuild();
    }
    return QWidget::event(e);
}

// Makes the username switch and the send row anew from _username, _sendName and _sending, so those
// fields are the truth and the widgets only show them. Before the first build it does nothing; the
// fields are read when that build comes.
void PluginReportPage::rebuild()
{
    if (!_built)
        return;
    if (_rows) {
        _rowsLayout->removeWidget(_rows);
        // A press on the send row runs send(), which comes back here while that row's handler is
        // still on the stack. Deleting it at once would pull it out from under its own call, so it
        // goes when control is back in the event loop.
        _rows->deleteLater();
    }
    QList<QWidget *> rows;
    QPointer<PluginReportPage> self(this);
    if (_username) {
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setObjectName(QStringLiteral("market-report-name-switch"));
        sw->setValue(_sendName);
        // The switch already shows the new value, so only the field is updated. setSendName()
        // changes it from outside and has to rebuild.
        sw->setOnChanged([self](bool on) {
            if (self)
                self->_sendName = on;
        });
        kit::SettingRowFields f = kit::SettingRowFields::titled(tr("Send my username with it"));
        f.icon = lucide::atSign;
        f.subtitle = QStringLiteral("@") + *_username + QStringLiteral(", so the reviewer can ask you about it.");
        f.valueWidget = sw;
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("market-report-name"));
        rows << row;
    }
    // While a report is on its way the row says so and is disabled; send() also returns early on
    // the same flag, so a direct call can't start a second one.
    kit::SettingRowFields f = kit::SettingRowFields::titled(_sending ? tr("Sending…") : tr("Send the report"));
    f.icon = lucide::send;
    f.disabled = _sending;
    f.onPress = [self] {
        if (self)
            self->send();
    };
    auto *send = new kit::SettingRow(std::move(f));
    send->setObjectName(QStringLiteral("market-report-send"));
    rows << send;
    _rows = new kit::PaneSection(QString(), rows);
    _rowsLayout->addWidget(_rows);
}

void PluginReportPage::setSendName(bool on)
{
    _sendName = on;
    rebuild();
}

// Checks first, then marks the page as sending, then takes a copy of all that the request needs
// and starts it. A refusal before the mark leaves the page as it was.
void PluginReportPage::send()
{
    if (_sending)
        return;
    const auto packId = stelvane::plugin_kit::KitIds::packIdOf(_plugin->id());
    if (!packId || !_market)
        return;
    // What marketWords() returns is both what is checked and what is sent, so the limit applies to
    // the tidied words and not to the raw text in the box.
    const QString words = market::MarketRead::marketWords(_words->toPlainText());
    if (const auto problem = market::MarketText::problem(words, 1000)) {
        kit::common::toast(this, QStringLiteral("Your words: ") + *problem, std::nullopt, BrisomarToastTone::danger);
        return;
    }
    // Set before the rebuild, which reads it to draw the disabled row.
    _sending = true;
    rebuild();
    // The report is fixed here, so typing on or moving the switch during the request changes
    // nothing in it. A plug-in without a version sends an empty one, and the name goes along only
    // with the switch on.
    market::PluginReport report{*packId, _plugin->version().value_or(QString()), _reason.wire, words,
                                _sendName ? _username : std::nullopt};
    _market->count(QStringLiteral("report_sent"), stelvane::Json{{"what", "plugin"}});
    // The api object and the signer are taken from the market state now and held by the task,
    // which therefore doesn't touch _market after this point.
    market::MarketApi api = _market->api();
    auto signer = _market->reportSigner(api);
    QPointer<PluginReportPage> self(this);
    auto body = [self, api, report, signer]() mutable -> QCoro::Task<void> {
        // A failure is only noted inside the handlers and shown after them, so one test of self
        // covers both endings. A MarketError brings its own words; any other exception shows the
        // unreachable message, and its details go to the developer log.
        std::optional<QString> refused;
        try {
            auto sending = api.report(report, signer);
            co_await std::move(sending);
        } catch (const market::MarketError &e) {
            refused = e.message();
        } catch (const std::exception &e) {
            refused = market::MarketError::unreachable().message();
            stelvane::devLog(u"market", QStringLiteral("report: ") + stelvane::errorText(e));
        }
        // The page can be closed during the request. The report has then been sent or refused all
        // the same; there is just nobody to tell.
        if (!self)
            co_return;
        self->_sending = false;
        if (refused) {
            kit::common::toast(self, *refused, std::nullopt, BrisomarToastTone::danger);
            // Brings back the enabled send row so that the user can try again with the words still
            // in the box.
            self->rebuild();
            co_return;
        }
        kit::common::toast(self, QStringLiteral("Thanks: it will be looked at."), std::nullopt,
                           BrisomarToastTone::success);
        if (auto *nav = stelvane::view::Navigator::of(self); nav && nav->canPop())
            nav->maybePop();
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// --- the updates page ---

MarketUpdatesPage::MarketUpdatesPage(QPointer<market::MarketState> market, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(market); // no store pack is installed here, so nothing waits
    setObjectName(QStringLiteral("market-updates"));
    auto *col = new QVBoxLayout(this);
    // This stretch and the one after the label hold the message in the middle of the page's
    // height.
    col->addStretch(1);
    _none = new QLabel(tr("Everything's up to date."));
    _none->setObjectName(QStringLiteral("market-updates-none"));
    _none->setTextFormat(Qt::PlainText);
    _none->setAlignment(Qt::AlignCenter);
    col->addWidget(_none);
    col->addStretch(1);
}

bool MarketUpdatesPage::event(QEvent *e)
{
    // Styles the label at the first polish that finds a theme. Without one _styled stays false, so
    // a later polish gets another chance.
    if (e->type() == QEvent::Polish && !_styled) {
        if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
            _styled = true;
            kit::inkLabel(_none, kit::pageText(*t, t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this)),
                          t->color(QStringLiteral("app-ink-2")));
        }
    }
    return QWidget::event(e);
}

} // namespace quorvel::plugins_screens

/*
 * Shows the plugin marketplace at two levels: a searchable list of sections, and a page for one
 * section. MarketplaceRules turns the inputs into facts, which decide the sections on offer, and
 * writes the line under a section's name; both screens ask it again when they rebuild. Signals
 * from the market, the installed plugins and the account are folded into one deferred rebuild.
 * MarketplaceScreen waits for a theme above it before its first build, while MarketSectionScreen
 * builds in its constructor and swaps its page when its section starts or stops being offered.
 * Section rows, the entry card and search hits go through openPluginsPage, which hands a new
 * MarketSectionScreen to the app's shell or to a navigator.
 */
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/plugins/my_submissions_page.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/market_flows.h"

#include "quorvel_screens/kit/settings_match.h"

#include "quorvel_screens/plugins/developer_pages.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/plugins/review_queue_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/market/review_loads.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/me/me.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;

// Looks the colour up in the theme above the widget. The fallback covers a widget that has no
// theme above it, so painting works in that state too.
QColor marketInk(QWidget *w, const char *name, QColor fallback)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

// Takes theme and text scale from the context widget, because the new label has no parent yet and
// would find no theme of its own. The caller must put the label in a layout or delete it. Without
// a theme the label keeps Qt's default look, and size, ink and weight have no effect.
QLabel *marketLabel(QWidget *context, const QString &text, const char *size, const QColor &ink, int weight = 400)
{
    auto *label = new QLabel;
    // Plain text keeps markup in the words, such as a typed search query, from being rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context)) {
        brisomar::TextStyle style =
            kit::pageText(*t, t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(context), ink, 1.35);
        style.weight = weight;
        kit::inkLabel(label, style, ink);
    }
    return label;
}

// Counts the registry's plugins that are switched on in the store. A missing registry or store
// gives 0, the same as none being on. The "Added" line, the entry card and the check against
// _shownOn share this count, so they must keep using the same one.
int countOn(const PluginsPageInputs &in)
{
    if (!in.registry || !in.store)
        return 0;
    int on = 0;
    for (const auto &p : in.registry->plugins())
        on += in.registry->isOn(*p, *in.store) ? 1 : 0;
    return on;
}

// The screen's own words, through the word table.
QString said(const char *english)
{
    // The literals hold characters outside ASCII, such as curly quotes, so they are read as UTF-8.
    return stelvane::words::t(QString::fromUtf8(english));
}

// The one list behind the "Discover" count, the card's total and the search hits, so the three
// agree. It is empty while the registry or the installed plugins are missing; a missing market
// still goes through, as a null pointer.
QList<std::shared_ptr<QuorvelPlugin>> searchedPlugins(const PluginsPageInputs &in)
{
    if (!in.registry || !in.installed)
        return {};
    return PluginsRules::marketPlugins(*in.registry, *in.installed, in.market.data());
}

} // namespace

// --- rules ---

const QList<MarketSection> &MarketplaceRules::sections()
{
    // The order here is the order on screen, for the rows and for the groups, which appear as
    // their headings are first met. The ids are also matched as text in summary and in
    // MarketSectionScreen::rebuild, so a new id needs a branch in both. Labels and headings stay
    // in English here and are translated when drawn.
    static const QList<MarketSection> all{
        {"discover", "Discover", &lucide::compass, "indigo", ""},
        {"added", "Added", &lucide::checkCheck, "green", ""},
        {"updates", "Updates", &lucide::download, "mint", ""},
        {"submit", "Submit a plugin", &lucide::send, "blue", "Make your own"},
        {"mine", "My submissions", &lucide::listChecks, "purple", "Make your own"},
        {"dev", "In development", &lucide::flaskConical, "graphite", "Make your own"},
        {"review", "Review queue", &lucide::shieldCheck, "coral", "Admin"},
    };
    return all;
}

// The pointer leads into the static table, so it stays valid for the life of the program and must
// not be deleted. An unknown id gives null, which callers have to check.
const MarketSection *MarketplaceRules::sectionOf(const QString &id)
{
    for (const MarketSection &s : sections()) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

// Gathers a fresh snapshot from whichever inputs are present. A missing input leaves its facts at
// their defaults rather than failing, so callers need no null checks before asking.
market::MarketFacts MarketplaceRules::factsOf(const MarketplaceInputs &inputs)
{
    const PluginsPageInputs &in = inputs.page;
    market::MarketFacts f;
    f.devMode = in.state && in.state->flag(QStringLiteral("dev_mode"), false);
    if (in.installed) {
        f.storeAllowed = in.installed->storeAllowed();
        f.devAllowed = in.installed->devAllowed();
    }
    // A username function given by the caller wins over the account's own name, even when it
    // returns an empty string.
    if (inputs.username)
        f.username = inputs.username();
    else if (in.account)
        f.username = in.account->me().username();
    if (in.market) {
        f.reviewers = in.market->reviewers();
        f.updates = int(in.market->updates().size());
        f.canSign = in.market->api().signer() != nullptr;
    }
    return f;
}

// Filters the table without sorting it, so the sections that remain keep their order there.
QList<MarketSection> MarketplaceRules::sectionsNow(const market::MarketFacts &facts)
{
    QList<MarketSection> out;
    for (const MarketSection &s : sections()) {
        if (market::MarketEntry::offered(s.id, facts))
            out << s;
    }
    return out;
}

QString MarketplaceRules::nothingCalled(const QString &query)
{
    // The query goes in after the translation, so the word table is asked for one fixed sentence
    // whatever was typed.
    return said("Nothing called \u201c%1\u201d.").arg(query);
}

// Works out the line under a section's name from the live state and keeps nothing between calls.
// An id without a branch here gives empty words and no attention.
MarketSummary MarketplaceRules::summary(const QString &id, const PluginsPageInputs &in)
{
    MarketSummary s;
    if (id == u"discover") {
        const int n = int(searchedPlugins(in).size());
        // One has a sentence of its own for the singular; 0 takes the plural form and reads "0
        // plugins".
        s.words = n == 1 ? said("1 plugin") : said("%1 plugins").arg(n);
    } else if (id == u"added") {
        const int a = countOn(in);
        const int b = 0; // no reviewed pack is installed where store installs are refused
        QStringList parts;
        if (a > 0)
            parts << said("%1 added").arg(a);
        if (b > 0)
            parts << said("%1 not running").arg(b);
        s.words = parts.isEmpty() ? said("None yet") : parts.join(QStringLiteral(" · "));
    } else if (id == u"updates") {
        const int n = in.market ? int(in.market->updates().size()) : 0;
        s.words = n == 0 ? said("Everything's up to date") : said("%1 waiting").arg(n);
    } else if (id == u"submit") {
        s.words = said("Send one you made for review");
    } else if (id == u"mine") {
        // c counts submissions that need changes and w those still waiting. With the statuses
        // changes_requested, submitted and in_review, c is 1 and w is 2, which reads "1 needs
        // changes · 2 waiting for review". Other statuses count in neither, so a list made up of
        // those reads "None yet".
        int c = 0, w = 0;
        if (in.market && in.market->mine().view()) {
            for (const auto &sub : in.market->mine().view()->submissions) {
                const QString status = market::MarketRead::text(sub, "status", QStringLiteral("submitted"));
                c += status == u"changes_requested" ? 1 : 0;
                w += status == u"submitted" || status == u"in_review" ? 1 : 0;
            }
        }
        const QString waiting = said("%1 waiting for review").arg(w);
        if (c == 0) {
            s.words = w == 0 ? said("None yet") : waiting;
        } else {
            // Attention makes sectionRow draw the line in the danger colour. It is set here alone,
            // where the submitter has to act; submissions that merely wait leave it off.
            s.attention = true;
            s.words = c == 1 ? said("1 needs changes") : said("%1 need changes").arg(c);
            if (w > 0)
                s.words += QStringLiteral(" · ") + waiting;
        }
    } else if (id == u"dev") {
        const int n = in.installed ? int(in.installed->dev().size()) : 0;
        const int failing = 0;
        QStringList parts;
        if (failing < n || failing == 0)
            parts << said("%1 loaded").arg(n - failing);
        if (failing > 0)
            parts << said("%1 not loading").arg(failing);
        s.words = parts.join(QStringLiteral(" · "));
    } else if (id == u"review") {
        // Until the queue's size is known a general line stands here, so that an unread queue is
        // not shown as "0 waiting".
        if (!in.market || !in.market->reviewQueueKnown())
            s.words = said("What waits for review");
        else
            s.words = said("%1 waiting").arg(in.market->reviewQueueCount());
    }
    return s;
}

// --- the marketplace screen ---

MarketplaceScreen::MarketplaceScreen(MarketplaceInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("marketplace-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("marketplace-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Neither the viewport nor the content fills its background, so the ground drawn in paintEvent
    // shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    QPointer<MarketplaceScreen> self(this);
    // Shared by the three signals below. scheduleRebuild ignores calls before the first build and
    // while one is pending, so a burst of signals costs one rebuild of the list.
    auto later = [self] {
        if (self)
            self->scheduleRebuild();
    };
    if (_in.page.market)
        connect(_in.page.market, &market::MarketState::changed, this, later);
    if (_in.page.installed)
        connect(_in.page.installed, &InstalledPlugins::changed, this, later);
    if (_in.page.account)
        connect(&_in.page.account->me(), &Me::changed, this, later);
    // The plug-ins' switches live in the settings: "Added" and the card count
    // follow them. Other settings leave the list (and its focus) as it is.
    if (_in.page.state)
        connect(_in.page.state.data(), &AppState::changed, this, [self] {
            // _shownOn is the count rebuildList last drew. The list shows how many plugins are on,
            // not which, so an equal count means that there is nothing to redraw.
            if (self && countOn(self->_in.page) != self->_shownOn)
                self->scheduleRebuild();
        });
}

MarketplaceScreen::~MarketplaceScreen() = default;

// Does the first build on the first Polish or Show event that finds a theme above the widget,
// since sizes and colours come from that theme. After that, style events lead to a full rebuild;
// Show is left out there, so that coming back into view does not rebuild the page.
bool MarketplaceScreen::event(QEvent *e)
{
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        // Set before opened() is called: if that call emits changed straight away, scheduleRebuild
        // must already see a built screen or it would drop the signal.
        _built = true;
        if (!_opened && _in.page.market) {
            _opened = true;
            _in.page.market->opened();
        }
        rebuild();
    } else if (_built && e->type() != QEvent::Show && kit::isStyleEvent(e) && !_restyling) {
        // A new look or text size: the title, the field and the list again.
        _restyling = true;
        QPointer<MarketplaceScreen> self(this);
        // The rebuild waits for the event loop, so child widgets are not replaced while an event
        // is still being delivered. _restyling folds the style events that arrive until then into
        // this one rebuild.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->_restyling = false;
            self->rebuild();
        });
    }
    return QWidget::event(e);
}

void MarketplaceScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), marketInk(this, "brisomar-bg", Qt::white));
}

// Queues a rebuild of the list alone, leaving the title and the search field in place. Before the
// first build there is nothing to refresh, and that build reads the current state anyway.
void MarketplaceScreen::scheduleRebuild()
{
    if (_pending || !_built)
        return;
    _pending = true;
    QPointer<MarketplaceScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so a change that arrives during it can queue another one
        // instead of being lost.
        self->_pending = false;
        self->rebuildList();
    });
}

// Rebuilds the list at once and leaves the field alone, so the user keeps focus and caret while
// typing. Text set before the first build is kept, and rebuild puts it into the new field.
void MarketplaceScreen::setSearch(const QString &text)
{
    _search = text;
    if (_built)
        rebuildList();
}

// Object names of the rows and the entry card in the order they were built, refilled by each
// rebuildList. Empty before the first build and when a search finds nothing.
QStringList MarketplaceScreen::shownKeys() const { return _keys; }

// Replaces the title, the help button and the search field, then the list, because their sizes are
// fixed from the theme when they are made. Use scheduleRebuild when just the data has changed, as
// this throws the field away.
void MarketplaceScreen::rebuild()
{
    if (!brisomar::BrisomarTheme::maybeOf(this))
        return; // no theme above it any more: it is going
    const double rem = brisomar::BrisomarTheme::maybeOf(this)->lenOf(QStringLiteral("1rem"));
    const double scale = stelvane::view::textScaleAt(this);
    _column->setContentsMargins(int(rem * 1.25), int(rem), int(rem * 1.25), int(rem * 2));
    _column->setSpacing(int(rem * 0.75));
    // Asked before the old field is taken away, because hiding it loses the focus. The new field
    // gets the focus back once it is in the layout.
    const bool typing = _field && _field->hasFocus();
    if (_top) {
        _column->removeWidget(_top);
        // Deletion waits for the event loop, so the old head is hidden now to keep it from showing
        // together with the new one.
        _top->hide();
        _top->deleteLater();
    }
    _top = new QWidget;
    auto *top = new QVBoxLayout(_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(int(rem * 0.75));
    // The title, and at its end the help button of the plug-ins' documentation.
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(marketLabel(this, tr("Plugins"), "2xl", marketInk(this, "app-ink", Qt::black), 700), 1);
    if (_in.openDocs) {
        auto *help = new brisomar::IconTap(lucide::info, tr("Help with this"));
        help->setIconSize(20);
        help->setPrimary(false);
        help->setObjectName(QStringLiteral("market-help"));
        connect(help, &QAbstractButton::clicked, this, [open = _in.openDocs] { open(QStringLiteral("plugins")); });
        head->addWidget(help, 0, Qt::AlignVCenter);
    }
    top->addLayout(head);
    auto *field = new brisomar::BrisomarSearchField;
    field->setObjectName(QStringLiteral("market-search"));
    field->setPlaceholder(tr("Search plugins"));
    // The old search text goes in before the change handler is set, so filling the field cannot
    // call setSearch and rebuild the list an extra time.
    field->setInitialText(_search);
    QPointer<MarketplaceScreen> self(this);
    field->setOnChanged([self](const QString &text) {
        if (self)
            self->setSearch(text);
    });
    _field = field;
    top->addWidget(field);
    // The head goes in at index 0 because the old list may still be in the column; rebuildList
    // appends its new list after it.
    _column->insertWidget(0, _top);
    if (typing)
        field->setFocus(Qt::OtherFocusReason);
    Q_UNUSED(scale);
    rebuildList();
}

// Builds one section's row and adds its object name to _keys, so it belongs inside rebuildList,
// which clears the keys first. The row has no parent until a PaneSection takes it.
QWidget *MarketplaceScreen::sectionRow(const MarketSection &s)
{
    const MarketSummary summary = MarketplaceRules::summary(s.id, _in.page);
    kit::SettingRowFields f = kit::SettingRowFields::titled(tr(qPrintable(s.label)));
    f.icon = *s.icon;
    f.subtitle = summary.words;
    if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
        f.iconGround = kit::app_colors::hueSwatch(*t, s.hue);
        if (summary.attention)
            f.subtitleInk = kit::app_colors::danger(*t);
    }
    QPointer<MarketplaceScreen> self(this);
    // Copied because s refers into a temporary list that is gone by the time the row is pressed.
    const QString id = s.id;
    f.onPress = [self, id] {
        if (self)
            openPluginsPage(self, self->_in, id);
    };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("market-row-") + s.id);
    _keys << row->objectName();
    return row;
}

namespace {

// The entry card: the compact band, pressable, shrinking a little while pressed.
class PluginsEntryCard : public brisomar::BrisomarPressable {
public:
    // Takes ownership of the band by becoming its parent. The band lets mouse events through, so
    // that a press anywhere on it reaches the card. The painter adds just the focus ring, and that
    // needs a theme for its corner radius.
    PluginsEntryCard(QWidget *band, bool square) : _band(band)
    {
        band->setParent(this);
        band->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setPainter([this, square](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
            const auto t = brisomar::BrisomarTheme::maybeOf(this);
            if (st.focused && t)
                brisomar::paintFocusRing(p, r.adjusted(kRoom, kRoom, -kRoom, -kRoom),
                                         square ? 0 : t->radius(QStringLiteral("lg")) * 1.2, 2, 2,
                                         brisomar::focusRingColorAt(this));
        });
    }
    bool hasHeightForWidth() const override { return true; }
    // The band gets the width less the ring's room on both sides, and the same room is added back
    // to the height. At width 480 the band is asked for 472; if it answers 100, the card is 108
    // tall. The band's minimum height holds even when the answer is smaller.
    int heightForWidth(int width) const override
    {
        const int inner = width - 2 * kRoom;
        const int tall = _band->hasHeightForWidth() ? _band->heightForWidth(inner) : _band->sizeHint().height();
        return 2 * kRoom + std::max(_band->minimumHeight(), tall);
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    QSize minimumSizeHint() const override { return {200, _band->minimumHeight() + 2 * kRoom}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        brisomar::BrisomarPressable::resizeEvent(e);
        // No layout holds the band, so it has to be placed by hand on each resize.
        _band->setGeometry(rect().adjusted(kRoom, kRoom, -kRoom, -kRoom));
    }

private:
    static constexpr int kRoom = 4; // the focus ring's, around the band
    QWidget *_band;
};

} // namespace

// The plug-ins card: how many there are, and how many are added.
QWidget *MarketplaceScreen::pluginsEntry()
{
    // Fetched once, so the band and the spoken total describe the same list.
    const auto all = searchedPlugins(_in.page);
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const bool bevel = t && kit::settings_kit::bevel(*t);
    auto *entry = new PluginsEntryCard(pluginsBand(this, bandOrder(all), countOn(_in.page), false, true), bevel);
    entry->setObjectName(QStringLiteral("plugins-entry"));
    entry->setSemanticLabel(said("Plugins, %1 of %2 added").arg(countOn(_in.page)).arg(all.size()));
    entry->setHaptic(brisomar::HapticKind::light);
    QPointer<MarketplaceScreen> self(this);
    entry->setOnTap([self] {
        if (self)
            openPluginsPage(self, self->_in, QStringLiteral("discover"));
    });
    // The bevelled window neither shrinks nor rounds its corners.
    if (!bevel)
        pressScaled(entry, 0.985, QStringLiteral("plugins-entry-pose"));
    _keys << entry->objectName();
    return entry;
}

// A plug-in the search found: its own symbol on its own hue, as on its card.
QWidget *MarketplaceScreen::hitRow(const std::shared_ptr<QuorvelPlugin> &p)
{
    kit::SettingRowFields f = kit::SettingRowFields::titled(p->name());
    f.icon = pluginIcon(*p);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
        f.iconGround = kit::app_colors::hueSwatch(*t, p->hue());
    // The parts are collected first and then joined, so a plugin without a developer or a tagline
    // gets no stray dot: "By @name · tagline", or either part alone.
    QStringList sub;
    if (const auto dev = p->developer())
        sub << said("By @%1").arg(*dev);
    if (!p->tagline().isEmpty())
        sub << p->tagline();
    f.subtitle = sub.join(QStringLiteral(" · "));
    QPointer<MarketplaceScreen> self(this);
    const QString id = p->id();
    // Noted now so that the press handler need not keep the plugin itself alive; it holds the id
    // and this flag. The argument "listing" is what makes MarketSectionScreen set openListing for
    // the page.
    const bool listing = dynamic_cast<const market::ListingPlugin *>(p.get()) != nullptr;
    f.onPress = [self, id, listing] {
        if (self)
            openPluginsPage(self, self->_in, QStringLiteral("discover"), id,
                            listing ? std::optional<QString>(QStringLiteral("listing")) : std::nullopt);
    };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("market-hit-") + id);
    _keys << row->objectName();
    return row;
}

// Replaces everything below the search field. With an empty query it shows the entry card and the
// sections grouped by heading; otherwise one flat group of matching sections followed by matching
// plugins, or a line saying that nothing was found.
void MarketplaceScreen::rebuildList()
{
    if (!brisomar::BrisomarTheme::maybeOf(this))
        return; // no theme above it any more: it is going
    if (!_column)
        return;
    if (_list) {
        _column->removeWidget(_list);
        _list->deleteLater();
    }
    // Cleared before any row is built, because the row builders append their own names.
    _keys.clear();
    _list = new QWidget;
    auto *col = new QVBoxLayout(_list);
    col->setContentsMargins(0, 0, 0, 0);
    const double rem = brisomar::BrisomarTheme::maybeOf(this)->lenOf(QStringLiteral("1rem"));
    col->setSpacing(int(rem * 1.25));
    const market::MarketFacts facts = MarketplaceRules::factsOf(_in);
    // Trimmed, so a query of nothing but spaces shows the full list instead of a search.
    const QString query = _search.trimmed();
    // Remembers the count this list is drawn with, for the settings handler in the constructor to
    // compare against.
    _shownOn = countOn(_in.page);

    if (query.isEmpty()) {
        QWidget *entry = pluginsEntry();
        // The band is a card of its own, in either chrome.
        col->addWidget(entry);

        // A QHash has no dependable order, so the headings are kept in a list of their own in the
        // order first met. With all sections offered, Discover, Added and Updates form the first
        // group, "Make your own" the second and "Admin" the last.
        QList<QString> headings;
        QHash<QString, QList<MarketSection>> groups;
        for (const MarketSection &s : MarketplaceRules::sectionsNow(facts)) {
            if (!headings.contains(s.heading))
                headings << s.heading;
            groups[s.heading] << s;
        }
        const QString own = QStringLiteral("Make your own");
        // Where store installs are allowed, the guide to building a plugin is shown even if no
        // section of this group is offered. The heading is then added at the end and its group
        // holds that one row.
        if (facts.storeAllowed && !headings.contains(own))
            headings << own;
        for (const QString &heading : headings) {
            QList<QWidget *> rows;
            for (const MarketSection &s : groups.value(heading))
                rows << sectionRow(s);
            if (heading == own) {
                kit::SettingRowFields docs = kit::SettingRowFields::titled(tr("How to build a plugin"));
                docs.icon = lucide::bookOpen;
                docs.subtitle = said("Step by step, at %1").arg(kit::common::docsLink());
                if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
                    docs.iconGround = kit::app_colors::hueSwatch(*t, QStringLiteral("amber"));
                docs.onPress = [open = _in.openDocs] {
                    if (open)
                        open(QStringLiteral("build-a-plugin"));
                };
                auto *row = new kit::SettingRow(std::move(docs));
                row->setObjectName(QStringLiteral("market-docs"));
                _keys << row->objectName();
                rows << row;
            }
            col->addWidget(new kit::PaneSection(stelvane::words::t(heading).toUpper(), rows));
        }
    } else {
        QList<QWidget *> rows;
        for (const MarketSection &s : MarketplaceRules::sectionsNow(facts)) {
            const MarketSummary summary = MarketplaceRules::summary(s.id, _in.page);
            // The summary is searched along with the label, both as shown to the user, so a
            // section can be found by its state: with three updates the text is "Updates 3
            // waiting".
            if (settings::settingsMatch(query, tr(qPrintable(s.label)) + u' ' + summary.words))
                rows << sectionRow(s);
        }
        for (const auto &p : searchedPlugins(_in.page)) {
            if (!PluginsRules::matches(*p, query))
                continue;
            rows << hitRow(p);
        }
        if (rows.isEmpty()) {
            auto *none = marketLabel(this, MarketplaceRules::nothingCalled(query), "md",
                                     marketInk(this, "app-ink-2", Qt::gray));
            none->setObjectName(QStringLiteral("market-nothing"));
            none->setAlignment(Qt::AlignCenter);
            col->addWidget(none);
        } else {
            col->addWidget(new kit::PaneSection(QString(), rows));
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // page.
    col->addStretch(1);
    _column->addWidget(_list, 1);
}

// --- one section ---

MarketSectionScreen::MarketSectionScreen(MarketplaceInputs inputs, QString section, std::optional<QString> plugin,
                                         std::optional<QString> arg, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _section(std::move(section)), _plugin(std::move(plugin)),
      _arg(std::move(arg))
{
    setObjectName(QStringLiteral("market-section-") + _section);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    marketLeaveOnEscape(this);
    QPointer<MarketSectionScreen> self(this);
    // Folds a burst of signals into one rebuild. Most of these rebuilds end early, because rebuild
    // does nothing while the section's standing is unchanged.
    auto later = [self] {
        if (!self || self->_pending)
            return;
        self->_pending = true;
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            self->_pending = false;
            self->rebuild();
        });
    };
    if (_in.page.market)
        connect(_in.page.market, &market::MarketState::changed, this, later);
    if (_in.page.installed)
        connect(_in.page.installed, &InstalledPlugins::changed, this, later);
    if (_in.page.account)
        connect(&_in.page.account->me(), &Me::changed, this, later);
    rebuild();
}

// The name depends on whether the screen was opened for one plugin as well as on the section.
QString MarketSectionScreen::usagePage() const { return market::MarketEntry::usagePage(_section, _plugin.has_value()); }

bool MarketSectionScreen::event(QEvent *e) { return QWidget::event(e); }

void MarketSectionScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), marketInk(this, "brisomar-bg", Qt::white));
}

namespace {

// The review queue, with its "Refresh" for the page's top bar.
QWidget *reviewQueueBody(const MarketplaceInputs &in, QList<QWidget *> &trailing)
{
    ReviewQueueInputs q;
    q.market = in.page.market;
    q.installed = in.page.installed;
    q.store = in.page.store;
    q.registry = in.page.registry;
    q.reviewerKeys = in.reviewerKeys;
    q.admin = in.admin;
    // An admin function from the caller is used as it stands. Otherwise requests go through the
    // account, which is held weakly and checked at the time of the request, so a queue that
    // outlives the account gets a UserError through the task.
    if (!q.admin && in.page.account) {
        QPointer<Account> account = in.page.account;
        q.admin = [account](stelvane::Json request) -> QCoro::Task<stelvane::Json> {
            if (!account)
                throw stelvane::UserError(QStringLiteral("The relay server can't be reached right now."));
            // The captured account is read before the first co_await and not after it, so the
            // coroutine no longer needs the closure once it has been suspended. Keep it that way
            // when adding steps.
            auto asking = account->me().admin(std::move(request));
            stelvane::Json answer = co_await std::move(asking);
            co_return answer;
        };
    }
    const market::MarketFacts facts = MarketplaceRules::factsOf(in);
    // value(0) gives a default value when there are no reviewers, where at(0) would need the list
    // to be filled.
    q.reviewer = facts.reviewers.value(0);
    auto *queue = new ReviewQueueScreen(q);
    // "Refresh" in the top bar, off while a read is under way.
    auto *again = new brisomar::IconTap(lucide::refreshCw, MarketSectionScreen::tr("Refresh"));
    again->setIconSize(20);
    again->setObjectName(QStringLiteral("review-refresh"));
    // Set from the current state, since a read may already be under way when the button is made;
    // later changes arrive through the signal below.
    again->setEnabled(!queue->state().loading);
    QPointer<ReviewQueueScreen> shown(queue);
    QPointer<brisomar::IconTap> button(again);
    QObject::connect(again, &QAbstractButton::clicked, queue, [shown] {
        if (shown) {
            // A QCoro task starts running when it is called, so the read goes on without being
            // awaited. The button follows its progress through the state's changed signal.
            auto t = shown->refresh();
            Q_UNUSED(t);
        }
    });
    QObject::connect(&queue->state(), &market::ReviewQueueState::changed, again, [shown, button] {
        if (shown && button)
            button->setEnabled(!shown->state().loading);
    });
    trailing = {again};
    return queue;
}

// My submissions, with "Refresh" (while the client can sign, off while a
// read is under way) and the help with submitting in the top bar.
QWidget *mineBody(const MarketplaceInputs &in, std::optional<QString> mark, QList<QWidget *> &trailing)
{
    QWidget *body = DeveloperPages::mine(in, std::move(mark));
    trailing.clear();
    // The body may be some other widget, in which case the cast gives null and there is no
    // "Refresh". The button also needs a signer at this moment; one that turns up later does not
    // add it to a page already built.
    if (auto *mine = qobject_cast<MySubmissionsScreen *>(body); mine && mine->api().signer()) {
        auto *again = new brisomar::IconTap(lucide::refreshCw, MarketSectionScreen::tr("Refresh"));
        again->setIconSize(20);
        again->setObjectName(QStringLiteral("market-mine-refresh"));
        again->setEnabled(!mine->loading());
        QPointer<MySubmissionsScreen> shown(mine);
        QPointer<brisomar::IconTap> button(again);
        QObject::connect(again, &QAbstractButton::clicked, mine, [shown] {
            if (shown) {
                auto t = shown->read();
                Q_UNUSED(t);
            }
        });
        QObject::connect(mine, &MySubmissionsScreen::loadingChanged, again, [shown, button] {
            if (shown && button)
                button->setEnabled(!shown->loading());
        });
        trailing << again;
    }
    if (in.openDocs) {
        auto *help = new brisomar::IconTap(lucide::info, MarketSectionScreen::tr("Help with this"));
        help->setIconSize(20);
        help->setPrimary(false);
        help->setObjectName(QStringLiteral("market-mine-help"));
        QObject::connect(help, &QAbstractButton::clicked, help, [open = in.openDocs] { open(QStringLiteral("plugin-submit")); });
        trailing << help;
    }
    return body;
}

} // namespace

// Chooses the page inside once and then leaves it alone. It runs on each change of market, plugins
// or account, but replaces the body just when the section becomes offered or stops being so, which
// keeps the inner page's scroll position and input across ordinary updates.
void MarketSectionScreen::rebuild()
{
    const market::MarketFacts facts = MarketplaceRules::factsOf(_in);
    const bool offered = market::MarketEntry::offered(_section, facts, _section);
    // "-" marks a section that is not offered. For "dev" the first build stores "dev"; later
    // signals find the same word and return, until the section is withdrawn and the word becomes
    // "-".
    const QString want = offered ? _section : QStringLiteral("-");
    if (_shown == want)
        return; // the page inside keeps itself up to date
    _shown = want;
    if (_body) {
        layout()->removeWidget(_body);
        _body->deleteLater();
        _body = nullptr;
    }
    if (!offered) {
        if (shell::AppShellState *host = shell::AppShell::maybeOf(this)) {
            // Back to the plug-ins settings, once.
            _body = new QWidget;
            layout()->addWidget(_body);
            if (!_redirected) {
                _redirected = true;
                QPointer<MarketSectionScreen> self(this);
                QPointer<shell::AppShellState> s(host);
                // Deferred so that the shell changes pages after rebuild has returned and the
                // empty body is in place. _redirected is never reset, so this screen sends the
                // user back at most once.
                QTimer::singleShot(0, this, [self, s] {
                    if (self && s)
                        s->settings(QStringLiteral("plugins"));
                });
            }
            return;
        }
        // With no shell there are no settings to return to, so the marketplace list itself takes
        // the page's place.
        _body = new MarketplaceScreen(_in);
        layout()->addWidget(_body);
        return;
    }
    const MarketSection *s = MarketplaceRules::sectionOf(_section);
    brisomar::QuorvelPageOptions o;
    o.heading = s ? tr(qPrintable(s->label)) : QString();
    QWidget *inner = nullptr;
    if (_section == u"discover" || _section == u"added") {
        // A copy, so that the title, shelf and search set for this page do not leak into _in,
        // which later rebuilds read again.
        PluginsPageInputs page = _in.page;
        page.title = o.heading;
        if (!page.username)
            page.username = _in.username;
        if (_section == u"discover") {
            // _arg has two meanings. With a plugin, the value "listing" asks for its listing;
            // without one, the text becomes the page's search. A press on a listing's hit row thus
            // gives open = its id, openListing = true and no search.
            page.open = _plugin;
            page.openListing = _plugin && _arg == u"listing";
            page.seek = _seek;
            if (!_plugin)
                page.search = _arg;
        } else {
            page.shelf = QStringLiteral("added");
            page.head = false;
        }
        inner = new PluginsPage(page);
    } else if (_section == u"dev") {
        PluginsPageInputs page = _in.page;
        page.title = o.heading;
        if (!page.username)
            page.username = _in.username;
        page.shelf = QStringLiteral("dev");
        page.head = false;
        QPointer<MarketSectionScreen> self(this);
        // PluginsPage calls this when it wants the widget, perhaps after this screen has gone, so
        // the screen is held weakly. The caller receives a new widget without a parent and has to
        // take it over.
        page.lead = [self]() -> QWidget * {
            // Where the developer's packs are loaded and managed.
            kit::SettingRowFields row = kit::SettingRowFields::titled(tr("Load and manage them in Settings › Developer"));
            row.icon = lucide::terminal;
            // Only the app's shell has the settings to open.
            row.onPress = [self] {
                if (shell::AppShellState *host = self ? shell::AppShell::maybeOf(self) : nullptr)
                    host->settings(QStringLiteral("developer"), tr("Plugins in development"));
            };
            auto *manage = new kit::SettingRow(std::move(row));
            manage->setObjectName(QStringLiteral("market-dev-manage"));
            return new kit::PaneSection(QString(), QList<QWidget *>{manage});
        };
        inner = new PluginsPage(page);
    } else if (_section == u"review") {
        inner = reviewQueueBody(_in, o.trailing);
    } else if (_section == u"updates") {
        inner = new MarketUpdatesPage(_in.page.market);
    } else if (_section == u"submit") {
        inner = DeveloperPages::submit(_in);
        // The help button can be missing, and a null pointer must not get into the top bar's list.
        if (QWidget *help = DeveloperPages::submitHelp(_in))
            o.trailing << help;
    } else if (_section == u"mine") {
        inner = mineBody(_in, _arg, o.trailing);
    } else {
        // Sections this build does not show: a plain line instead of a page.
        inner = marketLabel(this, MarketplaceRules::summary(_section, _in.page).words, "md",
                            marketInk(this, "app-ink-2", Qt::gray));
    }
    o.body = inner;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("market-section-page"));
    _body = page;
    layout()->addWidget(_body);
}

// Builds the page and looks for somewhere to show it, the shell first and then a navigator. The
// result tells whether it was shown. The inputs are copied into the page, so the caller's own need
// not outlive the call.
bool openPluginsPage(QWidget *context, const MarketplaceInputs &inputs, const QString &section,
                     std::optional<QString> plugin, std::optional<QString> arg)
{
    auto *page = new MarketSectionScreen(inputs, section, std::move(plugin), std::move(arg));
    if (shell::AppShell::pushOver(context, page))
        return true;
    if (stelvane::view::Navigator::of(context)) {
        kit::common::push(context, page);
        return true;
    }
    // Nobody took the page and it has no parent, so it must be deleted here or it would leak.
    delete page;
    return false;
}

} // namespace quorvel::plugins_screens

/*
 * Shows a search field, filter chips and a lazy list of people merged from the phone, the friends
 * and the outside networks. Typed text waits out a timer before ContactSearch looks it up; that
 * search and the other sources signal their changes, which lead to rebuildList(). It takes rows
 * and keys from rowsFor(), where contacts_rows::build() merges, filters and orders without making
 * a widget, and passes the entries to showEntries(). Row widgets are made as they come in sight,
 * and keys drawn from content let unchanged rows stay. A pressed row ends in reach(), which opens
 * a thread or a network's contact.
 */
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/skeleton_people.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/friends/add_friend_drawer.h"
#include "quorvel_screens/friends/blocked_list.h"
#include "quorvel_screens/friends/friend_requests.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/person_block.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::t;
using people_parts::tf;

namespace contacts_rows {

// Gives the distinct ways to a person in the order they first appear; a reach without a contact
// counts as "phone", a username address included. A number followed by two contacts on network "x"
// gives {"phone", "x"}. The filter in build() and the marks in personRow() both read this list.
QStringList kindsOf(const Someone &s) {
    QStringList kinds;
    for (const Reach &r : s.reaches) {
        const QString k = r.contact ? r.contact->network : QStringLiteral("phone");
        if (!kinds.contains(k))
            kinds << k;
    }
    return kinds;
}

// Ids and names are folded in, in order, so a renamed network changes the seed and with it the key
// of every person row. The rows speak and show network names, and a row under an unchanged key
// would keep the old one. No networks gives 0.
size_t networksSeed(const QList<OutsideNetwork> &networks) {
    size_t h = 0;
    for (const OutsideNetwork &n : networks)
        h = qHashMulti(h, n.id, n.name);
    return h;
}

namespace {

// A stamp of 0 means none was given, and the person is then hashed here. A stamp from the gatherer
// spares that work.
size_t personHash(const Someone &s, size_t seed, size_t stamp) {
    return qHashMulti(seed, stamp ? stamp : people::stampOf(s));
}

QString personKey(size_t h) {
    // "person-" and the hash in hex, written in place: made for every row
    // of every search.
    static constexpr char digits[] = "0123456789abcdef";
    // Seven characters for "person-" and sixteen hex digits for 64 bits. The string starts
    // uninitialized, so the two loops must together write exactly these 23 characters.
    QString key(7 + 16, Qt::Uninitialized);
    QChar *out = key.data();
    for (const char c : {'p', 'e', 'r', 's', 'o', 'n', '-'})
        *out++ = QLatin1Char(c);
    // The shift runs 60, 56, … 0, sixteen steps with the highest digit first, and leading zeros
    // are kept: a hash of 0x2a ends in fourteen zeros and "2a". Widening to 64 bits keeps the
    // large shifts defined where size_t is narrower.
    for (int shift = 60; shift >= 0; shift -= 4)
        *out++ = QLatin1Char(digits[(quint64(h) >> shift) & 0xF]);
    return key;
}

} // namespace

// Gives one key per row, in row order. ContactsListSlot::hold() keeps its widget as long as the
// key stays, so a key must change whenever what the row shows does. Rows that come out alike are
// numbered: three of them give K, K~1 and K~2.
QStringList keysOf(const QList<Row> &rows, size_t seed) {
    std::vector<size_t> hashes;
    hashes.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // A heading in first place has a smaller top margin, so it needs a key of its own.
        // Flipping the lowest bit here matches the "-first" added to its text below.
        hashes.push_back(r.heading ? qHash(*r.heading) ^ size_t(i == 0) : personHash(r.person, seed, r.stamp));
    }
    // Rows alike are told apart; most lists have none.
    std::vector<size_t> sorted = hashes;
    std::sort(sorted.begin(), sorted.end());
    // Person keys are written from these same hashes, so two equal keys always show up here as
    // neighbours after the sort. A chance match between a heading and a person merely turns on the
    // counting, which then finds nothing to number.
    const bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    QHash<QString, int> seen;
    QStringList out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        const QString base = r.heading ? QStringLiteral("heading-") + *r.heading + (i == 0 ? QStringLiteral("-first") : QString())
                                       : personKey(hashes[size_t(i)]);
        // A key not seen before starts at 0, so the first of several alike rows keeps the bare key
        // and the later ones get a number.
        const int n = repeats ? seen[base]++ : 0;
        out << (n ? base + QLatin1Char('~') + QString::number(n) : base);
    }
    return out;
}

namespace {

// 7, 8. Friends by username not found already, each with stamp 0 (worked
// out with its key).
void addUsernameFriends(const QList<Buddy> &usernameFriends, const QString &q, QList<Someone> &kept,
                        QList<size_t> &stamps) {
    // Compared in lower case, so a person already kept as "@Ann" stops a friend "ann" from getting
    // a second row.
    QSet<QString> handles;
    for (const Someone &s : std::as_const(kept))
        if (s.number && s.number->startsWith(QLatin1Char('@')))
            handles.insert(s.number->toLower());
    for (const Buddy &b : usernameFriends) {
        const QString shown = names::bareName(b.name.isEmpty() ? b.username : b.name);
        // The whole query is tried on the name, and the query without its first "@" on the
        // username. "@an" thus finds the username "joan"; a lone "@" leaves an empty string, which
        // every username contains, so all username friends match.
        if (!q.isEmpty()) {
            QString bare = q.toLower();
            if (const qsizetype at = bare.indexOf(QLatin1Char('@')); at >= 0)
                bare.remove(at, 1);
            if (!shown.toLower().contains(q.toLower()) && !b.username.toLower().contains(bare))
                continue;
        }
        const QString address = QLatin1Char('@') + b.username;
        if (handles.contains(address.toLower()))
            continue;
        // Added at once, so a later friend in this same list whose username differs only by case
        // is skipped too.
        handles.insert(address.toLower());
        Someone s;
        s.name = shown;
        s.number = address;
        s.reaches = {Reach::ofNumber(address)};
        s.isFriend = true;
        // kept and stamps are read by the same index in build(), so both must grow together.
        kept << s;
        stamps << 0;
    }
}

} // namespace

// Makes the rows in the numbered order: encrypted-text friends, the phone's other entries, the
// people gathered from both and the network contacts, username friends, then filter and headings.
// The query is tested here on the two kinds of friends; the phone's entries are taken as handed
// in, since rowsFor() passes the results of the search.
QList<Row> build(const Inputs &in) {
    // 1. The phone's entries by the comparable form of their address.
    QHash<QString, PhoneContact> byKey;
    // Only step 2 reads this index, so without such friends it is not built. When two entries
    // share a comparable address, the later one replaces the earlier.
    if (!in.e2eFriends.isEmpty())
        for (const PhoneContact &c : in.phone)
            byKey.insert(Friends::digits(c.address), c);
    const QString q = in.query;
    const QString qKey = Friends::digits(q);
    QList<PhoneContact> contacts;
    // 2. The accepted encrypted-text friends.
    for (const E2eState &e : in.e2eFriends) {
        const auto m = byKey.constFind(Friends::digits(e.address));
        const bool hasM = m != byKey.constEnd();
        PhoneContact c;
        // The friend's own record goes first, then the phone's entry, and the address the
        // friendship was made with is the last resort. Name and photo below follow the same order
        // but may end up absent, and the label comes from the phone alone.
        c.address = e.person && !e.person->address.isEmpty() ? e.person->address
                    : hasM                                 ? m->address
                                                           : e.address;
        const std::optional<QString> name =
            e.person && e.person->name ? e.person->name : hasM && !m->name.isEmpty() ? std::optional(m->name) : std::nullopt;
        if (!q.isEmpty()) {
            const bool byName = name && name->toLower().contains(q.toLower());
            // Every string contains the empty one, so a query whose comparable form is empty must
            // not be tried on addresses, or each friend would match it.
            const bool byAddress = !qKey.isEmpty() && Friends::digits(c.address).contains(qKey);
            if (!byName && !byAddress)
                continue;
        }
        c.name = name.value_or(QString());
        c.photo = e.person && e.person->photo ? e.person->photo : hasM ? m->photo : std::nullopt;
        c.label = hasM ? m->label : std::nullopt;
        c.isFriend = true;
        contacts << c;
    }
    // 3. The phone's own entries that are no friends.
    for (const PhoneContact &c : in.phone) {
        // Without a stateOf function nobody counts as a friend here and every phone entry passes.
        const auto state = in.stateOf ? in.stateOf(c.address) : std::nullopt;
        // Friends belong to step 2, which may have left one out because of the query; adding the
        // entry here would show that person twice or bring them back.
        if (state && state->isFriend())
            continue;
        PhoneContact plain = c;
        plain.isFriend = false;
        contacts << plain;
    }
    // 4-6. People: those on the phone, and of those made of outside
    // contacts alone the ones that answer the query.
    QList<Someone> kept;
    QList<size_t> stamps; // of kept, when the gatherer gives them
    if (in.gatherer) {
        // The gatherer is preferred when the caller has one, and it can fill in stamps. The other
        // branch gives none, which the resize below makes up for.
        kept = in.gatherer->gather(contacts, q, &stamps);
    } else {
        // Built only when the caller brought no Others of its own. It is held in a local because
        // gather() takes it by dereference, so it must stand through the call.
        const std::optional<people::Others> made =
            in.others ? std::nullopt : std::optional(people::Others(in.networkContacts));
        kept = people::gather(contacts, in.others ? *in.others : *made, q);
    }
    // Has to come before the username friends are added: they append to both lists, and a shorter
    // stamps would set their entries against the wrong people.
    stamps.resize(kept.size()); // 0: worked out with the key
    addUsernameFriends(in.usernameFriends, q, kept, stamps);
    // 9. The filter, then friends first by name (each name lowered once).
    std::vector<std::pair<QString, qsizetype>> friends;
    std::vector<qsizetype> others;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const Someone &s = kept[i];
        // Each branch says who is left out. "phone" keeps friends as well as phone entries,
        // "friends" keeps friends alone, and "all" everyone. Any other value is taken as a
        // network's id, so with "x" a person whose kinds are just {"phone"} is skipped.
        if (in.filter == QLatin1String("phone") ? !(s.onPhone || s.isFriend)
            : in.filter == QLatin1String("friends") ? !s.isFriend
            : in.filter != QLatin1String("all")     ? !kindsOf(s).contains(in.filter)
                                                    : false)
            continue;
        if (s.isFriend)
            friends.emplace_back(s.name.toLower(), i);
        else
            others.push_back(i);
    }
    // Friends with the same lowered name keep the order they were gathered in. The others are not
    // sorted at all and keep theirs. Only names and indexes move here, not the people themselves.
    std::stable_sort(friends.begin(), friends.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // 10. Headings only where friends stand beside others.
    QList<Row> rows;
    rows.reserve(qsizetype(friends.size() + others.size()) + 2);
    // Two friends and three others give seven rows, the headings included, which is what the extra
    // 2 in the reserve is for. Without friends there is no heading, and with friends alone there
    // is just the first.
    const bool headed = !friends.empty() && in.filter != QLatin1String("friends");
    if (headed)
        rows << Row{t("On Stelvane"), {}};
    for (const auto &f : friends)
        rows << Row{std::nullopt, kept[f.second], stamps[f.second]};
    if (headed && !others.empty())
        rows << Row{t("Contacts"), {}};
    for (const qsizetype i : others)
        rows << Row{std::nullopt, kept[i], stamps[i]};
    return rows;
}

// The query is looked at first, so a search with no match says so under any filter. networkName
// matters only in the last case, where the filter is a network's id; callers may pass it empty for
// the others.
Empty emptyWords(const QString &query, const QString &filter, bool standalone, const QString &networkName) {
    if (!query.isEmpty())
        return {t("Nobody found"),
                t("No name or number in your contacts matches ") + QLatin1Char('"') + query + QStringLiteral("\".")};
    if (filter == QLatin1String("friends"))
        return {t("No friends yet"), t("People you add on Stelvane appear here.")};
    if (filter == QLatin1String("all") || filter == QLatin1String("phone"))
        return {t("No contacts"), standalone ? t("People you add on Stelvane appear here.")
                                             : t("People in the phone's contacts appear here.")};
    return {t("No contacts"), t("Nobody in your ") + networkName + t(" contacts yet.")};
}

QString footnote(bool standalone) {
    return standalone ? t("Your friends on Stelvane. Add another by their username.")
                      : t("The people you text most. Search to find anyone else.");
}

} // namespace contacts_rows

namespace {

// One row of chips that scrolls sideways when they outgrow the width, the
// wheel turning it too; as high as the row (and its bar while it scrolls).
class ChipScroller : public kit::SidewaysScroll {
public:
    explicit ChipScroller(QWidget *row) {
        setObjectName(QStringLiteral("contacts-chips-scroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        // The row is widened to fill the viewport but not squeezed below its minimum size; past
        // that point it scrolls.
        setWidgetResizable(true);
        setWidget(row);
        // The height offered here comes from the row, so changes in the row's layout have to be
        // noticed from outside it; eventFilter() does that.
        row->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QSize row = widget() ? widget()->sizeHint() : QSize();
        // A row that needs 500 in a viewport of 360 scrolls, so the bar's height is added to keep
        // it from covering the chips. The vertical policy is fixed, which makes this height the
        // one used.
        const bool scrolls = widget() && widget()->minimumSizeHint().width() > viewport()->width();
        return {row.width(), row.height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0)};
    }
    // A minimum width of 0 lets the page become narrower than its chips.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == widget() && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show))
            updateGeometry();
        return QScrollArea::eventFilter(watched, e);
    }
    // The width decides whether the bar is there, so each new width can mean a new height.
    void resizeEvent(QResizeEvent *e) override {
        QScrollArea::resizeEvent(e);
        updateGeometry();
    }
};

// An unknown id gives an empty string, and callers take that as the sign of a network they cannot
// name, falling back to its id or a plain icon.
QString networkNameOf(const QList<OutsideNetwork> &networks, const QString &id) {
    for (const OutsideNetwork &n : networks)
        if (n.id == id)
            return n.name;
    return {};
}

// "Reading your contacts…": twelve rows of a 40 px face and two bars, as a
// list that does not scroll.
QWidget *skeletonPeople() {
    auto *skeleton = new SkeletonPeople({t("Reading your contacts…"), 12, 40, true, std::nullopt, false});
    skeleton->setObjectName(QStringLiteral("contacts-loading"));
    return skeleton;
}

} // namespace

// The slot adds no margin or spacing, so its height is that of the one row it holds.
ContactsListSlot::ContactsListSlot(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// The key is forgotten with the widget, which leaves the slot as if it had never held a row.
void ContactsListSlot::release() {
    drop();
    _key.clear();
}

// The deletion waits for the event loop, since the row may be in the middle of an event of its
// own, such as the press that led to the new list.
void ContactsListSlot::drop() {
    if (!_shown)
        return;
    // Out of the tree at once: nothing finds or paints it while it waits to go.
    _shown->hide();
    _shown->setParent(nullptr);
    _shown->deleteLater();
    _shown = nullptr;
}

// The same key means the same content, so the widget stays and the call costs nothing. Anything
// that should be drawn afresh must therefore come with a new key. A missing make leaves the slot
// empty.
void ContactsListSlot::hold(const QString &key, const std::function<QWidget *()> &make) {
    if (key == _key && _shown)
        return;
    _key = key;
    drop();
    _shown = make ? make() : nullptr;
    if (_shown) {
        layout()->addWidget(_shown);
        // Styled from the look now, while hidden, so the list measures the
        // row as it shows and its texts are laid out once, not again on show.
        stelvane::view::ScopeChangedEvent look;
        // sendEvent() delivers before it returns, so the row and all its descendants have their
        // look by the time updateGeometry() asks for a new measure.
        QCoreApplication::sendEvent(_shown, &look);
        for (QWidget *w : _shown->findChildren<QWidget *>())
            QCoreApplication::sendEvent(w, &look);
    }
    updateGeometry();
}

bool ContactsListSlot::event(QEvent *e) {
    // The base class goes first so that the layout has dealt with the request before its height is
    // compared with the slot's present one.
    const bool done = QWidget::event(e);
    // A row restyled on show (fonts of the look) can grow past the height
    // the list measured while it was hidden.
    if (e->type() == QEvent::LayoutRequest && _onResized && _shown && isVisible() && width() > 0 &&
        heightForWidth(width()) != height())
        _onResized();
    return done;
}

void ContactsListSlot::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    // Hidden itself (not with the page): scrolled away and put aside for
    // reuse, so what it showed goes.
    if (isHidden())
        release();
}

ContactsScreen::ContactsScreen(PeopleServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("contacts"));
    ContactSearch::Search search = _s.searchContacts;
    QPointer<Sms> phone = _s.phone;
    // A search handed in by the services wins; otherwise the phone is asked, and with no phone the
    // answer is simply empty. The captured pointer lives in the closure and not in the coroutine's
    // frame, so it is read before the co_await and not after it.
    if (!search)
        search = [phone](QString query) -> QCoro::Task<ContactMaps> {
            if (!phone)
                co_return ContactMaps{};
            auto t = phone->searchContacts(std::move(query));
            co_return co_await std::move(t);
        };
    _search = new ContactSearch(std::move(search), _s.phoneThreads(), this);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    auto *field = new brisomar::BrisomarSearchField;
    field->setObjectName(QStringLiteral("contacts-search"));
    field->setPlaceholder(t("Search contacts"));
    field->setOnChanged([this](const QString &text) { typed(text); });
    top->addWidget(field, 1);
    top->addWidget(addFriendButton(_s));
    auto *blocked = new people_parts::RoundButton(lucide::ban, t("Blocked"), [this] { openBlocked(); });
    blocked->setObjectName(QStringLiteral("contacts-blocked"));
    top->addWidget(blocked);
    column->addLayout(top);
    _chips = new QWidget;
    _chips->setObjectName(QStringLiteral("contacts-chips"));
    auto *chipRow = new QHBoxLayout(_chips);
    chipRow->setContentsMargins(16, 0, 16, 0);
    chipRow->setSpacing(8);
    // Gives the chip row a minimum size equal to what its pills need, which is the width
    // ChipScroller compares with its viewport.
    chipRow->setSizeConstraint(QLayout::SetMinimumSize);
    _chipScroll = new ChipScroller(_chips);
    column->addWidget(_chipScroll);
    // Only the rows in sight are made: thousands of contacts stay cheap to
    // search and scroll.
    _scroll = new stelvane::view::LazyList;
    _scroll->setObjectName(QStringLiteral("contacts-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    brisomar::QuorvelPageOptions o;
    o.heading = t("Contacts");
    o.body = body;
    o.showBack = false;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    _debounce = stelvane::Clock::instance().createTimer(this);
    _debounce->setSingleShot(true);
    // The text is read when the timer fires, so the look uses the latest typing and not that of
    // the keystroke that started it.
    connect(_debounce, &stelvane::Timer::timeout, this, [this] {
        auto l = _search->look(_typed);
        Q_UNUSED(l);
    });
    connect(_search, &ContactSearch::changed, this, &ContactsScreen::rebuildList);
    connect(_search, &ContactSearch::toast, this, [this](const QString &text) {
        kit::common::toast(this, text, std::nullopt, brisomar::BrisomarToastTone::danger);
    });
    connect(_search, &ContactSearch::opened, this, [this](qint64 thread, const PhoneContact &person) {
        if (_s.openThread)
            _s.openThread(this, thread, {person.address});
    });
    // Friends and buddies go through sourcesChanged(), as the kept whole list cannot tell by
    // itself that they changed. The inbox below calls rebuildList() directly, because othersOf()
    // compares its contacts.
    if (_s.friends) {
        connect(_s.friends, &Friends::changed, this, &ContactsScreen::rebuildChips);
        connect(_s.friends, &Friends::changed, this, &ContactsScreen::sourcesChanged);
    }
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &ContactsScreen::sourcesChanged);
    // A network signing in or out, or its contacts changing; the contacts
    // are compared when the list is made again.
    if (_s.inbox)
        connect(_s.inbox, &Inbox::changes, this, [this] {
            rebuildChips();
            rebuildList();
        });
    // Both are built once before the first look, so the screen stands complete, with its
    // placeholder rows, while that look is under way. They read _search, which must exist by now.
    rebuildChips();
    rebuildList();
    // The first read, with the empty query.
    auto first = _search->look(QString());
    Q_UNUSED(first);
}

// The timer's handler reads _search and _typed, so it is stopped before the members go.
ContactsScreen::~ContactsScreen() { _debounce->stop(); }

// Each keystroke starts the wait over, so a word typed with gaps shorter than kSearchAfterMs leads
// to one look. Spaces at the ends do not count: " ann " searches for "ann".
void ContactsScreen::typed(const QString &text) {
    _typed = text.trimmed();
    _debounce->stop();
    _debounce->start(kSearchAfterMs);
}

QString ContactsScreen::usagePage() const {
    return _search && _search->filter() == QLatin1String("friends") ? QStringLiteral("friends") : QStringLiteral("contacts");
}

// A pill is made chosen or not and is not updated later, so the chips are made again to move the
// mark.
void ContactsScreen::choose(const QString &filter) {
    _search->choose(filter);
    rebuildChips();
}

// A network that has no contacts is left out, and so gets no chip and is no valid filter. Without
// a networkContacts function that can't be told, and all of them pass.
QList<OutsideNetwork> ContactsScreen::networks() const {
    QList<OutsideNetwork> out;
    if (!_s.networks)
        return out;
    for (const OutsideNetwork &n : _s.networks())
        if (!_s.networkContacts || !_s.networkContacts(n.id).isEmpty())
            out << n;
    return out;
}

// With the phone's contacts as the sole source the chips would have nothing to separate, so one
// network or one friend of either kind is needed to show them.
bool ContactsScreen::filtersShown(const QList<OutsideNetwork> &networks) const {
    return !networks.isEmpty() || (_s.friends && !_s.friends->friends().isEmpty()) ||
           (_s.buddies && !_s.buddies->friends().isEmpty());
}

void ContactsScreen::rebuildChips() {
    auto *row = static_cast<QHBoxLayout *>(_chips->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, so the old pills don't stand beside the new, but deleted later: a
            // pressed pill calls choose(), which comes here while that pill's own handler is still
            // running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<OutsideNetwork> nets = networks();
    const bool shown = filtersShown(nets);
    // Holds the filters that can be chosen now. If "x" is chosen and network x signs out, "x" is
    // missing from this list and the filter falls back to "all"; the same happens to any filter
    // but "all" once the chips are hidden.
    QStringList valid{QStringLiteral("all")};
    if (shown) {
        valid << QStringLiteral("friends") << QStringLiteral("phone");
        for (const OutsideNetwork &n : nets)
            valid << n.id;
    }
    if (!valid.contains(_search->filter())) {
        // After this frame, while the screen still stands.
        QPointer<ContactsScreen> self(this);
        stelvane::view::FrameScheduler::instance().defer(this, [self] {
            // A screen out of sight by then keeps its filter, and the next rebuildChips() tests it
            // again.
            if (self && self->isVisible()) {
                self->_search->choose(QStringLiteral("all"));
                self->rebuildChips();
            }
        });
    }
    _chips->setVisible(shown);
    _chipScroll->setVisible(shown);
    if (!shown)
        return;
    for (const ContactChip &chip : contactChips(_s.standalone(), nets)) {
        const bool chosen = chip.id == _search->filter();
        // The pill outlives this loop, so its handler gets its own copy of the id and not a
        // reference to the chip.
        const QString id = chip.id;
        QWidget *mark = chip.icon == ContactChip::Icon::networkMark && _s.networkMark ? _s.networkMark(chip.id, chip.label)
                                                                                      : nullptr;
        auto *pill = new people_parts::FilterChip(chip.label, [this, id] { choose(id); }, chosen,
                                                  chip.icon == ContactChip::Icon::userCheck    ? std::optional(lucide::userCheck)
                                                  : chip.icon == ContactChip::Icon::smartphone ? std::optional(lucide::smartphone)
                                                                                               : std::nullopt,
                                                  mark);
        pill->setObjectName(QStringLiteral("chip-") + chip.id);
        pill->pressable()->setSemanticLabel(chip.accessibleLabel(chosen));
        pill->pressable()->setSelected(chosen);
        // Never squeezed: the row scrolls instead.
        pill->setSizePolicy(QSizePolicy::Fixed, pill->sizePolicy().verticalPolicy());
        row->addWidget(pill);
    }
    // Takes up the spare width, so a few pills stay together at the start of the row.
    row->addStretch(1);
}

// Makes the entries for one of three states: waiting for the first answer, failed before any
// answer, or the rows with their cards, empty words and footnote. Just descriptions are gathered
// here; the widgets come later from showEntries().
void ContactsScreen::rebuildList() {
    const bool standalone = _s.standalone();
    const QString query = _search->query();
    const QString filter = _search->filter();
    // Entries made through add() carry this number in their key, so "footnote#4" follows
    // "footnote#3" and the slot makes the widget anew at each rebuild. Headings and people get
    // their keys from keysOf() instead and can stay.
    const int generation = ++_generation;
    auto entries = std::make_shared<Entries>();
    auto add = [&](const QString &key, std::function<QWidget *()> make) {
        entries->list.append({key + QLatin1Char('#') + QString::number(generation), -1, std::move(make)});
    };
    QPointer<ContactsScreen> self(this);
    // Until the first answer the placeholder rows stand; a failure shows
    // only while no contacts were ever read.
    if (!_search->answered() && _search->error().isEmpty()) {
        add(QStringLiteral("loading"), [] { return skeletonPeople(); });
    } else if (!_search->answered()) {
        const QString text = _s.phone && _s.phone->followsPhone()
                                 ? t("They are on the phone, which isn't reachable just now.")
                                 : _search->error();
        add(QStringLiteral("failed"), [self, text]() -> QWidget * {
            auto *failed = new kit::SettingsEmpty(lucide::contactRound, t("Your contacts couldn't be read"), text,
                                                  kit::SettingsEmpty::Action{t("Try again"), [self] {
                                                                                 if (!self)
                                                                                     return;
                                                                                 // Tries the query that stood when the failure came
                                                                                 // up again, not the text that may be waiting in the
                                                                                 // field.
                                                                                 auto l = self->_search->look(
                                                                                     self->_search->query());
                                                                                 Q_UNUSED(l);
                                                                             }});
            failed->setObjectName(QStringLiteral("contacts-failed"));
            return failed;
        });
    } else {
        const QList<OutsideNetwork> nets = networks();
        QStringList keys;
        _rows = rowsFor(query, filter, nets, keys);

        if (query.isEmpty() && _s.inviteCard)
            add(QStringLiteral("invite-card"), [make = _s.inviteCard] { return make(); });
        // The services are copied into the function, because the list calls it after this method
        // has returned.
        if (query.isEmpty())
            add(QStringLiteral("requests"), [services = _s]() -> QWidget * { return new UsernameFriends(services); });
        if (_rows.isEmpty()) {
            const contacts_rows::Empty words =
                contacts_rows::emptyWords(query, filter, standalone, networkNameOf(nets, filter));
            add(QStringLiteral("empty"), [words]() -> QWidget * {
                auto *empty = new kit::SettingsEmpty(lucide::contactRound, words.title, words.text);
                empty->setObjectName(QStringLiteral("contacts-empty"));
                return empty;
            });
        }
        // The entries keep their own rows and networks, as a row may be made long after _rows has
        // been replaced by a newer list.
        entries->rows = _rows;
        entries->nets = nets;
        // A heading or a person keeps its key while what it shows stays, so
        // the rows in sight outlive a keystroke that leaves them in place.
        for (int i = 0; i < _rows.size(); ++i) {
            const contacts_rows::Row &r = _rows[i];
            if (r.heading)
                entries->list.append({keys[i], -1, [text = *r.heading, first = i == 0]() -> QWidget * {
                                          auto *h = new PeopleText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
                                          h->setObjectName(QStringLiteral("contacts-heading"));
                                          h->setContentsMargins(8, first ? 4 : 16, 8, 4);
                                          return h;
                                      }});
            else
                entries->list.append({keys[i], i, {}}); // made from its row when it comes in sight
        }
        if (!_rows.isEmpty() && query.isEmpty() && filter != QLatin1String("friends"))
            add(QStringLiteral("footnote"), [standalone]() -> QWidget * {
                auto *note = new PeopleText(contacts_rows::footnote(standalone), QStringLiteral("xs"),
                                            QStringLiteral("app-ink-3"));
                note->setObjectName(QStringLiteral("contacts-footnote"));
                note->setAlignment(Qt::AlignCenter);
                note->setContentsMargins(16, 16, 16, 8);
                return note;
            });
    }
    showEntries(std::move(entries));
}

void ContactsScreen::sourcesChanged() {
    // Raised before the rebuild, since rowsFor() compares it with the number stored in the kept
    // list and would otherwise hand back the old rows.
    ++_sources;
    rebuildList();
}

// Gives the rows and, through keys, one key for each. The list for the empty query is kept, so
// clearing a search returns to it without merging everything again. One such list is held at a
// time, for the filter it was last built with.
QList<contacts_rows::Row> ContactsScreen::rowsFor(const QString &query, const QString &filter,
                                                  const QList<OutsideNetwork> &nets, QStringList &keys) {
    // Must run before the test below: it may find changed contacts and raise _othersMade, which
    // that test relies on. The pointer holds because _others owns the object.
    const people::Others *others = &othersOf(nets);
    const QList<PhoneContact> &phone = _search->results();
    const size_t seed = contacts_rows::networksSeed(nets);
    // The counters stand in for comparing contacts and friends; the phone's entries are compared
    // themselves, and last, as that can take the longest.
    if (query.isEmpty() && _whole && _whole->filter == filter && _whole->others == _othersMade &&
        _whole->sources == _sources && _whole->phone == phone) {
        // A renamed network changes the keys but not the rows, so the keys alone are made again.
        if (_whole->seed != seed || _whole->keys.size() != _whole->rows.size()) {
            _whole->keys = contacts_rows::keysOf(_whole->rows, seed);
            _whole->seed = seed;
        }
        keys = _whole->keys;
        return _whole->rows;
    }
    contacts_rows::Inputs in;
    in.phone = phone;
    if (_s.friends) {
        in.e2eFriends = _s.friends->friends();
        QPointer<Friends> friends = _s.friends;
        in.stateOf = [friends](const QString &address) -> std::optional<E2eState> {
            return friends ? friends->of(address) : std::nullopt;
        };
    }
    // One entry for each username is passed on, and addUsernameFriends() then checks them against
    // the people already gathered.
    if (_s.buddies)
        in.usernameFriends = Buddies::onePerUsername(_s.buddies->friends());
    in.others = others;
    // othersOf() makes the gatherer together with the Others, so both speak of the same contacts.
    in.gatherer = _gatherer.get();
    in.query = query;
    in.filter = filter;
    QList<contacts_rows::Row> rows = contacts_rows::build(in);
    keys = contacts_rows::keysOf(rows, seed);
    // The results of a search are not kept, which leaves the whole list in place for when the
    // query is cleared.
    if (query.isEmpty())
        _whole = WholeList{phone, filter, _othersMade, _sources, rows, seed, keys};
    return rows;
}

// Gathers the contacts of the given networks and rebuilds only when they differ from last time;
// the first call builds even from nothing. The reference stays good until a later call finds a
// change.
const people::Others &ContactsScreen::othersOf(const QList<OutsideNetwork> &nets) {
    QList<QList<InboxContact>> lists;
    if (_s.networkContacts)
        for (const OutsideNetwork &n : nets)
            lists << _s.networkContacts(n.id);
    // Lists handed on unchanged compare at once.
    if (!_others || lists != _othersFrom) {
        QList<InboxContact> all;
        for (const QList<InboxContact> &l : std::as_const(lists))
            all << l;
        _others = std::make_shared<const people::Others>(std::move(all));
        // The gatherer is tied to one Others and has to be replaced with it. The counter then
        // tells rowsFor() that the kept whole list is out of date.
        _gatherer = std::make_unique<people::Gatherer>(_others);
        ++_othersMade;
        _othersFrom = std::move(lists);
    }
    return *_others;
}

// The entries in the list, made as they come in sight.
void ContactsScreen::showEntries(std::shared_ptr<Entries> entries) {
    // The functions given to the list share ownership of the entries, which therefore last as long
    // as the list may still ask for an item, even after this method returns.
    QPointer<ContactsScreen> self(this);
    stelvane::view::LazyListOptions o;
    o.count = int(entries->list.size());
    o.keyOf = [entries](int i) { return entries->list.at(i).key; };
    o.item = [entries, self](int i) -> stelvane::view::Element {
        const QString key = entries->list.at(i).key;
        const ListEntry &e = entries->list.at(i);
        std::function<QWidget *()> make = e.make;
        // A person's entry carries an index and no make of its own, so the row is built here, when
        // the slot asks. A plain widget takes its place if the screen is gone.
        if (e.person >= 0)
            make = [self, entries, at = e.person]() -> QWidget * {
                return self ? self->personRow(entries->rows.at(at).person, entries->nets) : new QWidget;
            };
        // The key goes both to the list and to hold(): a slot that already shows this key keeps
        // its widget, and make is not called.
        return stelvane::view::widget<ContactsListSlot>(key, [key, make, self](ContactsListSlot &slot) {
            slot.hold(key, make);
            slot.setOnResized([self] {
                if (self)
                    self->remeasureSoon();
            });
        });
    };
    o.padding = {8, 0, 8, 16};
    // The height of a person row as personRow() lays it out: a face of 40 with margins of 6 above
    // and below. Taller texts make a row higher than this.
    o.estimatedExtent = 52;
    _scroll->setOptions(std::move(o));
    // What the last list showed in entries now put aside goes with it.
    for (auto *slot : _scroll->viewport()->findChildren<ContactsListSlot *>(Qt::FindDirectChildrenOnly))
        if (slot->isHidden())
            slot->release();
}

// Slots call this from inside their own layout event, so the measuring waits for the event loop.
// Many rows growing in the same turn lead to one remeasure.
void ContactsScreen::remeasureSoon() {
    if (_remeasuring)
        return;
    _remeasuring = true;
    QTimer::singleShot(0, this, [this] {
        _remeasuring = false;
        _scroll->remeasure();
    });
}

QWidget *ContactsScreen::personRow(const Someone &s, const QList<OutsideNetwork> &nets) {
    const QStringList kinds = contacts_rows::kindsOf(s);
    QStringList spoken;
    // Puts the ways into words for the row's label: a friend Ann with a number and a contact on a
    // network named N reads "Ann, Stelvane, N". A network without a known name goes by its id.
    for (const QString &k : kinds) {
        if (k == QLatin1String("phone"))
            spoken << (s.isFriend ? QStringLiteral("Stelvane") : t("text"));
        else {
            const QString name = networkNameOf(nets, k);
            spoken << (name.isEmpty() ? k : name);
        }
    }
    QPointer<ContactsScreen> self(this);
    // A copy, because the entries that s belongs to may be replaced before the row is pressed.
    const Someone person = s;
    auto *row = new people_parts::PressRow(
        s.name + QStringLiteral(", ") + spoken.join(QStringLiteral(", ")),
        [self, person] {
            if (self)
                self->pressed(person);
        },
        [self, person] {
            if (self)
                self->menu(person);
        });
    row->setObjectName(QStringLiteral("person-") + s.number.value_or(s.name));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    // The face goes by the number if there is one, then by the first network contact as
    // "network:id", the form the blocked list uses too, and last by "phone:" and the name. The
    // pointer reaches into s.reaches, so it is used only within this call.
    QString faceAddress;
    const InboxContact *firstContact = nullptr;
    for (const Reach &r : s.reaches)
        if (r.contact) {
            firstContact = &*r.contact;
            break;
        }
    if (s.number)
        faceAddress = *s.number;
    else if (!firstContact)
        faceAddress = QStringLiteral("phone:") + s.name;
    else
        faceAddress = firstContact->network + QLatin1Char(':') + firstContact->id;
    auto *face = new kit::Avatar({kit::FacePerson{faceAddress, s.name, s.photo.value_or(QString())}}, 40);
    // Faces, texts and marks let the mouse through, so that a press anywhere on them lands on the
    // row.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(face);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new PeopleText(s.name, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(name, 1);
    for (const QString &k : kinds) {
        const bool phone = k == QLatin1String("phone");
        const QString networkName = phone ? QString() : networkNameOf(nets, k);
        // A known network shows its own mark; an unknown one the plain icon.
        if (!phone && !networkName.isEmpty() && _s.wayMark)
            if (QWidget *own = _s.wayMark(k, networkName, 18)) {
                own->setObjectName(QStringLiteral("person-mark-") + k);
                own->setAccessibleName(networkName);
                own->setAttribute(Qt::WA_TransparentForMouseEvents);
                top->addWidget(own);
                continue;
            }
        auto *mark = new brisomar::AppIcon(phone && s.isFriend ? lucide::userCheck : lucide::messageSquare, phone ? 16 : 18);
        mark->setSemanticLabel(phone ? (s.isFriend ? t("On Stelvane") : t("Text message"))
                                     : (networkName.isEmpty() ? k : networkName));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(mark);
    }
    texts->addLayout(top);
    // The second line is the number or, without one, the first handle that isn't empty, then the
    // label: "555 · Home".
    QStringList detail;
    if (s.number)
        detail << *s.number;
    else
        for (const Reach &r : s.reaches)
            if (r.contact && r.contact->handle && !r.contact->handle->isEmpty()) {
                detail << *r.contact->handle;
                break;
            }
    if (s.label && !s.label->isEmpty())
        detail << *s.label;
    const QString detailText = detail.join(QStringLiteral(" · "));
    // Someone whose name is just their number would read the same twice, so the line is left out
    // when it equals the name. With a label it differs and is shown.
    if (!detailText.isEmpty() && detailText != s.name) {
        auto *second = new PeopleText(detailText, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        second->setObjectName(QStringLiteral("person-detail"));
        second->setElided(true);
        second->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    return row;
}

// One choice per way, in the order of s.reaches. menu() adds to this list, and pressed() shows it
// as it is.
QList<kit::Choice> ContactsScreen::ways(const Someone &s) {
    QList<kit::Choice> out;
    const QList<OutsideNetwork> nets = networks();
    QPointer<ContactsScreen> self(this);
    for (const Reach &way : s.reaches) {
        // The choices stay open after this call has returned, so the person and the way are copied
        // into the action.
        auto act = [self, s, way] {
            if (self)
                self->reach(s, way);
        };
        if (way.number) {
            if (s.isFriend)
                out.append({QStringLiteral("Stelvane"), lucide::userCheck, act, false, {},
                            *way.number + t(" · over the internet")});
            else
                out.append({t("Text message"), lucide::messageSquare, act, false, {}, *way.number});
        } else if (way.contact) {
            const InboxContact &c = *way.contact;
            const QString name = networkNameOf(nets, c.network);
            // The network's own mark leads the row; the plain icon when unknown.
            std::function<QWidget *()> lead = [mark = _s.wayMark, id = c.network, name]() -> QWidget * {
                QWidget *own = mark && !name.isEmpty() ? mark(id, name, 20) : nullptr;
                return own ? own : new brisomar::AppIcon(lucide::messageSquare, 20);
            };
            // The first of handle, number and name that has something in it tells two contacts on
            // the same network apart.
            const QString detail = c.handle && !c.handle->isEmpty() ? *c.handle
                                   : c.number && !c.number->isEmpty() ? *c.number
                                                                      : c.name;
            out.append({name.isEmpty() ? c.network : name, lucide::messageSquare, act, false, std::move(lead), detail});
        }
    }
    return out;
}

// A single way is taken without asking, several are offered as choices, and none gives a notice.
void ContactsScreen::pressed(const Someone &s) {
    if (s.reaches.size() == 1) {
        reach(s, s.reaches.first());
        return;
    }
    if (s.reaches.isEmpty()) {
        kit::common::toast(this, tf("There's no way to message {name} from here yet", s.name));
        return;
    }
    kit::ChoicesOptions o;
    o.title = tf("Message {name} with", s.name);
    kit::common::showChoices(this, ways(s), o);
}

void ContactsScreen::reach(const Someone &s, const Reach &way) {
    if (way.contact) {
        auto o = openOn(*way.contact);
        Q_UNUSED(o);
        return;
    }
    // One opening at a time, of either kind.
    if (!way.number || _opening)
        return;
    PhoneContact person;
    person.address = *way.number;
    person.photo = s.photo;
    // A person who is neither on the phone nor known by a username is passed on by address alone,
    // with the name left empty.
    if (s.onPhone || way.number->startsWith(QLatin1Char('@')))
        person.name = s.name;
    auto o = _search->open(person);
    Q_UNUSED(o);
}

// Opens a contact on its network, unless something is already being opened or the inbox doesn't
// know the network. The contact is taken by value, as it must last across the wait.
QCoro::Task<void> ContactsScreen::openOn(InboxContact contact) {
    if (_opening || _search->busy() || !_s.inbox || !_s.inbox->named(contact.network))
        co_return;
    QPointer<ContactsScreen> self(this);
    // Set before the opening starts, so a second press during the wait turns back at the test
    // above.
    _opening = true;
    auto opening = person_reach::openOn(this, _s.reachOpeners(), std::move(contact));
    co_await std::move(opening);
    // The screen may have been closed during the wait, so its member is touched only if it still
    // stands.
    if (self)
        self->_opening = false;
}

// Offers the ways to write first, then copying and blocking. The two Block entries exclude each
// other, since one needs an address without a leading "@" and the other an address with it.
void ContactsScreen::menu(const Someone &s) {
    QList<kit::Choice> choices = ways(s);
    const QString address = s.number.value_or(QString());
    // The copy works even if the screen has gone by then; just the notice needs it.
    if (!address.isEmpty())
        choices.append({t("Copy number"), lucide::copy, [address, self = QPointer<ContactsScreen>(this)] {
                            QApplication::clipboard()->setText(address);
                            if (self)
                                kit::common::toast(self, t("Copied"));
                        }, false, {}, address});
    if (!address.isEmpty() && !address.startsWith(QLatin1Char('@')) && _s.phone && _s.phone->can())
        choices.append({t("Block"), lucide::ban, [self = QPointer<ContactsScreen>(this), address, name = s.name] {
                            if (!self)
                                return;
                            auto b = person_block::showPersonBlock(self.data(), self->_s, {std::nullopt, address, name});
                            Q_UNUSED(b);
                        }, true});
    if (address.startsWith(QLatin1Char('@')) && _s.buddies)
        if (const auto record = _s.buddies->standingFor(address)) {
            QPointer<Buddies> buddies = _s.buddies;
            QPointer<ContactsScreen> self(this);
            // The record found ends with this block, so the action keeps a copy.
            const Buddy r = *record;
            choices.append({t("Block"), lucide::ban, [self, buddies, r] {
                                if (self)
                                    blocking::askBlockQuorvel(self, buddies, r);
                            }, true});
        }
    kit::ChoicesOptions o;
    o.title = s.name;
    kit::common::showChoices(this, choices, o);
}

void ContactsScreen::openBlocked() {
    if (_s.showPage) {
        // In the shell the page takes this one's place: its Back brings the
        // contacts again (the page stands beside the list without one of
        // the page's own).
        auto shown = std::make_shared<QPointer<QWidget>>();
        // The way back needs the page, but the page is made with the way back already in it. The
        // shared pointer settles this: back captures it empty, and it is filled once the page
        // exists. As it doesn't own the page, back does nothing after the page is deleted.
        std::function<void()> back;
        if (_s.goPlace)
            back = [go = _s.goPlace, shown] {
                if (*shown)
                    go(shown->data(), QStringLiteral("contacts"));
            };
        // An empty back is passed when there is no goPlace. The page has to be stored in shown
        // before showPage() puts it before the user.
        QWidget *page = blockedScreen(_s, std::move(back));
        *shown = page;
        _s.showPage(this, page);
        return;
    }
    // Without a showPage service the page is pushed over this one, and no way back of its own is
    // given.
    kit::common::push(this, blockedScreen(_s, {}));
}

// The page is returned without a parent, so the caller has to place it, as both branches of
// openBlocked() do. The stretch under the list keeps a few rows at the top.
QWidget *blockedScreen(PeopleServices services, std::function<void()> back) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(0);
    col->addWidget(new BlockedList(std::move(services)));
    col->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = t("Blocked");
    o.body = body;
    o.onBack = std::move(back);
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("contacts-blocked-page"));
    page->setProperty("usagePage", QStringLiteral("contacts/blocked"));
    return page;
}

} // namespace quorvel

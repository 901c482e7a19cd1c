/*
 * Lays out the console's first pane from the circles, own spaces and SDK spaces it is given.
 * make() runs whenever the base class needs fresh content: it derives the people once, splits them
 * into those here and those banned, and passes the same lists and counts to the stat row, the two
 * tables and the two people lists. Each row reports a click through the pane's Choose function
 * with an AdminPlace. New inputs or a new language go through rebuild(), and the scroll position
 * is carried from the old content to the new.
 */
#include "stelvane_admin/panes/overview_pane.h"

#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_kit.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_admin/panes/pane_texts.h"
#include "stelvane_admin/sdk_spaces.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace stelvane::admin {
namespace {

namespace lucide = icons::lucide;
using brisomar::Tokens;
using quorvel::Circle;

const QColor kLilac(0xC9A6F5), kBlue(0x8FC1E3), kGold(0xF2C14E), kRed(0xF2766B), kGreen(0x5BD97A);
// The limit for each people list, not for both together; the panel's head still shows the full
// number.
constexpr int kShownPeople = 8;

int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

// A fixed text of the pane in the interface's language.
QString said(const QString &english) { return stelvane::words::t(english); }

// A number in the figures style, at the end, left to right; dim below 1.
QWidget *figure(int n, std::optional<QColor> lit = std::nullopt) {
    // The value is tested before the colour, so a lit figure of 0 is dim too: 0 banned is grey, 3
    // banned is red.
    auto *f = parts::label(QString::number(n), [n, lit](const Tokens &t) {
        const QColor c = n < 1 ? t.color(QStringLiteral("app-ink-3")) : lit ? adminInk(t, *lit) : t.color(QStringLiteral("app-ink"));
        return adminFigures(t, c);
    });
    // Digits keep their reading order even when the interface runs right to left; atEnd still
    // follows the interface's direction.
    f->setOwnDirection(Qt::LeftToRight);
    return parts::atEnd(f);
}

// The text comes in as English and is translated here, so callers must not translate it first.
// Upper case is applied after the translation.
QWidget *caption(const QString &text, bool end = false) {
    auto *c = parts::label(said(text).toUpper(), [](const Tokens &t) { return adminCaption(t); });
    return end ? parts::atEnd(c) : parts::atStart(c);
}

// The first cell fills; the others take 72, 64, 64, 56, 64 and 52.
QWidget *columns(std::vector<QWidget *> cells, double k) {
    // Six widths for the cells after the first, which is why the loop stops at seven cells. A new
    // column needs a width here and a higher limit there.
    static const int widths[] = {72, 64, 64, 56, 64, 52};
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (size_t i = 0; i < cells.size() && i < 7; ++i) {
        if (i == 0) {
            l->addWidget(cells[i], 1);
        } else {
            // The widths grow with the text size: at a scale of 1.25, 72 becomes 90. The table's
            // head and its rows both pass through this function with the same scale, which keeps
            // their columns in line.
            cells[i]->setFixedWidth(parts::scaled(widths[i - 1], k));
            l->addWidget(cells[i]);
        }
    }
    return w;
}

QWidget *counts(const Tokens &t, int circles, int spaces, int sdk, int people, int here, int bans) {
    struct Stat {
        const char *key;
        const LucideIcon &icon;
        QColor color;
        int n;
        QString label;
        QString note;
    };
    const Stat stats[] = {
        {"admin-stat-circles", lucide::circle, kLilac, circles, said(circles == 1 ? "circle" : "circles"), {}},
        {"admin-stat-spaces", lucide::hash, kBlue, spaces, said(spaces == 1 ? "space" : "spaces"),
         sdk > 0 ? said("{n} SDK").replace("{n}", QString::number(sdk)) : QString()},
        {"admin-stat-people", lucide::users, kBlue, people, said("people"), {}},
        {"admin-stat-here", lucide::activity, kGreen, here, said("here now"), {}},
        {"admin-stat-banned", lucide::ban, kRed, bans, said("banned"), {}},
    };
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    bool first = true;
    for (const Stat &s : stats) {
        // A rule goes before each stat but the first, so none is left at either edge of the card.
        if (!first)
            l->addWidget(parts::rule(t, true));
        first = false;
        auto *stat = new AdminStat(s.icon, s.color, QString::number(s.n), s.label, s.note);
        stat->setObjectName(QString::fromLatin1(s.key));
        // Equal stretch gives the stats equal shares of the row, whatever the length of their
        // numbers.
        l->addWidget(stat, 1);
    }
    return new AdminCard(row, [](const Tokens &) { return Insets{}; });
}

// One line for the three sorts of space. The kind and place boxes have fixed widths and the name
// takes the rest, so the lines align with one another without a shared grid.
QWidget *spaceLine(const Tokens &t, double k, const LucideIcon &icon, QColor color, const QString &name,
                   const QString &kind, const QString &place) {
    auto *placeText = parts::label(place, [](const Tokens &tk) {
        return quorvel::kit::pageText(tk, parts::fontSize(tk, "xs"), tk.color("app-ink-3"), std::nullopt, true);
    });
    placeText->setOwnDirection(Qt::LeftToRight);
    return parts::hbox({new AdminDisc(icon, color, 22), parts::space(sp(t, 2)), parts::label(name, "sm", "semibold"),
                        parts::fixedBox(parts::label(kind, "xs", "regular", t.color("app-ink-2")), parts::scaled(120, k)),
                        parts::fixedBox(parts::atEnd(placeText), parts::scaled(180, k))},
                       0, {0, 0, 1, 0, 0});
}

// "<space> in <circle>": the names go in after the words are filled, so a
// name that reads like a placeholder stays as it is.
QString spaceInCircle(const QString &space, const QString &circle) {
    // The split on {space} comes first and the space's name goes in last. A space named "{circle}"
    // in a circle named "Ada" gives "{circle} in Ada" in English; replacing both in turn on one
    // string would have changed the space's name as well.
    QStringList parts = said("{space} in {circle}").split("{space}");
    for (QString &p : parts)
        p.replace("{circle}", circle);
    return parts.join(space);
}

QWidget *circlesTable(const Tokens &t, double k, const std::vector<Circle> &circles, const OverviewPane::Choose &choose,
                      const AdminSources &src) {
    QWidget *body;
    if (circles.empty()) {
        body = new AdminHolder(
            new AdminNote(said("You don't own or help run any circle yet. Make one in Stelvane, or ask a circle's owner "
                               "to make you an admin; it shows here as soon as it is."),
                          lucide::circle),
            spaceInsets(3));
    } else {
        auto *col = new QWidget;
        auto *l = new QVBoxLayout(col);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        QWidget *head = columns({caption("Name"), caption("Role"), caption("Spaces", true), caption("People", true),
                                 caption("Here", true), caption("Banned", true), caption("Roles", true)},
                                k);
        auto *headBox = new AdminHolder(head, [](const Tokens &tk) {
            return Insets{sp(tk, 3), sp(tk, 2), sp(tk, 3), sp(tk, 1)};
        });
        l->addWidget(headBox);
        // Looked up once for the whole table. Without a source for it the value is empty, and
        // roleIn has to choose the role's text from that.
        const std::optional<QString> me = src.me ? src.me() : std::nullopt;
        for (size_t i = 0; i < circles.size(); ++i) {
            const Circle &c = circles[i];
            // The user is left out of the People figure: a list of five that includes the user
            // shows 4. With no people source the figure is 0.
            int people = 0;
            if (src.people)
                for (const quorvel::CirclePerson &p : src.people(c))
                    people += p.me ? 0 : 1;
            // An unknown presence count shows as 0, the same as a circle with nobody present.
            const int here = src.presentCount ? src.presentCount(c).value_or(0) : 0;
            QWidget *name = parts::hbox({quorvel::CircleFace::of(c, 22, false), parts::space(sp(t, 2)), parts::label(c.manifest.name, "sm", "semibold")},
                                        0, {0, 0, 1});
            QWidget *cells = columns({name, parts::atStart(new AdminChip(said(overview_texts::roleIn(c.manifest, me)), kLilac)),
                                      figure(int(c.manifest.ordered().size())), figure(people), figure(here, kGreen),
                                      figure(int(c.manifest.removed().size()), kRed),
                                      figure(int(c.manifest.roles().size()))},
                                     k);
            // Place and choose are both copied into the row's handler, as the references this
            // function was given end with the call while the row lives on.
            const AdminPlace place{c.seed, AdminKind::circle};
            // The last flag goes to the final circle alone: with three circles, the row at i = 2
            // has it.
            auto *row = new AdminRow(cells, [choose, place] { choose(place); }, c.manifest.name, i + 1 == circles.size());
            row->setObjectName("admin-circle-card-" + c.seed);
            l->addWidget(row);
        }
        body = col;
    }
    return new AdminPanel(said("Circles"), body, {}, AdminPanel::trailingText(QString::number(circles.size())));
}

// Lists circle spaces first, then own spaces, then SDK spaces, and ends with the line for adding
// one. That line is there even when the three lists are empty, so this table needs no empty note.
// The count is handed in so that the panel's head and the stat row show the same number.
QWidget *spacesTable(const Tokens &t, double k, const std::vector<Circle> &circles, const std::vector<quorvel::VoiceChannel> &own,
                     const QList<SdkSpace> &sdk, int count, const OverviewPane::Choose &choose) {
    auto *col = new QWidget;
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The helper captures by reference, which holds because it is called only inside this
    // function; the click handler that outlives it takes copies.
    auto add = [&](QWidget *child, const QString &key, const QString &label, AdminPlace place, bool last = false) {
        auto *row = new AdminRow(child, [choose, place] { choose(place); }, label, last);
        row->setObjectName(key);
        l->addWidget(row);
    };
    // A space inside a circle has no place of its own here: its row opens the circle, by the
    // circle's seed. The object name uses the space's id, so rows of one circle can still be told
    // apart.
    for (const Circle &c : circles)
        for (const quorvel::CircleSpace &s : c.manifest.ordered())
            add(spaceLine(t, k, spaceKindIcon(s.kind), kLilac, s.name, said(s.kind.label()), c.manifest.name),
                "admin-circle-space-" + s.id,
                spaceInCircle(s.name, c.manifest.name),
                {c.seed, AdminKind::circle});
    for (const quorvel::VoiceChannel &v : own)
        add(spaceLine(t, k, spaceKindIcon(v.kind), kBlue, v.name, said(v.kind.label()), said("yours")), "admin-space-card-" + v.seed,
            v.name, {v.seed, AdminKind::space});
    for (const SdkSpace &s : sdk)
        add(spaceLine(t, k, lucide::code, kGold, s.space.name, said("Made with the SDK"), overview_texts::sdkPlace(s)),
            "admin-sdk-card-" + s.id, s.space.name, {s.id, AdminKind::sdk});

    auto *plus = new brisomar::AppIcon(lucide::plus, 12);
    plus->setColor(t.color("app-ink-3"));
    auto *plusBox = new QWidget;
    plusBox->setFixedSize(22, 22);
    auto *pl = new QHBoxLayout(plusBox);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(plus, 0, Qt::AlignCenter);
    auto *dashed = new BlueprintDashed(plusBox);
    dashed->setFixedSize(22, 22);
    // The last text has the only stretch and takes the spare width, which keeps the two texts next
    // to each other at the start.
    QWidget *addLine = parts::hbox({dashed, parts::space(sp(t, 2)), parts::label(said("Add a space by its link"), "sm", "regular", t.color("app-ink-2")),
                                    parts::space(sp(t, 2)), parts::label(said("or make one for a website"), "xs", "regular", t.color("app-ink-3"))},
                                   0, {0, 0, 0, 0, 1});
    // The one row with the last flag, since it closes the list whatever comes before it. Its place
    // has no seed, as there is no space to open yet.
    add(addLine, "admin-add-sdk-card", said("Add a space by its link"), {QString(), AdminKind::addSdk}, true);
    return new AdminPanel(said("Spaces"), col, {}, AdminPanel::trailingText(QString::number(count)));
}

QString circleNames(const std::vector<Circle> &circles) {
    QStringList names;
    for (const Circle &c : circles)
        names << c.manifest.name;
    return names.join(", ");
}

// Shared by the lists of people here and people banned. The flag decides which circles are named
// beside a person and whether red is used. Title and empty text come in as English and are
// translated here.
QWidget *peopleList(const Tokens &t, const QString &title, const QString &empty, const std::vector<AdminPerson> &people,
                    bool bannedList, const QString &key, const OverviewPane::Choose &choose) {
    const int n = int(people.size());
    // The count in the head turns red only for a banned list with someone in it.
    auto *count = parts::label(QString::number(n), [bannedList, n](const Tokens &tk) {
        return adminCaption(tk, bannedList && n > 0 ? std::optional<QColor>(kRed) : std::nullopt);
    });
    QWidget *body;
    if (people.empty()) {
        body = new AdminHolder(new AdminNote(said(empty)), spaceInsets(3));
    } else {
        auto *col = new QWidget;
        auto *l = new QVBoxLayout(col);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The rows share one place: a click opens the people section as a whole, not the person
        // clicked.
        const AdminPlace place{QString(), AdminKind::people};
        const int shown = std::min(n, kShownPeople);
        for (int i = 0; i < shown; ++i) {
            const AdminPerson &p = people[size_t(i)];
            QString where;
            if (bannedList) {
                where = circleNames(p.bannedFrom);
            } else {
                // Names only the circles the person is present in now. Someone who belongs to
                // three circles and is here in one has that one beside their name.
                std::vector<Circle> present;
                for (const AdminMembership &m : p.memberships)
                    if (m.person.here)
                        present.push_back(m.circle);
                where = circleNames(present);
            }
            auto *whereText = parts::label(where, "xs", "regular", bannedList ? adminInk(t, kRed) : t.color("app-ink-3"));
            auto *nameText = parts::label(p.name.isEmpty() ? said("Someone") : p.name, "sm", "medium");
            // The name comes first in the CutSecondRow, so in a narrow pane the circles' names
            // give up width before the person's name does.
            QWidget *line = parts::hbox({new PersonDot(p.id, p.name, 22, p.here()), parts::space(sp(t, 2)),
                                         new CutSecondRow(nameText, whereText, sp(t, 2))},
                                        0, {0, 0, 1});
            // With more people than are shown, the eighth row is not the last, because the row for
            // the rest follows it. With 8 people the eighth row closes the list; with 11 it does
            // not.
            const bool last = i + 1 == shown && n <= kShownPeople;
            l->addWidget(new AdminRow(line, [choose, place] { choose(place); }, p.name, last));
        }
        if (auto more = overview_texts::moreInPeople(n))
            l->addWidget(new AdminRow(parts::label(*more, "xs", "regular", t.color("app-ink-3")),
                                      [choose, place] { choose(place); }, {}, true));
        body = col;
    }
    auto *panel = new AdminPanel(said(title), body, {}, count);
    panel->setObjectName(key);
    return panel;
}

QWidget *stackOf(std::vector<QWidget *> parts, int gap) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget *p : parts)
        l->addWidget(p);
    return w;
}

} // namespace

// Only stores the inputs. The content is made by the base class, when the pane is shown or
// rebuilt.
OverviewPane::OverviewPane(std::vector<Circle> circles, std::vector<quorvel::VoiceChannel> ownSpaces, Choose choose,
                           AdminSources sources, SdkSpaces *sdk, QWidget *parent)
    : PaneSurface(parent), _circles(std::move(circles)), _own(std::move(ownSpaces)), _choose(std::move(choose)),
      _sources(std::move(sources)), _sdk(sdk) {}

bool OverviewPane::event(QEvent *e) {
    // The texts are translated while the content is made, so a change of language needs new
    // content; the base's check of tokens and text size would not notice it.
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    return PaneSurface::event(e);
}

// Both inputs are replaced before the rebuild, so a visible pane is never made from one new list
// and one old.
void OverviewPane::setInputs(std::vector<Circle> circles, std::vector<quorvel::VoiceChannel> ownSpaces) {
    _circles = std::move(circles);
    _own = std::move(ownSpaces);
    rebuild();
}

QWidget *OverviewPane::make(const Tokens &t) {
    int scrolledTo = 0;
    // The base swaps the content only after make() has returned, so the old scroll area can still
    // be asked for its position. On the first build there is none, and the pane starts at the top.
    if (auto *old = qobject_cast<QScrollArea *>(content()))
        scrolledTo = old->verticalScrollBar()->value();
    const std::vector<AdminPerson> people = peopleOf(_circles, _sources);
    std::vector<AdminPerson> here, banned;
    // The two lists may overlap: someone present in one circle and banned from another goes into
    // both.
    for (const AdminPerson &p : people) {
        if (p.here())
            here.push_back(p);
        if (!p.bannedFrom.empty())
            banned.push_back(p);
    }
    // The pointer is guarded, so an SDK list that was never given or has since been deleted counts
    // as empty.
    const QList<SdkSpace> sdk = _sdk ? _sdk->all() : QList<SdkSpace>{};
    const int spaces = overview_texts::spaceCount(_circles, int(_own.size()), int(sdk.size()));
    const int gap = sp(t, 3);

    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(gap, gap, gap, gap);
    l->setSpacing(0);
    l->addWidget(new AdminPlaceHead({lucide::layoutGrid, kBlue, said("Overview"),
                                     said("The circles and spaces you look after, and who is in them. Every change is "
                                          "signed with your account's keys.")}));
    l->addWidget(counts(t, int(_circles.size()), spaces, int(sdk.size()), int(people.size()), int(here.size()),
                        overview_texts::banCount(_circles)));
    l->addSpacing(gap);
    // Read once and given to both tables. The base compares the text size as part of its key, so a
    // new size makes the pane again with new column widths.
    const double k = parts::textScale(this);
    QWidget *left = stackOf(
        {circlesTable(t, k, _circles, _choose, _sources), spacesTable(t, k, _circles, _own, sdk, spaces, _choose)}, gap);
    QWidget *right = stackOf({peopleList(t, "Here now", "Nobody from your circles is here just now.", here, false,
                                         "admin-here-now", _choose),
                              peopleList(t, "Banned", "Nobody is banned from your circles.", banned, true,
                                         "admin-banned-list", _choose)},
                             gap);
    // Side by side above 960 pixels, stacked at 960 or less. The shares are 13 to 6: of 950 pixels
    // to divide, about 650 go to the tables and 300 to the people, if their minimum widths allow
    // it.
    auto *columns = new WidthColumns(left, right, 960, 13, 6, gap);
    // The pane's own width decides, padding and all.
    columns->measureBy(this);
    l->addWidget(columns);
    l->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName("admin-overview");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the background fill on for the widget it takes. Set
    // earlier, it would be undone and the page would cover the pane's ground.
    page->setAutoFillBackground(false);
    // The new scroll bar has no range until the page is laid out, and a value set now would be
    // clamped. Waiting one turn gives the layout its chance, and with the scroll area as context
    // the call is dropped if that area is deleted first.
    if (scrolledTo > 0)
        QTimer::singleShot(0, scroll, [scroll, scrolledTo] { scroll->verticalScrollBar()->setValue(scrolledTo); });
    return scroll;
}

} // namespace stelvane::admin

// Sample screens of the kit, rendered to PNG in light, dark, right-to-left
// and at 2x into the test output folder (STELVANE_GALLERY_OUT), to be looked at.
// The people screen is the README's example.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/kit_style.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/screenshot.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// A field's edge that stands out of both samples' grounds (3:1 and more).
constexpr const char *kFieldEdge = "QLineEdit { border: 1px solid #767676; border-radius: 4px; padding: 2px 6px; }";

// What the gallery's screens are drawn with; the design system gives
// screens their real values.
struct Ink {
    QColor text, muted, card, border, accent;
    static Ink of(const KitLook &l) { return {l.text, l.mutedText, l.surface, l.border, l.accent}; }
};

TextStyle inked(const Ink &ink, int size, int weight = QFont::Normal, bool muted = false) {
    TextStyle s;
    s.font = QApplication::font();
    s.font.setPixelSize(size);
    s.font.setWeight(QFont::Weight(weight));
    s.color = muted ? ink.muted : ink.text;
    s.lineHeight = std::round(size * 1.4);
    s.maxLines = 1;
    s.ellipsis = true;
    return s;
}

// The README's example: a search field over a list of names, filtered by
// the field.
class PeopleView : public View {
public:
    ValueNotifier<QStringList> names;
    ValueNotifier<QString> search;

protected:
    Element build() override {
        const Ink ink = Ink::of(KitStyle::of(this)->look());
        const QString query = search.read(this);
        auto shown = std::make_shared<QStringList>();
        for (const QString &name : names.read(this))
            if (name.contains(query, Qt::CaseInsensitive))
                *shown << name;
        LazyListOptions list;
        list.count = int(shown->size());
        list.keyOf = [shown](int i) { return "admin-person-" + (*shown)[i]; };
        list.item = [shown, ink](int i) {
            const QString name = (*shown)[i];
            return semantics(row("", {
                text("name", name, inked(ink, 14, QFont::DemiBold)).flex(),
                text("id", QString::number(qHash(name) % 9000 + 1000), [&] {
                    TextStyle s = inked(ink, 12, QFont::Normal, true);
                    s.direction = Qt::LeftToRight; // figures read left to right
                    return s;
                }()),
            }, Flex{8, Insets::symmetric(12, 6), Flex::Cross::center}),
                             Semantics{name, QAccessible::ListItem, {}, false, false});
        };
        list.spacing = 2;
        list.estimatedExtent = 32;
        Decoration card;
        card.fill = ink.card;
        card.border(BorderSide{1, ink.border});
        card.radius = 10;
        card.shadows.push_back(BoxShadow{{0, 2}, 10, 0, QColor(0, 0, 0, 40), false});
        card.padding = Insets::all(6);
        return column("admin-people", {
            text("admin-people-title", "People", inked(ink, 20, QFont::Bold)),
            widget<QLineEdit>("admin-people-search", [](QLineEdit &e) { e.setPlaceholderText("Search"); })
                .on(&QLineEdit::textChanged, [this](const QString &t) { search.set(t); }),
            decorated("admin-people-card", card, lazyList("admin-people-list", std::move(list))).flex(),
            text("admin-people-count", QStringLiteral("%1 of %2").arg(shown->size()).arg(names.value().size()),
                 inked(ink, 12, QFont::Normal, true)),
        }, Flex{10, Insets::all(16)});
    }
};

// A sheet that slides its panel up while it fades its own backdrop, both
// read from its route's animation.
class SheetPage : public View {
protected:
    Element build() override {
        const Ink ink = Ink::of(KitStyle::of(this)->look());
        if (Route *route = Route::of(this); route && !_watching) {
            _watching = true;
            connect(route, &Route::moved, this, [this] {
                markNeedsBuild();
                update();
            });
        }
        // Slides up by its own height as the route comes in.
        auto *built = findChild<QWidget *>("sheet-panel");
        const int h = built ? built->sizeHint().height() : height();
        const int below = int(std::lround((1 - progress()) * h));
        Decoration panel;
        panel.fill = ink.card;
        panel.top = BorderSide{1, ink.border};
        panel.radius = 14;
        panel.padding = Insets{20, 18, 20, 20};
        panel.shadows.push_back(BoxShadow{{0, -4}, 24, 0, QColor(0, 0, 0, 60), false});
        return stack("sheet", {
            widget<QWidget>("sheet-backdrop"),
            decorated("sheet-panel", panel, focusGroup("sheet-form", column("sheet-fields", {
                text("sheet-title", "Add a space", inked(ink, 18, QFont::Bold)),
                text("sheet-note", "The link the space was made with, and its key. Both stay on this computer.",
                     [&] {
                         TextStyle s = inked(ink, 13, QFont::Normal, true);
                         s.maxLines = 2;
                         return s;
                     }()),
                widget<QLineEdit>("sheet-link", [](QLineEdit &e) {
                    e.setPlaceholderText("Link");
                    e.setStyleSheet(kFieldEdge);
                }),
                widget<QLineEdit>("sheet-key", [](QLineEdit &e) {
                    e.setPlaceholderText("Key");
                    e.setStyleSheet(kFieldEdge);
                    e.setEchoMode(QLineEdit::Password);
                    if (e.text().isEmpty())
                        e.setText("secret");
                }),
                row("sheet-options", {
                    widget<QCheckBox>("sheet-keep", [](QCheckBox &c) {
                        c.setText("Keep a copy");
                        c.setChecked(true);
                    }),
                    widget<QCheckBox>("sheet-share", [](QCheckBox &c) { c.setText("Share"); }),
                    widget<QRadioButton>("sheet-public", [](QRadioButton &r) {
                        r.setText("Public");
                        r.setChecked(true);
                    }),
                    spacer(),
                }, Flex{16}),
                row("sheet-actions", {
                    spacer(),
                    widget<QPushButton>("sheet-cancel", [](QPushButton &b) { b.setText("Cancel"); }),
                    widget<QPushButton>("sheet-add", [](QPushButton &b) { b.setText("Add space"); }),
                }, Flex{8}),
            }, Flex{10}), true)).positioned(Position{0, {}, 0, -below, {}, {}}),
        });
    }
    void paintEvent(QPaintEvent *) override {
        // The backdrop, fading with the route.
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(110 * progress()))));
    }

private:
    double progress() const {
        Route *r = Route::of(this);
        return r ? r->progress() : 1;
    }
    bool _watching = false;
};

// Layout elements: cards in a grid with shadows, chips that wrap, a
// stat row with left-to-right figures, panes side by side above 600.
class CardsView : public View {
protected:
    Element build() override {
        const KitLook look = KitStyle::of(this)->look();
        const Ink ink = Ink::of(look);
        // By value: byWidth runs these after this build has returned.
        auto card = [ink](const QString &key, const QString &title, const QString &body, const QString &figure) {
            Decoration d;
            d.fill = ink.card;
            d.border(BorderSide{1, ink.border});
            d.radius = 10;
            d.padding = Insets::all(12);
            d.shadows.push_back(BoxShadow{{0, 3}, 14, 0, QColor(0, 0, 0, 45), false});
            TextStyle note = inked(ink, 12, QFont::Normal, true);
            note.maxLines = 2;
            TextStyle figures = inked(ink, 22, QFont::DemiBold);
            figures.direction = Qt::LeftToRight;
            return decorated(key, d, column("", {
                text("title", title, inked(ink, 14, QFont::DemiBold)),
                text("body", body, note),
                row("figures", {
                    text("figure", figure, figures),
                    gap(6),
                    text("since", "this month", inked(ink, 12, QFont::Normal, true)),
                    spacer(),
                }, Flex{0, {}, Flex::Cross::baseline}),
            }, Flex{4}));
        };
        std::vector<Element> chips;
        for (const char *c : {"owner", "admin", "here now", "banned", "moderator", "guest", "new this week"}) {
            Decoration d;
            d.fill = QColor(ink.accent.red(), ink.accent.green(), ink.accent.blue(), 36);
            d.radius = 11;
            d.padding = Insets::symmetric(10, 3);
            chips.push_back(decorated(QStringLiteral("chip-%1").arg(c), d, text("t", c, inked(ink, 12))));
        }
        return byWidth("cards-panes", {600}, [=](int band, int) {
            std::vector<Element> cards;
            cards.push_back(card("card-people", "People", "Everyone seen in your circles over the last thirty days, here or not.", "1,284"));
            cards.push_back(card("card-circles", "Circles", "Circles you own or help to run.", "12"));
            cards.push_back(card("card-spaces", "Spaces", "Rooms and boards across every circle.", "48"));
            cards.push_back(card("card-banned", "Banned", "People kept out of at least one circle.", "3"));
            // Padding gives the cards' shadows room inside the grid's box.
            Element left = grid("cards-grid", std::move(cards), GridOptions{2, 12, 12, {}, Insets::all(12)});
            Element right = column("cards-side", {
                text("chips-title", "Roles", inked(ink, 14, QFont::DemiBold)),
                wrap("chips", chips, 6, 6),
                spacer(),
            }, Flex{8});
            std::vector<Element> panes;
            if (band)
                panes.push_back(row("wide", {std::move(left).flex(13), std::move(right).flex(6)}, Flex{16, {}, Flex::Cross::start}));
            else
                panes.push_back(column("narrow", {std::move(left), std::move(right)}, Flex{16}));
            return column("cards", {
                text("cards-title", "Overview", inked(ink, 20, QFont::Bold)),
                std::move(panes.front()),
                spacer(),
            }, Flex{12, Insets::all(20)});
        });
    }
};

QWidget *sidebar(const KitLook &look) {
    struct Side : View {
        KitLook look;
        Element build() override {
            const Ink ink = Ink::of(look);
            std::vector<Element> places;
            const QStringList names{"Overview", "People", "Circles", "Spaces", "Relays", "Settings"};
            for (const QString &n : names) {
                Decoration d;
                if (n == "People") {
                    d.fill = look.hover;
                    d.start = BorderSide{3, ink.accent};
                }
                d.radius = 6;
                d.padding = Insets::symmetric(12, 7);
                places.push_back(decorated("admin-place-" + n.toLower(), d, text("label", n, inked(ink, 14))));
            }
            places.push_back(spacer());
            Decoration side;
            side.end = BorderSide{1, ink.border};
            return decorated("admin-sidebar", side, column("places", std::move(places), Flex{2, Insets::all(10)}));
        }
    };
    auto *s = new Side;
    s->look = look;
    s->setFixedWidth(190);
    return s;
}

struct Screen {
    FakeClock clock;
    QWidget window;
    PeopleView *people = new PeopleView;
    Navigator *nav = nullptr;

    Screen(bool dark, Qt::LayoutDirection dir) {
        KitStyle::install(KitLook::neutral(dark));
        window.setLayoutDirection(dir);
        window.setPalette(QApplication::palette());
        window.setAutoFillBackground(true);
        auto *box = new QHBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(sidebar(KitStyle::of(&window)->look()));
        QStringList names;
        for (const char *n : {"Ada Okafor", "Bo Lind", "Cyrus Brandt", "Dee Mercer", "Eli Vance", "Fern Holt",
                              "Gus Ibarra", "Hana Quist", "Ivo Sato", "Jun Penn", "Kai Ruiz", "Lin Weller",
                              "Mara Doyle with a name long enough to be cut", "Nils Kask", "Oona Moro", "Pim Tran"})
            names << QString::fromUtf8(n);
        people->names.set(names);
        nav = new Navigator(people);
        box->addWidget(nav, 1);
        window.resize(760, 520);
        window.show();
        pumpFrames();
    }
    void advance(qint64 ms) {
        pumpFrames();
        for (qint64 t = 0; t < ms; t += FrameScheduler::kFrameMs)
            clock.advance(FrameScheduler::kFrameMs);
        pumpFrames();
    }
};

void shoot(QWidget &w, const QString &name, double scale = 1) {
    pumpFrames();
    QImage image(w.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    w.render(&image);
    stelvane::testing::saveShot(image, name, &w);
}

struct Mode {
    const char *name;
    bool dark;
    Qt::LayoutDirection dir;
    double scale;
};
const Mode kModes[] = {{"light", false, Qt::LeftToRight, 1},
                       {"dark", true, Qt::LeftToRight, 1},
                       {"rtl", false, Qt::RightToLeft, 1},
                       {"light-2x", false, Qt::LeftToRight, 2},
                       {"dark-rtl-2x", true, Qt::RightToLeft, 2}};

TEST(Gallery, PeopleScreenFiltersAsYouType) {
    Screen s(false, Qt::LeftToRight);
    auto *search = s.window.findChild<QLineEdit *>("admin-people-search");
    auto *list = s.window.findChild<LazyList *>("admin-people-list");
    ASSERT_TRUE(search && list);
    EXPECT_EQ(list->options().count, 16);
    search->setText("an");
    pumpFrames();
    EXPECT_EQ(list->options().count, 4); // Cyrus Brandt, Eli Vance, Hana Quist, Pim Tran
    EXPECT_TRUE(list->itemWidget("admin-person-Pim Tran"));
    EXPECT_EQ(accessibleName(list->itemWidget("admin-person-Pim Tran")), "Pim Tran");
}

TEST(Gallery, LayoutScreen) {
    for (const Mode &m : kModes) {
        KitStyle::install(KitLook::neutral(m.dark));
        for (int width : {760, 480}) {
            QWidget window;
            window.setLayoutDirection(m.dir);
            window.setPalette(QApplication::palette());
            window.setAutoFillBackground(true);
            auto *box = new QVBoxLayout(&window);
            box->setContentsMargins(0, 0, 0, 0);
            auto *view = new CardsView;
            box->addWidget(view);
            window.resize(width, 520);
            window.show();
            pumpFrames();
            EXPECT_TRUE(window.findChild<QWidget *>(width > 600 ? "wide" : "narrow")) << m.name << width;
            shoot(window, QStringLiteral("cards-%1-%2").arg(width).arg(m.name), m.scale);
        }
    }
}

TEST(Gallery, SampleScreens) {
    for (const Mode &m : kModes) {
        Screen s(m.dark, m.dir);
        shoot(s.window, QStringLiteral("people-%1").arg(m.name), m.scale);
        auto *sheet = new SheetPage;
        s.nav->push(sheet, Transition::selfAnimated(220, 180));
        s.advance(64); // part way: the backdrop still faint
        {
            const stelvane::testing::ShotException rising(stelvane::testing::ShotRule::spill,
                "the sheet is pictured on purpose part way up, its panel still coming in past the window's bottom", 1, "sheet-panel");
            shoot(s.window, QStringLiteral("sheet-opening-%1").arg(m.name), m.scale);
        }
        const QColor faint = s.window.grab().toImage().pixelColor(400, 20);
        s.advance(300);
        shoot(s.window, QStringLiteral("sheet-%1").arg(m.name), m.scale);
        const QColor full = s.window.grab().toImage().pixelColor(400, 20);
        EXPECT_LT(full.lightness(), faint.lightness()) << m.name; // the backdrop darkened as it came in
        EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || !s.window.isActiveWindow());
    }
}

} // namespace
} // namespace stelvane::view

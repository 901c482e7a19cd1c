// The plug-ins' list controls and the cleaner sheet through the client's
// real root: the section tabs with counts, the filter button (flat and
// dial-up), and each step of the cleaner; light and dark, 2x, 150 % text and
// right to left, long and empty (STELVANE_GALLERY_OUT).
#include "quorvel_screens/plugins/cards/card_look.h"
#include "quorvel_screens/plugins/cards/cleaner_sheet.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"
#include "quorvel_screens/plugins/cards/embed_card.h"
#include "quorvel_screens/plugins/cards/message_chips.h"
#include "quorvel_screens/plugins/cards/translate_pages.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "quorvel_screens/plugins/cards/conversation_views.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_admin/tests/common/app_root_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel;
using namespace quorvel::plugin_cards;

// Pictures the plug-ins' cards, sheets and chips, first alone and then inside conversations. A
// ground widget paints the theme's colour, an AppRootShot puts it under a root in one of five
// looks, and this settle step is run by the root and after each change. The stand-alone tests feed
// widgets made-up models and callbacks; the conversation tests fill a phone store, build a
// registry of plug-ins and open a real thread screen on them. Fetches, deletions, translation and
// sound are answered by local fakes. Objects the widgets point at must outlive the root, so they
// are declared before it.
void settleCards(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct CardsLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Each of ratio, text size and direction is changed by itself against plain light or dark, so a
// difference in a picture can be put down to one cause. The name becomes the end of the picture's
// name.
const CardsLook kCardsLooks[] = {
    {"light", "light", 1, 100, false}, {"dark", "dark", 1, 100, false}, {"light-2x", "light", 2, 100, false},
    {"dark-150", "dark", 1, 150, false}, {"light-rtl", "light", 1, 100, true},
};

class CardsGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Read at each paint, so a change of theme attributes shows at the next one. With no theme
        // above the widget nothing is painted.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};

// Fills in the three fields given; the rest of the section keeps its defaults.
PluginSection galleryTab(const QString &key, const QString &label, const QString &icon) {
    PluginSection s;
    s.section.key = key;
    s.section.label = label;
    s.section.icon = icon;
    return s;
}

// The numbers are thread ids and the cleaner tests count on them: codes holds 1 and 2, bills holds
// 3 to 12. Their fake deletions fail, stop or hang on ids 3, 4 and 5, so those must stay in a
// group that the tests tick. The long form adds a group with neither name nor threads.
QList<ListGroup> galleryGroups(bool longOnes) {
    QList<ListGroup> g{{"codes", "Codes", "key-round", {1, 2}},
                       {"bills", longOnes ? "Bills, receipts and every statement the bank sends at the end of the month"
                                          : "Bills",
                        "receipt", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                       {"*other", "Personal & other", "message-circle", {13}}};
    if (longOnes)
        g << ListGroup{"empty", "", "puzzle", {}};
    return g;
}

// A deletion that never finishes, so the run stands still mid-way.
QCoro::Task<void> neverDone(QObject *owner) {
    // The timer is the owner's child, so deleting the owner ends it too. It runs on real time,
    // about 28 hours, and moving the fake clock cannot set it off.
    QPointer<QTimer> t = new QTimer(owner);
    t->start(100000000);
    co_await qCoro(t.data(), &QTimer::timeout);
}

// Joins the two parts, as in plugin-cards-tabs-light. The cleaner and translate tests later
// replace the start of the first part, so that part has to keep its prefix.
QString cardsName(const char *what, const CardsLook &look) {
    return QStringLiteral("plugin-cards-%1-%2").arg(QString::fromUtf8(what), QString::fromUtf8(look.name));
}

TEST(PluginCardsGallery, TheListControls) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool dialup : {false, true}) {
            auto *home = new CardsGround;
            auto *col = new QVBoxLayout(home);
            col->setContentsMargins(16, 16, 16, 16);
            col->setSpacing(16);
            SectionTabsModel m;
            m.sections = {galleryTab("codes", "Codes", "key-round"), galleryTab("bills", "Bills", "receipt"),
                          galleryTab("promo", "Sales", "ticket")};
            // Sales gets no count and the circles tab is given none either, so the picture has
            // tabs with and without a number, one of them three digits wide.
            m.counts = {{"codes", 2}, {"bills", 143}};
            m.extras = {ListTabExtra{std::nullopt, "users", "circles", "Circles"}};
            m.selected = QStringLiteral("bills");
            auto *tabs = new SectionTabs(m, {}, {});
            col->addWidget(tabs);
            // A single section with no count and nothing selected, the smallest row of tabs here.
            SectionTabsModel two;
            two.sections = {galleryTab("codes", "Codes", "key-round")};
            col->addWidget(new SectionTabs(two, {}, {}));
            auto *row = new QHBoxLayout;
            // Zero, one digit and a number over 99, to show the button without a count, with a
            // short one and with a wide one.
            auto *quiet = new FilterButton(0, {}, false);
            auto *busy = new FilterButton(7, {}, true);
            auto *many = new FilterButton(250, {}, true);
            row->addWidget(quiet);
            row->addWidget(busy);
            row->addWidget(many);
            row->addStretch(1);
            col->addLayout(row);
            col->addStretch(1);
            client_gallery::AppRootShot g(look, {420, 240}, home, settleCards);
            if (dialup) {
                // The theme belongs to the root, so the preset can be changed only once the root
                // exists. The attributes are copied and one is added, which keeps the look's other
                // attributes, and the whole set is put back.
                auto attrs = g.root->theme()->tokens()->attrs();
                attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
                g.root->theme()->setAttrs(attrs);
            }
            // The Tab reason makes this keyboard focus, as opposed to a click, so the first
            // picture is taken with focus on the button and the second with focus on the tabs.
            busy->setFocus(Qt::TabFocusReason);
            settleCards(g.clock);
            // The page is 420 wide with margins of 16, which leaves 388; a row much narrower than
            // that has not taken up its room.
            EXPECT_GT(tabs->width(), 300);
            g.save(cardsName(dialup ? "tabs-dialup" : "tabs", look));
            tabs->setFocus(Qt::TabFocusReason);
            settleCards(g.clock);
            g.save(cardsName(dialup ? "tabs-dialup-focus" : "tabs-focus", look));
        }
    }
}

TEST(PluginCardsGallery, TheCleanerSheetStepByStep) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            auto *first = new CardsGround;
            // The sheet is opened as a route from this first page, so the page sits in a
            // navigator, and it is the navigator that goes under the root.
            auto *nav = new stelvane::view::Navigator(first);
            client_gallery::AppRootShot g(look, {420, 640}, nav, settleCards);
            CleanerDeps deps;
            deps.groups = galleryGroups(longOnes);
            // Holds the timer of the deletion that hangs. It has no parent and is deleted by hand
            // at the end of the round; the guarded pointer turns null then, also in the copy the
            // lambda keeps.
            QPointer<QObject> owner = new QObject;
            // Decides the outcome by thread id: 4 fails, 5 never ends, the others finish at once.
            // Taken in the groups' order, 1 to 3 are done and 4 has failed when the run comes to
            // rest on 5, which gives the picture both progress and a failure.
            deps.deleteThread = [owner](qint64 t) -> QCoro::Task<void> {
                if (t == 5)
                    return neverDone(owner);
                if (t == 4)
                    throw std::runtime_error("busy");
                // The finished task comes from a small coroutine of its own, because a function
                // that returns tasks with a plain return cannot also use co_return. For the same
                // reason the error above is thrown by the call itself, before there is a task.
                auto done = []() -> QCoro::Task<void> { co_return; };
                return done();
            };
            deps.reload = []() -> QCoro::Task<void> { co_return; };
            auto *route = cleaner_sheet::showCleanerSheet(first, deps);
            ASSERT_TRUE(route);
            settleCards(g.clock);
            auto *sheet = qobject_cast<CleanerSheet *>(route->page());
            ASSERT_TRUE(sheet);
            const QString tag = longOnes ? QStringLiteral("long-") : QString();
            // For long groups the tag is put after \"cleaner-\", giving
            // plugin-cards-cleaner-long-choose-none-ticked-light; with an empty tag the name stays
            // as it was.
            g.save(cardsName("cleaner-choose-none-ticked", look).replace("cleaner-", "cleaner-" + tag));
            // Ticked after the first picture, which is meant to show the sheet with nothing
            // chosen. The two groups hold twelve threads.
            sheet->toggle("codes");
            sheet->toggle("bills");
            sheet->secondButton()->setFocus(Qt::TabFocusReason);
            settleCards(g.clock);
            g.save(cardsName("cleaner-choose", look).replace("cleaner-", "cleaner-" + tag));
            sheet->toConfirm();
            settleCards(g.clock);
            g.save(cardsName("cleaner-confirm", look).replace("cleaner-", "cleaner-" + tag));
            // The task is kept but not awaited: with thread 5 hanging, waiting for it would never
            // return.
            auto run = sheet->run();
            Q_UNUSED(run);
            settleCards(g.clock);
            // Real time has to pass as well as fake time here, so each of the 20 turns waits 10 ms
            // in Qt's event loop before the frames are settled again.
            for (int i = 0; i < 20; ++i) {
                QTest::qWait(10);
                settleCards(g.clock);
            }
            g.save(cardsName("cleaner-deleting", look).replace("cleaner-", "cleaner-" + tag));
            // Takes the pending timer with it, so the hanging deletion of this round does not
            // reach into the next.
            delete owner.data();
            nav->deleteLater();
        }
        // The report of a stopped run.
        auto *first = new CardsGround;
        auto *nav = new stelvane::view::Navigator(first);
        client_gallery::AppRootShot g(look, {420, 640}, nav, settleCards);
        CleanerDeps deps;
        deps.groups = galleryGroups(false);
        // The callback needs the sheet, but the sheet is made from the callbacks. The pointer is
        // therefore captured by reference and filled in once the sheet is open; until then it is
        // null, and the callback checks for that.
        CleanerSheet *sheetPtr = nullptr;
        deps.deleteThread = [&sheetPtr](qint64 t) -> QCoro::Task<void> {
            if (t == 3)
                throw std::runtime_error("busy");
            // The stop is asked for from inside a deletion, while the run is under way. Thread 4
            // itself still finishes; in the groups' order 3 has failed by then and 5 to 12 are
            // still to come.
            if (t == 4 && sheetPtr)
                sheetPtr->stop();
            auto done = []() -> QCoro::Task<void> { co_return; };
            return done();
        };
        deps.reload = []() -> QCoro::Task<void> { co_return; };
        auto *route = cleaner_sheet::showCleanerSheet(first, deps);
        ASSERT_TRUE(route);
        settleCards(g.clock);
        sheetPtr = qobject_cast<CleanerSheet *>(route->page());
        sheetPtr->toggle("codes");
        sheetPtr->toggle("bills");
        sheetPtr->toConfirm();
        auto run = sheetPtr->run();
        Q_UNUSED(run);
        settleCards(g.clock);
        // No deletion hangs in this round, so settling is enough to bring the run to its report.
        // The step is checked before the picture, which would otherwise show some other page of
        // the sheet.
        EXPECT_EQ(sheetPtr->step(), CleanerStep::done);
        g.save(cardsName("cleaner-stopped", look));
    }
}

TEST(PluginCardsGallery, TheConversationChips) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            auto *home = new CardsGround;
            auto *col = new QVBoxLayout(home);
            col->setContentsMargins(0, 16, 0, 16);
            col->setSpacing(4);
            ChipServices services;
            // Chips write into the composer through this; there is none here, so the text is
            // dropped.
            services.write = [](const QString &) {};
            const QString text = longOnes ? QStringLiteral("UPS 1Z999AA10123456784 arrives tomorrow at 3pm at 1600 "
                                                           "Pennsylvania Avenue, your code is 482913")
                                          : QStringLiteral("Dinner Friday at 7:30 pm at 221 Baker Street?");
            // A fixed time, because words like \"tomorrow\" and \"Friday\" are read against it. 4
            // March 2026 is a Wednesday, so tomorrow is the 5th and Friday the 6th on every run.
            const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
            col->addWidget(new ActionChips(actions::actionsIn(text, now), services));
            col->addWidget(new ActionChips({}, services)); // none: no room taken
            // One line for each guess about the same unknown number, so their wording and buttons
            // can be compared in one picture.
            for (const QString &guess : {QStringLiteral("spam"), QStringLiteral("business"), QStringLiteral("person")})
                col->addWidget(new StrangerLine(QStringLiteral("+14155550134"), guess, {}, services));
            // The long set is written out and ends with an empty reply, to show what the row makes
            // of it; the short set comes from the real reply rules.
            const QStringList replies = longOnes ? QStringList{QStringLiteral("Can we do later, after the meeting?"),
                                                               QStringLiteral("Works for me"), QString()}
                                                 : replies::repliesFor(QStringLiteral("Drinks at 7 tonight"));
            col->addWidget(new ReplyChips(replies, services));
            col->addWidget(new PromiseChip(1, QStringLiteral("Ann"), QStringLiteral("I'll send it later"),
                                           {0, longOnes ? QStringLiteral("Friday 9:00 AM") : QStringLiteral("Later")},
                                           services));
            col->addStretch(1);
            client_gallery::AppRootShot g(look, {420, 520}, home, settleCards);
            settleCards(g.clock);
            g.save(cardsName(longOnes ? "chips-long" : "chips", look));
        }
    }
}


// A phone with languages on it, for the translate plug-in's rows.
class GalleryPhoneLanguages : public DeviceTextHost {
public:
    QString language() const override { return QStringLiteral("fr-FR"); }
    QCoro::Task<DeviceTranslation> translate(QString, QStringList, QString, bool) override
    {
        // The pages only list languages, so a translation that always fails is enough for them.
        co_return DeviceTranslation{QStringLiteral("failed"), {}, {}};
    }
    QCoro::Task<QList<DeviceLanguage>> languages() override
    {
        QList<DeviceLanguage> l = have;
        co_return l;
    }
    // Empty unless a test fills it, which stands for a phone that has no languages to offer.
    QList<DeviceLanguage> have;
};

TEST(PluginCardsGallery, TheTranslatePages) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            // The key carries the plug-in's id, translate, the same id the prefs below are made
            // with. The long form has ten languages already known, the short form an empty value.
            MemoryStore store({{"plugin_translate_known",
                                longOnes ? "de, it, pt, ja, ko, zh, ru, uk, sv, nl" : QString()}});
            GalleryPhoneLanguages phone;
            // The entries differ in their flags and in the form of the code, one of them with a
            // region, so the list shows more than one kind of row.
            if (longOnes)
                phone.have = {{"en", true, false}, {"fr", true, false}, {"pt-BR", false, true}, {"tlh", true, false}};
            const PluginPrefs prefs(&store, QStringLiteral("translate"), false);
            auto *first = new CardsGround;
            auto *col = new QVBoxLayout(first);
            col->setContentsMargins(16, 16, 16, 16);
            col->setSpacing(16);
            col->addWidget(new kit::PaneSection(QStringLiteral("Settings"), translate_rows::rows(prefs, &phone)));
            // The same rows without a phone behind them, under a section without a title, so both
            // cases stand in one picture.
            col->addWidget(new kit::PaneSection(QString(), translate_rows::rows(prefs, nullptr)));
            col->addStretch(1);
            auto *nav = new stelvane::view::Navigator(first);
            client_gallery::AppRootShot g(look, {420, 900}, nav, settleCards);
            settleCards(g.clock);
            const QString tag = longOnes ? QStringLiteral("long-") : QString();
            g.save(cardsName("translate-rows", look).replace("translate-", "translate-" + tag));
            auto *your = translate_rows::openYourLanguage(first, prefs, &phone);
            settleCards(g.clock);
            g.save(cardsName("translate-your-language", look).replace("translate-", "translate-" + tag));
            // The first page is closed and its leaving settled before the next one opens, so the
            // next picture has one page over the settings, not two.
            nav->pop();
            settleCards(g.clock);
            Q_UNUSED(your);
            // The long round searches for words that match nothing, with blanks around them, and
            // shows the empty result; the short round searches for \"de\" and shows what is found.
            auto *also = translate_rows::openAlsoRead(first, prefs);
            if (longOnes)
                also->setSearch(QStringLiteral("  nothing like this  "));
            else
                also->setSearch(QStringLiteral("de"));
            settleCards(g.clock);
            g.save(cardsName("translate-also-read", look).replace("translate-", "translate-" + tag));
            nav->deleteLater();
        }
    }
}

// A translated message's card and dial-up line as a conversation gives
// them: they flip and copy, and each shows its focus ring when Tab reaches it.
TEST(PluginCardsGallery, TheTranslationCardAndLineFocused) {
    for (const CardsLook &look : kCardsLooks) {
        auto *first = new CardsGround;
        auto *col = new QVBoxLayout(first);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(16);
        auto *nav = new stelvane::view::Navigator(first);
        // The root comes before the cards here, unlike in most of these tests: the accent is
        // worked out from the theme, and the page finds a theme only once it stands under the
        // root.
        client_gallery::AppRootShot g(look, {420, 520}, nav, settleCards);
        const auto t = brisomar::BrisomarTheme::maybeOf(first);
        ASSERT_TRUE(t);
        const QColor accent = quorvel::plugins_screens::PluginHues::of(*t, TranslatePlugin().hue()).hue;
        // Three views from one sample, as it is, flipped to the original words, and busy, so the
        // cards differ in nothing but their state.
        ShownView shown = TranslatePreview::sample();
        ShownView flipped = shown;
        flipped.flipped = true;
        ShownView busy = shown;
        busy.shown.busy = true;
        int flips = 0;
        // 388 is the page's 420 less the two margins of 16.
        auto *card = new OriginalCard(shown, 388, false, 1, accent);
        auto *mine = new OriginalCard(flipped, 388, true, 1, accent);
        auto *making = new OriginalCard(busy, 388, false, 1, accent);
        auto *line = new OriginalLine(shown);
        for (OriginalCard *c : {card, mine, making}) {
            // The busy card gets a flip callback like the others, so the check below shows that
            // being busy is what keeps it from reacting.
            c->setOnFlip([&flips] { ++flips; });
            col->addWidget(c);
        }
        line->setOnFlip([&flips] { ++flips; });
        col->addWidget(line);
        col->addStretch(1);
        settleCards(g.clock);
        // Widgets get focus only in an active window, and the focus rings are what these pictures
        // are for.
        QApplication::setActiveWindow(g.root->window());
        EXPECT_FALSE(making->reacts()) << "busy: no swap";
        // The casts give card and line one common type, which the list in the loop needs.
        for (QWidget *focused : {static_cast<QWidget *>(card), static_cast<QWidget *>(line)}) {
            focused->setFocus(Qt::TabFocusReason);
            settleCards(g.clock);
            g.save(cardsName(focused == card ? "translation-card-focused" : "translation-line-focused", look));
        }
        nav->deleteLater();
    }
}

QByteArray galleryPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x2A6F97));
    g.setColorAt(1, QColor(0xE9C46A));
    // A new QImage holds undefined pixels, so the gradient has to cover the whole of it.
    p.fillRect(image.rect(), g);
    // The painter is ended before the image is saved, so that all painting has reached the pixels.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PluginCardsGallery, TheLinkPreviews) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            auto *home = new CardsGround;
            auto *col = new QVBoxLayout(home);
            col->setContentsMargins(16, 16, 16, 16);
            col->setSpacing(10);
            EmbedViewDeps deps;
            // The link travels as one query value and is percent-encoded, so that its own slashes,
            // ? and & do not break up the query: \"track/1\" goes as \"track%2F1\". Nothing is
            // fetched here; this only builds the address.
            deps.embeds = Embeds([](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
                QUrl u(QStringLiteral("https://relay.example") + path);
                u.setQuery(QStringLiteral("u=") + QString::fromLatin1(QUrl::toPercentEncoding(query.value("u"))));
                return u;
            });
            // The wanted outcome is read from a word in the address, which percent-encoding leaves
            // as it is. \"broken\" gives no picture, \"tall\" one of 300 by 360, any other address
            // one of 640 by 360.
            deps.fetch = [](QString address) -> QCoro::Task<std::optional<QByteArray>> {
                if (address.contains(QStringLiteral("broken")))
                    co_return std::nullopt;
                co_return galleryPicture(address.contains(QStringLiteral("tall")) ? 300 : 640, 360);
            };
            Embed song;
            song.link = QStringLiteral("https://open.spotify.com/track/1");
            song.service = EmbedService::of(song.link);
            song.title = longOnes ? QStringLiteral("A very long song title that goes on and on past two lines of the "
                                                   "card so that it is cut with an ellipsis at the end")
                                  : QStringLiteral("Harbour Lights");
            song.description = longOnes ? QStringLiteral("An artist with a long name, and a description that also "
                                                         "runs past its two lines so it has to be cut short somewhere")
                                        : QStringLiteral("Mira Vale");
            song.pictureAddress = QStringLiteral("https://i.example/cover.png");
            // Its picture address has \"broken\" in it, so this card shows how a preview looks
            // when the picture does not come.
            Embed clip;
            clip.link = QStringLiteral("https://www.youtube.com/watch?v=1");
            clip.service = EmbedService::of(clip.link);
            clip.title = QStringLiteral("Building a boat in a week");
            clip.pictureAddress = QStringLiteral("https://i.example/broken.jpg");
            // A page with no service set. In the long round it has neither title nor description,
            // which leaves the card little more than the link to show.
            Embed page;
            page.link = QStringLiteral("https://www.example.org/notes/2026");
            page.title = longOnes ? QString() : QStringLiteral("Notes from the harbour");
            page.description = longOnes ? std::optional<QString>() : QStringLiteral("What we saw this year.");
            // Marked as a picture and given no title, so it is drawn from the picture address
            // alone.
            Embed gif;
            gif.picture = true;
            gif.link = QStringLiteral("https://klipy.com/gifs/wave");
            gif.service = EmbedService::of(gif.link);
            gif.pictureAddress = QStringLiteral("https://i.example/tall.gif");
            auto *top = new QHBoxLayout;
            top->addWidget(new EmbedView(song, deps), 0, Qt::AlignTop);
            top->addWidget(new EmbedView(gif, deps), 0, Qt::AlignTop);
            top->addStretch(1);
            col->addLayout(top);
            auto *bottom = new QHBoxLayout;
            bottom->addWidget(new EmbedView(clip, deps), 0, Qt::AlignTop);
            auto *pageView = new EmbedView(page, deps);
            bottom->addWidget(pageView, 0, Qt::AlignTop);
            bottom->addStretch(1);
            col->addLayout(bottom);
            col->addStretch(1);
            client_gallery::AppRootShot g(look, {720, 720}, home, settleCards);
            // Focus goes to the page's card, so one of the four is seen with its focus ring.
            pageView->setFocus(Qt::TabFocusReason);
            settleCards(g.clock);
            g.save(cardsName(longOnes ? "embeds-long" : "embeds", look));
        }
    }
}

// Fetches through a fake relay: oEmbed answers, a page with its meta tags,
// and pictures.
QCoro::Task<std::optional<QByteArray>> galleryPeek(QString address, qint64) {
    // The order counts: the picture path is looked for first, because a picture's address may hold
    // other words, and whatever matches neither test is answered as a web page.
    if (address.contains(QStringLiteral("/peek/picture")))
        co_return galleryPicture(640, 360);
    if (address.contains(QStringLiteral("oembed")))
        co_return QByteArray(R"({"title":"Harbour Lights","author_name":"Mira Vale",)"
                             R"("thumbnail_url":"https://i.example/cover.png"})");
    co_return QByteArray("<html><head><title>Notes from the harbour</title>"
                         "<meta property=\"og:description\" content=\"What we saw this year.\"></head></html>");
}

// The plug-ins' chips, previews and reply strip placed in a conversation of
// the phone link, on the registry's built-ins.
TEST(PluginCardsGallery, TheChipsAndPreviewsInAConversation) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            quorvel::testing::StoreFolder folder;
            auto calls = quorvel::StandaloneCalls::on(folder.files());
            stelvane::testing::waitFor(calls->loadAgain());
            Sms phone(calls);
            phone.setStandalone(true);
            // The wall clock, not the root's fake one. The three messages are dated 15, 10 and 1
            // minutes back from it, so their order is fixed.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            int n = 0;
            // The counter is shared with the outgoing message below, so the ids run c-1, c-2, c-3
            // whichever way a message goes.
            const auto in = [&](const QString &body, qint64 at) {
                stelvane::testing::waitFor(phone.netTextIn(QStringLiteral("@bob"), body, at, QStringLiteral("c-%1").arg(++n)));
            };
            in(QStringLiteral("Your sign-in code is 482913"), now - 900'000);
            stelvane::testing::waitFor(phone.netTextOut(
                QStringLiteral("@bob"),
                longOnes ? QStringLiteral("Thanks! Listen to this one on the way https://open.spotify.com/track/1 and "
                                          "read https://www.example.org/notes/2026 before we go")
                         : QStringLiteral("Thanks! https://open.spotify.com/track/1"),
                now - 600'000, QStringLiteral("c-%1").arg(++n), QStringLiteral("sent")));
            // The newest message is Bob's and asks something, which gives the reply chips
            // something to answer; the check for them at the end rests on this conversation.
            in(longOnes ? QStringLiteral("Shipped with UPS, tracking 1Z999AA10123456784, and the second box with "
                                         "FedEx 123456789012. Will you be home tomorrow afternoon?")
                        : QStringLiteral("Shipped: UPS 1Z999AA10123456784. Are you home tomorrow?"),
               now - 60'000);
            const qint64 thread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@bob")}));
            AppState state(phone);
            // The plug-ins are switched on in the state before the screen is made, so the first
            // build of the thread already has them.
            for (const char *id : {"plugin_actions", "plugin_embeds", "plugin_replies"})
                state.set(QString::fromLatin1(id), QStringLiteral("on"));
            ConversationViewServices views;
            views.phone = &phone;
            // The second argument does the fetching, so previews are filled from the fake answers
            // above and not from the network. The address builder encodes the link as in the
            // previews' own test.
            views.embeds = std::make_shared<Embeds>(
                [](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
                    QUrl u(QStringLiteral("https://relay.example") + path);
                    u.setQuery(QStringLiteral("u=") + QString::fromLatin1(QUrl::toPercentEncoding(query.value("u"))));
                    return u;
                },
                galleryPeek);
            // The views go into the plug-ins as they are made, so they are ready before the
            // registry is.
            BuiltInDeps deps;
            deps.views = conversationViews(views);
            PluginRegistry registry(builtInPlugins(deps));
            quorvel::conversation::ScrollMemory memory;
            quorvel::conversation::ThreadServices services;
            services.phone = &phone;
            services.state = &state;
            services.plugins = &registry;
            services.memory = &memory;
            quorvel::PeopleServices people; // the chat's settings behind its header, as the window's
            people.phone = &phone;
            people.state = &state;
            services.settingsPage = chatSettingsMaker(people);
            // The screen points at the phone, state, registry and memory above. The root that
            // takes the screen is declared after them, so it goes away first.
            auto *screen = new ThreadScreen(
                quorvel::conversation::ThreadInputs{thread, {Person{QStringLiteral("@bob"), QStringLiteral("Bob"),
                                                                    std::nullopt, std::nullopt}},
                                                    QString(), false, {}},
                services);
            client_gallery::AppRootShot g(look, {480, 760}, screen, settleCards, 2);
            // Two waits: first for the messages to load, then for a preview, which comes later
            // because its data is fetched. One preview is enough for either round, though the long
            // text has two links.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleCards(g.clock);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                settleCards(g.clock);
                return screen->findChildren<EmbedView *>().size() >= 1;
            }));
            settleCards(g.clock);
            EXPECT_TRUE(screen->findChild<ActionChips *>()) << "under the code and the tracking number";
            EXPECT_TRUE(screen->findChild<SmartReplyChips *>()) << "above the empty composer";
            g.save(cardsName(longOnes ? "in-conversation-long" : "in-conversation", look));
        }
    }
}

// A phone that translates the gallery's Spanish into English.
class GalleryPhoneText : public DeviceTextHost {
public:
    QString language() const override { return QStringLiteral("en"); }
    QCoro::Task<DeviceTranslation> translate(QString text, QStringList, QString, bool) override {
        static const QMap<QString, QString> known{
            {QString::fromUtf8("¿Sigues viniendo a la cena del sábado?"),
             QStringLiteral("Are you still coming to dinner on Saturday?")},
            {QString::fromUtf8("Llegamos tarde porque el tren se quedó parado casi una hora entre dos estaciones, "
                               "sin aire acondicionado y sin ninguna explicación del revisor."),
             QStringLiteral("We're late because the train sat still for almost an hour between two stations, with no "
                            "air conditioning and no word from the conductor.")}};
        DeviceTranslation t;
        t.state = QStringLiteral("done");
        t.from = QStringLiteral("es");
        // A text that is not in the map comes back unchanged. The lookup needs the very same
        // characters, so the Spanish here and in the test below must be kept alike, accents and
        // punctuation included.
        t.text = known.value(text, text);
        co_return t;
    }
};

// Texts in Spanish shown translated in a conversation, each with the card
// over its bubble naming the translation and the words as they came; then the
// first flipped back to its own words.
TEST(PluginCardsGallery, TheTranslationInAConversation) {
    for (const CardsLook &look : kCardsLooks) {
        for (const bool longOnes : {false, true}) {
            quorvel::testing::StoreFolder folder;
            auto calls = quorvel::StandaloneCalls::on(folder.files());
            stelvane::testing::waitFor(calls->loadAgain());
            Sms phone(calls);
            phone.setStandalone(true);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            stelvane::testing::waitFor(phone.netTextIn(QStringLiteral("@lucia"),
                                                       QString::fromUtf8("¿Sigues viniendo a la cena del sábado?"),
                                                       now - 900'000, QStringLiteral("t-1")));
            // Our own answer, already in English. Just the Spanish messages are counted when the
            // cards are waited for: one in the short round, two in the long one.
            stelvane::testing::waitFor(phone.netTextOut(QStringLiteral("@lucia"), QStringLiteral("Yes, at eight!"),
                                                        now - 600'000, QStringLiteral("t-2"), QStringLiteral("sent")));
            if (longOnes)
                stelvane::testing::waitFor(phone.netTextIn(
                    QStringLiteral("@lucia"),
                    QString::fromUtf8("Llegamos tarde porque el tren se quedó parado casi una hora entre dos "
                                      "estaciones, sin aire acondicionado y sin ninguna explicación del revisor."),
                    now - 60'000, QStringLiteral("t-3")));
            const qint64 thread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@lucia")}));
            AppState state(phone);
            GalleryPhoneText phoneText;
            // Plug-in and store need each other: the registry is made with the plug-in, the store
            // with the registry, and the plug-in is then told of the store. The phone's text
            // service is declared before all three, since they hold a pointer to it.
            auto translate = std::make_shared<TranslatePlugin>(&phoneText);
            PluginRegistry registry({translate});
            ShownStore shown(&registry, &phoneText);
            translate->setShown(&shown);
            quorvel::conversation::ScrollMemory memory;
            quorvel::conversation::ThreadServices services;
            services.phone = &phone;
            services.state = &state;
            services.plugins = &registry;
            services.memory = &memory;
            quorvel::PeopleServices people; // the chat's settings behind its header, as the window's
            people.phone = &phone;
            people.state = &state;
            services.settingsPage = chatSettingsMaker(people);
            // The thread gets both the store, for the text in the bubble, and a maker, for the
            // card over it. They have to share one store, or a flip on the card would not reach
            // the bubble.
            services.shown = &shown;
            services.shownCard = shownCardMaker(&shown);
            auto *screen = new ThreadScreen(
                quorvel::conversation::ThreadInputs{thread, {Person{QStringLiteral("@lucia"), QStringLiteral("Lucía"),
                                                                    std::nullopt, std::nullopt}},
                                                    QString(), false, {}},
                services);
            client_gallery::AppRootShot g(look, {480, 760}, screen, settleCards, 2);
            // Translations arrive some time after the messages, so the cards are waited for, with
            // the fake clock moved on each try.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                settleCards(g.clock);
                return screen->findChildren<OriginalCard *>().size() >= (longOnes ? 2 : 1);
            }));
            settleCards(g.clock);
            g.save(cardsName(longOnes ? "translated-long" : "translated", look));
            if (longOnes)
                continue;
            // A tap on the card flips the message to its words as they came.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The events just sent delete the widgets that were waiting for it. A card replaced by
            // a rebuild could otherwise still be found here and make the count of one fail.
            const QList<OriginalCard *> shownCards = screen->findChildren<OriginalCard *>();
            ASSERT_EQ(shownCards.size(), 1);
            // The key is copied before the click, because the flip may rebuild the card and the
            // old pointer must not be used afterwards.
            const QString key = shownCards.first()->view().key;
            QTest::mouseClick(shownCards.first(), Qt::LeftButton);
            EXPECT_TRUE(shown.flipped(key));
            // The cards are looked up anew on each try for the same reason. The store flips at
            // once, as checked above, while the card on the screen follows after some frames.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                settleCards(g.clock);
                const QList<OriginalCard *> now = screen->findChildren<OriginalCard *>();
                return std::any_of(now.begin(), now.end(), [](OriginalCard *c) { return c->view().flipped; });
            }));
            settleCards(g.clock);
            g.save(cardsName("translated-flipped", look));
        }
    }
}

// Who played which sound, over a call: the user's own, someone else's muted
// here, a long name cut, and nothing.
TEST(PluginCardsGallery, TheSoundPlayedLine) {
    for (const CardsLook &look : kCardsLooks) {
        AppState state;
        quorvel::SoundboardSetup setup;
        setup.store = [&state] { return &state; };
        setup.liveCall = [] { return nullptr; };
        setup.parts.pluginOn = [] { return true; };
        // Sounds finish at once without being played, and the file lookup below answers with the
        // sound's id, so neither audio nor files are needed.
        setup.parts.playClip = [](QString, double) -> QCoro::Task<void> { co_return; };
        setup.parts.fileOf = [](quorvel::BoardSound s, std::optional<quorvel::VoiceChannel>) -> QCoro::Task<QString> {
            co_return s.id;
        };
        const quorvel::VoiceChannel space = quorvel::VoiceChannel::make(QStringLiteral("Talk"), quorvel::SpaceKind(), {});
        stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
        quorvel::VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                                   [](const QString &) { return false; }};
        // The session needs a name for the user and somewhere to send before it is marked as
        // joined; what it sends is dropped.
        call.me = [] { return QStringLiteral("me00"); };
        call.sendPort = [](const QString &, const QByteArray &) {};
        call.markJoined();
        // Any id other than noor gets the long name, which is how the third line comes to be cut.
        const auto name = [](const QString &id) {
            return id == u"noor" ? QStringLiteral("Noor")
                                 : QStringLiteral("Bartholomew Featherstonehaugh-Oyelaran of the Northern Allotments");
        };
        // Each line keeps a pointer to its board. Held by unique_ptr, the boards stay where they
        // are while the vector grows; being declared before the root, they also outlive the lines.
        std::vector<std::unique_ptr<quorvel::Soundboard>> boards;
        auto *home = new CardsGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(0, 16, 0, 16);
        col->setSpacing(8);
        const auto &sounds = quorvel::builtInSounds();
        // Four boards on one call: 0 plays a sound itself, 1 hears Noor's while quiet, 2 hears the
        // long-named person's, and 3 gets nothing. A board for each keeps one line's sound from
        // replacing another's.
        for (int i = 0; i < 4; ++i) {
            boards.push_back(std::make_unique<quorvel::Soundboard>(setup));
            quorvel::Soundboard &board = *boards.back();
            board.followSession(&call);
            if (i == 0)
                board.press(sounds.front());
            else if (i == 1) {
                board.setQuiet(true);
                // Handed straight to the board as if it had come over the call, since no second
                // person is there to send it.
                board._heard(QStringLiteral("noor"), sounds.back().id);
            } else if (i == 2)
                board._heard(QStringLiteral("bart"), sounds[1].id);
            auto *line = new SoundPlayedLine(SoundPlayedServices{&board, name});
            col->addWidget(line);
            // The text is checked for the user's own sound and the muted one. The long name is
            // left to the picture, as its cut is a matter of drawing.
            if (i == 0)
                EXPECT_EQ(line->text(), QStringLiteral("You played ") + sounds.front().name) << "never muted here";
            else if (i == 1)
                EXPECT_EQ(line->text(), QStringLiteral("Noor played ") + sounds.back().name + QStringLiteral(" (muted here)"));
            else if (i == 3) {
                EXPECT_EQ(line->sizeHint().height(), 0) << "nothing played: no room";
            }
        }
        col->addStretch(1);
        client_gallery::AppRootShot g(look, {360, 200}, home, settleCards);
        settleCards(g.clock);
        g.save(cardsName("sound-played", look));
        // The boards let go of the call while it and they still exist; the session is a local of
        // this round and ends with it.
        for (auto &b : boards)
            b->followSession(nullptr);
    }
}

} // namespace
} // namespace stelvane::admin

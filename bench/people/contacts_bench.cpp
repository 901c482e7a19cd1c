// The contacts screen over 5,000 phone contacts and three outside networks
// of 1,000 contacts each, in a 420 × 760 window with the shipped look: the
// rows rebuilt and painted after each search keystroke, and the frames of
// 100 wheel steps, beside a QListView over a QSortFilterProxyModel of the
// same rows. The budget is one 16 ms frame; the goal, within 2× of the
// plain list.
//
//   bench_people_contacts        a table
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/invites/invite_people.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvel;

namespace {

// The top limit for the contacts that the networks share with the phone: the highest shared index
// is 999 * 4 + 2 = 3998, so kPhone must stay above that or some of them would have no phone
// contact to match.
constexpr int kPhone = 5000;
constexpr int kPerNetwork = 1000;
constexpr int kWheelSteps = 100;
constexpr QSize kWindow(420, 760);

// nameOf writes the lengths of these two arrays, 16 and 8, as plain numbers; change them together.
const char *const kFirst[] = {"Ana", "Bartholomew", "Cyrus", "Dilnoza", "Esperanza", "Felix", "Guo", "Hana",
                              "Ibrahim", "Jun", "Kim", "Leila", "Mateo", "Noor", "Olu", "Priya"};
const char *const kLast[] = {"Lopez", "Kristoffersen", "Ngata", "Okafor", "Tanaka", "Moreau", "Singh", "Haddad"};

// The first name turns over with each i and the last name every 16, giving 128 pairs; the index at
// the end keeps each name unique. 125 gives 125 % 16 = 13 and 125 / 16 = 7, so "Noor Haddad 125",
// and the full query finds a match every 128 contacts.
QString nameOf(int i) {
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(kFirst[i % 16]), QString::fromLatin1(kLast[(i / 16) % 8])).arg(i);
}
// Zero-padded to seven digits, so 42 becomes +15550000042. Equal indexes give equal numbers, which
// is how a network contact carries the number of its phone twin.
QString numberOf(int i) { return QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0')); }

// The phone link answers nothing; the contacts come from the search below.
class QuietPhone : public SmsCalls {
public:
    // There is nothing to await, so the task is finished with an invalid QVariant as soon as it is
    // called.
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

struct People {
    ContactMaps phone;
    QList<QList<InboxContact>> networks;
    People() {
        for (int i = 0; i < kPhone; ++i)
            phone.append({{QStringLiteral("address"), numberOf(i)}, {QStringLiteral("name"), nameOf(i)}});
        for (int n = 0; n < 3; ++n) {
            QList<InboxContact> contacts;
            for (int i = 0; i < kPerNetwork; ++i) {
                InboxContact c;
                c.network = QStringLiteral("net%1").arg(n);
                c.id = QString::number(i);
                // A third of them are phone contacts too.
                const int who = i % 3 == 0 ? i * 4 + n : kPhone + n * kPerNetwork + i;
                // Network 1, i = 3 gives who = 13, the phone's own "Noor Lopez 13". i = 4 gives
                // 5000 + 1000 + 4 = 6004, beyond the phone's range and used by no other network.
                c.name = nameOf(who);
                // Only the shared contacts carry a number; the others leave it unset, and the
                // plain list then shows their network id in its place.
                if (i % 3 == 0)
                    c.number = numberOf(who);
                contacts.append(c);
            }
            networks.append(contacts);
        }
    }
    // What the phone answers a query with: its matching contacts.
    ContactMaps answer(const QString &query) const {
        // A linear scan over the names alone, ignoring case. The empty query returns all 5,000
        // contacts.
        ContactMaps out;
        for (const auto &m : phone)
            if (query.isEmpty() || m.value(QStringLiteral("name")).value_or(QString()).contains(query, Qt::CaseInsensitive))
                out.append(m);
        return out;
    }
};

// The query after each keystroke of "Noor Haddad", then its clearing.
QStringList keystrokes() {
    QStringList out;
    const QString words = QStringLiteral("noor haddad");
    // Eleven prefixes, from "n" to "noor haddad", and the empty string make 12 samples a round.
    // Ending on the empty query means that the next round, or the wheel steps, start from the
    // unfiltered list.
    for (int i = 1; i <= words.size(); ++i)
        out << words.left(i);
    out << QString();
    return out;
}

// Sorts its own copy: main later looks samples up by round and keystroke, so the caller's order
// has to survive. With 36 samples the index is 35 * 0.95 = 33.25, cut to 33, the third slowest.
double p95(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * 0.95)];
}
double p50(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle samples: index 18 of 36.
    return ms.empty() ? 0 : ms[ms.size() / 2];
}
double mean(const std::vector<double> &ms) {
    double sum = 0;
    for (double m : ms)
        sum += m;
    return ms.empty() ? 0 : sum / double(ms.size());
}

// Pending frames and events run first, so that the picture shows the result of the step just made.
// A new image is allocated on each call, and that cost falls inside the timed span of both sides
// alike.
void paintFrame(QWidget &window) {
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
}

struct Figures {
    // The keystroke samples lie round after round, 12 to a round in typing order; main's table of
    // slowest keystrokes depends on that layout.
    std::vector<double> keystrokes, wheel, rows;
};

// The rows alone, as the screen builds them for each query.
std::vector<double> rowFigures(const People &people) {
    std::vector<double> out;
    // Prepared once and gathered by a kept gatherer, as the screen keeps
    // them while the networks' lists stay.
    QList<InboxContact> all;
    for (const auto &n : people.networks)
        all << n;
    const auto others = std::make_shared<const people::Others>(all);
    people::Gatherer gatherer(others);
    for (int round = 0; round < 3; ++round)
        for (const QString &q : keystrokes()) {
            // The phone's answer is made before the timer starts, but turning its maps into
            // PhoneContact values below is counted as part of building the rows.
            const ContactMaps maps = people.answer(q);
            QElapsedTimer t;
            t.start();
            contacts_rows::Inputs in;
            for (const auto &m : maps) {
                PhoneContact c;
                c.address = m.value(QStringLiteral("address")).value_or(QString());
                c.name = m.value(QStringLiteral("name")).value_or(QString());
                in.phone.append(c);
            }
            // Inputs gets plain pointers here; others and gatherer are locals of the whole
            // function, so they outlive each build.
            in.others = others.get();
            in.gatherer = &gatherer;
            in.query = q;
            const auto rows = contacts_rows::build(in);
            Q_UNUSED(rows);
            // The time is read while rows is still alive, so freeing the rows is not counted.
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    return out;
}

// The contacts screen over the people, its phone answers made before timing:
// the screen's own work is measured.
struct ScreenSide {
    // Members are built top down and destroyed bottom up: state takes phone, so phone comes first,
    // and window goes before the two objects that the screen's services point to.
    Sms phone{std::make_shared<QuietPhone>()};
    AppState state{phone};
    QWidget window;
    QHash<QString, ContactMaps> answers;
    ContactsScreen *screen = nullptr;

    explicit ScreenSide(const People &people) {
        phone.setStandalone(true);
        window.resize(kWindow);
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}},
                                                  {}, &window);
        auto *outer = new QVBoxLayout(&window);
        // Without margins the screen gets the whole 420 × 760, the same area as the plain list.
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        for (const QString &q : keystrokes())
            answers.insert(q, people.answer(q));
        PeopleServices s;
        s.phone = &phone;
        s.state = &state;
        // The answer is looked up with no await, so it is ready when the call returns. A query
        // outside keystrokes() gets an empty answer.
        s.searchContacts = [this](QString query) -> QCoro::Task<ContactMaps> {
            ContactMaps copy = answers.value(query);
            co_return copy;
        };
        s.networks = [] {
            return QList<OutsideNetwork>{{QStringLiteral("net0"), QStringLiteral("Chatter")},
                                         {QStringLiteral("net1"), QStringLiteral("Relay Chat")},
                                         {QStringLiteral("net2"), QStringLiteral("Work")}};
        };
        // "net2" loses its first three characters and becomes index 2; an index out of range gives
        // an empty list. people is held by reference and must outlive this object.
        s.networkContacts = [&people](QString id) { return people.networks.value(id.mid(3).toInt()); };
        screen = new ContactsScreen(s);
        theme->setContent(screen);
        window.show();
        // The first layout and paint happen here, outside the samples.
        paintFrame(window);
    }
    [[gnu::noinline]] void keystrokeRound(std::vector<double> &out) {
        for (const QString &q : keystrokes()) {
            QElapsedTimer t;
            t.start();
            // The task is held in a variable until the frame is painted and timed, instead of
            // being dropped at the call.
            auto looking = screen->search()->look(q);
            Q_UNUSED(looking);
            paintFrame(window);
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    void wheel(std::vector<double> &out) {
        // Found by type and object name together, so the name must match the one that the screen
        // gives its list.
        auto *list = screen->findChild<stelvane::view::LazyList *>(QStringLiteral("contacts-scroll"));
        for (int i = 0; i < kWheelSteps; ++i) {
            QElapsedTimer t;
            t.start();
            list->setOffset(list->offset() + 120);
            paintFrame(window);
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
};

// The plain list: one item a row, name and number, filtered by the proxy.
struct ListSide {
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QListView view;

    explicit ListSide(const People &people) {
        // Name and number share one text, which is what the proxy filters and sorts by. Shared
        // contacts are not merged here: the model always holds 5,000 + 3,000 = 8,000 rows.
        for (const auto &m : people.phone)
            model.appendRow(new QStandardItem(m.value(QStringLiteral("name")).value_or(QString()) + QLatin1Char('\n') +
                                              m.value(QStringLiteral("address")).value_or(QString())));
        for (const auto &contacts : people.networks)
            for (const InboxContact &c : contacts)
                model.appendRow(new QStandardItem(c.name + QLatin1Char('\n') + c.number.value_or(c.network)));
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        // Set before the sort, so that the rows are not sorted a second time when it changes.
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.sort(0);
        view.setModel(&proxy);
        // Each item has two lines of text, so one measured size can serve for all 8,000 instead of
        // asking for each.
        view.setUniformItemSizes(true);
        view.resize(kWindow);
        view.show();
        paintFrame(view);
    }
    [[gnu::noinline]] void keystrokeRound(std::vector<double> &out) {
        for (const QString &q : keystrokes()) {
            QElapsedTimer t;
            t.start();
            proxy.setFilterFixedString(q);
            paintFrame(view);
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    void wheel(std::vector<double> &out) {
        for (int i = 0; i < kWheelSteps; ++i) {
            QElapsedTimer t;
            t.start();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 120);
            paintFrame(view);
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    // QApplication picks its platform when it is constructed, so this has to come first. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before both sides because ScreenSide keeps a reference to it.
    const People people;
    // Both sides stand at once and take turns, round by round.
    ScreenSide screenSide(people);
    ListSide listSide(people);
    Figures screen, plain;
    for (int round = 0; round < 3; ++round) {
        screenSide.keystrokeRound(screen.keystrokes);
        listSide.keystrokeRound(plain.keystrokes);
    }
    screenSide.wheel(screen.wheel);
    listSide.wheel(plain.wheel);
    const std::vector<double> rows = rowFigures(people);
    std::printf("| %d phone contacts, 3 x %d network contacts | keystroke mean ms | keystroke p50 ms | keystroke p95 ms | "
                "wheel p50 ms | wheel p95 ms |\n",
                kPhone, kPerNetwork);
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| contacts screen | %.2f | %.2f | %.2f | %.2f | %.2f |\n", mean(screen.keystrokes), p50(screen.keystrokes),
                p95(screen.keystrokes), p50(screen.wheel), p95(screen.wheel));
    std::printf("| QListView over QSortFilterProxyModel | %.2f | %.2f | %.2f | %.2f | %.2f |\n", mean(plain.keystrokes),
                p50(plain.keystrokes), p95(plain.keystrokes), p50(plain.wheel), p95(plain.wheel));
    std::printf("rows alone: mean %.2f ms, p50 %.2f ms, p95 %.2f ms\n", mean(rows), p50(rows), p95(rows));
    // Each keystroke's slowest of the rounds, both lists.
    const QStringList typed = keystrokes();
    std::printf("slowest per keystroke (screen / plain list), ms:");
    for (int k = 0; k < typed.size(); ++k) {
        double a = 0, b = 0;
        for (size_t r = 0; r < 3; ++r) {
            // For k = 2, the query "noo", this reads samples 2, 14 and 26, one from each round.
            a = std::max(a, screen.keystrokes[r * size_t(typed.size()) + size_t(k)]);
            b = std::max(b, plain.keystrokes[r * size_t(typed.size()) + size_t(k)]);
        }
        std::printf(" \"%s\" %.1f/%.1f", qPrintable(typed[k]), a, b);
    }
    std::printf("\n");
    // Ratios of the 95th percentiles, screen over plain list: 12 ms against 8 ms prints 1.50x. The
    // floor of 0.001 ms keeps the divisor from being zero.
    std::printf("budget 16 ms a frame; goal within 2x: keystroke %.2fx, wheel %.2fx\n",
                p95(screen.keystrokes) / std::max(0.001, p95(plain.keystrokes)),
                p95(screen.wheel) / std::max(0.001, p95(plain.wheel)));
    return 0;
}

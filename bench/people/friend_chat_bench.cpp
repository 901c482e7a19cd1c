// A friend's chat of 10,000 messages, one in ten with a picture, opened from
// the friend's row on the contacts screen: the time from the press to the
// first painted timeline, the p95 frame over 100 wheel steps of 120 px and
// the resident memory, beside a plain QListView whose delegate paints the
// same bubble rows. Goals: open within 2×, wheel p95 within the 16 ms frame,
// memory within 1.5× of the plain list. Each side runs in a fresh process,
// the two interleaved.
//
//   bench_people_friend_chat                          both, three rounds, a table
//   bench_people_friend_chat --variant=chat|listview  one, as a JSON line
#include "bench/common/bubble_delegate.h"
#include "bench/common/measures.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_screens/conversation/thread.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace quorvel;
namespace bubbles = quorvel::conversation::bubbles;

namespace {

// The one count feeds ChatCalls::messages, ChatModel::rowCount and the rows handed to the
// delegate, so the model's indexes and those rows stay in step.
constexpr int kMessages = 10000;
constexpr int kWheelSteps = 100;
// An odd count gives the median in main a true middle: with three runs, index 3 / 2 = 1 of the
// sorted values.
constexpr int kRounds = 3;
constexpr QSize kWindow(480, 820);
// The same address is used for the messages, the friend on the fake link and the contact search
// answer, which ties the pressed row to the chat that opens.
const QString kFriend = QStringLiteral("+15550001234");
const char *const kSays[] = {"On my way", "Did you see the ferry times? They changed for the winter, again.",
                             "Yes!", "Bring the map", "Lunch at one?",
                             "The pier at nine, then the ridge path if the weather holds.", "👍", "Sounds good to me"};

// The first call in a process draws and encodes the PNG. Later calls return the same bytes, which
// QByteArray shares without copying.
QByteArray picture() {
    static const QByteArray bytes = [] {
        QImage img(QSize(1200, 800), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before it is saved.
        img.fill(QColor(0x2E86C1));
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return out;
    }();
    return bytes;
}

// Message i, counted from the newest.
bool mine(int i) { return (i / 3) % 2 == 0; }
// Messages 0, 10, 20 and so on carry a picture, which makes 1,000 of the 10,000.
bool pictured(int i) { return i % 10 == 0; }
// The 8 must match the number of entries in kSays: a larger value would read past its end, a
// smaller one would leave texts out.
QString says(int i) { return QString::fromUtf8(kSays[i % 8]); }

// The store on a temporary folder answers everything but the friend's
// messages, which are made here, newest first, and their pictures.
class ChatCalls : public SmsCalls {
public:
    explicit ChatCalls(std::shared_ptr<StandaloneCalls> inner) : inner(std::move(inner)) {}
    std::shared_ptr<StandaloneCalls> inner;
    // The arguments are taken by value, so the coroutine's own frame keeps them alive while it
    // waits for the inner store.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        // A call without a limit reads as 0 here, which messages() takes as a request for the
        // whole chat.
        if (method == QLatin1String("messages"))
            co_return messages(arguments.toMap().value(QStringLiteral("limit")).toLongLong());
        // The part's id is not looked at, since every picture in the chat has the same bytes.
        if (method == QLatin1String("part"))
            co_return QVariant(picture());
        QVariant answer = co_await inner->invokeMethod(method, arguments);
        co_return answer;
    }
    void attached(Sms &link) override { inner->attached(link); }
    // Static, so listViewFigures can build its rows from the very same maps without a store or a
    // phone.
    static QVariantList messages(qint64 limit) {
        QVariantList out;
        // The limit is capped while still 64 bits wide, so a huge one cannot overflow the int. A
        // limit of 50 gives 50 messages; 0 or a negative one gives all 10,000.
        const int n = limit > 0 ? int(std::min<qint64>(limit, kMessages)) : kMessages;
        // A fixed start instead of the clock, so the dates are the same in both variants and in
        // every run.
        const qint64 newest = 1'767'000'000'000;
        for (int i = 0; i < n; ++i) {
            QVariantMap m;
            // Ids fall with age: the newest message gets 10000 and the oldest 1, in step with the
            // dates below, which drop by 60,000 a message.
            m.insert(QStringLiteral("id"), qint64(kMessages - i));
            m.insert(QStringLiteral("kind"), QStringLiteral("sms"));
            m.insert(QStringLiteral("address"), kFriend);
            m.insert(QStringLiteral("body"), says(i));
            m.insert(QStringLiteral("date"), newest - qint64(i) * 60'000);
            m.insert(QStringLiteral("outgoing"), mine(i));
            m.insert(QStringLiteral("state"), QStringLiteral("delivered"));
            m.insert(QStringLiteral("encrypted"), true);
            // The key "parts" is left out for plain messages. A picture's part takes its message's
            // id: message 10 from the newest has id 9990, and so has its part.
            if (pictured(i))
                m.insert(QStringLiteral("parts"),
                         QVariantList{QVariantMap{{QStringLiteral("id"), qint64(kMessages - i)},
                                                  {QStringLiteral("type"), QStringLiteral("image/png")},
                                                  {QStringLiteral("name"), QStringLiteral("p.png")}}});
            out.append(m);
        }
        return out;
    }
};

// The window and theme both variants share, so that size and styling do not differ between them.
// The theme is a child of the window and is deleted with it.
struct Themed {
    QWidget window;
    brisomar::BrisomarTheme *theme;
    Themed() {
        theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}}, {},
                                            &window);
        auto *outer = new QVBoxLayout(&window);
        // Without margins the content gets the full 480 by 820 of the window.
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        window.resize(kWindow);
    }
};

// Runs one frame to its end without waiting for a screen. Scheduled frame work and queued events
// go first, so that the render, which paints at once, shows what they changed. The image is
// allocated in here too, so timed callers on both sides pay for it alike.
void paintFrame(QWidget &window) {
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
}

struct Figures {
    double openMs = 0;
    double wheelP95 = 0;
    double rssMiB = 0;
    // Set by chatFigures alone; the list view's row in the table shows 0.
    int built = 0;
};

// Wheel steps toward the older messages, each painted.
template <typename Step>
[[gnu::noinline]] double wheelP95(QWidget &window, Step step) {
    std::vector<double> frames;
    for (int i = 0; i < kWheelSteps; ++i) {
        // The clock covers the step and the painting after it, so work a scroll puts off until the
        // next frame is counted as well.
        QElapsedTimer t;
        t.start();
        step();
        paintFrame(window);
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return bench_common::p95OfCount(frames);
}

// Builds the phone, the friend and the contacts screen off the clock, then times the press. The
// phone, state, friends and scroll memory are declared before the window, so they are destroyed
// after the widgets that hold pointers to them.
Figures chatFigures() {
    QTemporaryDir dir;
    auto store = StandaloneCalls::on(std::make_shared<StandaloneFiles>(dir.path()));
    // The store is loaded to the end before the phone is built on it, so its loading does not leak
    // into the timed part.
    QCoro::waitFor(store->loadAgain());
    Sms phone{std::make_shared<ChatCalls>(store)};
    phone.setStandalone(true);
    AppState state{phone};
    auto link = std::make_shared<friends_testing::FakeFriendsLink>();
    E2eState noor = friends_testing::stateOf(kFriend, QString(32, QLatin1Char('a')), QStringLiteral("yes"));
    noor.person = Person{kFriend, QStringLiteral("Noor Haddad"), std::nullopt, std::nullopt};
    // The friend is on the link before friends.start() runs, and the start is waited for before
    // the contacts screen is made.
    link->list << noor;
    Friends friends{link};
    QCoro::waitFor(friends.start());
    conversation::ScrollMemory memory;

    Themed t;
    // Stays null until openThread runs; the timed loop below watches it to learn that the chat
    // screen exists.
    ThreadScreen *chat = nullptr;
    PeopleServices s;
    s.phone = &phone;
    s.state = &state;
    s.friends = &friends;
    s.searchContacts = [](QString) -> QCoro::Task<ContactMaps> {
        co_return ContactMaps{{{QStringLiteral("address"), kFriend}, {QStringLiteral("name"), QStringLiteral("Noor Haddad")}}};
    };
    // As the client opens a thread: the conversation screen in the contacts' place.
    s.openThread = [&](QWidget *, qint64 thread, QStringList addresses) {
        conversation::ThreadServices services;
        services.phone = &phone;
        services.state = &state;
        services.friends = &friends;
        services.memory = &memory;
        QList<Person> people;
        for (const QString &a : addresses)
            people << Person{a, std::nullopt, std::nullopt, std::nullopt};
        chat = new ThreadScreen(conversation::ThreadInputs{thread, people, std::nullopt, false, {}}, services);
        t.theme->setContent(chat);
    };
    auto *contacts = new ContactsScreen(s);
    t.theme->setContent(contacts);
    t.window.show();
    // Frames are pumped until the contacts have rows. This wait comes before the clock starts, so
    // loading the contacts is not part of the opening time.
    while (contacts->rows().isEmpty())
        paintFrame(t.window);
    // Taken as a copy, so the press does not depend on a row of a screen whose place the chat is
    // about to take.
    const Someone friendRow = contacts->rows().value(1).person;

    Figures f;
    QElapsedTimer clock;
    clock.start();
    contacts->pressed(friendRow);
    stelvane::view::ChatListView *list = nullptr;
    // Each pass paints first and then looks, so the time includes the frame's painting. The list
    // is picked up once the chat screen exists, has finished loading and has a timeline; the loop
    // ends when that list has built at least one row.
    while (!list || list->builtCount() == 0) {
        paintFrame(t.window);
        if (chat && !chat->state().loading() && chat->timeline())
            list = chat->timeline()->list();
    }
    f.openMs = double(clock.nsecsElapsed()) / 1e6;
    f.wheelP95 = wheelP95(t.window, [list] { list->scrollBy(120); });
    // Read after the wheel steps, so it is the count that stands after 12,000 px of scrolling, not
    // the one at opening.
    f.built = list->builtCount();
    // This is the memory of the whole process, which is why the variants cannot share one.
    f.rssMiB = bench_common::residentMiB();
    return f;
}

// The reference: a delegate lays out and paints one bubble row per index.
class ChatModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &) const override { return kMessages; }
    // The delegate draws from the rows it was given, so the model supplies the count and no
    // content.
    QVariant data(const QModelIndex &, int) const override { return {}; }
};

// Bubble parts answered at once with the one picture.
bubbles::BubbleDeps pictureDeps() {
    bubbles::BubbleDeps d;
    d.part = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return picture(); };
    return d;
}

Figures listViewFigures() {
    auto rows = std::make_shared<QList<bubbles::BubbleInput>>();
    // The maps are parsed into rows before the clock starts, so the opening time below covers the
    // view, its layout and its painting.
    const QVariantList maps = ChatCalls::messages(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        bubbles::BubbleInput in;
        in.message = Message::from(maps[i].toMap());
        // Index 0 is the newest, and mine() changes sides every three messages. In the run 0, 1, 2
        // the oldest, 2, starts it and the newest, 0, ends it.
        in.startsRun = i % 3 == 2;
        in.endsRun = i % 3 == 0;
        rows->append(in);
    }
    Themed t;
    auto *host = new QWidget;
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    t.theme->setContent(host);
    t.window.show();
    // The empty window is shown and painted first, so its first showing is not timed. The chat
    // side likewise has its window up before the press.
    paintFrame(t.window);

    Figures f;
    QElapsedTimer clock;
    clock.start();
    auto *view = new QListView;
    // Scrolling by pixel makes the bar's values pixels, so the 120 taken off below equals the
    // chat's step. By item it would mean 120 rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setLayoutMode(QListView::Batched);
    // Rows are laid out 200 at a time with the event loop running in between, 50 batches for the
    // 10,000.
    view->setBatchSize(200);
    auto *model = new ChatModel;
    // A view does not take ownership of its model, so the model is made its child.
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new bench_common::BubbleDelegate(rows, pictureDeps(), host));
    col->addWidget(view);
    paintFrame(t.window);
    // The jump follows a first paint, and the clock stops after a second one that shows the bottom
    // rows.
    view->scrollToBottom();
    paintFrame(t.window);
    f.openMs = double(clock.nsecsElapsed()) / 1e6;
    QScrollBar *bar = view->verticalScrollBar();
    f.wheelP95 = wheelP95(t.window, [bar] { bar->setValue(bar->value() - 120); });
    f.rssMiB = bench_common::residentMiB();
    return f;
}

// Any name other than "chat" runs the list view. The keys set here are the ones main reads back
// from the child's output.
QJsonObject run(const QString &variant) {
    const Figures f = variant == QLatin1String("chat") ? chatFigures() : listViewFigures();
    return QJsonObject{{QStringLiteral("open_ms"), f.openMs},
                       {QStringLiteral("wheel_p95_ms"), f.wheelP95},
                       {QStringLiteral("rss_mib"), f.rssMiB},
                       {QStringLiteral("rows_made"), f.built}};
}

QJsonObject inFreshProcess(const QString &self, const QString &variant) {
    QProcess p;
    p.start(self, {QStringLiteral("--variant=") + variant});
    p.waitForFinished(600000);
    // The last line of output is the one parsed, so anything printed before it does no harm. A
    // child that prints no JSON gives an empty object, whose figures read as 0.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own, handed on to the runs: nothing reads or writes the user's.
    QTemporaryDir home;
    // The first process sets the variable and its children inherit it, so they skip this block and
    // keep the parent's folder. It has to happen before QApplication is built, which may already
    // read these paths.
    if (qEnvironmentVariableIsEmpty("BENCH_PEOPLE_HOME")) {
        qputenv("BENCH_PEOPLE_HOME", home.path().toUtf8());
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, home.path().toUtf8());
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--variant="))) {
            // Drops the 10 characters of "--variant=" and leaves the name.
            const QJsonObject o = run(a.mid(10));
            std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
            return 0;
        }
    std::printf("| %d messages, 1 in 10 a picture | open ms | wheel p95 ms | RSS MiB | rows made |\n", kMessages);
    std::printf("|---|---|---|---|---|\n");
    QList<QJsonObject> chat, plain;
    for (int round = 0; round < kRounds; ++round) {
        chat << inFreshProcess(QApplication::applicationFilePath(), QStringLiteral("chat"));
        plain << inFreshProcess(QApplication::applicationFilePath(), QStringLiteral("listview"));
        for (const auto &[name, o] : {std::pair{"friend's chat from contacts", chat.last()},
                                      std::pair{"QListView, bubble delegate", plain.last()}})
            std::printf("| %s | %.1f | %.2f | %.1f | %d |\n", name, o.value(QStringLiteral("open_ms")).toDouble(),
                        o.value(QStringLiteral("wheel_p95_ms")).toDouble(), o.value(QStringLiteral("rss_mib")).toDouble(),
                        o.value(QStringLiteral("rows_made")).toInt());
    }
    // Sorts a copy of one figure and takes the middle: 210, 190 and 250 give 210. The ratios
    // printed below compare two medians; they are not medians of each round's ratio.
    auto median = [](const QList<QJsonObject> &runs, const char *key) {
        std::vector<double> v;
        for (const QJsonObject &o : runs)
            v.push_back(o.value(QLatin1String(key)).toDouble());
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The floor of 0.001 keeps the division defined when the plain runs gave 0. Opening medians of
    // 90 and 60 ms would print as 1.50x.
    std::printf("medians: open %.2fx (goal 2x), wheel p95 %.2f ms (budget 16 ms), memory %.2fx (goal 1.5x)\n",
                median(chat, "open_ms") / std::max(0.001, median(plain, "open_ms")), median(chat, "wheel_p95_ms"),
                median(chat, "rss_mib") / std::max(0.001, median(plain, "rss_mib")));
    return 0;
}

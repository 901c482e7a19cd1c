// An outside-network chat of 5,000 messages, one in five with a picture,
// two ways, each in a fresh process of this program: the inbox chat screen
// over a network held in memory, and a QListView whose delegate paints the
// same rows. Reports the first painted frame, the p95 frame over 100 wheel
// steps, the frame after one arriving message, and the resident memory.
// Then a workspace channel of 5,000 members on the members page: the p95
// of a keystroke's filtering and list update, and the p95 and longest
// keystroke with the page painted, over a search typed and taken back.
//
//   bench_inbox_screens                                  all, two tables
//   bench_inbox_screens --variant=inbox|listview|members one, as a JSON line
//   ... --variant=inbox|listview --cold                  without the small chat opened first
//   INBOX_BENCH_STOP=before|open ...                    ends there (for a heap profiler)
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include "bench/common/measures.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QStyledItemDelegate>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

constexpr int kMessages = 5000;
constexpr int kWheelSteps = 100;
// The same window size for both chats and the members page, so their frames paint equal areas.
constexpr QSize kWindow(480, 800);
constexpr int kMembers = 5000;

// Messages run from oldest to newest, two minutes apart. The content depends only on the index, so
// both variants show the same chat.
QList<quorvel::InboxMessage> makeChat(const QString &picture) {
    const QString words[] = {QStringLiteral("ok"), QStringLiteral("see you at the station at eight"),
                             QStringLiteral("the ferry was late again, so we walked along the harbour and "
                                            "ended up at that little place with the blue door"),
                             QStringLiteral("👍"), QStringLiteral("did you get the photos from Saturday? "
                                                                  "there are about forty of them")};
    QList<quorvel::InboxMessage> out;
    // 5000 * 120 s is just under seven days, which puts the last message two minutes before now.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-kMessages * 120);
    for (int i = 0; i < kMessages; ++i) {
        quorvel::InboxMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        // Steps through the texts in the order 0, 2, 4, 1, 3 and then again. Every fifth message,
        // the one with a picture, therefore has the text "ok".
        m.text = words[size_t(i * 7 % 5)];
        m.mine = i % 3 == 0;
        if (!m.mine) {
            m.from = QStringLiteral("ann");
            m.sender = QStringLiteral("Ann");
        }
        m.at = t0.addSecs(i * 120);
        if (i % 5 == 0) {
            quorvel::InboxMedia media;
            media.kind = QStringLiteral("photo");
            // Each picture has an id of its own, though all of them point to the same file.
            media.id = i;
            media.width = 800;
            media.height = 600;
            media.path = picture;
            m.media = {media};
        }
        out << m;
    }
    return out;
}

// Measures and paints one row. The two methods share their numbers by hand, so a change of
// padding, picture size or font in one must be made in the other, or text is cut off or gaps
// appear.
struct ListLook {
    QFont font;
    // For a width of 400 the bubble is 300 wide and its text 272. Text 17 high gives 17 + 16 + 22
    // = 55 for the row, or 245 with a picture.
    int heightFor(const quorvel::InboxMessage &m, int width) const {
        const int bubble = std::max(60, width * 3 / 4) - 28;
        // The very tall rectangle leaves only the width to limit the text, so the result is its
        // full wrapped height.
        int h = QFontMetrics(font).boundingRect(QRect(0, 0, bubble, 100000), Qt::TextWordWrap, m.text).height() + 16;
        if (!m.media.isEmpty())
            h += 190;
        return h + 22;
    }
    void paint(QPainter &p, const QRect &r, const quorvel::InboxMessage &m, const QImage &picture) const {
        p.setRenderHint(QPainter::Antialiasing);
        const int w = std::max(60, r.width() * 3 / 4);
        // Own messages sit at the right edge, others at the left. Of the 22 taken off the height,
        // 3 lie above the bubble and the rest below, where the time is drawn.
        const QRect box(m.mine ? r.right() - w : r.left(), r.top() + 3, w, r.height() - 22);
        p.setPen(Qt::NoPen);
        p.setBrush(m.mine ? QColor(0x4F5BD5) : QColor(0xE8E8EE));
        p.drawRoundedRect(QRectF(box), 14, 14);
        // The padding that heightFor counts: 14 on each side makes its 28, and 8 above and below
        // its 16.
        QRect text = box.adjusted(14, 8, -14, -8);
        if (!m.media.isEmpty()) {
            p.drawImage(QRect(text.left(), text.top(), 240, 180), picture);
            // 180 for the picture and 10 of gap, the 190 that heightFor adds.
            text.setTop(text.top() + 190);
        }
        p.setPen(m.mine ? Qt::white : Qt::black);
        p.setFont(font);
        p.drawText(text, Qt::TextWordWrap, m.text);
        p.drawText(QRect(box.left(), box.bottom() + 2, box.width(), 16), Qt::AlignLeft, m.at.toString(QStringLiteral("h:mm AP")));
    }
};

// Gives the view little more than a row count; the delegate reads the messages straight from chat.
class ListModel : public QAbstractListModel {
public:
    explicit ListModel(const QList<quorvel::InboxMessage> &chat) : chat(chat) {}
    int rowCount(const QModelIndex &) const override { return int(chat.size()); }
    // Nothing is asked for through roles, as the delegate overrides both the size and the
    // painting.
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // The append must stand between the begin and end calls, and the row numbers are taken before
    // it, when the size is still the new row's index.
    void add(quorvel::InboxMessage m) {
        beginInsertRows({}, int(chat.size()), int(chat.size()));
        chat << std::move(m);
        endInsertRows();
    }
    QList<quorvel::InboxMessage> chat;
};

// Keeps references to the model and the view, so both must outlive it.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(const ListModel &model, QListView &view, QImage picture)
        : _model(model), _view(view), _picture(std::move(picture)) {}
    // The 50 taken off here is the 12 and 38 that paint takes off at the sides, so a row is
    // measured at the width it is painted with.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &i) const override {
        const int w = _view.viewport()->width() - 50;
        return QSize(w, _look.heightFor(_model.chat[i.row()], w));
    }
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        // The look changes pen, brush, font and render hints, and the view uses the same painter
        // for the next row.
        p->save();
        _look.paint(*p, o.rect.adjusted(12, 0, -38, 0), _model.chat[i.row()], _picture);
        p->restore();
    }

private:
    const ListModel &_model;
    QListView &_view;
    QImage _picture;
    // Takes the application's font when the delegate is made, so a QApplication must exist by
    // then.
    ListLook _look{QApplication::font()};
};

using bench_common::wheelOnce;

// The heap in use (malloc's count) and the status file's split of resident
// memory into anonymous pages and pages of files (libraries, fonts).
struct MemoryNow {
    // All three are in MiB.
    double heap = 0, anon = 0, file = 0;
    static MemoryNow read() {
        MemoryNow m;
        // Counts what is handed out, not what the process holds: memory freed but not yet returned
        // to the system is missing here but still part of anon.
        m.heap = double(mallinfo2().uordblks) / (1024 * 1024);
        QFile f(QStringLiteral("/proc/self/status"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n')) {
                // "RssAnon:  12345 kB" gives 12345, which is 12.06 MiB after the division below.
                // Lines without a number give 0 and are not used.
                const double kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
                if (line.startsWith("RssAnon:"))
                    m.anon = kib / 1024;
                else if (line.startsWith("RssFile:"))
                    m.file = kib / 1024;
            }
        return m;
    }
    // Writes the growth since an earlier reading. A value can be negative if memory was given back
    // in between.
    void since(const MemoryNow &before, QJsonObject &out) const {
        out["heap_mib"] = heap - before.heap;
        out["anon_mib"] = anon - before.anon;
        out["file_mib"] = file - before.file;
    }
};

// The inbox chat screen over a network held in memory, under the shipped
// theme, shown and laid out.
struct InboxOpen {
    quorvel::inbox_testing::FakeNetwork net{QStringLiteral("bluesky"), QStringLiteral("Bluesky")};
    quorvel::InboxChat c;
    // Declared after net, so it is destroyed first: the screen shown in it works with a pointer to
    // net.
    QWidget window;
    quorvel::inbox_screens::InboxChatScreen *screen = nullptr;

    explicit InboxOpen(const QList<quorvel::InboxMessage> &chat) {
        // The network's state, chat and messages are all in place before the screen is built, so
        // it opens on a full chat.
        net.shownState = quorvel::InboxState::ready;
        c.network = net.id();
        c.id = QStringLiteral("c");
        c.title = QStringLiteral("Ann");
        net.chatList = {c};
        net.messages[c.id] = chat;
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(),
                                                  brisomar::TokenAttrs{{"theme", "light"}, {"platform", "desktop"}}, {}, &window);
        outer->addWidget(theme);
        screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, {});
        theme->setContent(screen);
        window.resize(kWindow);
        window.show();
        // A frame can post events and an event can ask for another frame, so a few rounds run to
        // let the layout settle.
        for (int i = 0; i < 3; ++i) {
            stelvane::view::pumpFrames();
            QCoreApplication::processEvents();
        }
        // Paints before returning, so the caller's open time includes the first painted frame.
        window.repaint();
    }
};

// The delegate list over the same messages, at the newest end.
struct ListOpen {
    // The order matters at the end: the delegate goes first, then the view, then the model. The
    // view owns neither of the other two.
    ListModel model;
    QListView view;
    ListDelegate delegate;

    ListOpen(const QList<quorvel::InboxMessage> &chat, const QImage &shown)
        : model(chat), delegate(model, view, shown) {
        view.resize(kWindow);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        // Lets a wheel step move by pixels instead of jumping by whole rows.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Row heights depend on the viewport's width, so the rows are laid out again when it
        // changes.
        view.setResizeMode(QListView::Adjust);
        view.show();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        view.repaint();
    }
};

// Saves a plain 800 x 600 picture, the size makeChat states for its media. The returned path is
// good only while the folder exists.
QString pictureIn(const QTemporaryDir &dir, const QString &name) {
    const QString path = dir.filePath(name);
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(QColor(0x7A9E7E));
    img.save(path);
    return path;
}

// Opens and closes a small chat of the variant first, so that what is
// measured after is the big chat's own memory, not the program's code and
// fonts paged in on first use (a picture of its own, not shared with it).
void warmUp(const QString &variant, const QTemporaryDir &dir) {
    // The last 25 messages, 4975 to 4999, of which five have a picture.
    const QList<quorvel::InboxMessage> small = makeChat(pictureIn(dir, QStringLiteral("warm.png"))).mid(kMessages - 25);
    // Each branch is a scope of its own: the chat is opened, painted and destroyed again before
    // the next statement.
    if (variant == QLatin1String("inbox"))
        InboxOpen open(small);
    else
        ListOpen open(small, QImage(dir.filePath(QStringLiteral("warm.png"))).scaled(240, 180));
    // Runs what the closing left in the queue before the caller takes its first memory reading.
    QCoreApplication::processEvents();
}

// Runs one variant in this process: baseline, opening, wheel steps, then one arriving message. A
// name other than "inbox" gets the list view.
QJsonObject runVariant(const QString &variant, bool cold) {
    QTemporaryDir dir;
    const QString picture = pictureIn(dir, QStringLiteral("p.png"));
    const QList<quorvel::InboxMessage> chat = makeChat(picture);
    if (!cold)
        warmUp(variant, dir);
    // Read after the messages are made, so the growth reported later is that of the opened screen
    // and not of the test data.
    const double rssBefore = bench_common::vmRssMiB();
    const MemoryNow before = MemoryNow::read();
    // Under a heap profiler: what is in use when the process stops is what
    // the profiler reports as kept, with and without the chat open.
    const QString stop = qEnvironmentVariable("INBOX_BENCH_STOP");
    // _Exit runs no destructors, so nothing is freed before the process ends.
    if (stop == QLatin1String("before"))
        std::_Exit(0);
    QJsonObject out{{"variant", variant}, {"cold", cold}};
    QElapsedTimer timer;
    std::vector<double> frames;
    if (variant == QLatin1String("inbox")) {
        timer.start();
        InboxOpen open(chat);
        // Taken before the memory readings, so the time spent on those is not part of it.
        out["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        out["rss_mib"] = bench_common::vmRssMiB() - rssBefore;
        MemoryNow::read().since(before, out);
        if (stop == QLatin1String("open"))
            std::_Exit(0);
        stelvane::view::ChatListView *list = open.screen->list();
        for (int i = 0; i < kWheelSteps; ++i) {
            timer.restart();
            wheelOnce(list->viewport(), -120);
            // repaint() paints at once instead of queuing, so each sample covers handling the
            // wheel step and painting its frame.
            list->repaint();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // Moves the list before the timer restarts, which keeps the jump out of arrive_ms.
        list->jumpTo(0);
        timer.restart();
        // A copy of message 4999, which is from Ann, has no picture and has the thumbs-up as its
        // text. It needs a new id to count as another message.
        quorvel::InboxMessage arrived = chat.last();
        arrived.id = QStringLiteral("new");
        arrived.at = QDateTime::currentDateTime();
        // The message must be stored before the listeners are told, since the screen then reads
        // the network again.
        open.net.messages[open.c.id] << arrived;
        open.net.notifyListeners();
        stelvane::view::pumpFrames();
        open.window.repaint();
        out["arrive_ms"] = double(timer.nsecsElapsed()) / 1e6;
        out["built_rows"] = list->builtCount();
    } else {
        // Loaded and scaled once, before the timer starts, and shared by all rows, so the list's
        // open time has no picture decoding in it.
        const QImage shown = QImage(picture).scaled(240, 180);
        timer.start();
        ListOpen open(chat, shown);
        out["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        out["rss_mib"] = bench_common::vmRssMiB() - rssBefore;
        MemoryNow::read().since(before, out);
        if (stop == QLatin1String("open"))
            std::_Exit(0);
        for (int i = 0; i < kWheelSteps; ++i) {
            timer.restart();
            wheelOnce(open.view.viewport(), 120);
            open.view.repaint();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        open.view.scrollToBottom();
        // Restarted after the list is back at its end, so only the insertion, the scroll to it and
        // the painting are timed.
        timer.restart();
        quorvel::InboxMessage arrived = chat.last();
        arrived.id = QStringLiteral("new");
        open.model.add(arrived);
        // The new row is added below the visible part, so without this scroll the frame would not
        // show it.
        open.view.scrollToBottom();
        QCoreApplication::processEvents();
        open.view.repaint();
        out["arrive_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
    out["wheel_p95_ms"] = bench_common::p95OfCount(frames);
    return out;
}

// A signed-in Slack account whose channel "T1-C1" answers kMembers members.
struct MembersAccount {
    // The helper is declared last and so destroyed first, while the app, the secrets and the
    // folder it uses still exist. Its secret functions capture this, so the object must stay where
    // it was made.
    QTemporaryDir desk;
    QHash<QString, QString> kept;
    quorvel::Sms phone;
    quorvel::AppState app{phone};
    std::unique_ptr<quorvel::AccountHelper> helper;

    MembersAccount() {
        using stelvane::Json;
        auto answer = [](const Json &result) { return Json{{"id", "$id"}, {"ok", true}, {"result", result}}; };
        const char *first[] = {"Ann", "Bo", "Cy", "Dana", "Eli", "Fay", "Gus", "Hana", "Ivo", "Jo"};
        const char *last[] = {"Lee", "Moss", "Nakamura", "Okafor", "Park", "Quinn", "Rossi", "Silva"};
        Json members = Json::array();
        for (int i = 0; i < kMembers; ++i) {
            // Member 123 is "Dana Park 123": 123 % 10 = 3 and 12 % 8 = 4. The pairs of names
            // repeat every 80 members, so the number is what makes a name unique.
            const std::string name = std::string(first[i % 10]) + " " + last[(i / 10) % 8] + " " + std::to_string(i);
            members.push_back(Json{{"id", "U" + std::to_string(i)}, {"name", name},
                                   {"handle", std::string(first[i % 10]) + std::to_string(i)},
                                   {"title", i % 3 ? "Engineer" : "Design"}, {"presence", i % 4 ? "away" : "active"}});
        }
        Json on = Json::object();
        on["status"] = Json::array({answer(Json{{"linked", true}, {"me", "me"}})});
        // The ids here must match the "T1" and "T1-C1" that the wait below and the members page
        // use.
        on["workspaces"] = Json::array({answer(Json::array({Json{{"id", "T1"}, {"name", "Acme"}}}))});
        on["chats"] = Json::array({answer(Json::array({Json{{"id", "T1-C1"}, {"title", "#general"}, {"kind", "channel"},
                                                            {"team", "T1"}, {"member", true}}}))});
        // All 5,000 members come in a single reply, so the loading takes no further pages.
        on["channel_members"] = Json::array({answer(Json{{"members", members}, {"next", ""}})});
        // The script must be in the service's folder before the helper starts.
        QDir().mkpath(desk.filePath(QStringLiteral("slack")));
        QFile f(desk.filePath(QStringLiteral("slack/script.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(stelvane::dumpJson(Json{{"on", on}}));
        f.close();
        quorvel::HelperService service;
        for (const quorvel::HelperService &one : quorvel::HelperService::all())
            if (one.id == QLatin1String("slack"))
                service = one;
        quorvel::AccountHelper::Deps d;
        // Secrets stay in this object's own map and are gone with it.
        d.secrets = {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                         const auto v = kept.contains(name) ? std::optional(kept.value(name)) : std::nullopt;
                         co_return v;
                     },
                     [this](QString name, QString value) -> QCoro::Task<void> {
                         kept.insert(name, value);
                         co_return;
                     }};
        d.deskDir = desk.path();
        helper = std::make_unique<quorvel::AccountHelper>(service, std::move(d));
        stelvane::testing::waitFor(helper->start(&app), 20000);
        // A finished start need not mean that the channel and its workspace are known, and the
        // page needs both. The wait gives up after 20 seconds.
        stelvane::testing::pumpUntil([&] { return helper->workspaceOf(QStringLiteral("T1-C1")).has_value(); }, 20000);
    }
};

QJsonObject runMembers() {
    MembersAccount account;
    QJsonObject out{{"variant", "members"}};
    // Without a ready helper there is nothing to measure. The error travels in the JSON, and the
    // parent prints it at the end of the table's row.
    if (account.helper->state() != quorvel::InboxState::ready) {
        out["error"] = QStringLiteral("the stand-in helper did not sign in (slack-sidecar beside the program?)");
        return out;
    }
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(),
                                              brisomar::TokenAttrs{{"theme", "light"}, {"platform", "desktop"}}, {}, &window);
    outer->addWidget(theme);
    auto *page = new quorvel::inbox_screens::WorkspaceMembersPage(
        quorvel::inbox_screens::WorkspaceDeps{account.helper.get(), {}}, QStringLiteral("T1"), QStringLiteral("T1-C1"), false);
    theme->setContent(page);
    window.resize(kWindow);
    window.show();
    // Timing starts from the full list. If the wait runs out, "loaded" shows how many members
    // there were.
    stelvane::testing::pumpUntil([&] { return page->shown().size() == kMembers; }, 20000);
    out["loaded"] = int(page->shown().size());
    QCoreApplication::processEvents();
    window.repaint();
    // Typed and taken back, as someone narrows the list and widens it again.
    const QString typed = QStringLiteral("ann lee 12");
    std::vector<double> frames, filters;
    QElapsedTimer timer;
    for (int round = 0; round < 5; ++round) {
        // Each n sets two texts, one growing and one shrinking: n = 1 gives "a" and then "ann lee
        // 1". Ten characters, two texts and five rounds make 100 samples.
        for (int n = 1; n <= typed.size(); ++n)
            for (const QString &text : {typed.left(n), typed.left(typed.size() - n)}) {
                timer.restart();
                page->search()->setText(text);
                // Covers only what runs inside setText, that is, the work done directly when the
                // text changes.
                filters.push_back(double(timer.nsecsElapsed()) / 1e6);
                // Delivers the posted layout requests before the repaint, so the frame shows the
                // new rows.
                QCoreApplication::sendPostedEvents();
                window.repaint();
                // The timer was not restarted, so a frame's time includes the filtering before it.
                frames.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
    }
    out["filter_p95_ms"] = bench_common::p95OfCount(filters);
    out["keystrokes"] = int(frames.size());
    out["key_p95_ms"] = bench_common::p95OfCount(frames);
    out["key_max_ms"] = *std::max_element(frames.begin(), frames.end());
    return out;
}

} // namespace

// Runs this program again and reads its whole output as one JSON object, so a child must print
// nothing else there. A child that fails or takes over five minutes gives an empty object, whose
// numbers appear as 0 in the tables.
QJsonObject runChild(const QCoreApplication &app, const QStringList &args) {
    QProcess p;
    p.start(app.applicationFilePath(), args);
    p.waitForFinished(300000);
    return QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool cold = args.contains(QStringLiteral("--cold"));
    // This argument makes the process a child: it measures one variant, prints one line and ends
    // without starting others. The first 10 characters are "--variant=", so mid(10) is the name.
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--variant="))) {
            const QJsonObject o = a.mid(10) == QLatin1String("members") ? runMembers() : runVariant(a.mid(10), cold);
            std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
            return 0;
        }
    std::printf("%-10s %10s %12s %12s %10s %10s %12s %12s\n", "list", "open ms", "wheel p95", "arrive ms", "rss MiB",
                "heap MiB", "cold rss", "cold heap");
    // Each variant runs twice in processes of its own, warmed up and cold. Only the memory figures
    // are taken from the cold run.
    for (const char *v : {"inbox", "listview"}) {
        const QString variant = QStringLiteral("--variant=") + QLatin1String(v);
        const QJsonObject o = runChild(app, {variant});
        const QJsonObject c = runChild(app, {variant, QStringLiteral("--cold")});
        std::printf("%-10s %10.1f %12.2f %12.1f %10.1f %10.1f %12.1f %12.1f\n", v, o["open_ms"].toDouble(),
                    o["wheel_p95_ms"].toDouble(), o["arrive_ms"].toDouble(), o["rss_mib"].toDouble(),
                    o["heap_mib"].toDouble(), c["rss_mib"].toDouble(), c["heap_mib"].toDouble());
    }
    const QJsonObject o = runChild(app, {QStringLiteral("--variant=members")});
    std::printf("\n%-10s %10s %12s %12s %12s\n", "members", "loaded", "filter p95", "key p95 ms", "key max ms");
    // The last column is empty unless the helper failed to sign in; the numbers before it are then
    // 0.
    std::printf("%-10s %10d %12.2f %12.2f %12.2f %s\n", "page", o["loaded"].toInt(), o["filter_p95_ms"].toDouble(),
                o["key_p95_ms"].toDouble(), o["key_max_ms"].toDouble(), o["error"].toString().toUtf8().constData());
    return 0;
}

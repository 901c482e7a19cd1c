// A console-like screen three ways, each in a fresh process of this
// program: a sidebar, a filter field over 5,000 rows and a sheet with a
// form. Reports, side by side: the first frame, the resident memory, a
// keystroke that keeps the same rows, widening the filter to every row,
// opening the sheet, and scrolling a screenful.
//
//   bench_view_screen            all variants, a table
//   bench_view_screen --variant=lazy|column|listview   one, as a JSON line
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace stelvane::view;

namespace {

// Compares screens by running each in its own child process. Without --variant, main starts this
// program once per variant, one after another, reads a JSON line from each child and prints a
// table with ratios. With it, runVariant has buildKit or buildListView fill a Screen with the
// handles the timings need: field, navigator, scroll bar and row counter. The same steps then run
// on that Screen whatever the variant: filter, widen, scroll, open a sheet. Their order matters,
// because widening leaves the field empty and so gives scrolling the full list.
constexpr int kRows = 5000;
constexpr int kKeystrokes = 50;
constexpr int kWidens = 10;
// Matches about a quarter of the rows; its upper-case form the same ones.
const QString kNarrow = QStringLiteral("a ");
// QLineEdit emits textChanged only when the text differs, so switching between the two cases makes
// every simulated keystroke run the filter while the row set stays the same.
const QString kNarrowOther = QStringLiteral("A ");

QStringList makeNames() {
    const QStringList first{"Ada", "Bo", "Cyrus", "Dee", "Eli", "Fern", "Gus", "Hana", "Ivo", "Jun",
                            "Kai", "Lin", "Mara", "Nils", "Oona", "Pim", "Quin", "Rosa", "Sol", "Tove"};
    const QStringList last{"Okafor", "Lind", "Brandt", "Mercer", "Vance", "Holt", "Ibarra", "Quist",
                           "Sato", "Penn", "Ruiz", "Weller", "Doyle", "Kask", "Moro", "Tran", "Yates"};
    QStringList names;
    names.reserve(kRows);
    // The trailing number keeps names unique although first and last names repeat. For i = 150 the
    // first name is 150 % 20 = 10, the last name is (150 / 7) % 17 = 4, which gives "Kai Vance
    // 150".
    for (int i = 0; i < kRows; ++i)
        names << QStringLiteral("%1 %2 %3").arg(first[i % first.size()], last[(i / 7) % last.size()]).arg(i);
    return names;
}

// Takes the kB figure from the VmRSS line and divides it by 1024, so 20480 kB gives 20. Returns 0
// when the file cannot be opened or has no such line.
double rssMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Takes its own copy, so sorting leaves the caller's samples in order. With an even count it
// returns the upper of the two middle values: for 50 samples, index 25. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Frames are pumped again after the events, since handling those may have asked for another frame.
// repaint paints at once instead of queueing, so a caller's timer that stops after this call
// includes the painting.
void settle(QWidget &window) {
    pumpFrames();
    QCoreApplication::processEvents();
    pumpFrames();
    window.repaint();
}

// Returned without a parent; the caller's layout takes it into the window. Each variant gets the
// same sidebar.
QWidget *sidebar() {
    auto *side = new QWidget;
    auto *box = new QVBoxLayout(side);
    for (const char *place : {"Overview", "People", "Circles", "Spaces", "Relays", "Files", "Settings"})
        box->addWidget(new QLabel(QString::fromLatin1(place)));
    box->addStretch();
    side->setFixedWidth(180);
    return side;
}

// Makes a new, parentless form on every call, so timing a push that calls this includes building
// the form.
QWidget *sheetForm() {
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("bench-sheet"));
    auto *box = new QVBoxLayout(sheet);
    box->addStretch();
    auto *card = new QWidget;
    card->setAutoFillBackground(true);
    auto *form = new QVBoxLayout(card);
    for (const char *label : {"Name", "Link", "Key"}) {
        form->addWidget(new QLabel(QString::fromLatin1(label)));
        form->addWidget(new QLineEdit);
    }
    form->addWidget(new QCheckBox(QStringLiteral("Keep a copy on this computer")));
    form->addWidget(new QPushButton(QStringLiteral("Add space")));
    box->addWidget(card);
    return sheet;
}

// The kit's screen; rows in a lazy list or, for comparison, all of them
// in a column.
class PeopleScreen : public View {
public:
    explicit PeopleScreen(bool lazy) : _lazy(lazy) {}
    QStringList names = makeNames();
    // The field's handler writes the typed text here and build reads it back, so typing reaches
    // the rows only through this value.
    ValueNotifier<QString> filter;

protected:
    Element build() override {
        const QString f = filter.read(this);
        // Holds indices into names, not positions on screen. It is shared because the lazy list's
        // callbacks keep using it after build has returned; a plain local captured by reference
        // would dangle.
        auto shown = std::make_shared<std::vector<int>>();
        shown->reserve(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i)
            if (f.isEmpty() || names[i].contains(f, Qt::CaseInsensitive))
                shown->push_back(i);
        // Captures this, and the lazy list keeps a copy, so the list must not outlive the screen.
        // The memo key is the index alone, which is enough while names stays fixed: nothing here
        // changes it after construction.
        auto rowOf = [this](int i) {
            const QString &name = names[i];
            return row("", {
                text("name", name, TextStyle{}).flex(),
                text("id", QString::number(i), TextStyle{}),
            }, 8, QMargins(8, 4, 8, 4)).memo(i);
        };
        Element list;
        if (_lazy) {
            LazyListOptions options;
            options.count = int(shown->size());
            // The key comes from the person, not the position, so a person keeps it when the
            // filter moves the row. If shown holds 3 and 8, position 1 has the key person-8.
            options.keyOf = [shown](int i) { return QStringLiteral("person-%1").arg((*shown)[size_t(i)]); };
            options.item = [shown, rowOf](int i) { return rowOf((*shown)[size_t(i)]); };
            options.estimatedExtent = 26;
            list = lazyList("people-list", std::move(options)).flex();
        } else {
            // Makes an element for every shown row, up to 5,000 with an empty filter, with the
            // same keys as the lazy list.
            std::vector<Element> rows;
            rows.reserve(shown->size());
            for (int i : *shown) {
                Element r = rowOf(i);
                r.key = QStringLiteral("person-%1").arg(i);
                rows.push_back(std::move(r));
            }
            list = column("people-list", std::move(rows));
        }
        return column("people", {
            widget<QLineEdit>("people-filter", {}).on(&QLineEdit::textChanged, [this](const QString &t) {
                filter.set(t);
            }),
            std::move(list),
        }, 8, QMargins(8, 8, 8, 8));
    }

private:
    bool _lazy;
};

// The raw pointers refer to widgets inside window's tree, which owns them, so they are valid only
// while window lives.
struct Screen {
    QWidget window;
    QLineEdit *field = nullptr;
    Navigator *nav = nullptr;
    std::function<int()> shownRows;
    QScrollBar *bar = nullptr; // what scrolls the rows
};

void buildKit(Screen &s, bool lazy) {
    auto *box = new QHBoxLayout(&s.window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(sidebar());
    auto *screen = new PeopleScreen(lazy);
    if (lazy) {
        s.nav = new Navigator(screen);
        box->addWidget(s.nav, 1);
    } else {
        // 5,000 rows in a column need a scroll area.
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setWidget(screen);
        s.nav = new Navigator(area);
        box->addWidget(s.nav, 1);
    }
    // Looks the list up on each call. The lazy list reports the count from its options, since it
    // need not hold a widget for every row; the column counts its layout items.
    s.shownRows = [screen] {
        auto *list = screen->findChild<LazyList *>("people-list");
        return list ? list->options().count : screen->findChild<QWidget *>("people-list")->layout()->count();
    };
    s.window.resize(1100, 760);
    s.window.show();
    settle(s.window);
    // Looked up only after the window is shown and settled, because the field and the list come
    // from the view's build, not from its constructor.
    s.field = screen->findChild<QLineEdit *>("people-filter");
    if (auto *list = screen->findChild<LazyList *>("people-list"))
        s.bar = list->verticalScrollBar();
    else if (auto *area = s.window.findChild<QScrollArea *>())
        s.bar = area->verticalScrollBar();
}

// The stock Qt counterpart: a string list model behind a filter proxy. The proxy filters directly
// inside the field's textChanged signal, without the kit's rebuild. It ignores case as
// PeopleScreen does, so both should show the same rows. The page sits in a Navigator too, so the
// sheet step is the same for all variants.
void buildListView(Screen &s) {
    auto *box = new QHBoxLayout(&s.window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(sidebar());
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    s.field = new QLineEdit;
    col->addWidget(s.field);
    auto *model = new QStringListModel(makeNames(), page);
    auto *proxy = new QSortFilterProxyModel(page);
    proxy->setSourceModel(model);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto *view = new QListView;
    // Lets the view take one row's size for all of them instead of measuring each.
    view->setUniformItemSizes(true);
    view->setModel(proxy);
    col->addWidget(view, 1);
    QObject::connect(s.field, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    s.nav = new Navigator(page);
    box->addWidget(s.nav, 1);
    s.shownRows = [proxy] { return proxy->rowCount(); };
    s.bar = view->verticalScrollBar();
    s.window.resize(1100, 760);
    s.window.show();
    settle(s.window);
}

// Any name other than listview or lazy builds the column screen. The result must be all that goes
// to standard output, because main parses the child's whole output as one JSON document.
int runVariant(const QString &variant) {
    // What every variant pays before its screen: fonts, style, a window.
    {
        QWidget warm;
        new QLabel(QStringLiteral("warm"), &warm);
        warm.show();
        settle(warm);
    }
    // Read after the warm-up window, so the fonts and style it loaded do not count towards the
    // screen's own memory.
    const double rssBefore = rssMiB();
    QElapsedTimer clock;
    // Starts before the screen is built, so the first frame includes making the 5,000 names, in
    // every variant.
    clock.start();
    Screen s;
    if (variant == QLatin1String("listview"))
        buildListView(s);
    else
        buildKit(s, variant == QLatin1String("lazy"));
    const double firstFrame = double(clock.nsecsElapsed()) / 1e6;
    const double rss = rssMiB();

    std::vector<double> updates; // the part before painting
    // Returns the full time including painting, and adds the part before settle to updates. The
    // text must differ from what the field holds, or no filtering happens.
    auto timed = [&](const QString &text) {
        QElapsedTimer t;
        t.start();
        s.field->setText(text);
        pumpFrames();
        QCoreApplication::processEvents();
        updates.push_back(double(t.nsecsElapsed()) / 1e6);
        settle(s.window);
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The first filtering is not kept as a sample. It also leaves the field at kNarrow, so the
    // loop below, which begins with kNarrowOther at i = 0, changes the text every time.
    timed(kNarrow);
    const int narrowRows = s.shownRows();
    std::vector<double> keys;
    updates.clear();
    for (int i = 0; i < kKeystrokes; ++i)
        keys.push_back(timed(i % 2 ? kNarrow : kNarrowOther));
    // Taken now, because the widening steps below add their own samples to updates.
    const double keyUpdate = median(updates);
    std::vector<double> widens;
    for (int i = 0; i < kWidens; ++i) {
        // Narrows again without keeping the time, so each kept sample goes from the narrow set to
        // every row.
        timed(kNarrow);
        widens.push_back(timed(QString()));
    }
    const int allRows = s.shownRows();
    // Scrolling through every row, a screenful at a time.
    std::vector<double> scrolls;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        // The step is the bar's own page size, so this works whatever unit a variant scrolls in.
        s.bar->setValue(s.bar->value() + s.bar->pageStep());
        settle(s.window);
        scrolls.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> sheets;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        s.nav->push(sheetForm(), Transition::instant());
        settle(s.window);
        sheets.push_back(double(t.nsecsElapsed()) / 1e6);
        // Closing falls outside the sample, and settling afterwards keeps its leftover work out of
        // the next one.
        s.nav->pop();
        settle(s.window);
    }

    QJsonObject out{{"variant", variant},
                    {"firstFrameMs", firstFrame},
                    {"rssMiB", rss},
                    {"rssScreenMiB", rss - rssBefore},
                    {"keystrokeMs", median(keys)},
                    {"keystrokeUpdateMs", keyUpdate},
                    {"widenMs", median(widens)},
                    {"sheetMs", median(sheets)},
                    {"scrollMs", median(scrolls)},
                    {"narrowRows", narrowRows},
                    {"allRows", allRows}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Checked before any application object exists, since a process may have only one: a child
    // needs QApplication for widgets, while the parent needs only QCoreApplication to run
    // processes.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--variant="))) {
            QApplication app(argc, argv);
            // "--variant=" is 10 characters long, so "--variant=lazy" leaves "lazy".
            return runVariant(arg.mid(10));
        }
    }
    QCoreApplication app(argc, argv);
    // lazy must stay first and listview last, because the ratios below take the front and back
    // results. The optional column goes in between for that reason.
    QStringList variants{"lazy", "listview"};
    if (app.arguments().contains(QStringLiteral("--with-column")))
        variants.insert(1, QStringLiteral("column"));
    std::vector<QJsonObject> results;
    for (const QString &v : variants) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--variant=") + v});
        // Waits up to ten minutes for each child before the next starts, so they do not compete
        // for the CPU. One failure ends the run without a table.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "variant %s failed: %s\n", qPrintable(v), p.readAllStandardError().constData());
            return 1;
        }
        results.push_back(QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object());
    }
    std::printf("%-10s %12s %10s %12s %12s %14s %12s %10s %10s  rows\n", "variant", "first frame", "RSS",
                "screen RSS", "keystroke", "(not painting)", "widen", "sheet", "page down");
    for (const QJsonObject &r : results)
        std::printf("%-10s %9.1f ms %6.1f MiB %8.1f MiB %9.2f ms %11.2f ms %9.2f ms %7.2f ms %7.2f ms  %d -> %d\n",
                    qPrintable(r["variant"].toString()), r["firstFrameMs"].toDouble(), r["rssMiB"].toDouble(),
                    r["rssScreenMiB"].toDouble(), r["keystrokeMs"].toDouble(), r["keystrokeUpdateMs"].toDouble(),
                    r["widenMs"].toDouble(),
                    r["sheetMs"].toDouble(), r["scrollMs"].toDouble(), r["narrowRows"].toInt(), r["allRows"].toInt());
    const QJsonObject &kit = results.front(), &qt = results.back();
    // A ratio below 1 means lazy costs less: 6 ms against 12 ms prints 0.50x. The 0.1 MiB floor
    // avoids dividing by a memory difference that is zero or negative.
    std::printf("lazy / listview: first frame %.2fx, screen RSS %.2fx, keystroke %.2fx, widen %.2fx, page down %.2fx\n",
                kit["firstFrameMs"].toDouble() / qt["firstFrameMs"].toDouble(),
                kit["rssScreenMiB"].toDouble() / std::max(0.1, qt["rssScreenMiB"].toDouble()),
                kit["keystrokeMs"].toDouble() / qt["keystrokeMs"].toDouble(),
                kit["widenMs"].toDouble() / qt["widenMs"].toDouble(),
                kit["scrollMs"].toDouble() / qt["scrollMs"].toDouble());
    return 0;
}

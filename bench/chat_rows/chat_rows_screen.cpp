// A chat of 10,000 messages of mixed heights, one in five with a picture,
// two ways, each in a fresh process of this program: the chat list view on
// the rows engine, and a QListView whose delegate paints the same rows.
// Reports the first stable frame, a jump to the oldest message, the p95
// frame over 100 wheel steps and the resident memory.
//
//   bench_chat_rows_screen                       both, a table
//   bench_chat_rows_screen --variant=chat|listview   one, as a JSON line
#include "bench/common/measures.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace stelvane::view;

namespace {

// Compares two chat lists over the same generated messages by opening each, jumping to the oldest
// message, returning to the newest and scrolling by wheel. Started without a variant, main
// launches this program once per list, reads one JSON line from each child and prints a table;
// with a variant, it runs runVariant and prints that line. Both lists measure and paint through
// the shared BenchRowLook, at the same window size and side margins, so the figures differ by the
// list machinery and not by the drawing.
constexpr int kMessages = 10000;
constexpr int kWheelSteps = 100;
constexpr QSize kWindow(480, 800);

struct BenchMessage {
    QString text;
    bool mine = false;
    bool picture = false;
};

// The index decides everything. Message 3 takes words[1], gains the two long texts because 3 % 11
// is 3, and is mine without a picture. Pictures fall on multiples of 5, where 7 * i % 5 is 0, so
// their text starts with "ok"; message 25 is one that has the long texts as well.
std::vector<BenchMessage> makeChat() {
    const QString words[] = {QStringLiteral("ok"), QStringLiteral("see you at the station at eight"),
                             QStringLiteral("the ferry was late again, so we walked along the harbour and "
                                            "ended up at that little place with the blue door"),
                             QStringLiteral("👍"), QStringLiteral("did you get the photos from Saturday? "
                                                                  "there are about forty of them")};
    std::vector<BenchMessage> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        QString text = words[size_t(i * 7 % 5)];
        if (i % 11 == 3)
            text += QStringLiteral(" ") + words[2] + QStringLiteral(" ") + words[4];
        out.push_back({text, i % 3 == 0, i % 5 == 0});
    }
    return out;
}

// One row's geometry and paint, shared by both lists.
struct BenchRowLook {
    QFont font;
    // Must agree with paint, or text is clipped or leaves a gap. At width 430 the bubble is 322
    // wide and the text wraps at 294, after 14 on each side. The additions are 8 above and below
    // the text, 150 of picture with a gap of 10, and 3 above and below the bubble. A 20 px line
    // thus gives a row of 42, or 202 with a picture.
    int heightFor(const BenchMessage &m, int width) const {
        const int bubble = std::max(60, width * 3 / 4) - 28;
        const QFontMetrics fm(font);
        int h = fm.boundingRect(QRect(0, 0, bubble, 100000), Qt::TextWordWrap, m.text).height() + 16;
        if (m.picture)
            h += 160;
        return h + 6;
    }
    void paint(QPainter &p, const QRect &r, const BenchMessage &m) const {
        p.setRenderHint(QPainter::Antialiasing);
        const int w = std::max(60, r.width() * 3 / 4);
        const QRect box(m.mine ? r.right() - w : r.left(), r.top() + 3, w, r.height() - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(m.mine ? QColor(0x4F5BD5) : QColor(0xE8E8EE));
        p.drawRoundedRect(QRectF(box), 14, 14);
        // Undoes the additions of heightFor: a 202 px picture row leaves a box of 196, 180 inside
        // the padding, and 20 for the text once the picture's 160 are taken off.
        QRect text = box.adjusted(14, 8, -14, -8);
        if (m.picture) {
            p.setBrush(QColor(0x7A9E7E));
            p.drawRoundedRect(QRectF(text.left(), text.top(), text.width(), 150), 8, 8);
            text.setTop(text.top() + 160);
        }
        p.setPen(m.mine ? Qt::white : Qt::black);
        p.setFont(font);
        p.drawText(text, Qt::TextWordWrap, m.text);
    }
};

const BenchRowLook &rowLook() {
    // Made on first use, which has to come after main has created the QApplication whose font it
    // takes.
    static const BenchRowLook look{QApplication::font()};
    return look;
}

class BenchRow : public QWidget {
public:
    // Keeps only the pointer, so the message must outlive the row. Setting the same message again
    // costs no repaint.
    void setMessage(const BenchMessage *m) {
        if (m == _m)
            return;
        _m = m;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _m ? rowLook().heightFor(*_m, w) : 0; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_m)
            return;
        QPainter p(this);
        rowLook().paint(p, rect(), *_m);
    }

private:
    const BenchMessage *_m = nullptr;
};

class BenchModel : public QAbstractListModel {
public:
    explicit BenchModel(const std::vector<BenchMessage> &chat) : _chat(chat) {}
    int rowCount(const QModelIndex &) const override { return int(_chat.size()); }
    // Nothing travels through the item roles; the delegate takes the message straight from at().
    QVariant data(const QModelIndex &, int) const override { return {}; }
    const BenchMessage &at(int row) const { return _chat[size_t(row)]; }

private:
    const std::vector<BenchMessage> &_chat;
};

class BenchDelegate : public QStyledItemDelegate {
public:
    BenchDelegate(const BenchModel &model, QListView &view) : _model(model), _view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &i) const override {
        // The 50 is the 12 and 38 that paint trims from the sides, so text is measured at the
        // width it is drawn in. The chat list's padding uses the same two numbers.
        const int w = _view.viewport()->width() - 50;
        return QSize(w, rowLook().heightFor(_model.at(i.row()), w));
    }
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        p->save();
        rowLook().paint(*p, o.rect.adjusted(12, 0, -38, 0), _model.at(i.row()));
        p->restore();
    }

private:
    const BenchModel &_model;
    QListView &_view;
};

using bench_common::wheelOnce;

QJsonObject runVariant(const QString &variant) {
    const std::vector<BenchMessage> chat = makeChat();
    // Taken after the messages are built, so the reported memory is growth on top of the shared
    // data.
    const double rssBefore = bench_common::vmRssMiB();
    QJsonObject out{{"variant", variant}};
    QElapsedTimer timer;
    std::vector<double> frames;
    if (variant == QLatin1String("chat")) {
        // Started before the list is constructed, so open_ms covers building, layout and the first
        // paint.
        timer.start();
        ChatListView list;
        list.resize(kWindow);
        ChatListOptions o;
        o.chatKey = QStringLiteral("bench");
        o.heights = std::make_shared<RowHeightCache>();
        o.rowKey = [](int i) { return QVariant(i); };
        o.item = [&chat](int i) {
            // Points into chat, which stays put because the vector is not changed after makeChat
            // and outlives the list.
            const BenchMessage *m = &chat[size_t(i)];
            return widget<BenchRow>(QStringLiteral("row"), [m](BenchRow &r) { r.setMessage(m); });
        };
        o.count = kMessages;
        o.padding = Insets{12, 8, 38, 8};
        list.setOptions(o);
        list.show();
        pumpFrames();
        // repaint paints at once instead of posting an update, which keeps the painting inside the
        // timed span. The later measurements rely on the same thing.
        list.repaint();
        out["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        out["rss_mib"] = bench_common::vmRssMiB() - rssBefore;
        timer.restart();
        // In this list index 0 is the newest and the last index the oldest, the reverse of the
        // QListView below.
        list.rows().hold(list, kMessages - 1);
        list.repaint();
        out["jump_oldest_ms"] = double(timer.nsecsElapsed()) / 1e6;
        // Back to the newest end, untimed, so the wheel steps of both variants set out from the
        // same end.
        list.jumpTo(0);
        for (int i = 0; i < kWheelSteps; ++i) {
            timer.restart();
            wheelOnce(list.viewport(), 120);
            list.repaint();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        out["built_rows"] = list.builtCount();
    } else {
        timer.start();
        BenchModel model(chat);
        QListView view;
        view.resize(kWindow);
        BenchDelegate delegate(model, view);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        // By default a QListView scrolls by whole items, which would make a step depend on the
        // height of the rows it passes.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setResizeMode(QListView::Adjust);
        view.show();
        view.scrollToBottom(); // the newest at the bottom
        // Lets the pending show and layout events run before the forced paint.
        QCoreApplication::processEvents();
        view.repaint();
        out["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        out["rss_mib"] = bench_common::vmRssMiB() - rssBefore;
        timer.restart();
        view.scrollTo(model.index(0, 0), QAbstractItemView::PositionAtCenter); // the oldest is row 0 here
        view.repaint();
        out["jump_oldest_ms"] = double(timer.nsecsElapsed()) / 1e6;
        view.scrollToBottom();
        for (int i = 0; i < kWheelSteps; ++i) {
            timer.restart();
            wheelOnce(view.viewport(), 120);
            view.repaint();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    out["wheel_p95_ms"] = bench_common::p95OfCount(frames);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--variant="))) {
            // The prefix "--variant=" is 10 characters long. Any value other than "chat" runs the
            // QListView.
            const QJsonObject o = runVariant(a.mid(10));
            std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
            return 0;
        }
    }
    std::printf("%-10s %10s %12s %12s %10s\n", "list", "open ms", "oldest ms", "wheel p95", "rss MiB");
    for (const char *v : {"chat", "listview"}) {
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--variant=") + QLatin1String(v)});
        // The children run one after the other, so they do not compete for the processor, and
        // neither one's memory shows up in the other's figure.
        p.waitForFinished(120000);
        // Output that does not parse gives an empty object, whose missing fields read as 0 and
        // show as a row of zeros.
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
        std::printf("%-10s %10.1f %12.1f %12.2f %10.1f\n", v, o["open_ms"].toDouble(), o["jump_oldest_ms"].toDouble(),
                    o["wheel_p95_ms"].toDouble(), o["rss_mib"].toDouble());
    }
    return 0;
}

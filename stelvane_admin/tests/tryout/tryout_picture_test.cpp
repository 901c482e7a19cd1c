// A picture and a file between two friends on the try-out network, through
// the screens only: ana adds both from the friend chat's "+" › "Files" (the
// computer's file dialog), sends them with a few words, and her message's
// menu closes on Escape; ben sees the card with the picture and the file,
// the picture comes from ana's space for him and opens over the app.
//
// The walk's own sign-in and friends steps come first; then each console
// runs TryoutPictureConsole with the "picture" step.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/client_core.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;
using quorvel::conversation::bubbles::BubbleRow;

// Walks the whole tree below the given widget and returns the first child of this exact name that
// is visible and has a width. It gives null until then, so callers put it inside pumpUntil and ask
// again rather than look once.
template <typename T>
T *pictureVisible(QWidget &in, const QString &name) {
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// For widgets whose object name has a fixed start and a varying end, such as "file-card-":
// findChildren matches a plain name only as a whole, so every child widget is tested. The first
// match in tree order wins, so with two cards on screen the second is not returned.
QWidget *pictureStarting(QWidget &in, const QString &prefix) {
    for (QWidget *w : in.findChildren<QWidget *>())
        if (w->objectName().startsWith(prefix) && w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// What ana sends, where both consoles find it (beside the network's codes).
QString sentFolder(const Walker::Part &part) { return QFileInfo(part.codes).dir().filePath(QStringLiteral("to-send")); }
const QString kPictureName = QStringLiteral("hills.png");
// ben's side compares the name on the received chip with this whole string, so a long name cut
// anywhere on the way makes the test fail.
const QString kFileName =
    QStringLiteral("notes from the long walk over the hills and back again, with every turn we took.txt");
// bubble() finds the message by comparing its whole body with these words, so they must not also
// be the text of another message in the chat.
const QString kWords = QStringLiteral("the picture from the hills");

// A mark is an empty file beside the codes file: for "got" and codes.txt it is codes.txt.pic-got.
// The name does not say who left it, so a given mark must belong to one console alone.
QString markOf(const Walker::Part &part, const QString &what) { return part.codes + QStringLiteral(".pic-") + what; }

// One console's part of the "picture" step. run() brings either console to the open chat, then ana
// goes through send() and ben through receive(). The two meet only through the relay, the folder
// of sent files and the marks. The window and the core are held by reference and must outlive this
// object.
class PictureHands {
public:
    PictureHands(Walker::Part part, QWidget &window, ClientCore &core)
        : _part(std::move(part)), _window(window), _core(core) {}

    // Each press waits until its target is on screen, because a press on a widget not yet laid out
    // would be lost. A failed ASSERT leaves run() at once, so neither send() nor receive() starts
    // from a half-opened chat.
    void run() {
        ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 60000));
        // relayState() is an empty string while the home screen or its label does not exist yet,
        // so this wait also covers the time before the card is built.
        ASSERT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 180000))
            << relayState().toStdString();
        QWidget *open = nullptr;
        // The lambda stores what it finds as well as testing it, so when the wait succeeds the
        // pointer comes from the last look. The same pattern is used for the widgets below.
        ASSERT_TRUE(pumpUntil([&] { return (open = pictureVisible<QWidget>(*home(), "admin-open-client")); }));
        clickOn(open);
        ASSERT_TRUE(pumpUntil([&] { return client() != nullptr; }));
        QWidget *w = client();
        // In front, as the window system puts a window just opened.
        w->activateWindow();
        EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == w; }, 10000));
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = pictureVisible<QWidget>(*w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        // Each console opens the chat with the other: ana's looks for "person-@ben", ben's for
        // "person-@ana".
        const QString other = _part.who == u"ana" ? QStringLiteral("ben") : QStringLiteral("ana");
        ASSERT_TRUE(pumpUntil(
            [&] { return (person = pictureVisible<QWidget>(*w, QStringLiteral("person-@") + other)); }, 30000));
        clickOn(person);
        QPlainTextEdit *field = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (field = pictureVisible<QPlainTextEdit>(*w, "composer-field")); }));
        if (_part.who == u"ana")
            send(*w, *field);
        else
            receive(*w);
    }

private:
    // The picture and the file from "+" › "Files", each picked in the
    // file dialog; then the words, and Enter.
    void send(QWidget &w, QPlainTextEdit &field) {
        const QString folder = sentFolder(_part);
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage hills(640, 400, QImage::Format_RGB32);
        hills.fill(QColor(0x3a, 0x7c, 0x5a));
        {
            // The inner block ends the painter before save() reads the image, so no painting is
            // still active on it. The lower band starts at 260 and is 140 high, which reaches the
            // bottom edge at 400.
            QPainter p(&hills);
            p.fillRect(0, 260, 640, 140, QColor(0x2b, 0x4a, 0x6f));
            p.setBrush(QColor(0xf2, 0xc9, 0x4c));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(480, 110), 60, 60);
        }
        ASSERT_TRUE(hills.save(QDir(folder).filePath(kPictureName)));
        QFile notes(QDir(folder).filePath(kFileName));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray("Up the east ridge, down by the lake.\n").repeated(40));
        // Closing flushes the 1480 bytes (37 for the line, 40 times) to disk, so the whole file is
        // there before the dialog picks it.
        notes.close();

        // The tiles of what is attached, as they stand above the field.
        const auto tiles = [&] {
            // The tiles share one object name, so they are counted instead of looked up; each
            // visible one adds 1 and a hidden one 0.
            int n = 0;
            for (QWidget *t : w.findChildren<QWidget *>(QStringLiteral("attached-tile")))
                n += t->isVisible() && t->width() > 0;
            return n;
        };
        // One file at a time: the count is taken before the pick and must grow, from 0 to 1 for
        // the picture and then from 1 to 2 for the notes. A failed ASSERT inside pick() returns
        // only from pick(), so it is this wait that stops send() when nothing was attached.
        for (const QString &name : {kPictureName, kFileName}) {
            const int before = tiles();
            pick(w, QDir(folder).filePath(name));
            ASSERT_TRUE(pumpUntil([&] { return tiles() > before; }, 20000)) << name.toStdString();
        }
        picture(w, QStringLiteral("attached"));
        // The dialog gone, the window system gives the window back the keys.
        w.activateWindow();
        EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &w; }, 10000));
        // The click goes to the viewport, since that is the part of a QPlainTextEdit that receives
        // the mouse.
        QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.viewport()->rect().center());
        QTest::keyClicks(&field, kWords);
        QTest::keyClick(&field, Qt::Key_Return);
        // Her card stands, and her words under it.
        QWidget *card = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (card = pictureStarting(w, QStringLiteral("file-card-"))) != nullptr; }, 120000))
            << toasts(w).join(u'|').toStdString();
        // The row is looked up again on every turn, so a row rebuilt while the message is being
        // sent leaves no stale pointer here.
        EXPECT_TRUE(pumpUntil([&] {
            BubbleRow *row = bubble(w, kWords);
            return row && row->input().message.state != u"sending";
        }, 60000)) << toasts(w).join(u'|').toStdString();
        // The wait for the card is an EXPECT and does not return on failure, so the card can still
        // be null here.
        if (card) {
            EXPECT_TRUE(pumpUntil([&] {
                const auto pictures = card->findChildren<quorvel::ChatPicture *>();
                return pictures.size() == 1 && pictures.front()->pictured();
            }, 60000));
        }
        picture(w, QStringLiteral("sent"));

        // The message's menu, as a right click opens it, closes on Escape
        // pressed where the keyboard is.
        QWidget *words = bubble(w, kWords);
        ASSERT_NE(words, nullptr);
        const QPoint at = words->rect().center();
        // A real right click lands on the deepest child under the pointer, so the event is sent
        // there, with the point moved into that child's coordinates. In a row of 400 by 60 the
        // centre is (199, 29); for a child at (20, 10) that becomes (179, 19). With no child at
        // the point the row itself gets the event.
        QWidget *under = words->childAt(at) ? words->childAt(at) : words;
        const QPoint local = under->mapFrom(words, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &menu);
        ASSERT_TRUE(pumpUntil([&] { return menuShown(); }, 10000));
        // Once it stands.
        EXPECT_TRUE(pumpUntil([&] { return menuProgress() >= 1; }, 10000));
        // Escape goes to the widget that really holds the focus, not to the menu, so the test also
        // fails when opening the menu leaves the keyboard in another window or nowhere. The client
        // window is only the fallback that keeps the key press from getting a null widget.
        QWidget *keys = QApplication::focusWidget();
        std::printf("picture: keys at %s (%s)\n", keys ? keys->metaObject()->className() : "none",
                    keys ? keys->objectName().toUtf8().constData() : "");
        EXPECT_TRUE(keys && keys->window() == w.window()) << (keys ? keys->objectName().toStdString() : "no focus");
        QTest::keyClick(keys ? keys : &w, Qt::Key_Escape);
        // menuShown() passes over a card whose route is already popped, so this wait does not
        // depend on the card widget being gone.
        EXPECT_TRUE(pumpUntil([&] { return !menuShown(); }, 5000));
        leaveMark(QStringLiteral("sent"));
        // ana's part stays here until ben's has finished, so her console does not end its step
        // while he is still fetching the picture. If ben's part stops early the mark never comes,
        // and this fails after its 240 seconds.
        EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(markOf(_part, QStringLiteral("got"))); }, 240000));
    }

    // "+" › "Files"; the dialog that opens gets the path typed into its
    // name field and Enter.
    void pick(QWidget &w, const QString &path) {
        QWidget *plus = nullptr;
        // Being visible is not enough: the button must also be enabled before it is pressed, which
        // matters for the second file too.
        ASSERT_TRUE(pumpUntil([&] { return (plus = pictureVisible<QWidget>(w, "composer-plus")) && plus->isEnabled(); }));
        clickOn(plus);
        brisomar::BrisomarPressable *files = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (files = choiceRow(QStringLiteral("Files"))) != nullptr; }, 10000));
        // The timer has to run before "Files" is pressed: a file dialog may run its own event loop
        // inside the click, and then nothing after the click would execute until the dialog
        // closed. The path is captured by value because the timer can fire after pick() has
        // returned.
        auto *answer = new QTimer(&w);
        answer->setInterval(50);
        QObject::connect(answer, &QTimer::timeout, answer, [answer, path] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(top);
                // "fileNameEdit" is the name field inside Qt's own file dialog, so this works only
                // when the dialog is drawn by Qt and not by the platform. Until such a dialog is
                // visible the timer simply tries again every 50 ms.
                auto *name = dialog && dialog->isVisible() ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                                                           : nullptr;
                if (!name)
                    continue;
                // Stopped before the Return key, because closing the dialog can run events and a
                // further timeout would answer twice. The timer is deleted later, not at once,
                // since this is its own slot, and the loop is left because the list of windows may
                // have changed.
                answer->stop();
                name->setFocus();
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
                answer->deleteLater();
                return;
            }
        });
        answer->start();
        clickOn(files);
    }

    // ben's part. The first wait is long because it covers everything ana does before her card
    // arrives: writing the files, picking both and sending them.
    void receive(QWidget &w) {
        QWidget *card = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (card = pictureStarting(w, QStringLiteral("file-card-"))) != nullptr; }, 240000));
        const auto pictures = card->findChildren<quorvel::ChatPicture *>();
        const auto chips = card->findChildren<quorvel::ChatFileChip *>();
        // Both counts are asserted before front() is used on the lists; a picture shown as a plain
        // chip, or the notes shown as a picture, fails here as well.
        ASSERT_EQ(pictures.size(), 1);
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(chips.front()->name(), kFileName);
        // The card is ben's friend's: at the row's start.
        EXPECT_LT(card->mapTo(&w, QPoint()).x(), w.width() / 2);
        EXPECT_TRUE(pumpUntil([&] { return bubble(w, kWords) != nullptr; }, 60000));
        // The picture comes from ana's space for ben, as she sent it.
        quorvel::ChatPicture *shot = pictures.front();
        // Asserted, not just expected, because the path is dereferenced right after and is needed
        // for the comparison.
        ASSERT_TRUE(pumpUntil([&] { return shot->pictured(); }, 120000));
        QFile came(*shot->path());
        QFile sent(QDir(sentFolder(_part)).filePath(kPictureName));
        ASSERT_TRUE(came.open(QIODevice::ReadOnly) && sent.open(QIODevice::ReadOnly));
        // Compared byte for byte with the file ana picked, so a picture that was scaled or encoded
        // again on the way would fail even if it looked the same.
        EXPECT_EQ(came.readAll(), sent.readAll());
        // It stands in the chat, as tall as its picture and file.
        EXPECT_TRUE(pumpUntil([&] {
            // The card is looked up again by name instead of through the earlier pointer, so a
            // card rebuilt once the picture came is measured as it now stands.
            QWidget *now = pictureStarting(w, QStringLiteral("file-card-"));
            return now && now->height() >= shot->height();
        }, 10000));
        EXPECT_TRUE(shot->isVisibleTo(&w));

        // Opened: the picture over the app; Escape closes it.
        clickOn(shot);
        quorvel::PictureOverlay *overlay = nullptr;
        // pictureVisible() looks only at children, so each top-level window is searched for an
        // overlay lying inside it.
        ASSERT_TRUE(pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *o = pictureVisible<quorvel::PictureOverlay>(*top, "picture-overlay"))
                    overlay = o;
            return overlay != nullptr;
        }, 10000));
        EXPECT_EQ(overlay->accessibleName(), kPictureName);
        // Waits until the overlay is fully shown, so the saved picture does not catch it half open
        // and Escape is not pressed during the opening.
        EXPECT_TRUE(pumpUntil([&] { return overlay->showsPicture() && overlay->shown() >= 1; }, 20000));
        picture(w, QStringLiteral("opened"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : overlay, Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([&] { return pictureVisible<QWidget>(*w.window(), "picture-overlay") == nullptr; }, 5000));
        pictures_(w);
        // Left last, since ana's console ends its wait on it; the time spent on the looks above
        // therefore counts against her 240 seconds.
        leaveMark(QStringLiteral("got"));
    }

    // The received card in each look, through the running client: light
    // and dark, 2x, 150 % text, right to left.
    void pictures_(QWidget &w) {
        if (qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty())
            return;
        quorvel::AppState *state = _core.state;
        if (!state)
            return;
        struct Look {
            const char *name;
            const char *theme;
            double ratio;
            int text;
            bool rtl;
        };
        // The first field ends up in the file name, as in tryout-picture-ben-light-2x-rtl.png, so
        // two looks with the same name would overwrite each other.
        const Look looks[] = {{"dark-1x", "dark", 1, 100, false},     {"light-1x", "light", 1, 100, false},
                              {"dark-2x", "dark", 2, 100, false},     {"light-2x-text150", "light", 2, 150, false},
                              {"dark-1x-text150", "dark", 1, 150, false}, {"light-2x-rtl", "light", 2, 100, true}};
        // The looks change the state of the running client itself, so its theme and text size are
        // remembered here and put back after the loop.
        const QString theme = state->theme();
        const int text = state->textPercent();
        for (const Look &look : looks) {
            brisomar::ViewData view;
            view.pixelRatio = look.ratio;
            view.size = QSizeF(w.size());
            // The source is set for the whole theme, not for one widget, and stays in place after
            // this turn of the loop; that is why the view is captured by value.
            brisomar::BrisomarTheme::setViewDataSource([view](const QWidget *) { return view; });
            state->setTheme(QString::fromLatin1(look.theme));
            state->setTextPercent(look.text);
            w.setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            // The looks' rebuild and the rows' layout, as a gallery settles.
            for (int i = 0; i < 4; ++i) {
                stelvane::view::pumpFrames();
                QApplication::processEvents();
                // processEvents() alone may leave objects waiting on deleteLater(), so these are
                // sent explicitly and widgets replaced by the new look are gone before the render.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            // The image has the window's size times the ratio and is told that ratio, so the
            // layout stays the same with finer pixels: 1000 by 700 at ratio 2 gives 2000 by 1400.
            // It is filled first because a new QImage holds undefined pixels.
            QImage shot(w.size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(look.ratio);
            shot.fill(Qt::black);
            w.render(&shot);
            shot.save(QStringLiteral("%1/tryout-picture-%2-%3.png")
                          .arg(qEnvironmentVariable("STELVANE_GALLERY_OUT"), _part.who, QString::fromLatin1(look.name)));
        }
        // Taken away again, or the client would go on with the ratio and size of the last look.
        brisomar::BrisomarTheme::setViewDataSource({});
        state->setTheme(theme);
        state->setTextPercent(text);
        w.setLayoutDirection(Qt::LeftToRight);
    }

    // A card without a route counts as shown, while one whose route is popped does not, even if
    // its widget is still visible.
    bool menuShown() const {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *card : top->findChildren<QWidget *>(QStringLiteral("menuCard")))
                if (const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(card);
                    card->isVisible() && card->width() > 0 && !(route && route->isPopped()))
                    return true;
        return false;
    }
    // Unlike menuShown(), this needs a route, since the progress is read from it. With no open
    // menu it gives 0, so a wait for 1 keeps going.
    double menuProgress() const {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *card : top->findChildren<QWidget *>(QStringLiteral("menuCard")))
                if (const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(card);
                    route && card->isVisible() && !route->isPopped())
                    return route->progress();
        return 0;
    }
    // Searches every top-level window, as the menu need not lie in the client's own, and accepts a
    // match on either the "label" property or the semantic label.
    static brisomar::BrisomarPressable *choiceRow(const QString &label) {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *p : top->findChildren<brisomar::BrisomarPressable *>())
                if (p->isVisible() && p->width() > 0 &&
                    (p->property("label").toString() == label || p->semanticLabel() == label))
                    return p;
        return nullptr;
    }
    // Only a plain text row counts: one with parts, or of the kind "pending", is passed over even
    // when its body is the same words.
    static BubbleRow *bubble(QWidget &w, const QString &words) {
        for (auto *row : w.findChildren<BubbleRow *>())
            if (row->input().message.body == words && row->input().message.parts.isEmpty() &&
                row->input().message.kind != u"pending" && row->isVisibleTo(&w) && row->width() > 0)
                return row;
        return nullptr;
    }
    // Gathers the visible labels that begin with "Couldn't", so a failed wait in send() prints the
    // reason the app gave on screen.
    static QStringList toasts(QWidget &w) {
        QStringList out;
        for (auto *l : w.findChildren<QLabel *>())
            if (l->isVisibleTo(&w) && l->text().startsWith(QStringLiteral("Couldn't")))
                out << l->text();
        return out;
    }
    // Opening for writing creates the empty file, and its existence is the whole message; nothing
    // is written into it.
    void leaveMark(const QString &what) const {
        QFile mark(markOf(_part, what));
        EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    AdminHome *home() const {
        auto *root = _window.findChild<AdminRoot *>();
        return root ? root->home() : nullptr;
    }
    QString relayState() const {
        AdminHome *h = home();
        auto *dot = h ? h->findChild<Tooltipish *>(QStringLiteral("admin-relay-state")) : nullptr;
        return dot ? dot->label() : QString();
    }
    // The client is a separate top-level window, told from others by the rail inside it; the
    // console's own window is left out.
    QWidget *client() const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
                return top;
        return nullptr;
    }
    void picture(QWidget &w, const QString &what) const {
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (!out.isEmpty())
            w.grab().save(QStringLiteral("%1/tryout-picture-%2-%3.png").arg(out, _part.who, what));
    }

    Walker::Part _part;
    QWidget &_window;
    ClientCore &_core;
};

TEST(TryoutPictureConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    // Without a name in the environment this is an ordinary run of the test program, not a console
    // started by TryoutPicture, so there is no part to play.
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutPicture with its part of the step";
    runConsolePart(part, false, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(restartAsked);
        PictureHands hands(part, window, core);
        hands.run();
    });
}

TEST(TryoutPicture, AFriendSendsAPictureAndAFileAndTheOtherOpensThePicture) {
    // Declared first and so destroyed last: the network's folder, the codes, the marks and ana's
    // files all lie in it and must outlast the network and the consoles.
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    const QString hub = network.hub();
    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends")}, hub, codes, dir);
    // A fatal failure inside walkSteps() returns only from there, so it is checked here; without
    // accounts and friendship the picture step could only run into its time limits.
    if (::testing::Test::HasFailure())
        return;
    const QString step = QStringLiteral("picture");
    auto consoles = startConsoles(QStringLiteral("TryoutPictureConsole.OneStep"), step, hub, codes, dir);
    // An EXPECT, so that after a timeout expectPassed() is still reached and each console's result
    // is checked.
    EXPECT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 600000));
    expectPassed(consoles, step);
}

} // namespace
} // namespace stelvane::admin::tryout_walk

/*
 * Shows the notes chat as one editable page bound to a shared document. The page starts empty of
 * controls for writing: read-only and loading until the chat's earlier messages have been asked
 * for, then it opens and the messages go to the document to be folded in. Edits travel from the
 * page to the document, and the document's change signal brings its text back to the page. The
 * document, phone and page are held by guarded pointers, since each may go away before the screen
 * or during the read.
 */
#include "quorvel_screens/chat_helpers/notes_screen.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace quorvel {

namespace notes_page = stelvane::notes::page;

namespace {

// Both parameters are taken by value because the coroutine outlives the click that started it;
// references would dangle after the first suspension. The phone must be non-null on entry, which
// the caller checks. A link that does not open leaves only a log line.
QCoro::Task<void> openQuietly(QPointer<Sms> phone, QString url) {
    auto opening = phone->openLink(url);
    if (!co_await std::move(opening))
        stelvane::devLog(u"notes", QStringLiteral("a link did not open"));
}

} // namespace

// A group that merely includes the notes address fails the size test, and a null or unready
// document gives false as well.
bool opensAsNotes(const QStringList &addresses, const NotesDoc *doc) {
    return addresses.size() == 1 && UsernameChats::isNotes(addresses.first()) && doc && doc->ready();
}

// Only exact matches are translated: "Bold" goes through the word table, "bold" comes back
// unchanged. A new editor word must be added here too, or it shows untranslated. The "$" in some
// entries is part of the lookup key and has to stay.
QString editorWords(const QString &word) {
    static const QStringList words{
        QStringLiteral("Format"),   QStringLiteral("Bold"),    QStringLiteral("Strong words"),
        QStringLiteral("Italic"),   QStringLiteral("A slant"), QStringLiteral("Heading"),
        QStringLiteral("A title for a section"), QStringLiteral("List"), QStringLiteral("Bullets"),
        QStringLiteral("To-do"),    QStringLiteral("A box to tick"), QStringLiteral("Link"),
        QStringLiteral("To a page or a note"), QStringLiteral("Selection deleted"), QStringLiteral("Note"),
        QStringLiteral("Formula"),  QStringLiteral("This formula could not be drawn: $"),
        QStringLiteral("Footnote $"), QStringLiteral("Nothing written under [^$] yet."),
        QStringLiteral("front matter"), QStringLiteral("heading level $"),
    };
    return words.contains(word) ? brisomar::words::t(word) : word;
}

NotesScreen::NotesScreen(qint64 thread, QList<Person> people, NotesScreenServices services, QWidget *parent)
    : QWidget(parent), _thread(thread), _people(std::move(people)), _s(std::move(services)) {
    setObjectName(QStringLiteral("notes-screen"));
    setProperty("usagePage", QStringLiteral("notes"));
    // The page's callbacks hold this guarded pointer instead of a bare this, so a late call after
    // the screen is gone does nothing.
    const QPointer<NotesScreen> self(this);
    notes_page::NotePage::Config config;
    config.text = _s.doc ? _s.doc->text() : QString();
    config.onChanged = [self](const QString &text) {
        if (self && self->_s.doc)
            self->_s.doc->edited(text);
    };
    config.openLink = [self](const QString &url) {
        if (self && self->_s.phone)
            openQuietly(self->_s.phone, url);
    };
    config.placeholder = brisomar::words::t(QStringLiteral("Write anything. It is kept on all your devices."));
    config.translate = editorWords;
    // Still true from the member's initial value; foldEarlier() clears it.
    config.loading = _loading;
    // Typing before the earlier notes are folded in would keep them out of the note.
    config.readOnly = _loading;
    _page = new notes_page::NotePage(std::move(config), _s.page);

    auto *earlier = new brisomar::IconTap(stelvane::icons::lucide::rotateCcwClock,
                                          brisomar::words::t(QStringLiteral("Earlier notes")));
    earlier->setObjectName(QStringLiteral("notes-earlier"));
    earlier->setIconSize(20);
    earlier->setAccessibleName(earlier->text());
    earlier->setToolTip(earlier->text());
    // Hidden until foldEarlier() finds at least one message to show.
    earlier->setVisible(false);
    connect(earlier, &QAbstractButton::clicked, this, [this] {
        if (_s.openEarlier)
            _s.openEarlier(this, _thread, _people);
    });
    _earlier = earlier;

    brisomar::QuorvelPageOptions frame;
    frame.heading = brisomar::words::t(QStringLiteral("Notes"));
    frame.body = _page;
    frame.trailing = {earlier};
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(frame), this));
    setWindowTitle(frame.heading);

    if (_s.doc)
        connect(_s.doc, &NotesDoc::changed, this, [this] { docChanged(); });
    // Going to the background saves what is pending at once.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Every state but active counts, so merely losing focus saves as well.
        if (state != Qt::ApplicationActive && _s.doc)
            _s.doc->flush();
    });
    // Read once the owner has placed the screen and listens to it.
    QTimer::singleShot(0, this, [this] { foldEarlier(); });
}

NotesScreen::~NotesScreen() {
    // Words typed within the document's save delay are written now instead of waiting for it.
    if (_s.doc)
        _s.doc->flush();
}

// Works in a fixed order: read, open the page for writing, fold, then signal. A missing phone or a
// failed read skips only the folding, so the note can still be written in.
QCoro::Task<void> NotesScreen::foldEarlier() {
    const QPointer<NotesScreen> self(this);
    QList<Message> answer;
    // Tells a chat that was read and is empty from one that could not be read; both leave the
    // answer empty.
    bool read = false;
    if (QPointer<Sms> phone = _s.phone) {
        try {
            auto reading = phone->messages(_thread, 5000);
            answer = co_await std::move(reading);
            read = true;
        } catch (const std::exception &e) {
            stelvane::devLog(u"notes", QStringLiteral("earlier notes unread: ") + QString::fromUtf8(e.what()));
        }
    }
    // The screen may have been destroyed during the wait, so no member is touched between the wait
    // and this check.
    if (!self)
        co_return;
    _loading = false;
    if (_page) {
        // Starts from the page's current configuration so the callbacks, placeholder and
        // translation set at construction are kept.
        notes_page::NotePage::Config config = _page->config();
        // What the note holds now: a version may have come while reading.
        if (_s.doc)
            config.text = _s.doc->text();
        config.loading = false;
        config.readOnly = false;
        _page->setConfig(std::move(config));
    }
    if (read) {
        // Oldest first, without the system's notices.
        QList<NotesDoc::Earlier> earlier;
        // The answer comes newest first, so it is walked backwards: c, b, a becomes a, b, c, the
        // order fold() expects.
        for (auto it = answer.crbegin(); it != answer.crend(); ++it)
            if (!it->notice)
                earlier.append({it->date.toMSecsSinceEpoch(), it->body});
        // A chat holding nothing but notices counts as having no earlier notes, and the button
        // stays hidden.
        _hasEarlier = !earlier.isEmpty();
        if (_earlier)
            _earlier->setVisible(_hasEarlier);
        if (_s.doc)
            _s.doc->fold(earlier);
    }
    // Also reached after a failed read, so a listener waiting for the screen is not left hanging.
    Q_EMIT settled();
}

void NotesScreen::docChanged() {
    // The signal carries no text, so the whole note is read from the document again.
    if (_page && _s.doc)
        _page->showText(_s.doc->text());
}

bool NotesScreen::event(QEvent *event) {
    // Shown, a new look or a new text size: the page takes them.
    if (kit::isStyleEvent(event))
        takeLook();
    return QWidget::event(event);
}

void NotesScreen::takeLook() {
    if (!_page)
        return;
    // Without theme tokens above the screen the page keeps its present look until a later style
    // event.
    if (const auto tokens = brisomar::BrisomarTheme::maybeOf(this))
        _page->setEnv(stelvane::notes::looks::LookEnv::ofNote(tokens, devicePixelRatioF(),
                                                              TextScaler::of(this).textScaleFactor()));
}

} // namespace quorvel

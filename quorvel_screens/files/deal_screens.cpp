/*
 * Builds three pages around share links: one makes a link for chosen files, one lists the links
 * made, and one shows a single link with its views and actions. Each page is a column of sections
 * that is torn down and built again from the page's fields whenever they change, so state lives in
 * the page and never in a row. Network work runs in coroutines that reach the relay through the
 * shared DealRooms object, whose changed signal rebuilds the list and the single-link page. A page
 * can be closed during a wait, so the coroutines hold it by QPointer and check it before touching
 * it again.
 */
#include "quorvel_screens/files/deal_screens.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace deal_screens {

// Shown in the time zone of this device, with a 24-hour clock.
QString when(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Being gone wins over the expiry time: a revoked link reads "Off" even if its time still lies
// ahead. Only a link that is neither revoked nor expired gets as far as the expiry, and one
// without an expiry is simply "Open".
QString state(const DealLink &link) {
    if (link.gone == QStringLiteral("revoked"))
        return t(QStringLiteral("Off"));
    if (link.gone == QStringLiteral("expired"))
        return t(QStringLiteral("Ran out"));
    if (!link.expires)
        return t(QStringLiteral("Open"));
    return t(QStringLiteral("Open until {when}"), {{QStringLiteral("when"), when(*link.expires)}});
}

// Only exactly 1 takes the singular, so 0 gives "0 views".
QString viewCount(qint64 views) {
    if (views == 1)
        return t(QStringLiteral("1 view"));
    return t(QStringLiteral("{n} views"), {{QStringLiteral("n"), QString::number(views)}});
}

// The words for the user, translated. DealLife::never leaves the switch and takes the return below
// it, which also gives the function a result for a value outside the enum.
QString lifeWords(DealLife life) {
    switch (life) {
    case DealLife::day: return t(QStringLiteral("A day"));
    case DealLife::week: return t(QStringLiteral("A week"));
    case DealLife::month: return t(QStringLiteral("A month"));
    case DealLife::never: break;
    }
    return t(QStringLiteral("Until I turn it off"));
}

// The untranslated twin of lifeWords, used to build object names such as "deal-life-week", which
// must not change with the language.
const char *lifeName(DealLife life) {
    switch (life) {
    case DealLife::day: return "day";
    case DealLife::week: return "week";
    case DealLife::month: return "month";
    case DealLife::never: break;
    }
    return "never";
}

// One file gives its own name, several give their count, and the size is the sum over them all:
// files of 1000 and 500 bytes give "2 files" followed by fileSize(1500).
QString sharesLine(const std::vector<SpaceFile> &files) {
    qint64 total = 0;
    for (const SpaceFile &f : files)
        total += f.size;
    const QString what = files.size() == 1
                             ? files.front().name
                             : t(QStringLiteral("{n} files"), {{QStringLiteral("n"), QString::number(files.size())}});
    return what + QStringLiteral(" · ") + file_kinds::fileSize(total);
}

// view.file is an index into the link's files, counted from 0, and may be absent or out of range.
// With 2 files, index 1 names the second file, while index 2 falls back to "Opened the link". The
// browser is left out when it is empty, so no separator is left dangling.
QString viewLine(const DealView &view, const std::vector<DealFileLine> &files) {
    QStringList parts;
    if (view.file && *view.file >= 0 && *view.file < qint64(files.size()))
        parts << t(QStringLiteral("Opened {file}"), {{QStringLiteral("file"), files[std::size_t(*view.file)].name}});
    else
        parts << t(QStringLiteral("Opened the link"));
    parts << when(view.at);
    if (!view.browser.isEmpty())
        parts << view.browser;
    return parts.join(QStringLiteral(" · "));
}

} // namespace deal_screens

namespace {

// Reads the text back after setting it, because setText reports no failure. True therefore means
// the clipboard really holds the text.
bool systemCopy(const QString &text) {
    QClipboard *board = QGuiApplication::clipboard();
    if (!board)
        return false;
    board->setText(text);
    return board->text() == text;
}

// A copy function given in the services replaces the system clipboard entirely, and its result
// counts as the outcome.
bool copyOut(const DealScreenServices &s, const QString &text) { return s.copy ? s.copy(text) : systemCopy(text); }

kit::SettingRow *row(const QString &key, kit::SettingRowFields f) {
    auto *r = new kit::SettingRow(std::move(f));
    r->setObjectName(key);
    return r;
}

// With off set the row is drawn disabled. Callers also pass an empty onPress while busy, so the
// row has nothing to call either.
kit::SettingRow *pressRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                          std::function<void()> onPress, bool off = false) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.onPress = std::move(onPress);
    f.disabled = off;
    return row(key, std::move(f));
}

// The address in small type on one line, cut with an ellipsis when long
// (it has no blanks to wrap at); "Copy the link" takes it whole.
QWidget *addressLine(const QString &url) {
    auto *l = new kit::ThemeText(url, QStringLiteral("xs"), QStringLiteral("app-ink-2"));
    l->setObjectName(QStringLiteral("deal-url"));
    l->setElided(true);
    l->setToolTip(url);
    // Lets the layout make the line narrower than its text. Otherwise a long address could ask for
    // its full width and push the page wider, with no horizontal scroll bar to reach the rest.
    l->setMinimumWidth(1);
    auto *holder = new QWidget;
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(16, 10, 16, 10);
    col->addWidget(l);
    return holder;
}

// The two known error types carry text meant for the user, so they are tried first. Anything else
// shows its what(), read as UTF-8.
QString failureText(const std::exception &e) {
    if (const auto *files = dynamic_cast<const FilesError *>(&e))
        return files->text();
    if (const auto *user = dynamic_cast<const stelvane::UserError *>(&e))
        return user->sentence();
    return QString::fromUtf8(e.what());
}

} // namespace

// DealPage

DealPage::DealPage(const QString &objectName, const QString &heading, QWidget *parent)
    : QWidget(parent) {
    setObjectName(objectName);
    // Lets the page itself take the keyboard focus, so that keyPressEvent can see Escape when no
    // field has it.
    setFocusPolicy(Qt::StrongFocus);
    auto *body = new QWidget;
    _list = new QVBoxLayout(body);
    _list->setContentsMargins(16, 8, 16, 24);
    _list->setSpacing(24);
    // The stretch pushes the sections to the top. addSection and dropFrom both count on it being
    // the last item in the list.
    _list->addStretch(1);
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(body);
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = _scroll;
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

bool DealPage::eventFilter(QObject *watched, QEvent *e) {
    // Escape leaves the page, also from inside a field.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        leave();
        // Returning true stops the key here, so the field never handles an Escape that has already
        // left the page.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void DealPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Pops only while this page's own route is the current one. Without that check, a call that comes
// late, such as after a finished removal, could close another page lying on top.
void DealPage::leave() {
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->maybePop();
}

// Removes each section from index first up to the stretch. With four sections and the stretch the
// count is 5, so dropFrom(1) takes three items and stops at 2, leaving the first section and the
// stretch. On a list that holds only these, it does nothing.
void DealPage::dropFrom(int first) {
    // The stretch stays last.
    while (_list->count() > first + 1) {
        QLayoutItem *item = _list->takeAt(first);
        if (QWidget *w = item->widget()) {
            // Out of the tree now; gone once a press on it has been handled.
            w->hide();
            // Leaving the tree at once also keeps reveal from finding an old section under the
            // same object name as its replacement.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the two are released
        // separately.
        delete item;
    }
}

// Inserts just before the stretch: with only the stretch in the list the index is 0, so sections
// appear in the order they are added.
void DealPage::addSection(QWidget *section) {
    _list->insertWidget(_list->count() - 1, section);
    section->show();
}

// Waits for the next turn of the event loop, so that sections just added can be laid out before
// the scroll position is worked out from their geometry. Widgets that aren't visible are skipped,
// and 24 pixels are kept free above and below the target.
void DealPage::reveal(const QString &key) {
    QPointer<DealPage> self(this);
    QTimer::singleShot(0, this, [self, key] {
        if (!self)
            return;
        for (QWidget *w : self->findChildren<QWidget *>(key))
            if (w->isVisible())
                self->_scroll->ensureWidgetVisible(w, 0, 24);
    });
}

// Says nothing while the page isn't visible, so work that ends after the user has moved on raises
// no toast.
void DealPage::say(const QString &text, bool danger) {
    if (isVisible())
        kit::common::toast(this, text, std::nullopt,
                           danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::success);
}

// DealShareScreen

DealShareScreen::DealShareScreen(FilesChannel space, std::vector<SpaceFile> files, DealScreenServices services,
                                 QString defaultTitle, QWidget *parent)
    : DealPage(QStringLiteral("deal-share"), t(QStringLiteral("Share as a link")), parent), _space(std::move(space)),
      _files(std::move(files)), _s(std::move(services)), _defaultTitle(std::move(defaultTitle)) {
    // The title's field stays across rebuilds, so typing is never lost.
    _title = new brisomar::BrisomarInput;
    _title->setObjectName(QStringLiteral("deal-title"));
    _title->setFieldSize(brisomar::BrisomarFieldSize::md);
    _title->setPlaceholder(t(QStringLiteral("Title")));
    _title->setSemanticLabel(t(QStringLiteral("Title")));
    _title->setInitialText(_defaultTitle);
    // The line edit gets key presses before the page does, so the page filters them to catch
    // Escape while the title is being typed.
    if (QLineEdit *edit = _title->lineEdit())
        edit->installEventFilter(this);
    // This section must go in first: rebuild drops everything from index 1 on, and so keeps index
    // 0, which holds the title's field.
    addSection(whatItShares());
    rebuild();
}

QWidget *DealShareScreen::whatItShares() {
    auto *s = new kit::PaneSection(
        t(QStringLiteral("What it shares")), {_title}, deal_screens::sharesLine(_files),
        t(QStringLiteral("Anyone with the link can open these in a browser, with nothing to install. They are sealed "
                         "end to end: the relay holding them can't read them, and the key is in the link itself.")));
    s->setObjectName(QStringLiteral("deal-what"));
    return s;
}

// Builds one row for each lifetime with the current one marked. Once the link is made the rows are
// frozen, as the choice went into the link.
QWidget *DealShareScreen::openFor() {
    QList<QWidget *> rows;
    const bool frozen = _made.has_value();
    QPointer<DealShareScreen> self(this);
    for (DealLife life : {DealLife::day, DealLife::week, DealLife::month, DealLife::never}) {
        // The same callback serves the radio mark and the whole row, so pressing either one
        // chooses. The check of _made covers a press that arrives after the link was made.
        auto choose = [self, life] {
            if (!self || self->_made)
                return;
            // The press is still being handled by a row about to go: change after it.
            QMetaObject::invokeMethod(self, [self, life] {
                // By the time the queued call runs the page may have been closed, so it is checked
                // a second time.
                if (!self)
                    return;
                self->_life = life;
                self->rebuild();
            }, Qt::QueuedConnection);
        };
        const QString words = deal_screens::lifeWords(life);
        kit::SettingRowFields f;
        f.title = words;
        f.extra = new kit::Pick(_life == life, words, frozen ? std::function<void()>() : choose, frozen);
        f.onPress = frozen ? std::function<void()>() : choose;
        f.disabled = frozen;
        auto *r = row(QStringLiteral("deal-life-") + QString::fromLatin1(deal_screens::lifeName(life)), std::move(f));
        // The radio mark says what a press does; no chevron beside it.
        if (auto *chevron = r->findChild<kit::SettingsIcon *>())
            chevron->hide();
        rows << r;
    }
    return new kit::PaneSection(t(QStringLiteral("Open for")), rows);
}

// Builds the two switches from _watermark and _downloads. Both are disabled once the link exists.
QWidget *DealShareScreen::viewers() {
    const bool frozen = _made.has_value();
    QPointer<DealShareScreen> self(this);
    // Takes a pointer to the bool member to set, so one handler serves both switches. The change
    // is queued because rebuild throws away the very switch that is reporting it, and _made is
    // checked when the change runs, not when it was queued.
    auto flip = [self](bool DealShareScreen::*flag) {
        return [self, flag](bool on) {
            QMetaObject::invokeMethod(self, [self, flag, on] {
                if (!self || self->_made)
                    return;
                self->*flag = on;
                self->rebuild();
            }, Qt::QueuedConnection);
        };
    };
    // Makes a switch under the given key and a row around it named key plus "-row", so both can be
    // found: "deal-watermark" sits in "deal-watermark-row".
    auto toggle = [&](const QString &key, const QString &title, const QString &line, bool value,
                      std::function<void(bool)> changed) {
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setObjectName(key);
        sw->setValue(value);
        sw->setSemanticLabel(title);
        sw->setDisabled(frozen);
        sw->setOnChanged(std::move(changed));
        kit::SettingRowFields f;
        f.title = title;
        f.subtitle = line;
        f.extra = sw;
        f.disabled = frozen;
        return row(key + QStringLiteral("-row"), std::move(f));
    };
    return new kit::PaneSection(
        t(QStringLiteral("Viewers")),
        {toggle(QStringLiteral("deal-watermark"), t(QStringLiteral("Ask who's viewing")),
                t(QStringLiteral("Viewers give their name and email first. You see who opened what, and their name is "
                                 "drawn across every file.")),
                _watermark, flip(&DealShareScreen::_watermark)),
         toggle(QStringLiteral("deal-downloads"), t(QStringLiteral("Allow downloads")),
                t(QStringLiteral("Off, the files can be read in the browser but aren't offered to save. Someone set on "
                                 "keeping a copy can still take a screenshot.")),
                _downloads, flip(&DealShareScreen::_downloads))});
}

// The end of the page depends on _made: before it is set there is a single button that makes the
// link, afterwards the address with its copy button and a way to the list of links.
QWidget *DealShareScreen::last() {
    QPointer<DealShareScreen> self(this);
    if (!_made) {
        auto *make = pressRow(QStringLiteral("deal-make"), lucide::link, t(QStringLiteral("Make the link")),
                              _busy ? std::function<void()>() : [self] {
                                  if (!self || self->_busy || self->_made)
                                      return;
                                  // The task runs on after its handle is dropped. It deals with
                                  // its own errors and outcome, so nobody has to wait for it here.
                                  auto making = self->make();
                                  Q_UNUSED(making);
                              },
                              _busy);
        return new kit::PaneSection(QString(), {make});
    }
    const QString url = _made->url();
    auto *copy = pressRow(QStringLiteral("deal-copy"), lucide::copy, t(QStringLiteral("Copy the link")), [self, url] {
        if (self && copyOut(self->_s, url))
            self->say(t(QStringLiteral("Link copied.")), false);
    });
    auto *links = pressRow(QStringLiteral("deal-open-links"), lucide::listTree, t(QStringLiteral("Shared links")), [self] {
        if (self)
            openDealLinks(self, self->_space, self->_s);
    });
    auto *s = new kit::PaneSection(t(QStringLiteral("Your link")), {addressLine(url), copy, links}, QString(),
                                   t(QStringLiteral("It's copied. Paste it wherever you like. Shared links, in the "
                                                    "space's files, shows who opened it and turns it off.")));
    s->setObjectName(QStringLiteral("deal-made"));
    return s;
}

// Run after each change of life, _watermark, _downloads, _busy or _made. The title's field is only
// enabled or disabled here, while the sections after it are made anew.
void DealShareScreen::rebuild() {
    _title->setDisabled(_made.has_value());
    dropFrom(1);
    addSection(openFor());
    addSection(viewers());
    addSection(last());
}

// Makes the link, copies it and then shows it. Without access to the relay it only says so and
// changes nothing. Otherwise _busy is set before the wait and cleared after it on success and
// failure alike, so the button comes back after an error.
QCoro::Task<void> DealShareScreen::make() {
    QPointer<DealShareScreen> self(this);
    QPointer<DealRooms> rooms = _s.rooms;
    const std::optional<DealAccess> access = _s.store ? _s.store->dealAccess(_space) : std::nullopt;
    if (!access || !rooms) {
        say(t(QString::fromLatin1(deal_screens::notConnected())), true);
        co_return;
    }
    _busy = true;
    rebuild();
    DealManifest manifest;
    manifest.title = _title->text().trimmed();
    // A title of nothing but blanks counts as empty after trimming and is replaced by the default
    // one.
    if (manifest.title.isEmpty())
        manifest.title = _defaultTitle;
    manifest.from = _s.myName ? _s.myName() : QString();
    manifest.files = _files;
    manifest.watermark = _watermark;
    manifest.downloads = _downloads;
    const DealLife life = _life;
    // A copy held by the coroutine: if the page is closed during the wait its _s goes with it, yet
    // the finished link must still be copied.
    const DealScreenServices services = _s;
    try {
        auto making = rooms->make(access->base, life, std::move(manifest), access->signer, access->room, access->token);
        DealLink link = co_await std::move(making);
        // A failed copy takes the error path before _made is set, so the section that tells the
        // user "It's copied" doesn't appear and the toast points to Shared links instead.
        if (!copyOut(services, link.url()))
            throw stelvane::UserError(QStringLiteral("The link was made but couldn't be copied. It is in Shared links."));
        if (self) {
            self->_made = std::move(link);
            self->say(t(QStringLiteral("Link copied.")), false);
        }
    } catch (const std::exception &e) {
        stelvane::logCaught(u"files", QStringLiteral("a share link was not made"));
        if (self)
            self->say(failureText(e), true);
    }
    if (!self)
        co_return;
    self->_busy = false;
    self->rebuild();
    // The new section is at the bottom of the page and may lie below the visible part, so it is
    // scrolled into view.
    if (self->_made)
        self->reveal(QStringLiteral("deal-made"));
}

// DealLinksScreen

DealLinksScreen::DealLinksScreen(FilesChannel space, DealScreenServices services, QWidget *parent)
    : DealPage(QStringLiteral("deal-links"), t(QStringLiteral("Shared links")), parent), _space(std::move(space)),
      _s(std::move(services)) {
    // Any change to the links, also one made on a single link's page, refreshes this list.
    if (_s.rooms)
        connect(_s.rooms, &DealRooms::changed, this, &DealLinksScreen::rebuild);
    // The first build shows what is already known, or the looking-up row, before read asks the
    // relay.
    rebuild();
    auto reading = read();
    Q_UNUSED(reading);
}

// Asks DealRooms to refresh its links and keeps only the error, if there is one; the links
// themselves are read from DealRooms in rebuild. Missing access ends the loading state too, with a
// message in place of the list.
QCoro::Task<void> DealLinksScreen::read() {
    QPointer<DealLinksScreen> self(this);
    QPointer<DealRooms> rooms = _s.rooms;
    const std::optional<DealAccess> access = _s.store ? _s.store->dealAccess(_space) : std::nullopt;
    if (!access || !rooms) {
        _loading = false;
        _error = t(QStringLiteral("Not connected to the relay yet."));
        rebuild();
        co_return;
    }
    std::optional<QString> error;
    try {
        auto listing = rooms->refresh(access->base, access->signer);
        co_await std::move(listing);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"files", QStringLiteral("the share links could not be listed"));
        error = failureText(e);
    }
    if (!self)
        co_return;
    self->_error = error;
    self->_loading = false;
    self->rebuild();
}

void DealLinksScreen::rebuild() {
    dropFrom(0);
    // An empty list that outlives the call, for the reference to use while there are no rooms or
    // no links yet.
    static const std::vector<DealLink> none;
    const std::vector<DealLink> &links = _s.rooms && _s.rooms->links() ? *_s.rooms->links() : none;
    QList<QWidget *> rows;
    auto note = [](const QString &key, const QString &text) {
        kit::SettingRowFields f;
        f.title = text;
        return row(key, std::move(f));
    };
    // Links already known are shown even while loading, so the looking-up row appears only when
    // there is nothing to show. An error comes before the list and takes its place.
    if (_loading && links.empty()) {
        rows << note(QStringLiteral("deal-links-looking"), t(QStringLiteral("Looking up your links…")));
    } else if (_error) {
        rows << note(QStringLiteral("deal-links-error"), *_error);
    } else if (links.empty()) {
        rows << note(QStringLiteral("deal-links-none"),
                     t(QStringLiteral("No links yet. Press and hold a file or a folder and choose Share as a link.")));
    } else {
        QPointer<DealLinksScreen> self(this);
        for (const DealLink &link : links) {
            kit::SettingRowFields f;
            f.icon = link.gone ? lucide::unlink : lucide::link;
            f.title = link.title.isEmpty() ? t(QStringLiteral("Shared files")) : link.title;
            f.subtitle = deal_screens::state(link) + QStringLiteral(" · ") + deal_screens::viewCount(link.views);
            // The link is captured by value, since the row can be pressed long after this loop,
            // when the list it came from may have been replaced.
            f.onPress = [self, link] {
                if (self)
                    kit::common::push(self, new DealLinkScreen(self->_space, link, self->_s));
            };
            rows << row(QStringLiteral("deal-link-") + link.id, std::move(f));
        }
    }
    addSection(new kit::PaneSection(QString(), rows, QString(),
                                    t(QStringLiteral("Links made on this device. Each one opens its files in a browser "
                                                     "until it runs out or you turn it off."))));
}

// DealLinkScreen

DealLinkScreen::DealLinkScreen(FilesChannel space, DealLink link, DealScreenServices services, QWidget *parent)
    : DealPage(QStringLiteral("deal-link-screen-") + link.id,
               link.title.isEmpty() ? t(QStringLiteral("Shared files")) : link.title, parent),
      _space(std::move(space)), _opened(std::move(link)), _s(std::move(services)) {
    // A change or refresh elsewhere rebuilds this page, which then picks up the new state through
    // link().
    if (_s.rooms)
        connect(_s.rooms, &DealRooms::changed, this, &DealLinkScreen::rebuild);
    rebuild();
    auto reading = read();
    Q_UNUSED(reading);
}

// The current state of the link, looked up by id, so that a rebuild shows it as turned off or
// renewed. If the list isn't there or no longer holds the id, the copy the page was opened with is
// used.
DealLink DealLinkScreen::link() const {
    if (_s.rooms && _s.rooms->links())
        for (const DealLink &l : *_s.rooms->links())
            if (l.id == _opened.id)
                return l;
    return _opened;
}

// Fetches the views once, when the page opens. On failure _views stays unset and _error is set,
// which whoOpened checks first. Without access it ends quietly and leaves both unset.
QCoro::Task<void> DealLinkScreen::read() {
    QPointer<DealLinkScreen> self(this);
    QPointer<DealRooms> rooms = _s.rooms;
    const std::optional<DealAccess> access = _s.store ? _s.store->dealAccess(_space) : std::nullopt;
    if (!access || !rooms)
        co_return;
    try {
        auto reading = rooms->views(link(), access->base, access->signer);
        std::vector<DealView> views = co_await std::move(reading);
        if (self)
            self->_views = std::move(views);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"files", QStringLiteral("a share link's views could not be read"));
        if (self)
            self->_error = failureText(e);
    }
    if (self)
        self->rebuild();
}

QWidget *DealLinkScreen::theLink(const DealLink &link) {
    QPointer<DealLinkScreen> self(this);
    const QString url = link.url();
    auto *copy = pressRow(QStringLiteral("deal-copy"), lucide::copy, t(QStringLiteral("Copy the link")), [self, url] {
        if (self && copyOut(self->_s, url))
            self->say(t(QStringLiteral("Link copied.")), false);
    });
    auto valued = [](const QString &key, const QString &title, const QString &value) {
        kit::SettingRowFields f;
        f.title = title;
        f.value = value;
        return row(key, std::move(f));
    };
    // A single file is shown by name, any other number as a count: three files give "3".
    const QString files = link.files.size() == 1 ? link.files.front().name : QString::number(link.files.size());
    const QString yes = t(QStringLiteral("Yes")), no = t(QStringLiteral("No"));
    return new kit::PaneSection(
        t(QStringLiteral("The link")),
        {addressLine(url), copy, valued(QStringLiteral("deal-made-at"), t(QStringLiteral("Made")), deal_screens::when(link.created)),
         valued(QStringLiteral("deal-files"), t(QStringLiteral("Files")), files),
         valued(QStringLiteral("deal-asks"), t(QStringLiteral("Ask who's viewing")), link.watermark ? yes : no),
         valued(QStringLiteral("deal-saves"), t(QStringLiteral("Allow downloads")), link.downloads ? yes : no)});
}

// An unset _views means not read yet, which differs from an empty list, meaning nobody has opened
// the link. The order of the checks matters, as a failed read also leaves _views unset.
QWidget *DealLinkScreen::whoOpened(const DealLink &link) {
    QList<QWidget *> rows;
    auto note = [](const QString &text) {
        kit::SettingRowFields f;
        f.title = text;
        return row(QStringLiteral("deal-views-note"), std::move(f));
    };
    if (_error) {
        rows << note(*_error);
    } else if (!_views) {
        // Without the service's access nothing is read, and nothing is said.
        if (_s.store && _s.store->dealAccess(_space))
            rows << note(t(QStringLiteral("Looking…")));
    } else if (_views->empty()) {
        rows << note(t(QStringLiteral("Nobody has opened it yet.")));
    } else {
        // Caps the rows at viewsShown and takes them from the front, in the order the views came.
        const std::size_t shown = std::min(_views->size(), std::size_t(deal_screens::viewsShown));
        for (std::size_t i = 0; i < shown; ++i) {
            const DealView &v = (*_views)[i];
            kit::SettingRowFields f;
            f.icon = v.file ? lucide::fileText : lucide::eye;
            // A viewer who gave neither name nor email is "Someone", in the language in use.
            f.title = v.name.isEmpty() && v.email.isEmpty() ? t(QStringLiteral("Someone")) : v.who();
            f.subtitle = deal_screens::viewLine(v, link.files);
            rows << row(QStringLiteral("deal-view-%1").arg(i), std::move(f));
        }
    }
    const QString about =
        link.watermark ? QString()
                       : t(QStringLiteral("This link doesn't ask viewers who they are, so each view says only when and "
                                          "in what browser."));
    auto *s = new kit::PaneSection(t(QStringLiteral("Who opened it")), rows, QString(), about);
    s->setObjectName(QStringLiteral("deal-views"));
    return s;
}

// Offers what fits the link's state: an open one can be turned off, a revoked one turned on, and
// one gone for another reason opened for another week. Removing is offered in each state.
QWidget *DealLinkScreen::actions(const DealLink &link) {
    QPointer<DealLinkScreen> self(this);
    QList<QWidget *> rows;
    const bool off = _busy;
    // Wraps an action as a press handler and checks _busy at the moment of the press, so a second
    // press can't start another change while one is running.
    auto act = [self](std::function<QCoro::Task<void>(DealRooms &, const DealAccess &)> action) {
        return [self, action] {
            if (self && !self->_busy)
                self->run(action);
        };
    };
    // The handlers outlive this call and its reference parameter, so they capture this copy.
    const DealLink shown = link;
    if (!link.gone) {
        kit::SettingRowFields f;
        f.icon = lucide::unlink;
        f.title = t(QStringLiteral("Turn the link off"));
        f.subtitle = t(QStringLiteral("Nobody can open it until you turn it on again."));
        // Turning off and on passes false or true and no lifetime. Renewing does the reverse: it
        // passes a week and leaves the on/off argument empty.
        f.onPress = off ? std::function<void()>() : act([shown](DealRooms &r, const DealAccess &a) {
            return r.change(shown, a.base, a.signer, std::nullopt, false);
        });
        f.disabled = off;
        rows << row(QStringLiteral("deal-off"), std::move(f));
    } else if (*link.gone == QStringLiteral("revoked")) {
        rows << pressRow(QStringLiteral("deal-on"), lucide::link, t(QStringLiteral("Turn the link on")),
                         off ? std::function<void()>() : act([shown](DealRooms &r, const DealAccess &a) {
                             return r.change(shown, a.base, a.signer, std::nullopt, true);
                         }),
                         off);
    } else {
        rows << pressRow(QStringLiteral("deal-renew"), lucide::clock, t(QStringLiteral("Open it for another week")),
                         off ? std::function<void()>() : act([shown](DealRooms &r, const DealAccess &a) {
                             return r.change(shown, a.base, a.signer, DealLife::week, std::nullopt);
                         }),
                         off);
    }
    kit::SettingRowFields f;
    f.icon = lucide::trash;
    f.title = t(QStringLiteral("Remove the link"));
    f.onPress = off ? std::function<void()>() : [self] {
        if (self && !self->_busy)
            self->askRemove();
    };
    f.disabled = off;
    rows << row(QStringLiteral("deal-remove"), std::move(f));
    return new kit::PaneSection(QString(), rows);
}

// The link is read when the question is put and kept for the answer, so a rebuild in between
// doesn't change which link is removed.
void DealLinkScreen::askRemove() {
    QPointer<DealLinkScreen> self(this);
    const DealLink shown = link();
    kit::ChoicesOptions o;
    o.title = t(QStringLiteral("Remove this link? It stops opening, and who opened it is forgotten. The files stay in "
                               "the space."));
    kit::common::showChoices(this,
                             {kit::Choice{QStringLiteral("Remove"), lucide::trash,
                                          [self, shown] {
                                              if (self)
                                                  self->run(
                                                      [shown](DealRooms &r, const DealAccess &a) {
                                                          return r.remove(shown, a.base, a.signer);
                                                      },
                                                      true);
                                          },
                                          true}},
                             o);
}

// Starts the work and lets go of the task, for callers that are plain press handlers.
void DealLinkScreen::run(std::function<QCoro::Task<void>(DealRooms &, const DealAccess &)> action, bool closeAfter) {
    auto running = runNow(std::move(action), closeAfter);
    Q_UNUSED(running);
}

// Runs one change with the buttons disabled. The action is taken by value and so lives in the
// coroutine, along with the link it captured, until the work ends.
QCoro::Task<void> DealLinkScreen::runNow(std::function<QCoro::Task<void>(DealRooms &, const DealAccess &)> action,
                                         bool closeAfter) {
    QPointer<DealLinkScreen> self(this);
    QPointer<DealRooms> rooms = _s.rooms;
    const std::optional<DealAccess> access = _s.store ? _s.store->dealAccess(_space) : std::nullopt;
    if (!access || !rooms) {
        say(t(QString::fromLatin1(deal_screens::notConnected())), true);
        co_return;
    }
    _busy = true;
    rebuild();
    bool done = false;
    try {
        // The access is passed by reference, which holds through the wait because access is a
        // local of this coroutine.
        auto acting = action(*rooms, *access);
        co_await std::move(acting);
        done = true;
    } catch (const std::exception &e) {
        stelvane::logCaught(u"files", QStringLiteral("a share link change failed"));
        if (self)
            self->say(failureText(e), true);
    }
    if (!self)
        co_return;
    self->_busy = false;
    // Closes the page only after success, so a failed removal leaves it open with its buttons
    // enabled again. If the page isn't visible it is rebuilt instead of closed.
    if (done && closeAfter && self->isVisible()) {
        self->leave();
        co_return;
    }
    self->rebuild();
}

// Takes the link once and hands it to all three sections, so they describe the same state.
void DealLinkScreen::rebuild() {
    const DealLink now = link();
    dropFrom(0);
    addSection(theLink(now));
    addSection(whoOpened(now));
    addSection(actions(now));
}

void shareAsLink(QWidget *context, FilesChannel space, std::vector<SpaceFile> files, DealScreenServices services,
                 QString defaultTitle) {
    // A folder can turn out to hold no files. This is told in a toast before any page is built, so
    // the share page starts with at least one file.
    if (files.empty()) {
        kit::common::toast(context, t(QStringLiteral("There are no files here to share yet.")));
        return;
    }
    kit::common::push(context, new DealShareScreen(std::move(space), std::move(files), std::move(services),
                                                   std::move(defaultTitle)));
}

// Used both from outside and by the share page's "Shared links" row, which passes on its own space
// and services.
void openDealLinks(QWidget *context, FilesChannel space, DealScreenServices services) {
    kit::common::push(context, new DealLinksScreen(std::move(space), std::move(services)));
}

} // namespace quorvel

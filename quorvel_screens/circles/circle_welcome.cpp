/*
 * Takes a circle's welcome from its settings to the people who see it: rows and sheets that choose
 * spaces, a page that edits the words, a card that shows them to a reader and a line that greets
 * someone who joined. A change starts at a row, passes through a sheet or the page into a
 * coroutine and ends in a setter of Circles. The widgets may be gone before such a coroutine ends,
 * so the callbacks carry copies and QPointers and test the pointers before use. The page, the card
 * and the line get their fonts and inks in applyTokens(), and the greeting line also lays itself
 * out again there because its sizes follow the font.
 */
#include "quorvel_screens/circles/circle_welcome.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {
// The section's, page's and views' words in the language in use; a
// placeholder in braces is filled after the words are looked up.
QString welcomeWords(const char *text) { return stelvane::words::t(QString::fromUtf8(text)); }
QString welcomeWordsWith(const char *text, const char *key, const QString &value) {
    return welcomeWords(text).replace(QString::fromUtf8(key), value);
}
} // namespace

namespace circle_welcome {

// The name is trimmed for the test only. One made of spaces counts as none and becomes "Someone";
// any other is shown as it came.
QString greetWords(const CircleSystemNote &note) {
    const QString name = note.n.trimmed().isEmpty() ? welcomeWords("Someone") : note.n;
    return welcomeWordsWith("{name} just joined. Say hello!", "{name}", name);
}

QString waveWords(const CircleSystemNote &note) {
    // The words end in the waving hand, U+1F44B.
    if (note.n.trimmed().isEmpty())
        return welcomeWords("Welcome! \xF0\x9F\x91\x8B");
    // A nameless note got a sentence of its own above, so "Someone" does not turn up in a welcome.
    return welcomeWordsWith("Welcome, {name}! \xF0\x9F\x91\x8B", "{name}", note.n);
}

// The parameters are taken by value because the coroutine can outlast its caller's variables while
// it waits. False stands for each way of not saving: no circles left, a refusal or an exception.
QCoro::Task<bool> saveWelcomeWords(QPointer<Circles> circles, Circle circle, QString words) {
    if (!circles)
        co_return false;
    // The page may have been open for a while, so the circle is looked up again by its seed. The
    // welcome space below then comes from the manifest of now, and saving words does not bring
    // back a space chosen earlier. The caller's copy serves only when the seed is not found.
    Circle now = circle;
    if (const Circle *c = circles->bySeed(circle.seed))
        now = *c;
    const std::optional<QString> space = CircleWelcome::welcomeSpace(now.manifest);
    try {
        // Awaited inside the try, so that an exception thrown after a wait is caught here as well
        // as one thrown at the start.
        auto t = circles->setWelcome(now, space, std::move(words));
        co_return co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("welcome not saved: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

namespace {

// An id that matches no space in the manifest reads "None", just as a missing id does, so a row
// does not show a bare id.
QString spaceValue(const CircleManifest &m, const std::optional<QString> &id) {
    if (!id)
        return welcomeWords("None");
    for (const CircleSpace &s : m.spaces)
        if (s.id == *id)
            return QStringLiteral("# ") + s.name;
    return welcomeWords("None");
}

// Names the setting a sheet changes: pickSpace() picks its setter by it, and only the system sheet
// warns that a space becomes read-only.
enum class SpaceSheet { welcome, greet, system };

// Runs after a choice in a sheet; an empty space clears the setting. The words matter only for the
// welcome sheet.
QCoro::Task<void> pickSpace(QPointer<Circles> circles, Circle circle, SpaceSheet sheet, std::optional<QString> space,
                            QString words) {
    if (!circles)
        co_return;
    // A sheet can stand open while the circle changes, so the setter gets the circle as it is
    // known now, and the sheet's copy only when the seed is not found.
    Circle now = circle;
    if (const Circle *c = circles->bySeed(circle.seed))
        now = *c;
    try {
        // The outcome shows in the rebuilt settings; a refusal changes nothing.
        if (sheet == SpaceSheet::welcome) {
            // The setter takes the space and the words together, so a choice of space has to send
            // the words along or it would send none.
            auto t = circles->setWelcome(now, space, words);
            co_await std::move(t);
        } else if (sheet == SpaceSheet::greet) {
            auto t = circles->setGreetSpace(now, space);
            co_await std::move(t);
        } else {
            auto t = circles->setSystemSpace(now, space);
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("welcome space not set: %1").arg(QString::fromUtf8(e.what())));
    }
}

void showSpaceSheet(QWidget *context, QPointer<Circles> circles, const Circle &circle, SpaceSheet sheet,
                    const QString &title, std::optional<QString> current, stelvane::icons::LucideIcon icon) {
    // A reference into the caller's circle, good only while the sheet is being built. The choices
    // run later and therefore capture copies.
    const CircleManifest &m = circle.manifest;
    const QString words = CircleWelcome::welcomeText(m);
    QList<kit::Choice> choices;
    // "None" carries the check mark when nothing is set. The task pickSpace() returns is not kept:
    // a QCoro task starts at once and runs on without its object, which is why pickSpace() catches
    // exceptions itself.
    choices << kit::Choice{welcomeWords("None"), current ? lucide::x : lucide::check,
                           [circles, circle, sheet, words] { pickSpace(circles, circle, sheet, std::nullopt, words); }};
    for (const CircleSpace &s : m.ordered()) {
        // Spaces of files are left out of all three sheets.
        if (s.kind.id() == SpaceKind::Files)
            continue;
        // Copied out of the loop, because the choice is run long after s is gone.
        const QString id = s.id;
        // The hint stands only where the choice would change something: in the system sheet, on a
        // space that others can still write in.
        const bool note = sheet == SpaceSheet::system && !readOnlyOf(s);
        // An empty current is equal to no id, so in that case no space is checked and the mark
        // stays on "None" alone.
        choices << kit::Choice{QStringLiteral("# ") + s.name, current == id ? lucide::check : icon,
                               [circles, circle, sheet, id, words] { pickSpace(circles, circle, sheet, id, words); },
                               false, {}, note ? welcomeWords("It becomes read-only") : QString()};
    }
    kit::ChoicesOptions o;
    o.title = title;
    kit::common::showChoices(context, choices, o);
}

} // namespace

// Builds the settings from the circle as it is at the call and hands back widgets without a parent
// for the caller to place. They do not follow later changes; new values need a new call.
QList<QWidget *> circleWelcomeSection(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                                      std::function<void(QString spaceId)> openSpace) {
    // The rows' actions open pages and sheets over this widget later on, so they hold it weakly
    // and do nothing once it is gone.
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    const QString words = CircleWelcome::welcomeText(m);
    const std::optional<QString> welcome = CircleWelcome::welcomeSpace(m), system = CircleWelcome::systemSpace(m),
                                 greet = CircleWelcome::greetSpace(m);
    // Without circles both are false, and the rows are still built, with their values and without
    // actions.
    const bool changes = circles && circles->can(circle, CirclePerm::circle);
    const bool spaces = circles && circles->can(circle, CirclePerm::spaces);
    QList<QWidget *> out;
    if (!changes)
        out << new kit::SettingsCallout(std::nullopt,
                                        welcomeWordsWith("Whoever has Change the circle sets {circle}'s welcome.", "{circle}", m.name));
    // An empty onPress is passed on as it is, so the same rows serve those who may change the
    // welcome and those who may only read it.
    auto row = [](const QString &key, stelvane::icons::LucideIcon icon, const QString &title, const QString &subtitle,
                  const QString &value, std::function<void()> onPress, int subtitleLines = 0) {
        kit::SettingRowFields f;
        f.icon = icon;
        f.title = title;
        f.subtitle = subtitle;
        f.subtitleLines = subtitleLines;
        f.value = value;
        f.onPress = std::move(onPress);
        auto *r = new kit::SettingRow(std::move(f));
        r->setObjectName(key);
        return r;
    };
    // Left empty unless the permission is there. The sections below use them without asking again.
    std::function<void()> editWords, pickWelcome, pickGreet, pickSystem;
    if (changes) {
        editWords = [guard, circles, circle, words] {
            if (!guard)
                return;
            // The page gets only the words and a function to save them; it knows nothing of
            // circles. The function returns the task whose result tells the page whether to close.
            kit::common::push(guard, new CircleWelcomeWords(words, [circles, circle](QString text) {
                                  return saveWelcomeWords(circles, circle, std::move(text));
                              }));
        };
        pickWelcome = [guard, circles, circle, welcome] {
            if (guard)
                showSpaceSheet(guard, circles, circle, SpaceSheet::welcome, welcomeWords("Where do new members land?"),
                               welcome, lucide::messageSquare);
        };
        pickGreet = [guard, circles, circle, greet] {
            if (guard)
                showSpaceSheet(guard, circles, circle, SpaceSheet::greet, welcomeWords("Where are new members greeted?"),
                               greet, lucide::messageSquare);
        };
    }
    // The system space needs both permissions, as choosing it can also make a space read-only.
    // Someone who may change the circle but not its spaces can pick the welcome and greeting
    // spaces, but sees this row without an action.
    if (changes && spaces)
        pickSystem = [guard, circles, circle, system] {
            if (guard)
                showSpaceSheet(guard, circles, circle, SpaceSheet::system,
                               welcomeWords("Where are system messages written?"), system, lucide::scrollText);
        };
    out << new kit::PaneSection(
        welcomeWords("Welcome message"),
        {row(QStringLiteral("circle-welcome-text"), lucide::doorOpen,
             words.isEmpty() ? welcomeWords("Write a welcome") : welcomeWords("Welcome message"), words, {}, editWords,
             3), // the words themselves, three lines at most
         row(QStringLiteral("circle-welcome-space"), lucide::messageSquare, welcomeWords("Welcome space"),
             welcomeWords("Where new members land, and where the welcome is shown"), spaceValue(m, welcome), pickWelcome),
         row(QStringLiteral("circle-greet-space"), lucide::userPlus, welcomeWords("Greet new members"),
             welcomeWords("When someone joins, a line in this space asks everyone to say hello"), spaceValue(m, greet),
             pickGreet)},
        welcomeWords("Shown to each new member at the top of the welcome space, which the circle opens on for them. "
                    "Write {name} where their name goes."));
    out << new kit::PaneSection(
        welcomeWords("System messages"),
        {row(QStringLiteral("circle-system-space"), lucide::scrollText, welcomeWords("System space"), {},
             spaceValue(m, system), pickSystem)},
        welcomeWords("A read-only space where each member's app writes who joined, who was kicked or banned and who "
                    "became or stopped being an admin. Only the owner and admins post there, so it suits announcements "
                    "too."));
    // Lists each read-only space in the circle's own order, whichever way it came to be read-only.
    QList<QWidget *> readOnly;
    for (const CircleSpace &s : m.ordered()) {
        if (!readOnlyOf(s))
            continue;
        const QString id = s.id;
        std::function<void()> open;
        // Without the permission for spaces, or with no openSpace given, the row only names the
        // space.
        if (spaces && openSpace)
            open = [openSpace, id] { openSpace(id); };
        // A space can be both at once. The system label is tested first and wins then.
        readOnly << row(QStringLiteral("circle-readonly-") + id, lucide::lock, QStringLiteral("# ") + s.name,
                        id == system    ? welcomeWords("System messages")
                        : id == welcome ? welcomeWords("Welcome space")
                                        : QString(),
                        {}, open);
    }
    // Counted before the "None yet." label goes into the same list; otherwise an empty circle
    // would read "Read-only spaces · 1".
    const int count = int(readOnly.size());
    if (readOnly.isEmpty()) {
        auto *none = new QLabel(welcomeWords("None yet."));
        none->setTextFormat(Qt::PlainText);
        none->setContentsMargins(16, 12, 16, 12);
        readOnly << none;
    }
    out << new kit::PaneSection(welcomeWordsWith("Read-only spaces · {count}", "{count}", QString::number(count)), readOnly,
                                welcomeWords("Only the owner and admins can post in these: announcements, rules, system "
                                            "messages. The relay holds everyone else to it too. Make a space read-only "
                                            "in its settings."));
    return out;
}

} // namespace circle_welcome

namespace {
// The field's rounded ground; a press anywhere in it focuses the field.
class WordsGround : public QWidget {
public:
    // The layout makes the field a child of the ground, so the plain pointer lasts as long as it
    // is needed.
    explicit WordsGround(QPlainTextEdit *field) : _field(field) {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(10, 8, 10, 8);
        lay->addWidget(field);
        // The 96 pixels the page gives the field at least, plus the margins of 8 above and below:
        // 112.
        setMinimumHeight(112);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-paper-3")));
        const double r = t->radius(QStringLiteral("md"));
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    // The field takes the presses on itself; this one catches those on the margins around it.
    void mousePressEvent(QMouseEvent *) override { _field->setFocus(Qt::MouseFocusReason); }

private:
    QPlainTextEdit *_field;
};

// Ties the save to the page that may be closed while it runs. An exception counts as a refusal,
// and done is called only when the page still exists, so it may use the page's members.
QCoro::Task<void> saveWordsFor(QPointer<CircleWelcomeWords> page, std::function<QCoro::Task<bool>(QString)> save,
                               QString words, std::function<void(bool)> done) {
    bool ok = false;
    try {
        auto t = save(std::move(words));
        ok = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("welcome not saved: %1").arg(QString::fromUtf8(e.what())));
    }
    if (page)
        done(ok);
}
} // namespace

// Builds the page around one text field and a Save row; save is whatever task the caller wants run
// with the text. Words that are too long already are cut before the field shows them.
CircleWelcomeWords::CircleWelcomeWords(QString words, std::function<QCoro::Task<bool>(QString)> save, QWidget *parent)
    : Restyled(parent), _save(std::move(save)) {
    setObjectName(QStringLiteral("circle-welcome-words"));
    setProperty("usagePage", QString::fromLatin1(usage));
    _field = new QPlainTextEdit;
    _field->setObjectName(QStringLiteral("circle-welcome-field"));
    _field->setPlainText(words.left(CircleWelcome::mostWelcomeChars));
    _field->setPlaceholderText(welcomeWords("Welcome, {name}! Say hello in # general, and read # rules first."));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setMinimumHeight(96);
    // At most 1000 characters: longer input is cut while typing.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        // The size counts UTF-16 units, so the waving hand U+1F44B takes two of them. A paste that
        // brings the text to 1200 keeps the first 1000.
        const QString text = _field->toPlainText();
        if (text.size() > CircleWelcome::mostWelcomeChars) {
            // setPlainText() would send textChanged again and enter this function a second time,
            // so the field is kept quiet while it is cut.
            const QSignalBlocker quiet(_field);
            _field->setPlainText(text.left(CircleWelcome::mostWelcomeChars));
            // setPlainText() puts the cursor at the start. Without this step the next typed letter
            // would land in front of the text.
            _field->moveCursor(QTextCursor::End);
        }
    });
    kit::SettingRowFields f;
    f.icon = lucide::check;
    f.title = welcomeWords("Save");
    QPointer<CircleWelcomeWords> self(this);
    f.onPress = [self] {
        if (self)
            self->save();
    };
    auto *saveRow = new kit::SettingRow(std::move(f));
    saveRow->setObjectName(QStringLiteral("circle-welcome-save"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 32);
    col->setSpacing(16);
    col->addWidget(new kit::PaneSection(QString(), {new WordsGround(_field)},
                                        welcomeWords("Each new member sees this at the top of the welcome space. {name} "
                                                    "is their name. Leave it empty for none.")));
    col->addWidget(new kit::PaneSection(QString(), {saveRow}));
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    // Left unfilled so that the page's own ground is seen behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    brisomar::QuorvelPageOptions o;
    o.heading = welcomeWords("Welcome message");
    o.body = scroll;
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

bool CircleWelcomeWords::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The first show only, so that coming back to the page does not pull the focus away from where
    // the user left it.
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        // Put off to the next turn of the event loop, when the show is through. With the page as
        // its context the call is dropped if the page goes first.
        QTimer::singleShot(0, this, [this] { _field->setFocus(Qt::OtherFocusReason); });
    }
    return handled;
}

void CircleWelcomeWords::applyTokens(const brisomar::Tokens &t) {
    QPalette p = _field->palette();
    // The field paints no ground of its own, or it would cover the rounded one that WordsGround
    // draws behind it.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, t.color(QStringLiteral("app-ink")));
    p.setColor(QPalette::PlaceholderText, t.color(QStringLiteral("app-ink-3")));
    _field->setPalette(p);
    _field->setFont(kit::pageText(t, t.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this)).font());
}

// Runs one save at a time: a second press on Save while the first is under way does nothing.
void CircleWelcomeWords::save() {
    if (_saving || !_save)
        return;
    _saving = true;
    QPointer<CircleWelcomeWords> self(this);
    // Closed only once the circle took the words: a refusal keeps them here.
    saveWordsFor(self, _save, _field->toPlainText().trimmed(), [self](bool ok) {
        if (!self)
            return;
        // Cleared before the outcome is looked at, so that after a refusal the words are still in
        // the field and Save works again.
        self->_saving = false;
        if (!ok) {
            kit::common::toast(self, welcomeWords("Couldn't change the circle"), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
            return;
        }
        // The user may have gone on to another page while the save ran. Only when this page's
        // route is still the current one is it popped; otherwise the pop would close that other
        // page.
        if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Route::of(self) == nav->current())
            nav->maybePop();
    });
}

// The words are made for this reader once, here, and kept in _words. A change of the circle's
// welcome or of the reader's name needs a new card.
CircleWelcomeCard::CircleWelcomeCard(const Circle &circle, const QString &readerName, QWidget *parent)
    : Restyled(parent), _words(welcomeFor(CircleWelcome::welcomeText(circle.manifest), readerName)) {
    setObjectName(QStringLiteral("circle-welcome-card"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *icon = new brisomar::AppIcon(lucide::doorOpen, 18);
    icon->setObjectName(QStringLiteral("circle-welcome-icon"));
    head->addWidget(icon);
    _title = welcomeWordsWith("Welcome to {circle}", "{circle}", circle.manifest.name);
    auto *title = new QLabel(_title);
    title->setObjectName(QStringLiteral("circle-welcome-title"));
    title->setTextFormat(Qt::PlainText);
    // A long circle name must not widen the card, so the label takes the width it is given and
    // event() cuts the title to it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(title, 1);
    col->addLayout(head);
    // With no words the card is the title alone and has no second label, so applyTokens() has to
    // test what it finds by name.
    if (!_words.isEmpty()) {
        auto *words = new QLabel(_words);
        words->setObjectName(QStringLiteral("circle-welcome-words"));
        words->setTextFormat(Qt::PlainText);
        words->setWordWrap(true);
        col->addWidget(words);
    }
}

// The cut starts from _title each time, as the label itself may hold a shortened one. Setting the
// text can ask for another layout, but QLabel does nothing when the text is equal, so this
// settles.
bool CircleWelcomeCard::event(QEvent *e) {
    if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
        if (auto *title = findChild<QLabel *>(QStringLiteral("circle-welcome-title")))
            title->setText(title->fontMetrics().elidedText(_title, Qt::ElideRight, std::max(0, title->width())));
    return Restyled::event(e);
}

void CircleWelcomeCard::applyTokens(const brisomar::Tokens &t) {
    const double scale = stelvane::view::textScaleAt(this);
    const QColor ink = t.color(QStringLiteral("app-ink")), ink2 = t.color(QStringLiteral("app-ink-2"));
    if (auto *title = findChild<QLabel *>(QStringLiteral("circle-welcome-title")))
        kit::inkLabel(title, kit::pageText(t, t.fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false, 0,
                                           QStringLiteral("bold")),
                      ink);
    if (auto *words = findChild<QLabel *>(QStringLiteral("circle-welcome-words")))
        kit::inkLabel(words, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, ink2), ink2);
    if (auto *icon = findChild<brisomar::AppIcon *>(QStringLiteral("circle-welcome-icon")))
        icon->setColor(t.color(QStringLiteral("app-accent")));
}

void CircleWelcomeCard::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(t->color(QStringLiteral("app-paper-2")));
    const double r = t->radius(QStringLiteral("lg"));
    // Half a pixel in, so that the 1-pixel line falls on whole pixels and stays inside the card.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

namespace {
// Used twice: between the icon and the words, and between that line and the pill under it.
constexpr int kGreetGap = 8;
// At a text scale of 1. applyTokens() keeps the scaled size in _iconPx, and the layout must use
// that one.
constexpr int kIcon = 16;
// The wave pill's paddings, beside and above the icon and word.
constexpr int kPillSide = 12, kPillHigh = 6;

// The height of the words' lines as the label lays them out, which can
// pass their line spacing.
int greetTextHeight(const QFontMetrics &m, int lines) {
    // Measures a sample with a tall and a hanging letter on each row, "Xg" over "Xg" for two
    // lines, in a rectangle too large to clip it. The larger of this and the plain line spacing is
    // taken, so the last line's tails are not cut off.
    const QString rows = QStringList(std::max(1, lines), QStringLiteral("Xg")).join(QLatin1Char('\n'));
    return std::max(lines * m.lineSpacing(), m.boundingRect(QRect(0, 0, 100000, 100000), 0, rows).height());
}
} // namespace

// Icon, words and pill are placed by hand in place() and not by a layout, so anything that changes
// their size or order has to lead there.
CircleGreetLine::CircleGreetLine(const CircleSystemNote &note, std::function<void()> wave, QWidget *parent)
    : Restyled(parent), _text(circle_welcome::greetWords([&] {
          // The peer's name isolated, so its direction leaves the words around it be.
          CircleSystemNote shown = note;
          // U+2068 and U+2069 open and close the isolate. An empty name gets no marks: with them
          // it would no longer look empty to greetWords(), which then could not put "Someone" in
          // its place.
          if (!shown.n.isEmpty())
              shown.n = QChar(0x2068) + shown.n + QChar(0x2069);
          return shown;
      }())) {
    setObjectName(QStringLiteral("greet-%1-%2").arg(note.i).arg(note.at));
    _icon = new brisomar::AppIcon(lucide::userPlus, kIcon, this);
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _words = new QLabel(this);
    _words->setObjectName(QStringLiteral("greet-words"));
    _words->setTextFormat(Qt::PlainText);
    _words->setWordWrap(true);
    _words->setText(_text);
    // The pill is there only when the caller gave something to do on a wave. The measuring and
    // placing code tests _wave for that reason.
    if (wave) {
        _wave = new brisomar::BrisomarPressable(this);
        _wave->setObjectName(QStringLiteral("greet-wave-") + note.i);
        _wave->setHaptic(brisomar::HapticKind::light);
        _wave->setButton(true);
        _wave->setFocusable(true);
        _wave->setSemanticLabel(welcomeWords("Wave"));
        _wave->setOnTap(std::move(wave));
        _sparkles = new brisomar::AppIcon(lucide::sparkles, 14, _wave);
        // The icon sits on the pill and must let the press through to it.
        _sparkles->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPointer<CircleGreetLine> self(this);
        // Paints the pill's ground, its word and the focus ring; the sparkles are a widget of
        // their own on top. It reads the line's fonts and theme, so it holds the line weakly and
        // draws nothing without it.
        _wave->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!t)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            // Half the height makes both ends of the pill half circles at any text size.
            const double radius = box.height() / 2;
            p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
            p.setBrush(t->color(s.pressed || s.hovered ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
            p.drawRoundedRect(box, radius, radius);
            // The word after the icon's room (before it, right to left).
            const QColor ink = t->color(QStringLiteral("app-ink"));
            // place() sets the sparkles by the same pillWord(), so the painted word and the icon
            // beside it keep their distance.
            const QRectF word = self->pillWord(r.size());
            p.setFont(self->_pillFont);
            p.setPen(ink);
            p.drawText(word.translated(r.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, welcomeWords("Wave"));
            if (s.focused)
                brisomar::paintFocusRing(p, r, radius, 2, 2, brisomar::focusRingColorAt(self));
        });
    }
}

QSize CircleGreetLine::sizeHint() const { return {320, heightForWidth(320)}; }

// Foretells the height place() will need, so both must work with the same numbers. With an icon of
// 16 and a width of 320 the words have 320 - 16 - 8 - 16 = 280: a text of 278 stays on one line, a
// text of 300 takes two. More than two are not counted because place() shows no more.
int CircleGreetLine::heightForWidth(int width) const {
    const QFontMetrics m(_words->font());
    const int room = std::max(1, width - _iconPx - kGreetGap - 16);
    const int lines = m.horizontalAdvance(_text) + 2 > room ? 2 : 1;
    int h = std::max(_iconPx, greetTextHeight(m, lines));
    if (_wave)
        h += kGreetGap + int(std::ceil(QFontMetricsF(_pillFont).height())) + 2 * kPillHigh;
    // The 4 pixels place() leaves above the line, and as much below.
    return h + 2 * 4;
}

void CircleGreetLine::resizeEvent(QResizeEvent *) { place(); }

// Centres the icon, a gap of 6 and the word as one group and returns the word's part in the pill's
// coordinates. For a pill of 73, an icon of 14 and a word of 30 the group starts at (73 - 50) / 2
// = 11.5, so the word is at 31.5, or at 11.5 right to left with the icon after it.
QRectF CircleGreetLine::pillWord(QSizeF pill) const {
    const QFontMetricsF pm(_pillFont);
    const double icon = 14 * stelvane::view::textScaleAt(this);
    const double wordWidth = pm.horizontalAdvance(welcomeWords("Wave")) + 1;
    const double start = (pill.width() - (icon + 6 + wordWidth)) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? start : start + icon + 6, 0, wordWidth, pill.height()};
}

// Centred: the icon and words as one line (two at most, cut with an
// ellipsis), then the pill under them.
void CircleGreetLine::place() {
    const QFontMetrics m(_words->font());
    const int w = width();
    const int room = std::max(1, w - _iconPx - kGreetGap - 16);
    const int natural = m.horizontalAdvance(_text);
    // The 2 spare pixels keep a text that just fits from being wrapped by rounding;
    // heightForWidth() adds the same 2 when it counts the lines.
    const int wordsWidth = std::min(natural + 2, room);
    // At most two lines, broken at words (anywhere in a word too long for
    // one); the second ends in an ellipsis when more is left.
    QTextLayout layout(_text, _words->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QStringList broken;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid() && broken.size() < 2; l = layout.createLine()) {
        l.setLineWidth(wordsWidth);
        // The second line is given all the text that is left, not only what the layout put on it.
        // elidedText() can then tell whether it fits, and a result that differs from the rest
        // means something was cut.
        if (broken.size() == 1) {
            const QString rest = _text.mid(l.textStart()).trimmed();
            broken << m.elidedText(rest, Qt::ElideRight, wordsWidth);
            cut = broken.back() != rest;
            break;
        }
        // The space at the break is dropped, as it would push the centred line off its middle.
        broken << _text.mid(l.textStart(), l.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = broken.join(QLatin1Char('\n'));
    const int lines = std::max(1, int(broken.size()));
    // The label is touched only when its lines differ, since this runs at each resize.
    if (_words->text() != shown)
        _words->setText(shown);
    const int textHeight = greetTextHeight(m, lines);
    // A cut name stays a hover away.
    const QString tip = cut ? _text : QString();
    if (toolTip() != tip)
        setToolTip(tip);
    const int lineHeight = std::max(_iconPx, textHeight);
    const int whole = _iconPx + kGreetGap + wordsWidth;
    // The icon and the words are centred as one piece. In a width of 320 with words of 200 the
    // piece is 16 + 8 + 200 = 224 and starts at 48: words at 72 left to right; right to left the
    // words are at 48 and the icon at 256.
    const int start = (w - whole) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int top = 4;
    const int iconX = rtl ? start + wordsWidth + kGreetGap : start;
    const int wordsX = rtl ? start : start + _iconPx + kGreetGap;
    _icon->setGeometry(iconX, top + (lineHeight - _iconPx) / 2, _iconPx, _iconPx);
    _words->setGeometry(wordsX, top + (lineHeight - textHeight) / 2, wordsWidth, textHeight);
    _words->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (_wave) {
        const QFontMetricsF pm(_pillFont);
        const double icon = 14 * stelvane::view::textScaleAt(this);
        // Worked out from the same icon, gap and font as pillWord(), so the group fits with the
        // side paddings to spare.
        const int pillW = int(std::ceil(icon + 6 + pm.horizontalAdvance(welcomeWords("Wave")))) + 2 * kPillSide;
        const int pillH = int(std::ceil(pm.height())) + 2 * kPillHigh;
        _wave->setGeometry((w - pillW) / 2, top + lineHeight + kGreetGap, pillW, pillH);
        const QRectF word = pillWord(QSizeF(pillW, pillH));
        const double iconX = rtl ? word.right() + 6 : word.left() - 6 - icon;
        _sparkles->setIconSize(icon);
        _sparkles->setGeometry(QRectF(iconX, (pillH - icon) / 2, icon, icon).toRect());
    }
    // Tells a parent that does not ask for heightForWidth() how much room this width needs. A
    // resize that follows comes back with the same width and so the same height, and ends there.
    setMinimumHeight(heightForWidth(w));
}

bool CircleGreetLine::event(QEvent *e) {
    // The children's places are mirrored by hand, so Qt's own change of direction does not move
    // them.
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
    return Restyled::event(e);
}

void CircleGreetLine::applyTokens(const brisomar::Tokens &t) {
    const double scale = stelvane::view::textScaleAt(this);
    const QColor ink2 = t.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_words,
                  kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, ink2, std::nullopt, false, 0,
                                QStringLiteral("semibold")),
                  ink2);
    _icon->setColor(t.color(QStringLiteral("app-accent")));
    // Whole pixels, as the geometry is: a text scale of 1.5 makes the icon 24.
    _iconPx = int(std::round(kIcon * scale));
    _icon->setIconSize(_iconPx);
    if (_sparkles)
        _sparkles->setColor(t.color(QStringLiteral("app-accent")));
    _pillFont = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, std::nullopt, std::nullopt, false, 0,
                              QStringLiteral("semibold"))
                    .font();
    // Last, because place() measures with the words' font, _iconPx and _pillFont set above. The
    // parent's layout is then told that the size hints have changed.
    place();
    updateGeometry();
}

} // namespace quorvel

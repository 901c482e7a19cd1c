/*
 * Lets someone pick the people for a new message and opens the thread they share. Typing goes
 * through edited(), which redraws at once and starts a delayed search; the phone and the outside
 * networks then answer separately into _phone and _networks, and each answer redraws the list. The
 * chips, the Next buttons, the problem line and the rows are all made anew from _chosen, those two
 * results and the text in the field, so a change to any of them has to be followed by rebuild().
 * The searches and next() are coroutines that can outlast the screen, so they look at a QPointer
 * after waiting before they touch it.
 */
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/restyle.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/retro_buttons.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include <memory>
#include <vector>

namespace quorvel::conversation {

using people_parts::PeopleText;
using people_parts::PillButton;

namespace {

// The screen's words in the language in use.
QString composeWords(const char *text) { return stelvane::words::t(QString::fromUtf8(text)); }

// What the console's phone link says of a thread of several people.
QString oneFriendOnlyWords() { return composeWords("Only words to one friend can be sent from this computer yet"); }

// Chips that wrap onto further lines.
class ChipFlow : public QWidget {
public:
    ChipFlow() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share place(), so the height asked for and the lines really laid out
    // cannot drift apart.
    int heightForWidth(int w) const override { return place(w, false); }
    // A flow that is still very narrow is measured as if it were 200 wide, so it does not ask for
    // a line per chip before it has its real width.
    QSize sizeHint() const override { return {width(), place(std::max(width(), 200), false)}; }
    QSize minimumSizeHint() const override { return {0, place(std::max(width(), 200), false)}; }
    // The chips are plain children without a layout, so whoever adds or hides one has to call
    // this.
    void relayout() {
        updateGeometry();
        place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override {
        // A chip's text took its font: the chips move and the flow's height follows.
        if (e->type() == QEvent::LayoutRequest) {
            place(width(), true);
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    // Fills lines from the start and returns the height they need, moving the chips only when
    // asked. At 200 wide, chips of 90, 80 and 60, each 28 high, go like this: the second starts at
    // 96 and ends at 176, the third would end at 242 and so drops to y = 34, and the height is 62.
    // Right to left the same sums are mirrored, which puts the first chip at x = 110.
    int place(int w, bool move) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QObject *o : children()) {
            auto *c = qobject_cast<QWidget *>(o);
            // rebuild() hides old chips that still wait for deletion; passing over them here keeps
            // them from taking up room.
            if (!c || c->isHidden())
                continue;
            const QSize s = c->sizeHint();
            // The test for x > 0 lets a chip wider than the flow stand alone on its line instead
            // of leaving an empty one above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (move)
                c->setGeometry(rtl ? w - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return line == 0 ? 0 : y + line;
    }
};

// One chosen person: avatar, label and a small "x"; a tap removes it.
class PersonChip : public QAbstractButton {
public:
    // The face, the words and the x let mouse events through, so a click on any of them counts as
    // a click on the button.
    PersonChip(const Person &person, QWidget *parent = nullptr) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("chip-") + person.address);
        setAccessibleName(composeWords("Remove ") + person.label());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 3, 8, 3);
        row->setSpacing(6);
        auto *face = new kit::Avatar(
            {kit::FacePerson{person.address, person.name.value_or(QString()), person.photo.value_or(QString())}}, 22);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(face);
        auto *label = new PeopleText(person.label(), QStringLiteral("sm"), QStringLiteral("app-ink"), 500);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setElided(true);
        // The label gets its real font after it is made, so its width cannot be settled here; the
        // filter does it when the font arrives.
        label->installEventFilter(this);
        _label = label;
        row->addWidget(label);
        auto *x = new brisomar::AppIcon(stelvane::icons::lucide::x, 12);
        x->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(x);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // A long name is cut at 220 pixels with an ellipsis.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _label && (e->type() == QEvent::FontChange || e->type() == QEvent::Polish)) {
            // Text 150 pixels wide gets 152, and text 400 wide is held at 220. The width is set
            // only when it differs, so repeated font events do not set off new layout rounds.
            const int w = std::min(220, _label->fontMetrics().horizontalAdvance(_label->text()) + 2);
            if (_label->minimumWidth() != w)
                _label->setFixedWidth(w);
        }
        return QAbstractButton::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn one pixel inside the edge, because the focus ring is 2 thick and half of it falls
        // outside the path.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, tk->color(QStringLiteral("app-paper-2")));
        p.setPen(QPen(tk->color(hasFocus() ? QStringLiteral("app-accent") : QStringLiteral("app-rule")), hasFocus() ? 2 : 1));
        p.drawPath(path);
    }

private:
    QLabel *_label = nullptr;
};

// Joins what is there, dropping both absent and empty parts, so no separator is left dangling.
// With a label and no address the result is the label alone.
QString detailOf(std::initializer_list<std::optional<QString>> parts) {
    QStringList kept;
    for (const std::optional<QString> &p : parts)
        if (p && !p->isEmpty())
            kept << *p;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

bool ComposeScreen::typedAddress(const QString &text) {
    // The anchors take in the whole text, so digits inside a name do not make it a number. A
    // no-break space is allowed, as numbers pasted from elsewhere may hold one.
    static const QRegularExpression number(QStringLiteral("\\A[+()\\-\\t\\n\\v\\f\\r \\x{a0}0-9.]{3,}\\z"));
    static const QRegularExpression mail(
        QStringLiteral("\\A[^@\\t\\n\\v\\f\\r \\x{a0}]+@[^@\\t\\n\\v\\f\\r \\x{a0}]+\\.[^@\\t\\n\\v\\f\\r \\x{a0}]+\\z"));
    const QString t = text.trimmed();
    return number.match(t).hasMatch() || mail.match(t).hasMatch();
}

// Escape closes the page only if it is the one on top and the navigator agrees to leave it;
// otherwise the key goes on to the parent.
void ComposeScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        auto *nav = stelvane::view::Navigator::of(this);
        stelvane::view::Route *route = stelvane::view::Navigator::routeOf(this);
        if (nav && route && nav->current() == route && nav->maybePop()) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

ComposeScreen::ComposeScreen(ComposeServices services, std::optional<QString> body, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _body(std::move(body)) {
    setObjectName(QStringLiteral("new-message"));
    // Counted under its own name by the usage watch.
    setProperty("usagePage", usagePage());
    auto *content = new QWidget;
    _content = content;
    auto *col = new QVBoxLayout(content);
    _col = col;
    col->setContentsMargins(16, 8, 16, 0);
    col->setSpacing(8);
    _chips = new ChipFlow;
    _chips->setObjectName(QStringLiteral("compose-chips"));
    col->addWidget(_chips);
    auto *problemLine = new PeopleText(QString(), QStringLiteral("sm"), QStringLiteral("danger"), 500);
    problemLine->setObjectName(QStringLiteral("compose-problem"));
    problemLine->setWordWrap(true);
    problemLine->hide();
    _problemLine = problemLine;
    col->addWidget(_problemLine);
    _to = new brisomar::BrisomarInput;
    _to->setObjectName(QStringLiteral("compose-to"));
    _to->setSemanticLabel(composeWords("To"));
    _to->setPlaceholder(composeWords("Name or number"));
    col->addWidget(_to);
    if (QLineEdit *edit = _to->lineEdit()) {
        // textEdited speaks for the user's typing and stays silent when code sets the text, so
        // setToText() and add() have to do the redraw and the search themselves.
        connect(edit, &QLineEdit::textEdited, this, [this] { edited(); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { submit(); });
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("compose-results"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 24);
    _rows->setSpacing(0);
    scroll->setWidget(list);
    _scroll = scroll;
    col->addWidget(scroll, 1);
    // Takes the room when the results' panel is away.
    col->addStretch(0);

    // Both looks of the button are made here and live side by side; applyLook() shows one of them,
    // and rebuild() gives both the same action.
    _next = new PillButton(composeWords("Next"), {}, true, std::nullopt, 2.0);
    _next->setObjectName(QStringLiteral("compose-next"));
    _next->setPaleWhenOff(true);
    _nextRetro = new brisomar::RetroButton;
    _nextRetro->setObjectName(QStringLiteral("compose-next-retro"));
    _nextRetro->setLabel(composeWords("Next"));
    _nextRetro->setAccessibleLabel(composeWords("Next"));
    _nextRetro->setBevelSize(32, 64, QMarginsF(12, 0, 12, 0));
    _nextRetro->hide();
    auto *nextBox = new QWidget;
    auto *nextLine = new QHBoxLayout(nextBox);
    nextLine->setContentsMargins(0, 0, 0, 0);
    nextLine->addWidget(_next);
    nextLine->addWidget(_nextRetro);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("New message");
    o.body = content;
    o.trailing = {nextBox};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    setFocusProxy(_to);
    rebuild();
    // The phone's answer to an empty text fills the list at once.
    search(QString());
}

bool ComposeScreen::event(QEvent *e) {
    // Style events come often, so the frames are changed only when the look differs from the one
    // last built.
    if (kit::isStyleEvent(e) && _bevelBuilt != kit::dialup::isDialup(this))
        applyLook();
    return QWidget::event(e);
}

void ComposeScreen::applyLook() {
    // Set before anything moves, so style events set off by the changes below find the look up to
    // date and do not start over.
    _bevelBuilt = kit::dialup::isDialup(this);
    // Both places are looked up before any widget moves, whether the field and the list stand bare
    // in the column or inside their frames.
    const int toAt = _col->indexOf(_well ? _well : static_cast<QWidget *>(_to));
    const int resultsAt = _col->indexOf(_panel ? _panel : _scroll);
    if (_bevelBuilt && !_well) {
        _well = new kit::DialupWell(_to);
        _well->setObjectName(QStringLiteral("compose-to-well"));
        _col->insertWidget(toAt, _well);
        _panel = kit::sunken(_scroll);
        _panel->setObjectName(QStringLiteral("compose-results-panel"));
        _col->insertWidget(resultsAt, _panel, 1);
        // Qt hides a widget that changes its parent, so the field and the list have to be shown
        // again after going in or out of a frame.
        _to->show();
        _scroll->show();
    } else if (!_bevelBuilt && _well) {
        // The field and the list come out of their frames before the frames go.
        _col->insertWidget(toAt, _to);
        _col->insertWidget(resultsAt, _scroll, 1);
        _to->show();
        _scroll->show();
        for (QWidget *frame : {_well, _panel}) {
            frame->hide();
            // The frames stay in the column until the event loop deletes them, hence the hide()
            // before it.
            frame->deleteLater();
        }
        _well = nullptr;
        _panel = nullptr;
    }
    _next->setVisible(!_bevelBuilt);
    _nextRetro->setVisible(_bevelBuilt);
    _col->setContentsMargins(16, 8, 16, _bevelBuilt ? 16 : 0);
    // The body takes the chrome's colour.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    // Outside the bevelled look the body paints no ground of its own and lets the page show
    // through.
    _content->setAutoFillBackground(_bevelBuilt && tk);
    if (_bevelBuilt && tk) {
        QPalette pal = _content->palette();
        pal.setColor(QPalette::Window, brisomar::DialupColors::of(*tk).chrome);
        _content->setPalette(pal);
    }
    // The row spacing comes from the theme, and the panel's visibility is decided there as well.
    rebuildRows();
}

ComposeScreen::~ComposeScreen() {
    if (_debounce)
        _debounce->stop();
}

QString ComposeScreen::toText() const {
    return _to->lineEdit() ? _to->lineEdit()->text() : QString();
}

void ComposeScreen::setToText(const QString &text) {
    if (_to->lineEdit())
        _to->lineEdit()->setText(text);
    edited();
}

bool ComposeScreen::typedNumber() const {
    return typedAddress(toText());
}

bool ComposeScreen::onePersonOnly() const {
    return _s.phone && _s.phone->standalone();
}

// The chosen people and a typed address, which Next would add.
static qsizetype peopleForNext(const QList<Person> &chosen, bool typed) { return chosen.size() + (typed ? 1 : 0); }

// Counts a typed address as though it were chosen. With one chip and a number in the field that
// makes 2, which is too many where only one person can be written to and fine elsewhere.
bool ComposeScreen::nextEnabled() const {
    const qsizetype people = peopleForNext(_chosen, typedNumber());
    return people > 0 && !(onePersonOnly() && people > 1);
}

void ComposeScreen::showProblem(const QString &words) {
    _problem = words;
    _problemLine->setText(words);
    _problemLine->setVisible(!words.isEmpty());
    if (!words.isEmpty())
        _problemLine->setAccessibleName(words);
}

// The redraw comes first and without delay, so the typed row and Next keep up with each keystroke
// while the search waits.
void ComposeScreen::edited() {
    rebuild();
    search(toText());
}

// Each call restarts the wait, so a burst of typing leads to one search, for the last text.
void ComposeScreen::search(const QString &text) {
    if (_debounce)
        _debounce->stop();
    // Raised at the call and not when the timer fires, so network answers to the earlier text are
    // void from the first new keystroke.
    const quint64 generation = ++_generation;
    if (!_debounce) {
        // Made once and reused. Its handler reads _pendingText and _generation when it fires, and
        // by then both belong to the latest call.
        _debounce = stelvane::Clock::instance().createTimer(this);
        connect(_debounce, &stelvane::Timer::timeout, this, [this] {
            const QString t = _pendingText;
            // A QCoro task starts at once and runs on after its Task object is gone, so dropping
            // it here lets both searches go on side by side.
            auto networks = searchNetworks(t, _generation);
            Q_UNUSED(networks);
            auto phone = searchPhone(t);
            Q_UNUSED(phone);
        });
    }
    Q_UNUSED(generation);
    _pendingText = text;
    _debounce->start(kDebounceMs);
}

// The text is taken by value because the coroutine outlives the caller's string. A searchContacts
// given by the services goes before the phone link; with neither, the result is empty and the
// phone's rows vanish.
QCoro::Task<void> ComposeScreen::searchPhone(QString text) {
    QPointer<ComposeScreen> self(this);
    ContactMaps found;
    try {
        if (_s.searchContacts) {
            auto t = _s.searchContacts(text);
            found = co_await std::move(t);
        } else if (_s.phone) {
            auto t = _s.phone->searchContacts(text);
            found = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        // A failed search leaves the rows as they were.
        if (self && self->_s.phone)
            self->_s.phone->devLog(QStringLiteral("compose"), QStringLiteral("search failed: ") + stelvane::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    self->_phone = found;
    self->rebuild();
}

// Asks every ready network at once and shows their answers together, when the last has come or the
// deadline has passed. An empty text asks none, and finish() then clears the rows of the search
// before.
QCoro::Task<void> ComposeScreen::searchNetworks(QString text, quint64 generation) {
    QPointer<ComposeScreen> self(this);
    const QList<OutsideNetwork> networks =
        text.trimmed().isEmpty() || !_s.readyNetworks || !_s.findPeople ? QList<OutsideNetwork>() : _s.readyNetworks();
    // Each network answers into its slot; the deadline ends the wait.
    struct Round {
        // One slot per network, so the rows follow the order of the networks and not that of the
        // answers.
        std::vector<QList<InboxContact>> kept;
        int waiting = 0;
        bool over = false;
        std::function<void()> finish;
    };
    auto round = std::make_shared<Round>();
    round->kept.resize(size_t(networks.size()));
    round->waiting = int(networks.size());
    // Called by the last answer and by the deadline; whichever comes first does the work and sets
    // over, and the other finds nothing left to do. A round of an older generation ends without
    // touching the list.
    round->finish = [self, round, generation] {
        if (round->over)
            return;
        round->over = true;
        if (!self || self->_generation != generation)
            return;
        QList<InboxContact> all;
        for (const QList<InboxContact> &k : round->kept)
            all << k;
        self->_networks = all;
        self->rebuild();
    };
    if (networks.isEmpty()) {
        round->finish();
        co_return;
    }
    stelvane::Timer *deadline = stelvane::Clock::instance().createTimer(this);
    // With three networks of which two have answered by now, those two are shown and the third is
    // turned away when it comes. The timer also fires after a complete round, and then merely
    // removes itself.
    connect(deadline, &stelvane::Timer::timeout, this, [round, deadline] {
        round->finish();
        deadline->deleteLater();
    });
    deadline->start(kNetworkWaitMs);
    // Everything is passed as a parameter and nothing is captured: parameters are kept in the
    // coroutine's own frame, while captures would die with this lambda when the function returns.
    auto one = [](std::shared_ptr<Round> round, size_t index,
                  std::function<QCoro::Task<QList<InboxContact>>(QString, QString)> find, QString network,
                  QString text) -> QCoro::Task<void> {
        QList<InboxContact> got;
        try {
            auto t = find(network, text);
            got = co_await std::move(t);
        } catch (const std::exception &) {
            got.clear(); // a failing network shows no rows
        }
        if (round->over)
            co_return;
        round->kept[index] = got.mid(0, kMostPerNetwork);
        // A network that failed is counted down too, so it does not hold the others back until the
        // deadline.
        if (--round->waiting == 0)
            round->finish();
    };
    for (qsizetype i = 0; i < networks.size(); ++i) {
        auto t = one(round, size_t(i), _s.findPeople, networks[i].id, text);
        Q_UNUSED(t);
    }
    co_return;
}

// The address decides whether someone is already chosen, so the same person under another name is
// not added twice. The field is emptied either way, and the search for an empty text brings the
// starting list back.
void ComposeScreen::add(const Person &person) {
    bool known = false;
    for (const Person &p : _chosen)
        known = known || p.address == person.address;
    if (!known)
        _chosen << person;
    if (_to->lineEdit())
        _to->lineEdit()->clear();
    rebuild();
    search(QString());
    // The focus returns to the field, since the tapped row is about to go and the next person may
    // be typed straight away.
    _to->setFocus(Qt::OtherFocusReason);
    if (_to->lineEdit())
        _to->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void ComposeScreen::removeChosen(const QString &address) {
    _chosen.removeIf([&](const Person &p) { return p.address == address; });
    rebuild();
}

// Return first turns a typed address into a chip and stops there; a second Return, with the field
// now empty, goes on to the thread. A name that is not an address goes to next(), which does
// nothing while nobody is chosen.
void ComposeScreen::submit() {
    if (typedNumber()) {
        add(Person{toText().trimmed(), std::nullopt, std::nullopt, std::nullopt});
        return;
    }
    auto t = next();
    Q_UNUSED(t);
}

QCoro::Task<void> ComposeScreen::next() {
    // Unlike submit(), this adds the typed address and carries on, so one press of Next is enough.
    if (typedNumber())
        add(Person{toText().trimmed(), std::nullopt, std::nullopt, std::nullopt});
    // While a thread is being looked up, _opening turns further presses away; otherwise two
    // presses could open it twice.
    if (_chosen.isEmpty() || _opening)
        co_return;
    QPointer<ComposeScreen> self(this);
    // A copy, because chips can be added or removed during the wait, and the thread found belongs
    // to the people asked for.
    const QList<Person> people = _chosen;
    QStringList addresses;
    for (const Person &p : people)
        addresses << p.address;
    if (onePersonOnly() && people.size() > 1) {
        showProblem(oneFriendOnlyWords());
        co_return;
    }
    // Set after the last early return above, and cleared on failure and on success alike, so a
    // failed try can be repeated.
    _opening = true;
    // Stays -1 when there is no service to ask, which then ends in the same message as a refusal.
    qint64 thread = -1;
    try {
        if (_s.threadFor) {
            auto t = _s.threadFor(addresses);
            thread = co_await std::move(t);
        } else if (_s.phone) {
            auto t = _s.phone->threadFor(addresses);
            thread = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_opening = false;
            if (self->_s.phone)
                self->_s.phone->devLog(QStringLiteral("compose"), QStringLiteral("no thread: ") + stelvane::errorText(e));
            self->showProblem(stelvane::errorText(e));
        }
        co_return;
    }
    if (!self)
        co_return;
    self->_opening = false;
    if (thread < 0) {
        // The phone link keeps no thread for this set of people.
        self->showProblem(people.size() > 1 ? oneFriendOnlyWords() : composeWords("Couldn't open this conversation"));
        co_return;
    }
    // The shell hands a draft over as the page's "draft".
    std::optional<QString> body = self->_body;
    // The text given to the constructor wins; the property is read late, so it can be set at any
    // time until the thread opens.
    if (!body && self->property("draft").isValid())
        body = self->property("draft").toString();
    if (self->_s.openThread)
        self->_s.openThread(self, thread, people, body);
}

// Brings the whole page in line with the present state. It may run from inside a chip's or a row's
// own handler, so old widgets are hidden and deleted later, never on the spot.
void ComposeScreen::rebuild() {
    // Chips.
    for (QObject *o : _chips->children())
        if (auto *w = qobject_cast<QWidget *>(o)) {
            w->hide();
            w->deleteLater();
        }
    QPointer<ComposeScreen> self(this);
    for (const Person &p : _chosen) {
        auto *chip = new PersonChip(p, _chips);
        // The handler keeps its own copy of the address, as removing the person destroys the entry
        // in _chosen it came from.
        const QString address = p.address;
        connect(chip, &QAbstractButton::clicked, this, [self, address] {
            if (self)
                self->removeChosen(address);
        });
        // A new child starts hidden and place() skips hidden ones, so each chip is shown before
        // relayout() runs.
        chip->show();
    }
    static_cast<ChipFlow *>(_chips)->relayout();
    _chips->setVisible(!_chosen.isEmpty());
    _to->setPlaceholder(_chosen.isEmpty() ? composeWords("Name or number") : composeWords("Add someone else"));
    // Said before Next is tried, and gone once the people can be written to.
    showProblem(onePersonOnly() && peopleForNext(_chosen, typedNumber()) > 1 ? oneFriendOnlyWords() : QString());
    if (nextEnabled()) {
        const auto go = [self] {
            if (!self)
                return;
            auto t = self->next();
            Q_UNUSED(t);
        };
        // The action holds the screen weakly and drops the task; next() reports its own failures
        // through showProblem().
        _next->setAction(go);
        _nextRetro->setOnPressed(go);
    } else {
        // An empty action means there is nobody to go on with, or more people than the phone link
        // can serve.
        _next->setAction({});
        _nextRetro->setOnPressed({});
    }
    rebuildRows();
}

// Builds one tappable line: face, name, an optional detail under it, and a mark at the end. The
// children let the mouse through, so a tap anywhere lands on the row.
QWidget *ComposeScreen::row(const QString &key, const Person &person, const QString &detail, std::function<void()> tap,
                            const QString &mark, QWidget *markWidget) {
    // Name and detail are joined by a comma into the words the row is given as a whole.
    auto *r = new people_parts::PressRow(person.label() + (detail.isEmpty() ? QString() : QStringLiteral(", ") + detail),
                                         std::move(tap));
    r->setObjectName(key);
    auto *line = new QHBoxLayout(r);
    // Spacing step 4 at the sides, step 2 and 2 px above and below; the
    // trailing mark a step 2 after the words.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme the two steps count as 16 and 8, which gives 16 at the sides, 8 + 2 = 10
    // above and below, and 8 before the mark.
    const int side = tk ? int(std::lround(tk->space(4))) : 16;
    const int edge = tk ? int(std::lround(tk->space(2))) + 2 : 10;
    const int markGap = tk ? int(std::lround(tk->space(2))) : 8;
    line->setContentsMargins(side, edge, side, edge);
    line->setSpacing(0);
    auto *face = new kit::Avatar(
        {kit::FacePerson{person.address, person.name.value_or(QString()), person.photo.value_or(QString())}}, 40);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(face);
    line->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new PeopleText(person.label(), QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    if (!detail.isEmpty()) {
        auto *second = new PeopleText(detail, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        second->setElided(true);
        second->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(second);
    }
    // The words take all the spare width, which pushes the mark to the far end and lets long names
    // be cut.
    line->addLayout(texts, 1);
    if (!mark.isEmpty()) {
        auto *m = new PeopleText(mark, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
        m->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addSpacing(markGap);
        line->addWidget(m);
    }
    if (markWidget) {
        markWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addSpacing(markGap);
        line->addWidget(markWidget);
    }
    return r;
}

void ComposeScreen::rebuildRows() {
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately;
    // the stretch at the end has no widget. The widget goes later because a tap's own callback may
    // have led here through add().
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<ComposeScreen> self(this);
    // A typed address comes first in the list, ahead of anything found.
    if (typedNumber()) {
        const QString typed = toText().trimmed();
        const Person p{typed, std::nullopt, std::nullopt, std::nullopt};
        _rows->addWidget(row(QStringLiteral("compose-typed"), p, composeWords("Send to ") + typed, [self, p] {
            if (self)
                self->add(p);
        }));
    }
    for (const auto &m : _phone) {
        Person p{m.value(QStringLiteral("address")).value_or(QString()), m.value(QStringLiteral("name")),
                 m.value(QStringLiteral("photo")), std::nullopt};
        const QString detail = detailOf({m.value(QStringLiteral("label")),
                                         m.value(QStringLiteral("address"))});
        _rows->addWidget(row(QStringLiteral("compose-person-") + p.address, p, detail, [self, p] {
            if (self)
                self->add(p);
        }));
    }
    // These rows open a conversation on their network at once instead of adding a chip, so they
    // are left out as soon as somebody has been chosen.
    if (_chosen.isEmpty()) {
        // Asked again at each redraw, because a network may have stopped being ready since it
        // answered; its contacts are then skipped below.
        const QList<OutsideNetwork> known = _s.readyNetworks ? _s.readyNetworks() : QList<OutsideNetwork>();
        for (const InboxContact &c : _networks) {
            const OutsideNetwork *network = nullptr;
            for (const OutsideNetwork &n : known)
                if (n.id == c.network)
                    network = &n;
            if (!network)
                continue;
            // The network's id goes before the contact's, so equal ids on two networks stay apart.
            const Person p{c.network + QLatin1Char(':') + c.id, c.name, c.avatar, std::nullopt};
            // A contact's number is preferred as the detail, and the handle stands in where there
            // is none.
            const QString detail = detailOf({network->name, c.number ? c.number : c.handle});
            const InboxContact contact = c;
            // The mark is the widget networkMark makes, or else the first letter of the network's
            // name in upper case.
            _rows->addWidget(row(QStringLiteral("on-") + c.network + QLatin1Char('-') + c.id, p, detail,
                                 [self, contact] {
                                     if (self && self->_s.openOn)
                                         self->_s.openOn(self, contact);
                                 },
                                 _s.networkMark ? QString() : network->name.left(1).toUpper(),
                                 _s.networkMark ? _s.networkMark(*network, 18) : nullptr));
        }
    }
    _rows->addStretch(1);
    // Under the chrome the list sits in its sunken panel only while it has rows.
    if (_panel) {
        // The stretch just added counts as one item, so an empty list has a count of 1 and each
        // row raises it.
        const bool any = _rows->count() > 1;
        _panel->setVisible(any);
    }
}

} // namespace quorvel::conversation

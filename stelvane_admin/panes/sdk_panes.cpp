/*
 * Shows SDK spaces in the console: one pane opens a kept space's room in the tabbed RoomAdmin
 * view, another adds a space to the SdkSpaces list from its link and owner's key. Input fields are
 * made once, in the constructors; the content around them comes from make functions that run again
 * on a rebuild. A pair made by SdkMakeCard goes through lookAfter into AddSdkPane's fields and
 * takes the same add() as typed input. Renaming and adding wait in coroutines, and each checks
 * after its wait that its widget is still there and shown.
 */
#include "stelvane_admin/panes/sdk_panes.h"

#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_texts.h"
#include "stelvane_admin/panes/room_cards.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/panes/space_room.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QScrollArea>

#include <stdexcept>

namespace stelvane::admin {
namespace {

namespace lucide = icons::lucide;
using brisomar::BrisomarInput;
using brisomar::Tokens;

const QColor kGold(0xF2C14E), kRed(0xF2766B);

// Layouts take whole pixels, so the theme's spacing step is rounded: a step of 12.5 gives 13.
int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

// A fixed text of the panes in the interface's language.
QString said(const char *english) { return stelvane::words::t(QString::fromUtf8(english)); }

// A surface whose content comes from a function, so that a card that is a plain QWidget can have a
// part it rebuilds without writing a class for it.
class SdkPart : public PaneSurface {
public:
    explicit SdkPart(std::function<QWidget *(const Tokens &)> make) : _make(std::move(make)) {}

protected:
    QWidget *make(const Tokens &t) override { return _make(t); }

private:
    std::function<QWidget *(const Tokens &)> _make;
};

// Makes an input that belongs to owner and outlives single builds of the content. It comes back
// hidden, and the build that places it has to call show(). An empty initial leaves the input's
// text alone.
BrisomarInput *field(QWidget *owner, const QString &key, const QString &label, const QString &placeholder,
                     bool autocorrect = true, bool password = false, const QString &initial = {}) {
    auto *f = new BrisomarInput(owner);
    // A child that is not in a layout yet would otherwise appear at the owner's top left corner as
    // soon as the owner is shown.
    f->hide();
    f->setObjectName(key);
    f->setFieldSize(brisomar::BrisomarFieldSize::md);
    f->setType(password ? brisomar::BrisomarInputType::password : brisomar::BrisomarInputType::text);
    if (!autocorrect)
        f->setAutocorrect(false);
    f->setPlaceholder(placeholder);
    f->setSemanticLabel(label);
    if (!initial.isEmpty())
        f->setInitialText(initial);
    return f;
}

// A field's label: upper-cased in the caption style, space-3 above and space-1 below.
QWidget *fieldLabel(const Tokens &t, const char *text) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, sp(t, 3), 0, sp(t, 1));
    l->addWidget(parts::label(said(text).toUpper(), [](const Tokens &tk) { return adminCaption(tk); }));
    return w;
}

// The insets leave the top at 0, because a panel's content starts with a field label that brings
// its own space above or with a card. The cast is unchecked and relies on parts::vbox giving its
// widget a box layout.
QWidget *panelBody(const Tokens &t, std::vector<QWidget *> children) {
    auto *w = parts::vbox(std::move(children));
    static_cast<QBoxLayout *>(w->layout())->setContentsMargins(sp(t, 3), 0, sp(t, 3), sp(t, 3));
    return w;
}

// Puts page in a vertical scroll area, which takes ownership of it. The page follows the
// viewport's width, so it has to cope with narrow sizes itself: there is no horizontal bar to
// reach what sticks out.
QWidget *scrolled(QWidget *page) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    // The panels hold the Tab stops; the scroll area shows no focus of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Both fills are turned off after setWidget(), since that call switches the page's
    // autoFillBackground on; set earlier, the page would paint over the pane's background.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// SdkPane

SdkPane::SdkPane(SdkSpaces &spaces, SdkSpace space, SharedScreens screens, std::function<void()> forgotten,
                 QWidget *parent)
    : PaneSurface(parent), _spaces(&spaces), _space(std::move(space)), _screens(std::move(screens)),
      _forgotten(std::move(forgotten)) {}

// Gives the RoomAdmin already made if there is one, else a waiting text while no room can be had,
// else a new RoomAdmin. The waiting text is not stored in _admin, so the next build asks for the
// room again.
QWidget *SdkPane::make(const Tokens &) {
    if (_admin)
        return _admin; // the view keeps its tabs and pages
    const HostedScreens &screens = *_screens;
    // sdkRoom may be unset, which counts as having no room. The screens object itself is read
    // without a check, so the pane must be given one.
    SpaceRoom *room = screens.sdkRoom ? screens.sdkRoom(_space) : nullptr;
    if (!room || !_spaces)
        return new AdminEmpty(space_texts::waiting(_space.space.name, true), lucide::wifi);
    RoomAdmin::Shape shape{room, lucide::code, kGold, sdk_texts::subtitle(_space), false, {}};
    // The makers below capture copies and not this, because RoomAdmin keeps its Shape, makers
    // included, for as long as it lives.
    const SdkSpace space = _space;
    const std::function<void()> forgotten = _forgotten;
    const QPointer<SdkSpaces> spaces = _spaces;
    shape.posting = {[room] { return static_cast<QWidget *>(new WhoPostsCard(room)); },
                    [space] { return static_cast<QWidget *>(new EmbedCard(space.link)); },
                    [spaces, space, forgotten] {
                        // RoomAdmin adds whatever a maker returns to its layout, so a list that is
                        // gone gives an empty widget and not a null pointer.
                        return spaces ? static_cast<QWidget *>(new SdkHereCard(*spaces, space, forgotten)) : new QWidget;
                    }};
    _admin = new RoomAdmin(std::move(shape), screens);
    return _admin;
}

// SdkHereCard

SdkHereCard::SdkHereCard(SdkSpaces &spaces, SdkSpace space, std::function<void()> forgotten, QWidget *parent)
    : QWidget(parent), _spaces(&spaces), _space(std::move(space)), _forgotten(std::move(forgotten)) {
    // The field starts with the name the space was handed over with, and Enter in it does the same
    // as the Save button.
    _as = field(this, "admin-sdk-as", said("Post as"), "Team", true, false, _space.as);
    _as->setMaxLength(SdkSpaces::kMostPostAs);
    _as->setOnSubmitted([this](const QString &) {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle. Failures therefore have to be dealt with inside rename(), as no caller sees
        // them.
        auto t = rename();
        Q_UNUSED(t);
    });
    auto *save = new AdminButton({said("Save"), std::nullopt, std::nullopt, false, [this] {
                                      auto t = rename();
                                      Q_UNUSED(t);
                                  }, "admin-sdk-save"});
    save->setObjectName("admin-sdk-save");
    auto *forget = new AdminButton({said("Forget on this computer"), lucide::trash, kRed, false,
                                    [this] { this->forget(); }, "admin-sdk-forget"});
    forget->setObjectName("admin-sdk-forget");
    // Runs again when the space's reach changes. The name field and both buttons are made outside
    // it, so each build places the same ones, while the note, head and texts are new.
    auto *body = new SdkPart([this, save, forget](const Tokens &t) -> QWidget * {
        _as->show();
        QWidget *reach = nullptr;
        // The red note appears only for a reason that has words in it. No reason, an empty one, or
        // a list that is gone leave reach null.
        if (const auto why = _spaces ? _spaces->reachProblem(_space.id) : std::nullopt; why && !why->isEmpty()) {
            auto *note = new AdminNote(sdk_texts::unreachable(_space, *why), lucide::wifi, kRed);
            note->setObjectName("admin-sdk-unreachable");
            reach = parts::vbox({note, parts::space(sp(t, 3))});
        }
        return parts::vbox({reach,
                            new AdminCardHead(lucide::keyRound, kGold, said("On this computer"),
                                              sdk_texts::openedAs(_space)),
                            parts::label(said("Post as"), "sm", "medium"), parts::space(sp(t, 1)),
                            parts::hbox({_as, parts::space(sp(t, 2)), save}, 0, {1, 0, 0}), parts::space(sp(t, 4)),
                            new AdminNote(said("The owner's key is kept in a file in Stelvane Admin's folder that "
                                               "only you can read. Forgetting the space here takes it off this "
                                               "computer; the space and everything in it go on."),
                                          lucide::lock),
                            parts::space(sp(t, 3)), parts::atStart(forget)});
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AdminCard(body));
    // The signal tells of any space in the list, so the id is compared first. With body as the
    // context object the connection ends when body is deleted, and the lambda can't run on a dead
    // one.
    connect(&spaces, &SdkSpaces::reachChanged, body, [this, body](const QString &id) {
        if (id == _space.id)
            body->rebuild();
    });
}

// Saves the typed name under the space's id and says in a toast how posts will be signed. The card
// may be deleted during the wait, so what is needed later is copied into locals first, and the
// members are reached through self afterwards.
QCoro::Task<void> SdkHereCard::rename() {
    QPointer<SdkHereCard> self(this);
    const QString id = _space.id;
    const QString text = _as->text();
    const QPointer<SdkSpaces> spaces = _spaces;
    try {
        // With the list gone there is nothing to save to, and the method ends without a toast.
        if (!spaces)
            co_return;
        auto renaming = spaces->rename(id, text);
        co_await std::move(renaming);
    } catch (const std::exception &) {
        // The failure is logged even when the card has gone; the toast needs a card on screen to
        // hang on.
        logCaught(u"admin", QStringLiteral("sdk rename"));
        if (self && stelvane::view::stillShown(self))
            brisomar::BrisomarToast::of(self).toast(said("Couldn't keep the name"), std::nullopt,
                                                    brisomar::BrisomarToastTone::danger);
        co_return;
    }
    if (!self || !stelvane::view::stillShown(self))
        co_return;
    // The name is read back from the list, so the toast shows what was kept and not what was
    // typed. If the id is no longer listed, it falls back to the name this card was made with.
    const auto now = spaces ? spaces->byId(id) : std::nullopt;
    brisomar::BrisomarToast::of(self).toast(sdk_texts::postsGoUnder(now ? now->as : self->_space.as));
}

// Only opens the question and returns; the removal hangs on the "Forget" choice, so closing the
// question without choosing leaves the list as it was.
void SdkHereCard::forget() {
    const QString id = _space.id;
    QPointer<SdkHereCard> self(this);
    auto forgetNow = [self, id, forgotten = _forgotten, spaces = _spaces] {
        auto body = [self, id, forgotten, spaces]() -> QCoro::Task<void> {
            try {
                if (!spaces)
                    co_return;
                auto removing = spaces->remove(id);
                co_await std::move(removing);
            } catch (const std::exception &) {
                logCaught(u"admin", QStringLiteral("sdk forget"));
                if (self && stelvane::view::stillShown(self))
                    brisomar::BrisomarToast::of(self).toast(said("Couldn't forget the space"), std::nullopt,
                                                            brisomar::BrisomarToastTone::danger);
                co_return;
            }
            if (forgotten)
                forgotten();
        };
        auto t = body();
        Q_UNUSED(t);
    };
    quorvel::kit::ChoicesOptions options;
    options.title = sdk_texts::forgetQuestion(_space);
    options.titleAsIs = true; // looked up before the name went in
    quorvel::kit::common::showChoices(this, {{"Forget", lucide::trash, forgetNow, true}}, options);
}

// AddSdkPane

AddSdkPane::AddSdkPane(SdkSpaces &spaces, std::function<void(const QString &)> added, QWidget *parent)
    : PaneSurface(parent), _spaces(&spaces), _added(std::move(added)) {
    // These four fields live as long as the pane, which is what carries typed text over the
    // rebuilds in add(). Autocorrect is off for link, key and relay, where a changed character
    // would make a different value. Of the four, the key alone starts the add on Enter.
    _link = field(this, "admin-add-link", said("The space's link"), "https://quorvel.net/join/#…", false);
    _key = field(this, "admin-add-key", said("The owner's key"), said("64 hex digits"), false, true);
    _key->setOnSubmitted([this](const QString &) { startAdd(); });
    _as = field(this, "admin-add-as", said("Post as"), "Team", true, false, "Team");
    _as->setMaxLength(SdkSpaces::kMostPostAs);
    _hub = field(this, "admin-add-hub", said("Relay"), "wss://relay.example.org/hub", false);
    // The card hands its pair back through lookAfter(), so it needs to know nothing of this pane.
    // It stays hidden until make() places it.
    _makeCard = new SdkMakeCard([this](const QString &link, const QString &key) { lookAfter(link, key); }, this);
    _makeCard->hide();
}

void AddSdkPane::lookAfter(const QString &link, const QString &key) {
    // Written as if typed: the fields stay the user's to edit.
    _link->controller()->setValue(link);
    // add() reads its input from the fields, so both must be filled before startAdd(). "Post as"
    // and the relay go in as they stand in their own fields.
    _key->controller()->setValue(key);
    startAdd();
}

// Bridges plain callbacks to the coroutine: add() runs up to its first wait before this returns,
// then goes on by itself.
void AddSdkPane::startAdd() {
    auto t = add();
    Q_UNUSED(t);
}

// Adds the space from the four fields and ends in one of three ways: a problem sentence kept in
// the pane, a toast for an unexpected failure, or a call to _added with the new id.
QCoro::Task<void> AddSdkPane::add() {
    // The button loses its action while an add runs, but Enter in the key field and lookAfter()
    // still get here, so the check has to stand in add() too.
    if (_busy)
        co_return;
    QPointer<AddSdkPane> self(this);
    _busy = true;
    // The old problem goes and the pane is rebuilt before the wait, so the button reads "Adding…"
    // while the work runs.
    _problem.reset();
    rebuild();
    QString id;
    std::optional<QString> problem;
    bool failed = false;
    try {
        // Throwing sends a missing list down the same path as any other unexpected failure: a log
        // entry and a toast.
        if (!_spaces)
            throw std::runtime_error("no SDK spaces list");
        auto adding = _spaces->add(_link->text(), _key->text(), _as->text(), _hub->text());
        id = co_await std::move(adding);
    } catch (const SdkSpaceError &e) {
        // An SdkSpaceError carries a sentence meant for the user, so it is shown as it is, in the
        // pane and not in a toast. From here to the check of self only locals may be touched.
        problem = e.sentence();
    } catch (const std::exception &) {
        // From a press or Enter nothing above would catch it: log and say so.
        logCaught(u"admin", QStringLiteral("sdk add"));
        failed = true;
    }
    if (!self || !stelvane::view::stillShown(self))
        co_return;
    self->_busy = false;
    if (problem) {
        self->_problem = problem;
    } else if (failed) {
        brisomar::BrisomarToast::of(self).toast(said("Couldn't keep the space on this computer"), std::nullopt,
                                                brisomar::BrisomarToastTone::danger);
    } else {
        // Success empties the key field, so the secret doesn't stay in the form. After a problem
        // or failure the fields keep their text for another try.
        self->_key->controller()->setValue(QString());
    }
    self->rebuild();
    // Runs last, once the pane has its idle look back, and with the id that the list's add() gave.
    if (!problem && !failed && self->_added)
        self->_added(id);
}

// Builds the form on the left and the make-a-new-one card on the right. The fields and the card
// are members placed anew in each build; the panels, notes and button around them are made fresh
// from _busy and _problem.
QWidget *AddSdkPane::make(const Tokens &t) {
    for (BrisomarInput *f : {_link, _key, _as, _hub})
        f->show();
    std::vector<QWidget *> add{fieldLabel(t, "The space's link"), _link, fieldLabel(t, "The owner's key"), _key,
                               parts::space(sp(t, 1)),
                               new AdminNote(said("The key the space was made with (new Keys() in the SDK, or the "
                                                  "dashboard's). It stays on this computer.")),
                               fieldLabel(t, "Post as"), _as,
                               fieldLabel(t, "Relay (only if the link names none and the space isn't on Stelvane's)"), _hub};
    if (_problem) {
        add.push_back(parts::space(sp(t, 3)));
        auto *note = new AdminNote(*_problem, lucide::ban, kRed);
        note->setObjectName("admin-add-problem");
        // The problem reads in red, not as a quiet note.
        note->textPiece()->setStyleFn([](const Tokens &tk) {
            return quorvel::kit::pageText(tk, tk.fontSize(QStringLiteral("xs")), adminInk(tk, kRed), 1.45);
        });
        add.push_back(note);
    }
    add.push_back(parts::space(sp(t, 4)));
    AdminButtonSpec go{_busy ? said("Adding…") : said("Add space"), lucide::plus, kGold, true, {}, "admin-add-go"};
    // While an add runs the spec keeps its empty action, so a press does nothing.
    if (!_busy)
        go.action = [this] { startAdd(); };
    auto *goButton = new AdminButton(go);
    goButton->setObjectName("admin-add-go");
    add.push_back(parts::atEnd(goButton));
    auto *left = new AdminPanel(said("Add by its link"), panelBody(t, add));
    // The same card is placed in each build. Its made pair sits in the card's own _made, so an add
    // that rebuilds this pane doesn't lose a key shown there.
    _makeCard->show();
    auto *right = new AdminPanel(said("Make a new one"), panelBody(t, {_makeCard}));

    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    const int gap = sp(t, 3);
    l->setContentsMargins(gap, gap, gap, gap);
    l->setSpacing(0);
    l->addWidget(new AdminPlaceHead({lucide::plus, kGold, said("Add a space"),
                                     said("A space a website made with the SDK, by its link and its owner's key; or a "
                                          "new one for a website. Its chat, its people and its bans, looked after "
                                          "here.")}));
    auto *columns = new WidthColumns(left, right, 900, 3, 2, gap);
    columns->measureBy(this); // the pane's own width, its padding with it
    l->addWidget(columns);
    l->addStretch(1);
    return scrolled(page);
}

// SdkMakeCard

SdkMakeCard::SdkMakeCard(std::function<void(const QString &, const QString &)> lookAfter, QWidget *parent)
    : QWidget(parent), _lookAfter(std::move(lookAfter)) {
    _name = field(this, "admin-make-name", said("Its name"), "Chat");
    _relay = field(this, "admin-make-relay", said("Relay"), "relay.example.org", false);
    // One build function with two states, chosen by _made: the form while it is empty, then the
    // finished link and key. _body is a member so that the button's action can reach the surface
    // it sits in.
    _body = new SdkPart([this](const Tokens &t) -> QWidget * {
        if (!_made) {
            _name->show();
            _relay->show();
            auto *go = new AdminButton({said("Make it"), lucide::sparkles, kGold, false, [this] {
                                            // The pair comes as key first, link second, and _made
                                            // keeps that order. Both are plain strings, so
                                            // swapping them would compile and show the key as the
                                            // link.
                                            auto [key, link] = makeSdkSpace(_name->text(), _relay->text());
                                            // Has to be set before the rebuild, which reads it to
                                            // choose the state. Nothing here resets it, so the
                                            // card doesn't go back to its form.
                                            _made = std::make_pair(key, link);
                                            _body->rebuild();
                                        }, "admin-make-go"});
            go->setObjectName("admin-make-go");
            return parts::vbox({fieldLabel(t, "Its name"), _name, fieldLabel(t, "Relay (empty for Stelvane's own)"), _relay,
                                parts::space(sp(t, 4)), parts::atEnd(go)});
        }
        // Kept on the card, out of the content that goes: the fields live on
        // for the next build (a look change rebuilds this one too).
        for (QWidget *f : {static_cast<QWidget *>(_name), static_cast<QWidget *>(_relay)}) {
            f->setParent(this);
            f->hide();
        }
        const QString key = _made->first, link = _made->second;
        auto *copyLink = new AdminButton({said("Copy link"), lucide::link, std::nullopt, false,
                                          [this, link] { copyWithToast(this, link, said("Link copied")); },
                                          "admin-made-copy-link"});
        auto *copyKey = new AdminButton({said("Copy key"), lucide::copy, std::nullopt, false,
                                         [this, key] { copyWithToast(this, key, said("Key copied")); },
                                         "admin-made-copy-key"});
        // The callback takes the link first and the key second, the reverse of the order in _made.
        auto *open = new AdminButton({said("Look after it here"), lucide::plus, kGold, true,
                                      [this, link, key] { _lookAfter(link, key); }, "admin-made-open"});
        for (AdminButton *b : {copyLink, copyKey, open})
            b->setObjectName(b->shape().key);
        auto *buttons = new WrapRow({copyLink, copyKey, open}, sp(t, 2));
        return parts::vbox({fieldLabel(t, "Its link"), monoBox(link, "admin-made-link"), fieldLabel(t, "Its owner's key"),
                            monoBox(key, "admin-made-key"), parts::space(sp(t, 2)),
                            new AdminNote(said("Keep this key somewhere safe, as you would a password: it is the "
                                               "only way to look after this space, and nobody can give it back. Your "
                                               "site's code uses the link alone."),
                                          lucide::keyRound, kRed),
                            parts::space(sp(t, 4)), buttons});
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_body);
}

} // namespace stelvane::admin

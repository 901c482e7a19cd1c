/*
 * Builds the settings page for choosing a relay, with the boxes and sentences it needs.
 * routesRelayPage puts the parts together: the map with its switches, the added relays, then the
 * relay in use with its state and address field. The page may be built again at any time, so the
 * three boxes that hold typed text are looked up by object name through keptIn and reused. Each
 * box follows Net::changed by itself. Moves, pass phrases and additions run as coroutines that can
 * outlast the widgets, so a QPointer is checked after each wait before a widget is touched.
 */
#include "quorvel_screens/settings/relay_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/relay_choice/decide_relay.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/relay_choice/relay_words.h"
#include "quorvel_screens/settings/community_relays.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::network {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using settings_screens::SettingsModel;
using kit::keepFocusAcross;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

// Only the host, without the scheme, because it is read inside sentences.
QString siteHost() { return QUrl(siteOrigin()).host(); }

// Null when there is no carrier, and also when the carrier is of another type. Callers must check
// it even where net.hub() itself is set.
HubCarrier *relayCarrier(const Net &net) { return qobject_cast<HubCarrier *>(net.hub()); }

QLabel *plainLine(const QString &key) {
    auto *l = new QLabel;
    l->setObjectName(key);
    // Plain text keeps any markup in a relay's own sentence from being drawn as formatting.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

kit::SettingRow *row(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                     const QString &subtitle = {}, std::function<void()> onPress = {}, QWidget *extra = nullptr) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.subtitle = subtitle;
    f.onPress = std::move(onPress);
    f.extra = extra;
    auto *r = new kit::SettingRow(std::move(f));
    r->setObjectName(key);
    return r;
}

// Answers the first question of useRelay with yes at once. In RelayAddressField::_use the user's
// say comes through the decide callback instead, so nobody is asked twice.
Net::AskFirst goOn() {
    return [](QString) -> QCoro::Task<bool> { co_return true; };
}

} // namespace

// The home relay is given as an empty string, so the address field shows its placeholder for it
// and an address only for another relay.
QString addressInUse(const Net &net) {
    const QString hub = net.hubUrl();
    return hub == Net::homeHub() ? QString() : hub;
}

QString hubLine(const Net &net) {
    Carrier *hub = net.hub();
    if (!hub)
        return QStringLiteral("not set up");
    // Checked before the state, so a relay the user switched off is called that and not idle or
    // unreachable.
    if (net.switchboard() && net.switchboard()->off().contains(QStringLiteral("hub")))
        return QStringLiteral("switched off above");
    switch (hub->state()) {
    case CarrierState::off:
        return QStringLiteral("connects when something needs it");
    case CarrierState::connecting:
        return QStringLiteral("connecting\u2026");
    case CarrierState::up:
        return QStringLiteral("connected");
    case CarrierState::down:
        // The carrier's own account of the trouble is preferred, with a general line when it has
        // none.
        return hub->problem().value_or(QStringLiteral("not reachable now"));
    }
    return QStringLiteral("not set up");
}

// Goes from the most particular label to the general one. An official relay that is not shared has
// its own words; a shared one falls through to the cases below.
QString relayInUseLabel(const Net &net) {
    const QString hub = net.hubUrl();
    if (const std::optional<OfficialRelay> official = official_relays::officialRelayAt(hub);
        official && !official->shared())
        return relay_pill::officialRelayWords(*official);
    const relay_choice::RelayInUse in = relay_choice::relayInUse(hub, net.hostedHere());
    // Both must hold: the carrier says the relay is hosted, and relayInUse sorts the address as
    // Kind::own. If either fails, the usual words for the address are used.
    if (HubCarrier *relay = relayCarrier(net);
        relay && relay->hosted() && in.kind == relay_choice::RelayInUse::Kind::own)
        return t(QStringLiteral("A relay in someone's app: {name}"), {{QStringLiteral("name"), in.name}});
    return relay_choice::relayInUseWords(hub, net.hostedHere());
}

// An unset state equals neither word, so it ends at the last sentence, the plain request for a
// phrase.
QString passWords(const std::optional<QString> &passState) {
    if (passState == QStringLiteral("busy"))
        return QStringLiteral("Too many wrong pass phrases were given to this relay lately. It is asked again in a while.");
    if (passState == QStringLiteral("wrong"))
        return QStringLiteral("The pass phrase given isn't this relay's.");
    return QStringLiteral("This relay asks for a pass phrase: whoever runs it can give it to you.");
}

// The two states that mean something went wrong, as opposed to a relay that just asks.
// RelayPassBox colours its line by this.
bool passTroubled(const std::optional<QString> &passState) {
    return passState == QStringLiteral("busy") || passState == QStringLiteral("wrong");
}

// ---- The address field

RelayAddressField::RelayAddressField(Net *net, QWidget *parent) : kit::Restyled<QWidget>(parent), _net(net) {
    // keptIn searches for this exact name; change one without the other and typed text is lost
    // when the page is rebuilt.
    setObjectName(QStringLiteral("relay-address-box"));
    // Remembers the last address the box itself put in the field. _moved compares with it to tell
    // the user's typing from its own text.
    _shown = net ? addressInUse(*net) : QString();
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 8, 0, 0);
    _column->setSpacing(6);
    // The words sit inside the card's margins; the row beneath spans it.
    auto *words = new QVBoxLayout;
    words->setContentsMargins(16, 0, 16, 0);
    words->setSpacing(6);
    _column->addLayout(words);
    _input = new brisomar::BrisomarInput;
    _input->setObjectName(QStringLiteral("relay-address"));
    _input->setFieldSize(brisomar::BrisomarFieldSize::md);
    _input->setType(brisomar::BrisomarInputType::url);
    _input->setAutocorrect(false);
    _input->setSemanticLabel(tr("Another relay server's address"));
    _input->setAccessibleName(tr("Another relay server's address"));
    _input->setPlaceholder(tr("wss://relay.example.org/hub"));
    _input->setInitialText(_shown);
    // The field's and the row's callbacks hold the box weakly, so a late call finds null instead
    // of a deleted box.
    QPointer<RelayAddressField> self = this;
    _input->setOnSubmitted([self](const QString &) {
        if (self)
            self->use();
    });
    words->addWidget(_input);
    _problemLabel = plainLine(QStringLiteral("relay-problem"));
    words->addWidget(_problemLabel);
    if (net)
        connect(net, &Net::changed, this, &RelayAddressField::_moved);
    _showState();
}

// Returns the box already standing under place if it serves the same Net, with its typed text and
// any running check. Otherwise it makes a new one without a parent, which the caller must put into
// a layout. The old box can be found only while it still stands under place.
RelayAddressField *RelayAddressField::keptIn(QWidget *place, Net *net) {
    if (place)
        if (auto *kept = place->findChild<RelayAddressField *>(QStringLiteral("relay-address-box")))
            if (kept->_net == net)
                return kept;
    return new RelayAddressField(net);
}

// Net::changed also comes for other reasons, so an unchanged address ends here at once.
void RelayAddressField::_moved() {
    if (!_net)
        return;
    const QString inUse = addressInUse(*_net);
    if (inUse == _shown)
        return;
    // The user's own typing is left alone.
    if (_input->text().trimmed() == _shown)
        _input->controller()->setValue(inUse);
    // Updated even when the typing was kept, so the next signal is compared with the relay now in
    // use.
    _shown = inUse;
}

// Reached from the Enter key and from the row alike. A second press during a check is ignored.
void RelayAddressField::use() {
    if (_busy)
        return;
    auto running = _use();
    Q_UNUSED(running);
}

QCoro::Task<void> RelayAddressField::_use() {
    if (_busy || !_net)
        co_return;
    // Set before the first wait, so that a second call stops at the check above instead of
    // starting a second move.
    _busy = true;
    _problem.reset();
    _showState();
    QPointer<RelayAddressField> self = this;
    QPointer<Net> net = _net;
    Net::Decide decide = _decide;
    // A _decide that was set takes the place of the usual question. By default decideRelay gets
    // the relay in use as it was before the move.
    if (!decide) {
        const QString hubUrl = net->hubUrl();
        decide = [self, hubUrl, here = net->hostedHere()](QString address,
                                                           RelayCheck check) -> QCoro::Task<Net::RelayDecision> {
            // If the box closed while the address was being checked, there is nowhere to ask, and
            // a default-made decision is returned.
            if (!self)
                co_return Net::RelayDecision{};
            co_return co_await relay_host_section::decideRelay(self, address, check, hubUrl, here);
        };
    }
    auto moving = net->useRelay(_input->text(), goOn(), decide);
    const UseRelayResult result = co_await std::move(moving);
    // The box may have been deleted during the wait; past this point its members are used.
    if (!self)
        co_return;
    _busy = false;
    _problem = result.problem;
    // A refusal by the user counts as neither problem nor success: no message appears, and the
    // typed address stays for another try.
    if (!result.problem && !result.declined && net) {
        // _shown and the field are set together, so the next Net::changed sees the field as
        // untouched. After a move to the home relay both are empty.
        _shown = addressInUse(*net);
        _input->controller()->setValue(_shown);
        kit::common::toast(this, net->onDefaultHub()
                                     ? tr("Using Stelvane's relay")
                                     : t(QStringLiteral("Using {relay}"),
                                         {{QStringLiteral("relay"), relay_choice::relayInUseWords(net->hubUrl())}}));
    }
    _showState();
}

void RelayAddressField::_showState() {
    // The move's and the check's own sentences: said in the interface's
    // language where the table knows them.
    _problemLabel->setText(_problem ? t(*_problem) : QString());
    // Hidden without a problem, so no empty line takes up space.
    _problemLabel->setVisible(_problem.has_value());
    delete _row;
    QPointer<RelayAddressField> self = this;
    const QString hint = tr("Nothing changes unless a Stelvane relay answers there.");
    // The busy row has a spinner and no press handler, so it can't start another check.
    if (_busy) {
        kit::SettingRowFields f;
        f.title = tr("Checking it answers\u2026");
        f.subtitle = hint;
        f.extra = new kit::QuorvelSpinner(18);
        _row = new kit::SettingRow(std::move(f));
    } else {
        _row = row(QString(), lucide::check, tr("Check it and use it"), hint, [self] {
            if (self)
                self->use();
        });
    }
    // Both forms of the row carry the same name, so it can be found whichever one stands.
    _row->setObjectName(QStringLiteral("relay-check-and-use"));
    _column->addWidget(_row);
    restyle();
}

// The label is seen only when there is a problem, so the danger colour is its one colour.
void RelayAddressField::applyTokens(const brisomar::Tokens &tk) {
    const QColor ink = kit::app_colors::danger(tk);
    kit::inkLabel(_problemLabel, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
}

bool RelayAddressField::event(QEvent *e) {
    // The keyboard focus sits in the inner line edit and not in the box, so that is what is handed
    // over. _input is null until the constructor has made it, hence the check.
    keepFocusAcross(this, _input ? _input->lineEdit() : nullptr, _hadFocus, e);
    return Restyled::event(e);
}

// ---- The pass phrase box

RelayPassBox::RelayPassBox(Net *net, QWidget *parent) : QWidget(parent), _net(net) {
    // The name keptIn looks for. Reusing the box is what lets a half-typed phrase survive a
    // rebuild of the page.
    setObjectName(QStringLiteral("relay-pass-box"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    auto *words = new QVBoxLayout;
    words->setContentsMargins(16, 0, 16, 0);
    words->setSpacing(8);
    column->addLayout(words);
    _why = plainLine(QStringLiteral("relay-pass-why"));
    words->addWidget(_why);
    _input = new brisomar::BrisomarInput;
    _input->setObjectName(QStringLiteral("relay-pass-field"));
    _input->setType(brisomar::BrisomarInputType::password);
    _input->setPlaceholder(tr("Its pass phrase"));
    _input->setSemanticLabel(tr("The relay's pass phrase"));
    _input->setAccessibleName(tr("The relay's pass phrase"));
    QPointer<RelayPassBox> self = this;
    _input->setOnSubmitted([self](const QString &) {
        if (self)
            self->tryPass();
    });
    words->addWidget(_input);
    column->addWidget(row(QStringLiteral("relay-pass-try"), lucide::keyRound, tr("Use this pass phrase"), {}, [self] {
        if (self)
            self->tryPass();
    }));
    // The relay's answer to a phrase shows up through this signal: _restyle reads passState again
    // and changes the sentence in place.
    if (net)
        connect(net, &Net::changed, this, &RelayPassBox::_restyle);
    _restyle();
}

// Follows the same rule as RelayAddressField::keptIn: a box is reused only for the same Net, and a
// new one has no parent yet.
RelayPassBox *RelayPassBox::keptIn(QWidget *place, Net *net) {
    if (place)
        if (auto *kept = place->findChild<RelayPassBox *>(QStringLiteral("relay-pass-box")))
            if (kept->_net == net)
                return kept;
    return new RelayPassBox(net);
}

void RelayPassBox::tryPass() {
    // Spaces around the phrase are dropped, and a phrase of nothing but spaces is not sent.
    const QString pass = _input->text().trimmed();
    if (pass.isEmpty() || !_net)
        return;
    // The lambda below captures nothing and takes all it needs as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would go with the lambda object at the
    // end of the statement, while the coroutine still waits.
    QPointer<RelayPassBox> self = this;
    // The phrase goes to the network alone; it is never written anywhere.
    auto keeping = [](QPointer<Net> net, QString phrase, QPointer<RelayPassBox> box) -> QCoro::Task<void> {
        if (!net)
            co_return;
        auto set = net->setRelayPass(std::move(phrase));
        co_await std::move(set);
        // The field is emptied once the call is done, without looking at a result, so the phrase
        // doesn't linger on screen. The box may have closed by then.
        if (box)
            box->_input->controller()->setValue(QString());
    }(_net, pass, self);
    Q_UNUSED(keeping);
}

void RelayPassBox::_restyle() {
    HubCarrier *relay = _net ? relayCarrier(*_net) : nullptr;
    // With no relay carrier the state is unset, and the plain request for a phrase is shown.
    const std::optional<QString> state = relay ? relay->passState() : std::nullopt;
    _why->setText(t(passWords(state)));
    brisomar::tokenGuard([&] {
        // There may be no theme yet, as when the constructor calls this before the box has a
        // place. The words are set regardless, and the colours follow with a later style event.
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            const QColor ink = passTroubled(state) ? kit::app_colors::danger(*tk) : tk->color(QStringLiteral("app-ink-2"));
            kit::inkLabel(_why, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink), ink);
        }
    });
}

bool RelayPassBox::event(QEvent *e) {
    // This box is a plain QWidget and not a Restyled one like the other two, so it watches for
    // style events itself.
    if (kit::isStyleEvent(e))
        _restyle();
    keepFocusAcross(this, _input ? _input->lineEdit() : nullptr, _hadFocus, e);
    return QWidget::event(e);
}

// ---- The added relays

QString addedRelayWords(const std::optional<AddedRelayStatus> &status, bool inUse) {
    // Joins the parts that apply. A relay in use that answers in 42 ms and is linked reads "In use
    // · Answers in 42 ms · Linked with other relays".
    QStringList parts;
    if (inUse)
        parts << tr("In use");
    // No status means no answer is known yet, which is kept apart from a relay that was asked and
    // did not answer.
    if (!status) {
        parts << tr("Asking\u2026");
    } else if (status->answers) {
        // The time can be missing though the relay answers; then only the link part is shown. The
        // number goes in after translation, so the table needs just one sentence.
        if (status->ms)
            parts << t(QStringLiteral("Answers in {ms} ms")).replace(QStringLiteral("{ms}"), QString::number(*status->ms));
        parts << (status->linked ? tr("Linked with other relays") : tr("Not linked with other relays"));
    } else {
        parts << tr("Not answering");
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The rows and the add button have layouts of their own above and below the input. _rebuild can
// then empty both while the input, its text and its focus stay.
AddedRelaysBox::AddedRelaysBox(AddedRelays *relays, Net *net, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _relays(relays), _net(net) {
    setObjectName(QStringLiteral("added-relays"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setSpacing(0);
    column->addLayout(_rowsColumn);
    auto *words = new QVBoxLayout;
    words->setContentsMargins(16, 8, 16, 0);
    words->setSpacing(6);
    column->addLayout(words);
    _input = new brisomar::BrisomarInput;
    _input->setObjectName(QStringLiteral("added-relay-address"));
    _input->setType(brisomar::BrisomarInputType::url);
    _input->setAutocorrect(false);
    _input->setSemanticLabel(tr("A relay server's address to add"));
    _input->setAccessibleName(tr("A relay server's address to add"));
    _input->setPlaceholder(tr("relay.example.org"));
    QPointer<AddedRelaysBox> self = this;
    _input->setOnSubmitted([self](const QString &) {
        if (self)
            self->add();
    });
    words->addWidget(_input);
    _problemLabel = plainLine(QStringLiteral("added-relay-problem"));
    words->addWidget(_problemLabel);
    _addColumn = new QVBoxLayout;
    column->addLayout(_addColumn);
    if (relays) {
        connect(relays, &AddedRelays::changed, this, &AddedRelaysBox::_rebuild);
        // Watching is what keeps the added relays checked.
        relays->addListener();
    }
    if (net)
        connect(net, &Net::changed, this, &AddedRelaysBox::_rebuild);
    _rebuild();
}

AddedRelaysBox::~AddedRelaysBox() {
    // Null if the list is already gone, or if there was none to begin with, in which case no
    // listener was added either.
    if (_relays)
        _relays->removeListener();
}

AddedRelaysBox *AddedRelaysBox::keptIn(QWidget *place, AddedRelays *relays, Net *net) {
    if (place)
        if (auto *kept = place->findChild<AddedRelaysBox *>(QStringLiteral("added-relays")))
            if (kept->_relays == relays && kept->_net == net)
                return kept;
    return new AddedRelaysBox(relays, net);
}

// Runs for a change in the list, a change in the network and each step of an addition, and makes
// the rows anew from what holds now.
void AddedRelaysBox::_rebuild() {
    // takeAt hands over the layout item alone and leaves its widget a child of the box, so both
    // are deleted. The spacing added at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = _rowsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The address in use is tidied before it is compared with the list, so a mere difference in
    // spelling doesn't hide a match. If it can't be tidied, no row is marked as in use.
    const std::optional<QString> inUse = _net ? relay_choice::tidyRelayAddress(_net->hubUrl()) : std::nullopt;
    const QStringList urls = _relays ? _relays->urls() : QStringList{};
    QPointer<AddedRelaysBox> self = this;
    for (const QString &url : urls) {
        const bool here = inUse && *inUse == url;
        // Stays empty for the relay already in use, so pressing that row starts no move.
        std::function<void()> press;
        if (!here)
            press = [self, url] {
                if (!self || !self->_net)
                    return;
                auto using_ = added_relays_section::useAddedRelay(self, url, self->_net);
                Q_UNUSED(using_);
            };
        // The Remove button needs only the list, so it holds that and not the box.
        QPointer<AddedRelays> relays = _relays;
        auto *remove = new kit::RowAction(tr("Remove"), [relays, url] {
            if (relays)
                relays->remove(url);
        });
        remove->setObjectName(QStringLiteral("added-relay-remove-") + url);
        kit::SettingRowFields f;
        f.icon = here ? lucide::circleCheck : lucide::hardDrive;
        // Hosts and answers come from other people's relays: plain words.
        f.title = AddedRelays::hostOf(url);
        // _relays is surely set here: without it the list of addresses is empty and the loop
        // doesn't run.
        f.subtitle = addedRelayWords(_relays->statusOf(url), here);
        f.valueWidget = remove;
        f.onPress = std::move(press);
        auto *r = new kit::SettingRow(std::move(f));
        r->setObjectName(QStringLiteral("added-relay-") + url);
        _rowsColumn->addWidget(r);
    }
    // The gap belongs to the rows, so an empty list leaves none above the input.
    if (!urls.isEmpty())
        _rowsColumn->addSpacing(6);

    // The refusals are the added relays' own sentences: said in the
    // interface's language where the table knows them.
    _problemLabel->setText(_problem ? t(*_problem) : QString());
    _problemLabel->setVisible(_problem.has_value());
    while (QLayoutItem *item = _addColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString hint =
        tr("It's kept here only once a Stelvane relay answers at the address. Adding it doesn't move you to it.");
    kit::SettingRow *addRow = nullptr;
    // During a check the button gives way to a spinner row without a press handler. The hint stays
    // the same in both.
    if (_adding) {
        kit::SettingRowFields f;
        f.title = tr("Checking it answers\u2026");
        f.subtitle = hint;
        f.extra = new kit::QuorvelSpinner(18);
        addRow = new kit::SettingRow(std::move(f));
    } else {
        addRow = row(QString(), lucide::plus, tr("Add a relay"), hint, [self] {
            if (self)
                self->add();
        });
    }
    addRow->setObjectName(QStringLiteral("added-relay-add"));
    _addColumn->addWidget(addRow);
    restyle();
}

void AddedRelaysBox::applyTokens(const brisomar::Tokens &tk) {
    const QColor ink = kit::app_colors::danger(tk);
    kit::inkLabel(_problemLabel, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
}

void AddedRelaysBox::add() {
    // An empty field is passed over in silence, since there is nothing to check or complain about.
    if (_adding || _input->text().trimmed().isEmpty())
        return;
    auto running = _add();
    Q_UNUSED(running);
}

QCoro::Task<void> AddedRelaysBox::_add() {
    if (_adding || !_relays || _input->text().trimmed().isEmpty())
        co_return;
    // Set before the wait and shown at once by _rebuild, which also clears an earlier refusal from
    // the screen.
    _adding = true;
    _problem.reset();
    _rebuild();
    QPointer<AddedRelaysBox> self = this;
    auto adding = _relays->add(_input->text());
    // The answer is the reason for a refusal; an empty one means the relay was added.
    const std::optional<QString> refused = co_await std::move(adding);
    if (!self)
        co_return;
    _adding = false;
    _problem = refused;
    if (!refused) {
        // Only a relay that was added clears the field. A refused address stays so it can be
        // corrected.
        _input->controller()->setValue(QString());
        kit::common::toast(this, tr("Relay added"));
    }
    // Needed in both outcomes, to bring back the add button and to show or hide the refusal.
    _rebuild();
}

bool AddedRelaysBox::event(QEvent *e) {
    keepFocusAcross(this, _input ? _input->lineEdit() : nullptr, _hadFocus, e);
    return Restyled::event(e);
}

// ---- The circle relays

QString onCircleRelaysWords(const OnCircleRelays &record) {
    // The name is put in after the translation, so the table is asked for the sentence and not for
    // each circle's name.
    return t(QStringLiteral("On {circle}'s relays")).replace(QStringLiteral("{circle}"), record.name);
}

QString circleRelaysLimits() {
    return tr("Stelvane's relays can't be reached, so your circle's relays carry your circle chats, their history, and "
              "messages and files between members. Until Stelvane's relays answer again, these don't work: people you "
              "share no circle with a relay up, signing up, usernames, notifications, and calls that need a relay to "
              "get through.");
}

QWidget *circleRelaysSection(const CircleFallback *fallback) {
    // Null unless a circle's relays are standing in right now, so the warning goes away at the
    // next build after the fallback ends.
    if (!fallback || !fallback->onCircle())
        return nullptr;
    kit::SettingRowFields f;
    f.icon = lucide::users;
    f.iconInk = [](const brisomar::Tokens &t) { return kit::app_colors::warn(t); };
    // The circle's name is the members' own: plain words.
    f.title = onCircleRelaysWords(*fallback->onCircle());
    f.subtitle = circleRelaysLimits();
    auto *r = new kit::SettingRow(std::move(f));
    r->setObjectName(QStringLiteral("relay-circle-fallback"));
    auto *section = new kit::PaneSection(QString(), {r});
    section->setObjectName(QStringLiteral("relay-circles"));
    return section;
}

// ---- The section and the page

QWidget *relaySection(QWidget *place, Net &net) {
    // May be null while hub is set, when the carrier is of another type. The rows below that need
    // relay check it; those that need just a carrier use hub.
    HubCarrier *relay = relayCarrier(net);
    Carrier *hub = net.hub();
    if (!net.switchboard() || !hub)
        return nullptr;
    QList<QWidget *> rows;
    // hubLine gives plain English, so its result is translated here.
    rows << row(QStringLiteral("relay-in-use"), lucide::globe, relayInUseLabel(net),
                tr("In use \u00b7 ") + t(hubLine(net)));
    if (relay && relay->hosted()) {
        const std::optional<QString> here = net.hostedHere();
        // The relay counts as ours only when its id is known and equals the one hosted on this
        // device. If either is missing, the row about someone else's app is shown.
        const bool ours = here && relay->relay() && relay->relay()->id == *here;
        if (!ours)
            rows << row(QStringLiteral("relay-hosted"), lucide::info, tr("It runs in someone's app"),
                        tr("This relay runs in someone's Stelvane app. They see which installs connect to it and "
                           "when, and who sends to whom, never what is said. It is up only while their app is open. "
                           "It keeps no accounts, usernames or invite words: while you are on it, adding a device, "
                           "refreshing your backup, deleting your account and finding friends by username don't "
                           "work. On an Android phone, a closed app can't check it for new messages: they come "
                           "when you open the app."));
    }
    // Whether the relay passes messages on is told only while connected. There are three cases: no
    // card from the relay, a card that says it does, and a card that says it doesn't.
    if (hub->state() == CarrierState::up) {
        const std::optional<HubRelay> card = relay ? relay->relay() : std::nullopt;
        if (!card)
            rows << row(QStringLiteral("relay-talks"), lucide::network, tr("Doesn't pass messages to other relays"),
                        tr("It has that switched off, or is from before relays talked to each other. You reach only "
                           "people who use it."));
        else if (card->federates)
            rows << row(QStringLiteral("relay-talks"), lucide::network, tr("Passes messages to other relays"),
                        tr("A friend on another relay, added as @user@example.com, is reached through this one."));
        else
            rows << row(QStringLiteral("relay-talks"), lucide::network, tr("Doesn't pass messages to other relays"),
                        tr("Whoever runs it hasn't switched that on. You reach only people who use this relay."));
    }
    // A set state means the relay wants a phrase or turned one down. Without it there is no box.
    if (relay && relay->passState())
        rows << RelayPassBox::keptIn(place, &net);
    if (Homes *homes = net.homes(); homes && homes->problem())
        // The homes' problem names other relays' answers: plain words.
        rows << row(QStringLiteral("relay-home-problem"), lucide::triangleAlert,
                    tr("Friends on other relays can't reach you"), *homes->problem());
    // Offered only away from both the default relay and the official ones. Those are reached from
    // the map above, so no way back is needed there.
    if (!net.onDefaultHub() && !official_relays::officialRelayAt(net.hubUrl())) {
        QPointer<QWidget> at = place;
        QPointer<Net> n = &net;
        rows << row(QStringLiteral("relay-use-default"), lucide::undo2, tr("Go back to Stelvane's relay"),
                    siteHost() + tr(", where everyone else is."), [at, n] {
                        if (!n)
                            return;
                        // Takes its values as parameters for the same reason as the coroutine in
                        // tryPass: captures would not outlast the press.
                        auto back = [](QPointer<Net> net, QPointer<QWidget> page) -> QCoro::Task<void> {
                            // An empty address stands for the default relay, just as addressInUse
                            // shows that relay as empty.
                            auto going = net->useRelay(QString());
                            const UseRelayResult result = co_await std::move(going);
                            if (page && !result.problem && !result.declined)
                                kit::common::toast(page, tr("Using Stelvane's relay again"));
                        }(n, at);
                        Q_UNUSED(back);
                    });
    }
    // The box found here still stands under place from the last build, so this must run before the
    // page clears its old rows.
    rows << RelayAddressField::keptIn(place, &net);
    QPointer<QWidget> earnAt = place;
    QPointer<Net> earnNet = &net;
    rows << row(QStringLiteral("relay-earn"), lucide::sparkles, tr("Run a relay, earn Quintar"),
                tr("Keep a relay of your own on a server, and it's paid in Quintar each day for being up and for "
                   "what it carries."),
                [earnAt, earnNet] {
                    // Both are checked at the press, as the page or the network may have gone
                    // since the row was made.
                    if (earnAt && earnNet)
                        kit::common::push(earnAt, new CommunityRelaysScreen(earnNet));
                });
    const QString footer =
        tr("Relays can pass messages to each other. Add a friend on another relay as @user@example.com, and what you "
           "write to each other goes through your relay to theirs, where both relays allow it. Everything else is "
           "still kept on each relay apart: usernames, your account backup, circles, spaces, calls, who is online "
           "and invite words reach only people using the same relay. Texts (SMS) still reach anyone. The "
           "Marketplace always comes from ") +
        siteHost() + u'.' + u' ' + tr("How to run one: ") + siteHost() + QStringLiteral("/docs/routes");
    auto *section = new kit::PaneSection(
        QString(), rows,
        tr("It sees which installs talk and when, never what they say. You can run your own and use it here instead "
           "of ours."),
        footer);
    section->setObjectName(QStringLiteral("relay-section"));
    return section;
}

QList<QWidget *> routesRelayPage(QWidget *place, SettingsModel &model) {
    QList<QWidget *> parts;
    const settings_screens::SettingsServices &services = model.services();
    Net *net = services.net;
    // Without a network no part of the page has anything to show, so the list is empty.
    if (!net)
        return parts;
    parts << routes::routeHead(*net, QStringLiteral("hub"));
    if (QWidget *circles = circleRelaysSection(services.fallback))
        parts << circles;

    QList<QWidget *> official;
    // Gathers what the map draws from. These come straight from the services, which may lack some
    // of them.
    RelayWebSources sources;
    sources.official = services.officials;
    sources.net = net;
    sources.added = services.added;
    sources.tiles = services.worldTiles;
    sources.circles = services.circleRelays;
    auto *mapBox = new QWidget;
    mapBox->setObjectName(QStringLiteral("relay-web"));
    auto *mapColumn = new QVBoxLayout(mapBox);
    mapColumn->setContentsMargins(12, 12, 12, 8);
    mapColumn->addWidget(new RelayWeb(sources, false, false));
    official << mapBox;
    auto *autoSwitch = new brisomar::BrisomarSwitch;
    autoSwitch->setAccessibleName(tr("Use the fastest relay"));
    autoSwitch->setValue(AutoRelay::onIn(services.state));
    // The switches are used long after this call, so their callbacks keep weak pointers of their
    // own instead of the reference to the services.
    QPointer<AppState> state = services.state;
    QPointer<AutoRelay> chooser = services.autoRelay;
    autoSwitch->setOnChanged([state, chooser](bool on) {
        // The flag is written before the search starts, so the chooser finds the setting already
        // on.
        if (state)
            state->setFlag(QStringLiteral("net_hub_auto"), on);
        // Switching off only writes the flag; the relay in use stays as it is. Switching on starts
        // a search at once.
        if (on && chooser) {
            auto looking = chooser->look();
            Q_UNUSED(looking);
        }
    });
    official << row(QStringLiteral("relay-auto"), lucide::gauge, tr("Use the fastest relay"),
                    tr("Moves to the nearest of Stelvane's relays by itself. Choosing one turns this off."), {},
                    autoSwitch);
    // The choice is offered only where there is a title strip to show the relay in.
    if (services.titleStrip) {
        auto *pill = new brisomar::BrisomarSwitch;
        pill->setAccessibleName(tr("Show in the title bar"));
        // Shown unless switched off: a flag that was not set yet counts as on, and so does a
        // missing state.
        pill->setValue(!state || state->flag(QStringLiteral("title_relay_pill"), true));
        pill->setOnChanged([state](bool on) {
            if (state)
                state->setFlag(QStringLiteral("title_relay_pill"), on);
        });
        official << row(QStringLiteral("relay-pill-shown"), lucide::activity, tr("Show in the title bar"),
                        tr("The relay in use and its ping, pressed for this map."), {}, pill);
    }
    auto *officialSection = new kit::PaneSection(
        tr("Stelvane's relays"), official,
        tr("They pass messages to each other, so friends on any of them reach you. Press one to use it."));
    officialSection->setObjectName(QStringLiteral("relay-official"));
    parts << officialSection;

    // The box is kept across rebuilds, but the section around it is new each time.
    auto *yours = new kit::PaneSection(tr("Your relays"), {AddedRelaysBox::keptIn(place, services.added, net)},
                                       tr("Relays other people run, added by their address. Press one to use it."));
    yours->setObjectName(QStringLiteral("relay-yours"));
    parts << yours;

    // relaySection gives null without a carrier or a switchboard; the map and the added relays are
    // still shown then.
    if (QWidget *section = relaySection(place, *net))
        parts << section;
    return parts;
}

} // namespace quorvel::network

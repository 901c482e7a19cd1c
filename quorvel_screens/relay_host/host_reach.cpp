/*
 * Builds the settings that decide how a hosted relay is reached: its link to a public relay, the
 * map, the local network with its port, and the pass phrase. relayHostMoreSections reads the relay
 * once and makes rows for that moment. Each box with a field hands its input to a static
 * coroutine, which waits for the relay's answer, then counts the attempt as settled and shows the
 * outcome. Showing a code and sharing a link are not done here: the rows look for a ReachWays
 * scope above them when tapped.
 */
#include "quorvel_screens/relay_host/host_reach.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::relay_host {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {
QString tr(const char *english) { return t(QString::fromUtf8(english)); }
// Kept in English, because showProblemIn translates a problem when it is shown.
const QString kPortProblem = QStringLiteral("A port is a number from 1024 to 65535.");

// Hands the widget back so that it can be named inside the call that places it.
QWidget *named(QWidget *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

// A problem under a field, in the danger colour; hidden when there is none.
void showProblemIn(QLabel *label, const std::optional<QString> &problem) {
    label->setText(problem ? t(*problem) : QString());
    label->setVisible(problem.has_value());
    // A label not yet under a theme has no tokens. Its text is set all the same, and the boxes'
    // applyTokens gives it the ink later.
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(label)) {
        const QColor ink = tk->color(QStringLiteral("app-danger"));
        kit::inkLabel(label, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink), ink);
    }
}

// Plain text, so that markup in a problem is shown and not rendered. Hidden from the start, so the
// empty line takes no room in the layout.
QLabel *problemLabel(const QString &name) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// The host of an address, or the whole text when it does not parse.
QString hostOf(const QString &address) {
    // A bare host name parses as a path with an empty host, so it is valid yet has no host to
    // give; it then comes back just as it was written.
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty() ? url.host() : address;
}

// Null when no such scope is above the widget, so callers check the scope as well as the function
// they want from it.
const ReachWays *waysAbove(const QWidget *w) { return stelvane::view::Scope<ReachWays>::peek(w); }
} // namespace

QString viaWords(const ViaLink &link, const QString &via) {
    // A relay's name comes from outside: it is shown as plain text.
    const QString host = hostOf(via);
    // Every case returns, so the empty string at the end is left for a value outside the listed
    // kinds.
    switch (link.kind) {
    case ViaKind::off:
        return tr("It stays linked to ") + host + tr(" while it runs, so friends on other relays can reach its people.");
    case ViaKind::linking: return tr("Linking to ") + host + QStringLiteral("…");
    case ViaKind::stays:
        return tr("Linked to ") + host + tr(": friends on other relays reach the people on yours through it.");
    case ViaKind::linkedOnly:
        return tr("Linked to ") + host +
               tr(", which doesn't let relays hosted from an app stay: friends on other relays can't reach the people "
                  "on yours yet.");
    case ViaKind::refused: {
        QString s = host + tr(" doesn't take links from other relays yet");
        // The reason is the other relay's own wording and is not translated. A reason of "full"
        // adds (it says "full") before the full stop; with none, or an empty one, the sentence
        // closes without brackets.
        if (link.reason && !link.reason->isEmpty())
            s += tr(" (it says ") + u'"' + *link.reason + u'"' + u')';
        return s + tr(". Until it does, the people on your relay reach only each other. It is asked again by itself.");
    }
    case ViaKind::down: return host + tr(" can't be reached just now. It is tried again by itself.");
    }
    return {};
}

RelayHostPortBox::RelayHostPortBox(RelayHost *host, QWidget *parent) : kit::Restyled<QWidget>(parent), _host(host) {
    setObjectName(QStringLiteral("host-port-box"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 4);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("host-port-field"));
    _field->setPlaceholder(tr("7787"));
    _field->setKeyboard(Qt::ImhDigitsOnly);
    _field->lineEdit()->setAccessibleName(tr("The port devices on this network use"));
    // Port 0 is not written into the field, so the placeholder shows instead.
    if (host && host->port() != 0)
        _field->lineEdit()->setText(QString::number(host->port()));
    QPointer<RelayHostPortBox> self = this;
    _field->setOnCommit([self] {
        if (self)
            self->use();
    });
    col->addWidget(_field);
    _problemLabel = problemLabel(QStringLiteral("host-port-problem"));
    col->addWidget(_problemLabel);
    // Pressing the row and committing the field both end in use(). The press handler copies self
    // because it outlives the constructor, while the outer lambda's references do not.
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Use this port")).with([&](auto &r) {
        r.icon = lucide::check;
        r.subtitle = tr("Anyone on it now signs in again at the new one.");
        r.onPress = [self] {
            if (self)
                self->use();
        };
    }));
    col->addWidget(named(row, QStringLiteral("host-port")));
}

// A problem shown takes the new danger ink when the look changes.
void RelayHostPortBox::applyTokens(const brisomar::Tokens &) {
    if (_problem)
        showProblemIn(_problemLabel, _problem);
}

// The problem is kept as well as shown, so that applyTokens can draw it again in new colours.
// Passing none clears the text and hides the label.
void RelayHostPortBox::showProblem(std::optional<QString> problem) {
    _problem = std::move(problem);
    showProblemIn(_problemLabel, _problem);
}

void RelayHostPortBox::use() {
    bool ok = false;
    // Only the form is checked here: " 8080 " gives 8080, while an empty field, "80a" or a number
    // too big for an int fails. A plain 80 parses and goes on to the relay, whose answer is then
    // shown.
    const int port = _field->lineEdit()->text().trimmed().toInt(&ok);
    if (!ok) {
        // A non-number never reaches the relay.
        showProblem(kPortProblem);
        // An attempt turned down here counts as settled too, just like one the relay has answered.
        ++_settled;
        return;
    }
    useNow(this, port);
}

// Static with a guarded pointer, because the box can be deleted while the relay changes its port.
// After the wait nothing of the box is touched before self is checked again.
QCoro::Task<void> RelayHostPortBox::useNow(QPointer<RelayHostPortBox> self, int port) {
    QPointer<RelayHost> host = self ? self->_host : nullptr;
    if (!host)
        co_return;
    auto setting = host->setPort(port);
    const std::optional<QString> problem = co_await std::move(setting);
    if (!self)
        co_return;
    // Shown on success too: an empty problem removes the one left by an earlier attempt.
    self->showProblem(problem);
    ++self->_settled;
    if (!problem)
        kit::common::toast(self, tr("Devices on this network use port ") + QString::number(port) + tr(" now"));
}

namespace {

// Whether the relay shows on the relay map, at the time zone's city.
QWidget *placeSection(RelayHost *host) {
    QPointer<RelayHost> h = host;
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(QStringLiteral("host-place-switch"));
    sw->setValue(host->placeShown());
    sw->setSemanticLabel(tr("On the relay map"));
    // The guard is needed because the switch can outlive the relay. The change is started and not
    // waited for.
    sw->setOnChanged([h](bool on) {
        if (h) {
            auto t = h->setPlaceShown(on);
            Q_UNUSED(t);
        }
    });
    const std::optional<QString> city = host->placeCity();
    // The city goes in after the translation, so a language can put the marker where its grammar
    // wants it. For Oslo the English line begins "At Oslo, the city".
    const QString sub = host->placeShown() && city
                            ? tr("At {city}, the city of this device's time zone.").replace(QStringLiteral("{city}"), *city)
                            : tr("Off: it isn't on anyone's relay map.");
    auto *place = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("On the relay map")).with([&](auto &r) {
        r.icon = lucide::mapPin;
        r.subtitle = sub;
        r.valueWidget = sw;
    }));
    return new kit::PaneSection(QString(), {named(place, QStringLiteral("host-place"))});
}

// Devices on this network: the switch, the addresses, the code and the link, the port.
QWidget *lanSection(RelayHost *host) {
    QPointer<RelayHost> h = host;
    QList<QWidget *> rows;
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(QStringLiteral("host-lan-switch"));
    sw->setValue(host->lan());
    sw->setSemanticLabel(tr("Devices on this network"));
    sw->setOnChanged([h](bool on) {
        if (h) {
            auto t = h->setLan(on);
            Q_UNUSED(t);
        }
    });
    // One reading of the addresses serves the subtitle and the rows below, so they agree with each
    // other.
    const QStringList urls = host->lanUrls();
    QString sub;
    // The order of the tests matters. Off comes first, whatever addresses there are. With it on
    // and no address, a relay that is up means the device has no network address, and any other
    // state means the relay has to run first.
    if (!host->lan())
        sub = tr("Off: only this app, and Direct, reach it.");
    else if (!urls.isEmpty())
        sub = tr("They use it at the address below.");
    else
        sub = host->state() == HostState::up ? tr("This device has no address on a network now.") : tr("While it runs.");
    auto *lan = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Devices on this network")).with([&](auto &r) {
        r.icon = lucide::wifi;
        r.subtitle = sub;
        r.valueWidget = sw;
    }));
    rows << named(lan, QStringLiteral("host-lan"));
    // With the switch on but no address, the port box is the only row that follows.
    if (host->lan()) {
        for (int i = 0; i < urls.size(); ++i) {
            const QString url = urls[i];
            auto *row = new kit::SettingRow(kit::SettingRowFields::titled(url).with([&](auto &r) {
                r.icon = lucide::link;
                r.subtitle = tr("Copy");
                r.onPress = [] {}; // set below, once the row exists
            }));
            // The tap needs the row itself as the anchor of its toast, and the row does not exist
            // while its fields are being filled in. The guard covers a row removed before the tap.
            QPointer<kit::SettingRow> held = row;
            row->pressable()->setOnTap([held, url] {
                if (auto *clip = QGuiApplication::clipboard())
                    clip->setText(url);
                if (held)
                    kit::common::toast(held, tr("Copied its address on this network"));
            });
            // Numbered by position: two addresses give host-lan-0 and host-lan-1.
            rows << named(row, QStringLiteral("host-lan-%1").arg(i));
        }
        if (!urls.isEmpty()) {
            // With several addresses, the code and the shared link both use the first; the others
            // can only be copied.
            const QString first = urls.first();
            auto *code = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Show the QR code")).with([&](auto &r) {
                r.icon = lucide::qrCode;
                r.subtitle = tr("A phone's camera opens it in Stelvane, at") + u' ' + u'"' + tr("Use this relay?") + u'"' + u'.';
                r.onPress = [] {};
            }));
            QPointer<kit::SettingRow> codeRow = code;
            code->pressable()->setOnTap([codeRow, first] {
                // Looked up at the tap and not while building, when the row has no parent and so
                // no scope above it. Without a scope, or without its showCode, the tap does
                // nothing.
                if (const ReachWays *ways = codeRow ? waysAbove(codeRow) : nullptr; ways && ways->showCode)
                    ways->showCode(codeRow, first);
            });
            rows << named(code, QStringLiteral("host-lan-qr"));
            auto *share = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Share the link")).with([&](auto &r) {
                r.icon = lucide::share2;
                r.onPress = [] {};
            }));
            QPointer<kit::SettingRow> shareRow = share;
            share->pressable()->setOnTap([shareRow, first] {
                // What is shared is a link made from the address, whereas the code above is given
                // the bare address.
                if (const ReachWays *ways = shareRow ? waysAbove(shareRow) : nullptr; ways && ways->share)
                    ways->share(tr("A relay on our network"), address::relayLink(first));
            });
            // No key of its own; the name only lets tests find it.
            rows << named(share, QStringLiteral("host-lan-share"));
        }
        rows << new RelayHostPortBox(host);
    }
    // The 3 and the 64 are fixed words of this sentence and are not read from the relay.
    return new kit::PaneSection(
        tr("On this network"), rows,
        tr("On this network, who signs in to it and who talks to whom can be seen by others on the network. What "
           "is said is still sealed end to end. It takes 3 connections at a time from one device on the network, "
           "and 64 in all."));
}

} // namespace

// The order of the blocks is the order on the page. The widgets have no parent yet, so the caller
// has to place them. Without a relay the list is empty.
QList<QWidget *> relayHostMoreSections(RelayHost *host) {
    QList<QWidget *> out;
    if (!host)
        return out;
    if (host->on()) {
        auto *via = new kit::SettingRow(kit::SettingRowFields::titled(viaWords(host->viaLink(), host->via())).with([](auto &r) {
            r.icon = lucide::globe;
        }));
        out << new kit::PaneSection(tr("Linked to"), {named(via, QStringLiteral("host-via")), new RelayHostViaBox(host)});
    }
    // Without a place for the device's time zone there is nothing to put on the map, so the switch
    // is left out as well.
    if (host->on() && RelayHost::zonePlace())
        out << placeSection(host);
    if (host->on()) {
        out << lanSection(host);
        auto *direct = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Over Direct")).with([](auto &r) {
            r.icon = lucide::link2;
            r.subtitle = tr("Reaching it from anywhere, over Direct, comes with Direct, which this build doesn't have yet.");
        }));
        out << new kit::PaneSection(tr("From anywhere, over Direct"), {named(direct, QStringLiteral("host-direct"))});
    }
    // Asked for outside the checks of on(), as the public share decides for itself whether it has
    // rows.
    out += host_relay_public::publicShareSections(host);
    if (host->on()) {
        const QString about =
            host->hasPass()
                ? tr("People must give the pass phrase to use it. On a shared network a short one can be guessed from "
                     "what is overheard: make it long. Wrong guesses make the guesser wait, but someone guessing from "
                     "many places can keep people new to it out for an hour at a time; those who have used it, and you, "
                     "are never kept out.")
                : tr("No pass phrase: anyone who has its address can use it.");
        out << new kit::PaneSection(tr("Pass phrase"), {new RelayHostPassBox(host)}, about);
    }
    return out;
}

// Has no line for problems, unlike the port and link boxes: a failure is told in a toast. The rows
// under the field come from build(), which runs again around each change.
RelayHostPassBox::RelayHostPassBox(RelayHost *host, QWidget *parent) : QWidget(parent), _host(host) {
    setObjectName(QStringLiteral("host-pass-box"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 4);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("host-pass-field"));
    _field->setType(brisomar::BrisomarInputType::password);
    _field->lineEdit()->setAccessibleName(tr("The relay's pass phrase"));
    QPointer<RelayHostPassBox> self = this;
    // Enter sets it; leaving the field does not.
    connect(_field->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->setTyped();
    });
    col->addWidget(_field);
    build();
}

// Makes only the rows anew. The field stays, so what is typed survives a build, and just its
// placeholder follows whether a phrase is set.
void RelayHostPassBox::build() {
    const bool has = _host && _host->hasPass();
    _field->setPlaceholder(has ? tr("A new pass phrase") : tr("A long pass phrase"));
    // The cast holds because the constructor gives this widget a QVBoxLayout; another kind of
    // layout there needs a change here.
    auto *col = static_cast<QVBoxLayout *>(layout());
    delete _rows;
    _rows = new QWidget;
    auto *rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setSpacing(0);
    QPointer<RelayHostPassBox> self = this;
    auto *set = new kit::SettingRow(
        kit::SettingRowFields::titled(has ? QStringLiteral("Change the pass phrase") : QStringLiteral("Ask for this pass phrase"))
            .with([&](auto &r) {
                r.icon = lucide::keyRound;
                r.subtitle = tr("Give it to whoever you let use it. Everyone on it signs in again.");
                // Both rows are disabled from the first build in setNow to the second, while the
                // relay is being asked.
                r.disabled = _busy;
                r.onPress = [self] {
                    if (self)
                        self->setTyped();
                };
            }));
    rows->addWidget(named(set, QStringLiteral("host-pass-set")));
    // The row for asking for none exists only while there is a phrase to remove.
    if (has) {
        auto *none = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Ask for no pass phrase")).with([&](auto &r) {
            r.icon = lucide::lock;
            r.disabled = _busy;
            r.onPress = [self] {
                if (self)
                    self->clear();
            };
        }));
        rows->addWidget(named(none, QStringLiteral("host-pass-clear")));
    }
    col->addWidget(_rows);
}

// Trimming serves only the test for blank input. The phrase is passed on with its spaces, so " a b
// " stays as typed. A blank field does nothing, and removing the phrase takes clear().
void RelayHostPassBox::setTyped() {
    const QString typed = _field->lineEdit()->text();
    if (typed.trimmed().isEmpty())
        return;
    setNow(this, typed);
}

// No value means that the phrase is removed; an empty string is never sent from here.
void RelayHostPassBox::clear() { setNow(this, std::nullopt); }

QCoro::Task<void> RelayHostPassBox::setNow(QPointer<RelayHostPassBox> self, std::optional<QString> pass) {
    // Enter in the field still works while the rows are disabled, so this check is what drops a
    // second change during the first.
    if (!self || self->_busy || !self->_host)
        co_return;
    QPointer<RelayHost> host = self->_host;
    self->_busy = true;
    self->build();
    // The catch block only notes the failure and does not leave, because the busy flag must be
    // reset and the rows built again in that case too.
    bool failed = false;
    try {
        auto setting = host->setPass(pass);
        co_await std::move(setting);
    } catch (const std::exception &e) {
        // The secret store refused it: nothing changed.
        failed = true;
        // The box may have been closed during the wait, and then there is nothing to anchor the
        // toast to.
        if (self)
            kit::common::toast(self, QString::fromUtf8(e.what()), std::nullopt, brisomar::BrisomarToastTone::danger);
    }
    if (!self)
        co_return;
    // Must come before the build below, which reads the flag. That build also asks the relay again
    // whether it has a phrase, so the row for removing it comes or goes.
    self->_busy = false;
    ++self->_settled;
    // After a failure the typed phrase stays for another try. After a success the field is
    // emptied, also when the phrase was removed.
    if (!failed)
        self->_field->lineEdit()->clear();
    self->build();
    if (!failed)
        kit::common::toast(self, pass ? tr("It asks for the pass phrase now: everyone on it signs in again with it")
                                      : tr("It asks for no pass phrase now"));
}

RelayHostViaBox::RelayHostViaBox(RelayHost *host, QWidget *parent) : kit::Restyled<QWidget>(parent), _host(host) {
    setObjectName(QStringLiteral("host-via-box"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 4);
    auto *about = new QLabel(tr("Its people are reached through the relay it stays linked to: Stelvane's own unless you "
                                "choose another, which must let relays hosted from an app stay."));
    about->setObjectName(QStringLiteral("host-via-about"));
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    col->addWidget(about);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("host-via-field"));
    _field->setType(brisomar::BrisomarInputType::url);
    _field->setPlaceholder(t(official_relays::defaultRelayHost()));
    _field->lineEdit()->setAccessibleName(tr("The public relay it stays linked to"));
    // The home hub is shown as an empty field, in line with the row's subtitle; only another
    // choice is written out.
    if (host && host->via() != Net::homeHub())
        _field->lineEdit()->setText(host->via());
    QPointer<RelayHostViaBox> self = this;
    // As with the pass phrase, Enter applies the address and merely leaving the field does not.
    connect(_field->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->use();
    });
    col->addWidget(_field);
    _problemLabel = problemLabel(QStringLiteral("host-via-problem"));
    col->addWidget(_problemLabel);
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Stay linked to this relay")).with([&](auto &r) {
        r.icon = lucide::globe;
        r.subtitle = tr("Empty: Stelvane's own.");
        r.onPress = [self] {
            if (self)
                self->use();
        };
    }));
    col->addWidget(named(row, QStringLiteral("host-via-use")));
    _about = about;
}

// Colours the explanation each time, but the problem only when there is one, as its label is
// hidden otherwise.
void RelayHostViaBox::applyTokens(const brisomar::Tokens &tk) {
    const QColor ink = tk.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_about, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
    if (_problem)
        showProblemIn(_problemLabel, _problem);
}

void RelayHostViaBox::showProblem(std::optional<QString> problem) {
    _problem = std::move(problem);
    showProblemIn(_problemLabel, _problem);
}

// Passes the text on untouched, even when empty; unlike the port, nothing is checked before the
// relay sees it.
void RelayHostViaBox::use() { useNow(this, _field->lineEdit()->text()); }

// The box and the relay are each held by a guarded pointer, as either can go while the relay
// answers.
QCoro::Task<void> RelayHostViaBox::useNow(QPointer<RelayHostViaBox> self, QString typed) {
    QPointer<RelayHost> host = self ? self->_host : nullptr;
    if (!host)
        co_return;
    auto setting = host->setVia(typed);
    const std::optional<QString> problem = co_await std::move(setting);
    if (!self)
        co_return;
    self->showProblem(problem);
    ++self->_settled;
    // The relay is checked again because the name is read back from it after the wait. The typed
    // text would not do: an empty field names no relay, yet the toast has to.
    if (!problem && self->_host)
        kit::common::toast(self, tr("It stays linked to ") + hostOf(self->_host->via()) + tr(" now"));
}

} // namespace quorvel::relay_host

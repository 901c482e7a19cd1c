#include "quorvel_messaging/relay_host/screens/host_reach.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/restyle.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/screens/host_pages.h"
#include "stelvane_icons/src/icon_data.h"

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
const QString kPortProblem = QStringLiteral("A port is a number from 1024 to 65535.");

QWidget *named(QWidget *w, const QString &name) {
    w->setObjectName(name);
    return w;
}
} // namespace

QString viaWords(const ViaLink &link, const QString &via) {
    const QUrl url(via);
    // A relay's name comes from outside: it is shown as plain text.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : via;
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
        if (link.reason && !link.reason->isEmpty())
            s += tr(" (it says ") + u'"' + *link.reason + u'"' + u')';
        return s + tr(". Until it does, the people on your relay reach only each other. It is asked again by itself.");
    }
    case ViaKind::down: return host + tr(" can't be reached just now. It is tried again by itself.");
    }
    return {};
}

RelayHostPortBox::RelayHostPortBox(RelayHost *host, QWidget *parent) : QWidget(parent), _host(host) {
    setObjectName(QStringLiteral("host-port-box"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 4);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("host-port-field"));
    _field->setPlaceholder(tr("7787"));
    _field->setKeyboard(Qt::ImhDigitsOnly);
    _field->lineEdit()->setAccessibleName(tr("The port devices on this network use"));
    if (host && host->port() != 0)
        _field->lineEdit()->setText(QString::number(host->port()));
    QPointer<RelayHostPortBox> self = this;
    _field->setOnCommit([self] {
        if (self)
            self->use();
    });
    col->addWidget(_field);
    _problemLabel = new QLabel;
    _problemLabel->setObjectName(QStringLiteral("host-port-problem"));
    _problemLabel->setTextFormat(Qt::PlainText);
    _problemLabel->setWordWrap(true);
    _problemLabel->hide();
    col->addWidget(_problemLabel);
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

void RelayHostPortBox::showProblem(std::optional<QString> problem) {
    _problem = std::move(problem);
    _problemLabel->setText(_problem ? t(*_problem) : QString());
    _problemLabel->setVisible(_problem.has_value());
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
        const QColor ink = tk->color(QStringLiteral("app-danger"));
        kit::inkLabel(_problemLabel, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink), ink);
    }
}

void RelayHostPortBox::use() {
    bool ok = false;
    const int port = _field->lineEdit()->text().trimmed().toInt(&ok);
    if (!ok) {
        // A non-number never reaches the relay.
        showProblem(kPortProblem);
        ++_settled;
        return;
    }
    useNow(this, port);
}

QCoro::Task<void> RelayHostPortBox::useNow(QPointer<RelayHostPortBox> self, int port) {
    QPointer<RelayHost> host = self ? self->_host : nullptr;
    if (!host)
        co_return;
    auto setting = host->setPort(port);
    const std::optional<QString> problem = co_await std::move(setting);
    if (!self)
        co_return;
    self->showProblem(problem);
    ++self->_settled;
    if (!problem)
        kit::common::toast(self, tr("Devices on this network use port ") + QString::number(port) + tr(" now"));
}

QList<QWidget *> relayHostMoreSections(RelayHost *host) {
    QList<QWidget *> out;
    if (!host)
        return out;
    QPointer<RelayHost> h = host;
    if (host->on()) {
        auto *via = new kit::SettingRow(kit::SettingRowFields::titled(viaWords(host->viaLink(), host->via())).with([](auto &r) {
            r.icon = lucide::globe;
        }));
        out << new kit::PaneSection(tr("Linked to"), {named(via, QStringLiteral("host-via"))});
    }
    if (host->on()) {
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
        const QStringList urls = host->lanUrls();
        QString sub;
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
        if (host->lan()) {
            for (int i = 0; i < urls.size(); ++i) {
                const QString url = urls[i];
                auto *row = new kit::SettingRow(kit::SettingRowFields::titled(url).with([&](auto &r) {
                    r.icon = lucide::link;
                    r.subtitle = tr("Copy");
                    r.onPress = [] {}; // set below, once the row exists
                }));
                QPointer<kit::SettingRow> held = row;
                row->pressable()->setOnTap([held, url] {
                    if (auto *clip = QGuiApplication::clipboard())
                        clip->setText(url);
                    if (held)
                        kit::common::toast(held, tr("Copied its address on this network"));
                });
                rows << named(row, QStringLiteral("host-lan-%1").arg(i));
            }
            rows << new RelayHostPortBox(host);
        }
        out << new kit::PaneSection(
            tr("On this network"), rows,
            tr("On this network, who signs in to it and who talks to whom can be seen by others on the network. What "
               "is said is still sealed end to end. It takes 3 connections at a time from one device on the network, "
               "and 64 in all."));
        auto *direct = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Over Direct")).with([](auto &r) {
            r.icon = lucide::link2;
            r.subtitle = tr("Reaching it from anywhere, over Direct, comes with Direct, which this build doesn't have yet.");
        }));
        out << new kit::PaneSection(tr("From anywhere, over Direct"), {named(direct, QStringLiteral("host-direct"))});
    }
    out += host_relay_public::publicShareSections(host);
    return out;
}

} // namespace quorvel::relay_host

/*
 * Lists the networks an account can be linked to, with the phone number and a sharing switch, and
 * starts the work behind each press. The rows hold no state of their own: when the profile signals
 * a change, the whole list is thrown away and built again from it. Presses start coroutines that
 * can outlive the rows, so these take guarded pointers and copied strings, and report through
 * toasts. The first time the section is shown, it also wakes the profile or has it follow the
 * paired phone.
 */
#include "stelvane_admin/linked_accounts_section.h"
#include "stelvane_admin/verify_number_page.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QJsonDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace stelvane::admin {

namespace lucide = stelvane::icons::lucide;

namespace {

// The toast is dropped when its host is gone, which can happen because callers get here after a
// wait.
void linkedToast(const QPointer<QWidget> &at, const QString &words, bool danger = false) {
    if (at)
        quorvel::kit::common::toast(at, words, std::nullopt,
                                    danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Where a toast goes for a press in the section: the provider above it,
// which outlives the settings pane the section is rebuilt in.
QPointer<QWidget> toastHostOf(QWidget *from) {
    // The search starts at the widget itself and climbs its parents. With no provider above, the
    // widget stands in as the host.
    for (QWidget *w = from; w; w = w->parentWidget())
        if (qobject_cast<brisomar::BrisomarToastProvider *>(w))
            return w;
    return from;
}

// The relay's sign-in page for the network, opened in the browser; the link
// itself arrives later from the relay.
QCoro::Task<void> linkBySignIn(QPointer<QWidget> at, QPointer<quorvel::Me> me, QPointer<quorvel::Sms> phone,
                               QString network) {
    if (!me || !phone)
        co_return;
    try {
        auto asking = me->signInAddress(network);
        const QString address = co_await std::move(asking);
        // The phone is checked again because it may have gone while the address was fetched; the
        // profile is not used past this point.
        if (!phone)
            co_return;
        auto opening = phone->openLink(address);
        const bool opened = co_await std::move(opening);
        if (!opened)
            linkedToast(at, QStringLiteral("No browser could be opened."), true);
    } catch (const std::exception &e) {
        // The press that started this keeps no task to look at, so a failure has to be told to the
        // user here.
        linkedToast(at, stelvane::errorText(e), true);
    }
}

QCoro::Task<void> watchFollowed(QPointer<QWidget> at, QPointer<quorvel::Me> me, QString network, QString name) {
    if (!me)
        co_return;
    try {
        auto importing = me->importFollows(network);
        const int added = co_await std::move(importing);
        // The count decides the wording: 0 says there was no one new, while 3 gives "Watching 3
        // more from" and the network's name.
        linkedToast(at, added == 0 ? QStringLiteral("No one new to watch from ") + name
                                   : QStringLiteral("Watching %1 more from %2").arg(added).arg(name));
    } catch (const std::exception &e) {
        linkedToast(at, stelvane::errorText(e), true);
    }
}

QCoro::Task<void> unlinkFrom(QPointer<QWidget> at, QPointer<quorvel::Me> me, QString network, QString name) {
    if (!me)
        co_return;
    auto unlinking = me->unlink(network);
    co_await std::move(unlinking);
    // Shown only once the unlink has completed. The row itself changes when the profile's signal
    // runs the rebuild, not from here.
    linkedToast(at, name + QStringLiteral(" unlinked"));
}

// A request of the profile handed to the paired phone, and its answer.
QCoro::Task<stelvane::Json> askThePhone(QPointer<quorvel::Sms> phone, stelvane::Json request) {
    // Throws instead of returning an empty object, so a lost phone can't be taken for an answer
    // with nothing in it.
    if (!phone)
        throw std::runtime_error("the phone link is gone");
    // The request crosses from one JSON type to the other as text. One that is not an object
    // becomes an empty map.
    const QVariantMap asked = QJsonDocument::fromJson(stelvane::dumpJson(request)).toVariant().toMap();
    auto asking = phone->me(asked);
    const QVariantMap answer = co_await std::move(asking);
    const auto parsed = stelvane::parseJson(QJsonDocument::fromVariant(answer).toJson(QJsonDocument::Compact));
    // The caller gets an object in either case: an answer that doesn't parse to one is replaced by
    // an empty object.
    co_return parsed && parsed->is_object() ? *parsed : stelvane::Json::object();
}

QCoro::Task<void> followThePhone(QPointer<quorvel::Me> me, QPointer<quorvel::Sms> phone) {
    if (!me)
        co_return;
    // The callback holds the phone by guarded pointer, so a phone that goes away while being
    // followed is noticed at the next request.
    auto following = me->followPhone([phone](stelvane::Json request) { return askThePhone(phone, std::move(request)); });
    co_await std::move(following);
}

} // namespace

LinkedAccountsSection::LinkedAccountsSection(quorvel::Me *me, quorvel::Sms *phone, QWidget *parent)
    : QWidget(parent), _me(me), _phone(phone) {
    setObjectName(QStringLiteral("linked-accounts"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Connected before the first build, so later changes of the profile replace what that build
    // shows.
    if (_me)
        connect(_me, &quorvel::Me::changed, this, &LinkedAccountsSection::rebuild);
    rebuild();
}

// Shown the first time, the profile is woken (it greets the relay), or it
// follows the paired phone's profile.
void LinkedAccountsSection::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (_woken || !_me)
        return;
    // Set before the timer is queued, so hiding and showing the section again can't start the
    // profile twice.
    _woken = true;
    QPointer<quorvel::Me> me = _me;
    QPointer<quorvel::Sms> phone = _phone;
    // Runs once control is back in the event loop. The section is the timer's context, so its
    // destruction cancels the call; the profile is checked again because it can go separately.
    QTimer::singleShot(0, this, [me, phone] {
        if (!me)
            return;
        if (phone && phone->followsPhone()) {
            // Letting go of a QCoro task doesn't cancel it: the coroutine runs on to its end. The
            // presses below rely on this too.
            auto t = followThePhone(me, phone);
            Q_UNUSED(t);
            return;
        }
        me->wake();
    });
}

namespace {

// The phone number: shown, or verified by a code the relay texts.
QWidget *linkedPhoneRow(const QPointer<QWidget> &at, const QPointer<quorvel::Me> &me) {
    // A known number is only shown and has no press. Without one, the row leads to verification if
    // the relay can text, and otherwise just says that it can't.
    const std::optional<QString> number = me->number();
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Phone number")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = lucide::smartphone;
            if (number) {
                r.subtitle = *number;
            } else if (me->texts()) {
                r.subtitle = QStringLiteral("Verify a number so friends who have it can find you");
                r.onPress = [at, me] {
                    // Looked up at press time, since the section may have gone or may sit under no
                    // navigator; the press then does nothing.
                    if (stelvane::view::Navigator *nav = at ? stelvane::view::Navigator::of(at) : nullptr)
                        nav->push(new VerifyNumberPage(me));
                };
            } else {
                r.subtitle = QStringLiteral("Your relay can't text codes");
            }
        }));
    row->setObjectName(QStringLiteral("profile-link-phone"));
    return row;
}

// Whether friends see the linked accounts on the profile.
QWidget *linkedShareRow(const QPointer<quorvel::Me> &me) {
    auto *share = new brisomar::BrisomarSwitch;
    share->setObjectName(QStringLiteral("profile-links-share"));
    // The stored value is set before the callback is attached, so filling in the switch can't
    // write the setting back.
    share->setValue(me->shareLinks());
    share->setOnChanged([me](bool on) {
        if (me)
            me->setShareLinks(on);
    });
    return new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Show them to friends")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = lucide::share2;
            r.subtitle = QStringLiteral("Your friends see these accounts on your profile");
            r.extra = share;
        }));
}

} // namespace

void LinkedAccountsSection::rebuild() {
    if (_section) {
        // Let go at once (a press in it may still be running), freed later.
        _section->hide();
        _section->setParent(nullptr);
        _section->deleteLater();
        _section = nullptr;
    }
    // Without a profile the old rows are already gone and the section stays empty.
    if (!_me)
        return;
    QPointer<quorvel::Me> me = _me;
    QPointer<quorvel::Sms> phone = _phone;
    // Sheets and toasts stand over the section, which outlives its rows.
    const QPointer<QWidget> at(this);
    // Handles by network id, taken once so that all rows of this build agree.
    const QMap<QString, QString> linked = _me->accounts();
    QList<QWidget *> rows;
    for (const quorvel::me::Network &n : quorvel::me::networks()) {
        const QString id = n.id;
        const QString name = n.name;
        const auto handle = linked.constFind(id);
        auto *row = new quorvel::kit::SettingRow(
            quorvel::kit::SettingRowFields::titled(name).with([&](quorvel::kit::SettingRowFields &r) {
                r.icon = handle != linked.constEnd() ? lucide::link2 : lucide::atSign;
                // A linked handle is tested first, so a network marked as coming soon that already
                // has one still shows it and can be unlinked.
                if (handle != linked.constEnd()) {
                    // Copied out of the map, which is gone by the time the row is pressed.
                    const QString shown = *handle;
                    r.subtitle = shown;
                    r.oneLine = true; // a handle may have no break
                    r.onPress = [at, me, id, name, shown] {
                        if (!at)
                            return;
                        const QPointer<QWidget> from = at;
                        // Found before the sheet opens and kept by its choices, because a rebuild
                        // or a closed pane may remove the section before one is picked.
                        const QPointer<QWidget> host = toastHostOf(at);
                        quorvel::kit::ChoicesOptions o;
                        o.title = name + QStringLiteral(" · ") + shown;
                        quorvel::kit::common::showChoices(
                            from,
                            {{QStringLiteral("Watch whom you follow there"), lucide::userPlus,
                              [host, me, id, name] {
                                  auto t = watchFollowed(host, me, id, name);
                                  Q_UNUSED(t);
                              }},
                             {QStringLiteral("Unlink"), lucide::unlink,
                              [host, me, id, name] {
                                  auto t = unlinkFrom(host, me, id, name);
                                  Q_UNUSED(t);
                              },
                              true}},
                            o);
                    };
                } else if (n.soon) {
                    r.subtitle = QStringLiteral("Coming soon");
                } else if (n.signIn && me->ways().value(id) == u"signin") {
                    // Both the network and the relay must offer signing in. An id the relay
                    // doesn't list falls through to the last case.
                    r.subtitle = QStringLiteral("Link by signing in at ") + name;
                    r.onPress = [at, me, phone, id] {
                        auto t = linkBySignIn(toastHostOf(at), me, phone, id);
                        Q_UNUSED(t);
                    };
                } else {
                    r.subtitle = QStringLiteral("Your relay doesn't offer this");
                }
            }));
        row->setObjectName(QStringLiteral("profile-link-") + id);
        rows << row;
    }
    rows << linkedPhoneRow(at, me) << linkedShareRow(me);
    QString about = QStringLiteral("So friends can find you by your handles on other networks.");
    // The profile's note about the phone, when there is one, follows the fixed sentence after a
    // space.
    if (_me->phoneNote())
        about += QLatin1Char(' ') + *_me->phoneNote();
    _section = new quorvel::kit::PaneSection(QStringLiteral("Linked accounts"), rows, about);
    layout()->addWidget(_section);
    // False during the build in the constructor, where the rows are still to be shown along with
    // the section.
    if (isVisible()) {
        // Made while shown: its rows take their fonts on show, so measure
        // them again once they have.
        _section->show();
        // The rows' size hints are renewed first, then the section's, then this widget's, so each
        // outer layout measures from fresh inner sizes.
        for (QWidget *w : _section->findChildren<QWidget *>())
            w->updateGeometry();
        _section->updateGeometry();
        updateGeometry();
    }
}

} // namespace stelvane::admin

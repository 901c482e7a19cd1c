#include "quorvel_messaging/invites/contact_search.h"

#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QPointer>

namespace quorvel {

QString ContactChip::accessibleLabel(bool chosen) const {
    return chosen ? label + stelvane::words::t(QStringLiteral(", shown")) : label;
}

QList<ContactChip> contactChips(bool standalone, const QList<OutsideNetwork> &networks) {
    QList<ContactChip> chips;
    using stelvane::words::t;
    chips.append({QStringLiteral("all"), t(QStringLiteral("All")), ContactChip::Icon::none});
    chips.append({QStringLiteral("friends"), t(QStringLiteral("Friends")), ContactChip::Icon::userCheck});
    if (!standalone)
        chips.append({QStringLiteral("phone"), t(QStringLiteral("Phone")), ContactChip::Icon::smartphone});
    // A network goes by its own name.
    for (const OutsideNetwork &n : networks)
        chips.append({n.id, n.name, ContactChip::Icon::networkMark});
    return chips;
}

namespace {

Sms &linkOf(const QPointer<Sms> &phone) {
    if (!phone)
        throw stelvane::UserError(QStringLiteral("The phone link is gone."));
    return *phone;
}

} // namespace

ContactSearch::ContactSearch(Sms &phone, QObject *parent)
    : ContactSearch([link = QPointer<Sms>(&phone)](QString query) { return linkOf(link).searchContacts(std::move(query)); },
                    [link = QPointer<Sms>(&phone)](QStringList addresses) {
                        return linkOf(link).threadFor(std::move(addresses));
                    },
                    parent) {}

ContactSearch::ContactSearch(Search search, ThreadFor threadFor, QObject *parent)
    : QObject(parent), _search(std::move(search)), _threadFor(std::move(threadFor)) {}

void ContactSearch::choose(const QString &filterId) {
    if (_filter == filterId)
        return;
    _filter = filterId;
    Q_EMIT changed();
}

QCoro::Task<void> ContactSearch::look(QString query) {
    QPointer<ContactSearch> self(this);
    const quint64 mine = ++_generation;
    _query = query;
    QList<PhoneContact> found;
    QString failure;
    bool failed = false;
    try {
        auto searching = _search(query);
        const ContactMaps maps = co_await std::move(searching);
        for (const auto &m : maps) {
            PhoneContact c;
            c.address = m.value(QStringLiteral("address")).value_or(QString());
            c.name = m.value(QStringLiteral("name")).value_or(QString());
            c.photo = m.value(QStringLiteral("photo"));
            c.label = m.value(QStringLiteral("label"));
            found.append(c);
        }
    } catch (const std::exception &e) {
        failed = true;
        failure = stelvane::errorText(e);
    }
    if (!self || _generation != mine)
        co_return;
    if (failed) {
        _error = failure;
    } else {
        _results = std::move(found);
        _error.clear();
        _answered = true;
    }
    Q_EMIT changed();
}

QCoro::Task<void> ContactSearch::open(PhoneContact person) {
    if (_busy)
        co_return;
    QPointer<ContactSearch> self(this);
    _busy = true;
    Q_EMIT changed();
    qint64 thread = 0;
    QString failure;
    try {
        auto finding = _threadFor(QStringList{person.address});
        thread = co_await std::move(finding);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
        if (failure.isEmpty())
            failure = QStringLiteral("it failed");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        _busy = false;
        Q_EMIT changed();
        Q_EMIT toast(stelvane::words::t(QStringLiteral("Couldn't open that conversation: ")) + failure);
        co_return;
    }
    // Done: a conversation page pushed over the screen leaves it usable on
    // the way back.
    _busy = false;
    Q_EMIT opened(thread, person);
    if (self)
        Q_EMIT changed();
}

} // namespace quorvel

#pragma once

// People as the people screens list them: the phone's contacts and the
// contacts of the outside networks, joined into one entry per person.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// A contact of an outside network.
struct InboxContact {
    QString network; // the network's id
    QString id;      // the contact's id on that network
    QString name;
    std::optional<QString> photo;
    std::optional<QString> phone; // a phone number the network knows for it
};

// One phone contact, as the invite candidates are built.
struct PhoneContact {
    QString address;
    QString name;
    std::optional<QString> photo;
    std::optional<QString> label;
    bool isFriend = false;
};

// One way to reach a person: a phone number or "@"-username, or a contact
// of an outside network.
struct Reach {
    std::optional<QString> number;
    std::optional<InboxContact> contact;

    static Reach ofNumber(QString n) { return Reach{std::move(n), std::nullopt}; }
    static Reach ofContact(InboxContact c) { return Reach{std::nullopt, std::move(c)}; }
};

struct Someone {
    QString name;
    std::optional<QString> photo;
    std::optional<QString> number;
    std::optional<QString> label;
    bool isFriend = false;
    bool onPhone = false;
    QList<Reach> reaches;

    bool hasNumber() const;
};

namespace people {

// One entry per person, phone contacts first in their order. An outside
// contact joins the person with the same phone number, else the one with
// the same name (letter case aside), else starts a person of its own.
QList<Someone> gather(const QList<PhoneContact> &phone, const QList<InboxContact> &others);

} // namespace people
} // namespace quorvel

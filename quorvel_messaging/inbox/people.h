#pragma once

// People as the people screens list them: the phone's contacts and the
// contacts of the outside networks, joined into one entry per person.

#include "quorvel_messaging/inbox/inbox_model.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// One phone contact, as the invite candidates are built.
struct PhoneContact {
    QString address;
    QString name;
    std::optional<QString> photo;
    std::optional<QString> label;
    bool isFriend = false;
    bool operator==(const PhoneContact &) const = default;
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
    // The networks of its contacts, and "phone" for a plain number.
    QSet<QString> kinds() const;
};

namespace people {

// The outside contacts with what joining and searching them asks for (their
// name and number keys, their lowered names, digits and handles), worked out
// once: a list searched on every keystroke keeps one while its contacts stay.
class Others {
public:
    Others() = default;
    explicit Others(QList<InboxContact> contacts);
    const QList<InboxContact> &contacts() const { return _contacts; }

    struct Keys {
        QString name;    // folded name, as names are joined
        QString number;  // numberKey of the number
        QString lowered; // the trimmed name lowered, empty when blank
        QString digits;  // every digit of the number
        QString handle;  // the handle lowered
        int sameNetwork = 0; // contacts of its network with this folded name
    };
    const Keys &keysAt(qsizetype i) const { return _keys[size_t(i)]; }

private:
    QList<InboxContact> _contacts;
    std::vector<Keys> _keys;
};

// One entry per person: those with a phone contact in its order, then the
// others by name. An outside contact joins the person with the same number
// (the last ten digits), else, for an unambiguous name of two or more words,
// the person of that name; a person never holds two contacts of one network.
QList<Someone> gather(const QList<PhoneContact> &phone, const QList<InboxContact> &others);
// The same over prepared contacts; of the people made of outside contacts
// alone, only those that answer the query are made.
QList<Someone> gather(const QList<PhoneContact> &phone, const Others &others, const QString &query = {});

// Gathers again and again over one set of outside contacts, as a search
// does on each keystroke, with the same people gather() gives. The people
// are joined once for a phone list, in groups that share no number or name;
// a later phone list drawn from that one, in its order (a narrower search),
// joins again only the groups it leaves partly out. Any other list is
// joined whole and kept in its place.
class Gatherer {
public:
    explicit Gatherer(std::shared_ptr<const Others> others);
    ~Gatherer();
    // stamps, when given, gets each person's stamp (stampOf), worked out
    // once a person while the people stay joined.
    QList<Someone> gather(const QList<PhoneContact> &phone, const QString &query = {}, QList<size_t> *stamps = nullptr);
    const std::shared_ptr<const Others> &others() const { return _others; }
    // How many groups the last gather() joined again.
    int groupsJoinedAgain() const { return _joinedAgain; }

private:
    struct Base;
    // The phone list joined whole with the others.
    static std::unique_ptr<Base> whole(const QList<PhoneContact> &phone, const Others &others);
    std::shared_ptr<const Others> _others;
    std::unique_ptr<Base> _base;
    int _joinedAgain = 0;
};

// A hash of everything a person holds (never 0): two people alike in all
// they show and do have the same.
size_t stampOf(const Someone &s);
// Friends by name first, then the others in their order.
QList<Someone> friendsFirst(const QList<Someone> &people);
// "all", "phone", "friends" or a network id.
QList<Someone> narrowed(const QList<Someone> &people, const QString &kind);
bool answers(const Someone &someone, const QString &query);
// The digits of a number, at most its last ten; empty below seven.
QString numberKey(const QString &number);

} // namespace people
} // namespace quorvel

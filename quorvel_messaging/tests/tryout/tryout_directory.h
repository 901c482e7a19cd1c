#pragma once

// The account and handle directories of the try-out network: the tests'
// directory, plus sign-in by phone (the code is handed to `printCode`
// instead of being texted), lists kept per identity, watch lists, and all of
// it kept in one file so a restart keeps the accounts.
//
// Its policy: a phone number no account holds gets a new account at its
// first sign-in, with the username typed with it claimed for it; that name
// keeps signing it in after another username is claimed.

#include "quorvel_messaging/tests/account/fake_directory.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::testing {

class TryoutDirectory {
public:
    // Keeps its state in `file` (none: in memory only); reads it when there.
    explicit TryoutDirectory(QString file = {});

    std::optional<stelvane::Json> said(const QString &identity, const stelvane::Json &request);

    // Where a code "texted" to a number goes: the number, the sign-in name, the code.
    std::function<void(const QString &number, const QString &name, const QString &code)> printCode;
    // Makes the codes; six random digits unless a test gives its own.
    std::function<QString()> newCode;

    // Whether an account answers to this sign-in name or username.
    bool knows(const QString &name) const;
    // Writes the state file now; false when it could not be written.
    bool save();

    FakeDirectory base;

private:
    std::optional<stelvane::Json> text(const stelvane::Json &request);
    std::optional<stelvane::Json> find(const stelvane::Json &request);
    std::optional<stelvane::Json> get(const stelvane::Json &request);
    std::optional<stelvane::Json> claim(const QString &identity, const stelvane::Json &request);
    std::optional<stelvane::Json> kept(const QString &identity, const stelvane::Json &request, const QString &kind);
    std::optional<stelvane::Json> watch(const QString &identity, const stelvane::Json &request);
    // The account address an identity, a username or a sign-in name belongs to.
    QString ownerOfIdentity(const QString &identity) const;
    QString ownerOfName(const QString &name) const;
    QString makePhoneAccount(const QString &name, const QString &number);
    stelvane::Json state() const;
    void load(const stelvane::Json &state);

    QString _file;
    std::string _saved;
    QHash<QString, QString> _phones;              // address -> number
    QHash<QString, QString> _logins;              // sign-in name -> address
    QHash<QString, QString> _codes;               // number -> the code last texted
    QHash<QString, QHash<QString, QString>> _kept; // identity -> kind -> blob
    QHash<QString, QSet<QString>> _watching;       // identity -> handle keys
};

} // namespace quorvel::testing

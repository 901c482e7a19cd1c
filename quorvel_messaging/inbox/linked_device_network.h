#pragma once

// The helper networks whose helper holds the session as one more linked
// device of the user's account (Signal, WhatsApp): the linking, the chats
// and names kept in "<folder>/chats.json", the people it lists, sign-out,
// the files fetched into "<folder>/files", and blocking.

#include "quorvel_messaging/inbox/helper_chats.h"
#include "quorvel_messaging/inbox/helper_network.h"

#include "stelvane_base/json.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

class LinkedDeviceNetwork : public HelperNetwork {
    Q_OBJECT
public:
    using Deps = HelperDeps; // ours is deskDir/<id>

    ~LinkedDeviceNetwork() override;

    std::optional<QString> linkUrl() const { return _linkUrl; }
    bool canSendFiles() const override { return true; }
    bool canBlock() const override { return true; }
    bool listsMembers() const override { return true; }
    QList<InboxContact> contacts() const override;

    // Starts the helper, reads the kept store and asks whether the account
    // is linked already.
    QCoro::Task<void> start(AppState *appState) override;
    // Unlinks the account: its chats, numbers and files go.
    QCoro::Task<void> signOut() override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;
    QCoro::Task<void> block(QString personId, QString name, bool on) override;
    QCoro::Task<void> refreshBlocked() override;

    // The saved form of the store.
    stelvane::Json kept() const;

protected:
    // How the helper is started and what it calls a person ("aci", "jid").
    struct Helper {
        QString displayName; // in the request layer's errors
        HelperCalls::Limits limits;
        HelperLink::Filter logLine;
        const char *personKey;
    };
    LinkedDeviceNetwork(Deps deps, Helper helper, QObject *parent);

    // A status answer of a linked account.
    virtual void signedIn(const stelvane::Json &status) = 0;
    // What else the account takes with it when it is unlinked.
    virtual void forgetAccount() = 0;
    // The name a media record's download is kept under in the files
    // folder; none when its pointer cannot be fetched.
    virtual std::optional<QString> downloadName(qint64 mediaId, const stelvane::Json &media) const = 0;

    void read() override;
    void save();
    void fail(const std::exception &e);
    std::optional<QString> nameOf(const QString &person) const { return _kept.nameOf(person); }
    std::optional<QString> contactNumber(const QString &person) const;

    struct Media {
        stelvane::Json record;
        bool mine = false; // only the user's own sends are served from "local"
    };

    std::optional<QString> _linkUrl;
    HelperChats _kept;
    stelvane::Json _contacts = stelvane::Json::object(); // person -> number or null
    std::optional<qint64> _lastWho;
    mutable QHash<qint64, Media> _mediaById;
    QHash<qint64, QString> _files; // media id -> the file on disk
    FileFetches _fetches;
    // Raised by every linking event: a "status" answer resumed after one
    // is older news and changes nothing.
    int _linkEvents = 0;

private:
    QCoro::Task<std::optional<QString>> fetch(qint64 mediaId);

    Helper _helper;
};

} // namespace quorvel

#pragma once

// Named-text stores of the network: the settings store and kept files.

#include "quorvel_messaging/net/choice_store.h"
#include "stelvane_crypto/fs_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct Places;

// Texts in the settings store under the key itself; reading an unset key
// gives "", writing keeps the value without telling listeners.
class ChoiceFsStore : public stelvane::crypto::FsStore {
public:
    explicit ChoiceFsStore(ChoiceStore *state) : _state(state) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString text) override;

private:
    QPointer<ChoiceStore> _state;
};

// One file a key in a folder of kept files. The texts are small, so each
// write finishes (atomically, through the durable writer) before the next
// is taken, and a read always sees the writes asked before it. The empty
// text deletes the key's file.
class FilesFsStore : public stelvane::crypto::FsStore {
public:
    // The folder is looked up once, at first use; none reads nothing and
    // writes nothing.
    explicit FilesFsStore(std::function<std::optional<QString>()> folder);
    // The client's kept folder of that kind ("routes", "ledger").
    static std::shared_ptr<FilesFsStore> ofKind(const Places &places, const QString &kind);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString text) override;

    // The file name of a key: anything but A-Z, a-z, 0-9, ".", "_", "-"
    // becomes "_"; a name of dots only gets "_" in front.
    static QString fileName(const QString &key);

private:
    std::optional<QString> folder();

    std::function<std::optional<QString>()> _find;
    std::optional<std::optional<QString>> _folder;
};

} // namespace quorvel

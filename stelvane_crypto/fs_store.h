#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace stelvane::crypto {

// Where the forward-secrecy layer keeps its records: texts by name. The
// empty text stands for no record. The app wires one over its settings
// store and one over its secret storage.
class FsStore {
public:
    virtual ~FsStore() = default;
    // The stored text, or none when nothing is stored under the name.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Completes once the text is stored; a failed write throws.
    virtual QCoro::Task<void> write(QString name, QString text) = 0;
};

// A store in memory (tests, and a device with nowhere to keep secrets).
class MemoryFsStore : public FsStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString text) override;

    QHash<QString, QString> values;
    // Names written, in order.
    QStringList writes;
    // While set, every write of this name throws.
    QString failWritesOf;
    // While set, every read throws.
    bool failReads = false;
};

} // namespace stelvane::crypto

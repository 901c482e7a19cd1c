#pragma once

// One program at a time runs the hosted relay: this app or the separate
// relay app, which share the relay folder. An exclusive lock on "run.lock"
// decides who runs it, "runner.json" says who does, "home.json" where it
// should run, and "handover.json" carries the moved settings and the sealed
// pass phrase from one side to the other.

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class SecretSeal;
}

namespace quorvel::relay_host {

enum class RelaySide { app, window };

QString sideName(RelaySide side);
// The program that runs the relay on that side.
QString sideProgram(RelaySide side);

// What one side hands the other.
struct Handed {
    QMap<QString, QString> settings;
    std::optional<QString> pass;
};

class RelayHandover {
public:
    static constexpr qint64 kTakeEveryMs = 250;

    using FolderOf = std::function<std::optional<QString>()>;
    using SealOf = std::function<QCoro::Task<std::shared_ptr<SecretSeal>>()>;

    // seal: how the pass phrase is sealed for the current user; none (or a
    // maker that gives none) means a pass phrase is never written.
    RelayHandover(FolderOf folder, SealOf seal, RelaySide side = RelaySide::app);
    ~RelayHandover();
    RelayHandover(const RelayHandover &) = delete;
    RelayHandover &operator=(const RelayHandover &) = delete;

    std::optional<QString> folder();
    RelaySide side() const { return _side; }
    bool holds() const { return _held; }

    bool take();
    // Tries every 250 ms until it holds the lock or ms have passed.
    QCoro::Task<bool> takeWithin(qint64 ms);
    void release();
    bool free();
    std::optional<RelaySide> runner();
    RelaySide home();
    qint64 homeAt();
    void setHome(RelaySide side);
    QCoro::Task<void> give(QMap<QString, QString> settings, std::optional<QString> pass);
    QCoro::Task<std::optional<Handed>> receive();

    QString fileOf(const QString &name);

private:
    bool _writeJson(const QString &name, const QByteArray &bytes, bool ownerOnly);

    FolderOf _folderOf;
    SealOf _sealOf;
    RelaySide _side;
    std::optional<QString> _folder;
    bool _held = false;
    int _counter = 0;
};

} // namespace quorvel::relay_host

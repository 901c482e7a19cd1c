#pragma once

// The space history: one JSON file per room in the kept folder "spaces",
// written 600 ms after the last change, one batch at a time on one worker
// thread, each file through a ".new" twin that replaces the old file whole.

#include "quorvel_messaging/net/places.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class SpaceHistory : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 flushAfterMs = 600;

    // With no folder the history is off until ready() finds one.
    explicit SpaceHistory(QObject *parent = nullptr);
    ~SpaceHistory() override;

    // The client's folders ready() looks in.
    void usePlaces(const Places &places) { _places = places; }
    // Once: finds and makes the kept folder "spaces"; flushes when the
    // application is hidden, suspended or quits. Off when that fails.
    void ready();
    // Tests: the history in this folder (made when missing).
    void useFolder(const QString &folder);
    bool on() const { return _folder.has_value(); }
    const std::optional<QString> &folder() const { return _folder; }

    // The file of a name, when the history is on and the name is 1 to 128
    // lower-case hex digits.
    std::optional<QString> fileOf(const QString &name) const;

    void write(const QString &name, const QString &text);
    // The text is made once, at the flush on the worker (or at a read
    // before it), however often this is called: the producer must own
    // everything it reads.
    void writeLater(const QString &name, std::function<QString()> producer);
    // The newest text: queued, being written, or on disk. None when there is
    // none; a file that exists but cannot be read is set aside.
    std::optional<QString> read(const QString &name);
    // Moves a file whose text is unusable out of the way before anything
    // overwrites it, unless a newer text is already queued for it.
    // why and kept go to the developer log's note.
    void setAside(const QString &name, const QString &why = {}, const QString &kept = {});
    // Writes everything queued; returns when this batch is on disk or failed.
    QCoro::Task<void> flush();
    // The same, waiting on this thread (quitting).
    void flushNow();

Q_SIGNALS:
    // A batch reached the disk (tests, benchmarks).
    void flushed();

private:
    class Text;

    void _schedule();
    QFuture<void> _startBatch();

    std::optional<QString> _folder;
    Places _places;
    bool _started = false;
    QHash<QString, std::shared_ptr<Text>> _pending;
    QHash<QString, std::shared_ptr<Text>> _writing;
    stelvane::Timer *_timer = nullptr;
    QThreadPool _jobs; // one thread: batches land in order
};

} // namespace quorvel

// The links' log lines of a call test, for what a failure shows.

#pragma once

#include "stelvane_base/dev_log.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::call_testing {

// The links' log lines of a run, timed from its start, with the people's
// short ids given as their names: what a failure shows. A line logged on
// another thread as the story ends still finds its state.
class LinkStory {
public:
    LinkStory() {
        _state->clock.start();
        auto state = _state;
        stelvane::LogSink previous = stelvane::setLogSink([state](const QString &line) {
            stelvane::LogSink next;
            {
                QMutexLocker lock(&state->mutex);
                if (line.startsWith(u"call: ") || line.startsWith(u"rtc: "))
                    state->add(line);
                next = state->previous;
            }
            if (next)
                next(line);
        });
        QMutexLocker lock(&_state->mutex);
        _state->previous = std::move(previous);
    }
    ~LinkStory() {
        stelvane::LogSink previous;
        {
            QMutexLocker lock(&_state->mutex);
            previous = _state->previous;
        }
        stelvane::setLogSink(std::move(previous));
    }
    LinkStory(const LinkStory &) = delete;
    LinkStory &operator=(const LinkStory &) = delete;

    void name(const QString &id, const QString &who) { _names.emplace_back(id.left(8), who); }
    void note(const QString &line) {
        QMutexLocker lock(&_state->mutex);
        _state->add(line);
    }
    std::string told() {
        QMutexLocker lock(&_state->mutex);
        QString all = u'\n' + _state->lines.join(u'\n');
        for (const auto &[id, who] : _names)
            all.replace(id, who);
        return all.toStdString();
    }

private:
    struct State {
        QElapsedTimer clock;
        QMutex mutex;
        QStringList lines;
        stelvane::LogSink previous;
        void add(const QString &line) { lines << QStringLiteral("%1 ms  %2").arg(clock.elapsed(), 7).arg(line); }
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::vector<std::pair<QString, QString>> _names;
};

} // namespace quorvel::call_testing

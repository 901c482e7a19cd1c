#pragma once

// Usage counting. This build sends usage events nowhere. Start-up makes the
// counter and hands it to whatever counts; without one nothing is counted.

#include <QList>
#include <QMap>
#include <QString>

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

namespace quorvel {

// The layers of navigation, in their order of priority.
enum class UsageLayer { app, pane, list };

class Analytics {
public:
    virtual ~Analytics() = default;

    // Records one usage event while usage counting is on.
    virtual void capture(const QString &event, const nlohmann::ordered_json &properties) = 0;
    // Stops the flush timer and drops the queued events.
    virtual void flush() = 0;

    // Through the given counter, when there is one; its failure is logged
    // and goes no further, so no caller ever fails for it.
    // The hook first hears every event's name, whether or not counting is on.
    static void report(Analytics *to, const QString &event);
    static void report(Analytics *to, const QString &event, const nlohmann::ordered_json &properties);
    static void flushNow(Analytics *to);

    // The sheet open on a layer, or none; a newly current sheet is counted.
    void sheetShows(UsageLayer layer, const std::optional<QString> &name);
    // The page over a layer's floor, or none.
    void layerShows(UsageLayer layer, const std::optional<QString> &name);
    // The screen at the bottom of a layer.
    void floorShows(UsageLayer layer, const QString &name);
    // Forgets the layer's floor when it still has this name.
    void floorLeft(UsageLayer layer, const QString &name);
    const std::optional<QString> &sheet() const { return _sheet; }
    // Told each event reported here by name (the feedback nudge counts
    // "message_sent"); none: nothing is told.
    void setHeard(std::function<void(const QString &event)> heard) { _heard = std::move(heard); }
    const std::optional<QString> &screen() const { return _screen; }

protected:
    // The properties with the current screen and sheet added, into out.
    void withContext(const nlohmann::ordered_json &properties, nlohmann::ordered_json &out) const;

private:
    void _front();
    QMap<UsageLayer, QString> _sheets, _pages, _floors;
    std::optional<QString> _sheet, _screen;
    std::function<void(const QString &)> _heard;
};

// Counts into a queue that nothing sends: this build has no sender, so a
// flush only empties it.
class QuietAnalytics : public Analytics {
public:
    static constexpr int kMostQueued = 1000;
    static constexpr int kTrimmedTo = 500;
    void capture(const QString &event, const nlohmann::ordered_json &properties) override;
    void flush() override { _queue.clear(); }
    // The queued records, as JSON.
    const QList<QByteArray> &queue() const { return _queue; }

private:
    QList<QByteArray> _queue;
};

} // namespace quorvel

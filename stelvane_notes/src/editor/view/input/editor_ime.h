#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace stelvane::notes::view {

// What the platform's text input holds: text, selection and composing range
// (offsets -1 when none).
struct EditingValue {
    QString text;
    int base = -1, extent = -1;
    int composeStart = -1, composeEnd = -1;
    bool composing() const { return composeStart >= 0 && composeEnd >= 0 && composeStart != composeEnd; }
    bool selectionValid() const { return base >= 0 && extent >= 0; }
    bool operator==(const EditingValue &) const = default;
};

// One edit the platform reports against the text it held.
struct EditingDelta {
    enum class Kind { insertion, deletion, replacement, nonText };
    Kind kind = Kind::nonText;
    QString oldText;
    int from = 0, to = 0; // the range replaced or deleted; an insertion's offset in from
    QString text;         // inserted or replacing text
    int base = -1, extent = -1;
    int composeStart = -1, composeEnd = -1;
};

// The platform's text-input service, as the editor uses it.
class TextInputPlatform {
public:
    virtual ~TextInputPlatform() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void setEditingValue(const EditingValue &value) = 0;
    virtual void show() = 0;
};

// The editor's client of the platform text input: deltas become transactions.
class EditorIme {
public:
    using KeyRunner = std::function<bool(const QString &name)>;
    using PasteHook = std::function<bool(const QString &text)>;
    EditorIme(EditorView &view, TextInputPlatform &platform, KeyRunner runKey, PasteHook paste = {});
    ~EditorIme();
    EditorIme(const EditorIme &) = delete;
    EditorIme &operator=(const EditorIme &) = delete;

    void attach(bool showKeyboard = false);
    void detach();
    void connectionClosed();
    // The platform's batch of deltas.
    void updateEditingValueWithDeltas(const std::vector<EditingDelta> &deltas);
    // The platform's whole new value, as one delta.
    void updateEditingValue(const EditingValue &value);
    // Pushes the document's value (and restarts the connection when asked).
    void sync(bool force = false, bool restart = false);

    const EditingValue &lastValue() const { return _lastValue; }
    int windowFrom() const { return _windowFrom; }
    std::optional<std::pair<int, int>> composition() const;
    bool connected() const { return _connected; }
    // Diagnostic lines: offsets and lengths, never the note's text.
    const QStringList &trace() const { return _trace; }
    void viewUpdated(const ViewUpdate &update);
    // Whether a change or a caret move from elsewhere ended the composition
    // since the last ask (the platform still shows its provisional text).
    bool takeEndedOutside();

    // The window of whole lines the platform holds (kept while the selection
    // stays well inside it) and its value; window() also notes a wide selection.
    std::pair<int, int> window();
    EditingValue valueFor(int from, int to) const;

private:
    void apply(const EditingDelta &delta);
    void applyStale(const EditingDelta &delta);
    void remove(int from, int to, const EditingValue &oldValue, const EditingValue &newValue);
    void replace(int from, int to, const QString &text, const EditingValue &oldValue, const EditingValue &newValue);
    void select(const EditingValue &newValue);
    void setComposing(int start, int end);
    void clearComposing();
    void endOutside();
    bool standsForSelection(int from, int to, const EditingValue &oldValue) const;
    void note(QString line);

    EditorView &_view;
    TextInputPlatform &_platform;
    KeyRunner _runKey;
    PasteHook _paste;
    bool _connected = false;
    int _windowFrom = -1, _windowTo = -1;
    EditingValue _lastValue;
    struct Stale {
        int from;
        QString text;
        int to;
    };
    std::optional<Stale> _stale;
    std::optional<int> _composingFrom, _composingTo;
    bool _wideSelection = false;
    bool _applying = false;
    bool _restartAfterBatch = false;
    bool _viewSettled = false;
    bool _endedOutside = false;
    int _listener = 0;
    QStringList _trace;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A platform that records what it is told (tests, and hosts without one).
class RecordingTextInput : public TextInputPlatform {
public:
    void open() override { ++opened; }
    void close() override { ++closed; }
    void setEditingValue(const EditingValue &value) override { pushed.push_back(value); }
    void show() override { ++shown; }
    int opened = 0, closed = 0, shown = 0;
    std::vector<EditingValue> pushed;
};

} // namespace stelvane::notes::view

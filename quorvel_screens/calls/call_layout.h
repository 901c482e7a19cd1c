#pragma once

// How a call's people are arranged, one choice for the whole app
// ("call_layout"), and what "auto" picks.

#include <QSizeF>
#include <QString>

#include <QPointer>

#include <array>
#include <functional>

class QWidget;

namespace brisomar {
class CallMenuCard;
}

namespace quorvel {

class AppState;

class CallLayout {
public:
    enum Kind { list, grid, speaker, faces, automatic };

    static constexpr const char *settingKey = "call_layout";
    static constexpr std::array<Kind, 5> all{list, grid, speaker, faces, automatic};
    // The entries the layout menu offers, in its order.
    static constexpr std::array<Kind, 4> offered{automatic, grid, speaker, faces};

    static QString name(Kind kind);
    static QString label(Kind kind);
    static QString description(Kind kind);
    static QString icon(Kind kind);

    static Kind of(const AppState &settings);
    // automatic where the widget has no settings store above it.
    static Kind at(const QWidget *context);
    static Kind resolved(Kind kind, bool anyVideo, int count, QSizeF area, bool hasStage, double gap);
};

// The layout menu ("call-view-menu"): one row for each offered layout
// ("call-view-<name>"), the current one checked. A choice is kept in the
// store, when there is one, and then onDone runs.
brisomar::CallMenuCard *callViewMenu(QPointer<AppState> store, std::function<void()> onDone, QWidget *parent = nullptr);

} // namespace quorvel

/*
 * Turns the layout choice into its stored name, menu words and icon, reads it back from the
 * settings, and resolves automatic into a concrete layout. The strings from name() are both the
 * stored values and part of the menu rows' object names, so changing one turns choices already
 * stored under it into automatic.
 */
#include "quorvel_screens/calls/call_layout.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/calls/call_layouts.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/page_frame.h"
#include "stelvane_icons/src/icon_data.h"

namespace quorvel {

QString CallLayout::name(Kind kind)
{
    switch (kind) {
    case list: return QStringLiteral("list");
    case grid: return QStringLiteral("grid");
    case speaker: return QStringLiteral("speaker");
    case faces: return QStringLiteral("faces");
    // Named without a default branch, so compilers that check enum switches can point out a kind
    // added later.
    case automatic: break;
    }
    return QStringLiteral("auto");
}

QString CallLayout::label(Kind kind)
{
    switch (kind) {
    case list: return QStringLiteral("List");
    case grid: return QStringLiteral("Grid");
    case speaker: return QStringLiteral("Speaker");
    case faces: return QStringLiteral("Faces");
    case automatic: break;
    }
    return QStringLiteral("Auto");
}

QString CallLayout::description(Kind kind)
{
    switch (kind) {
    case list: return QStringLiteral("Everyone in one list");
    case grid: return QStringLiteral("Everyone the same size");
    case speaker: return QStringLiteral("Whoever is talking, large");
    case faces: return QStringLiteral("Round faces, for a big call");
    case automatic: break;
    }
    return QStringLiteral("Picks the layout for you");
}

QString CallLayout::icon(Kind kind)
{
    switch (kind) {
    case list: return QStringLiteral("list");
    case grid: return QStringLiteral("layout-grid");
    case speaker: return QStringLiteral("maximize");
    case faces: return QStringLiteral("users");
    case automatic: break;
    }
    return QStringLiteral("sparkles");
}

CallLayout::Kind CallLayout::of(const AppState &settings)
{
    const QString value = settings.choice(QString::fromLatin1(settingKey), QString());
    // Goes through all, not offered, so a stored "list" still holds although the menu has no row
    // for it. A value that matches no name reads as automatic.
    for (Kind k : all)
        if (value == name(k))
            return k;
    return automatic;
}

CallLayout::Kind CallLayout::at(const QWidget *context)
{
    const AppState *settings = context ? maybeAppStateOf(context) : nullptr;
    return settings ? of(*settings) : automatic;
}

CallLayout::Kind CallLayout::resolved(Kind kind, bool anyVideo, int count, QSizeF area, bool hasStage, double gap)
{
    // The order decides: an explicit choice beats everything, then a stage beats video.
    if (kind != automatic)
        return kind;
    if (hasStage)
        return speaker;
    if (anyVideo)
        return grid;
    // With neither stage nor video, the grid must seat everyone in tiles at least 110 wide. In 400
    // by 300 with gap 8, 9 people get tiles about 126 wide and stay in the grid, while 12 get 94
    // and go to faces.
    const GridFit g = fitCallGrid(area, count, gap);
    if (g.more == 0 && g.tile.width() >= 110)
        return grid;
    return faces;
}

brisomar::CallMenuCard *callViewMenu(QPointer<AppState> store, std::function<void()> onDone, QWidget *parent)
{
    const CallLayout::Kind current = store ? CallLayout::of(*store) : CallLayout::automatic;
    QList<brisomar::CallMenuRow *> rows;
    for (CallLayout::Kind k : CallLayout::offered) {
        const auto icon = stelvane::icons::iconNamed(CallLayout::icon(k));
        // Holds the store weakly, so a row pressed after the store is gone still runs onDone.
        auto choose = [store, k, onDone] {
            if (store)
                store->set(QString::fromLatin1(CallLayout::settingKey), CallLayout::name(k));
            if (onDone)
                onDone();
        };
        auto *row = new brisomar::CallMenuRow(icon.value_or(stelvane::icons::lucide::layoutGrid),
                                              brisomar::words::t(CallLayout::label(k)),
                                              brisomar::words::t(CallLayout::description(k)), choose, false);
        row->setObjectName(QStringLiteral("call-view-") + CallLayout::name(k));
        row->setSubtitleLines(2);
        // Compared with the choice read when the menu was built; if that is list, no row is
        // checked.
        row->setChosen(k == current);
        rows << row;
    }
    auto *card = new brisomar::CallMenuCard(QStringLiteral("Call layout"), rows, parent);
    card->setObjectName(QStringLiteral("call-view-menu"));
    return card;
}

} // namespace quorvel

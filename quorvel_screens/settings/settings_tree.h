#pragma once

// The settings tree and its three views: the settings screen (the grouped
// list with its search), a section opened by id (as the shell's pane does),
// and the standard page of a section. All read live summaries from the
// shared settings model, which the last screen to go releases.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::effects {
class EffectLayer;
class EffectSpriteCache;
} // namespace quorvel::effects

namespace quorvel::world_map {
class WorldTiles;
}

namespace quorvel {
class AppLock;
class AddedRelays;
class AppState;
class AutoRelay;
class Buddies;
class CircleFallback;
class CircleRelayPlaces;
class Circles;
class Groups;
class Me;
class NameWatch;
class Net;
class OfficialRelays;
class Tunnel;
class Vpn;
} // namespace quorvel

namespace quorvel::wallet {
class Wallet;
}

namespace quorvel::settings_screens {

class SettingsModel;
class Words;

enum class SettingsWhere { everywhere, phone, computer };
QString toString(SettingsWhere where);

// One node of the settings tree.
struct SettingsSection {
    // A section moved into another: the parent's id, and whether it stays
    // separate there anyway.
    std::optional<QString> parent;
    bool separate = false;
    SettingsWhere where = SettingsWhere::everywhere;
    // Whether it exists for the model now; absent means always.
    std::function<bool(const SettingsModel &)> present;
    QString id;
    QString title; // English; translated when shown
    stelvane::icons::LucideIcon icon;
    QString hue;
    QString group;
    std::function<std::optional<QString>(const SettingsModel &)> summary;
    // The rows of the standard page, given a place in the page tree.
    std::function<QList<QWidget *>(QWidget *place, SettingsModel &model)> pane;
    // A section that draws its whole page itself.
    std::function<QWidget *(QWidget *place, SettingsModel &model)> ownPage;
    // Settings of the page the search finds besides its rows' titles: each a
    // title (the setting revealed) and its words, both as shown.
    std::function<QList<std::pair<QString, QString>>(const SettingsModel &)> findable;
    bool folded = false;

    bool isPresent(const SettingsModel &model) const { return !present || present(model); }
};

// What the settings screens stand on; the start of the app hands them in.
struct SettingsServices {
    QPointer<AppState> state;
    QPointer<shell::Keys> keys;
    QPointer<Words> words;
    QPointer<Net> net;
    QPointer<Tunnel> tunnel;
    QPointer<AppLock> lock;
    QPointer<Groups> groups;
    // The circles the hosted relay is offered to.
    QPointer<Circles> circles;
    // The official relays' status and the move to the fastest of them.
    QPointer<OfficialRelays> officials;
    QPointer<AutoRelay> autoRelay;
    // The relays the user added, and the circles' own relays while the
    // official ones are away.
    QPointer<AddedRelays> added;
    QPointer<CircleFallback> fallback;
    // The world map's tile archive behind the relay maps; none: the coastline.
    QPointer<world_map::WorldTiles> worldTiles;
    // Where the relays granted to the circles are, for the relay map.
    QPointer<CircleRelayPlaces> circleRelays;
    // The paid VPN; none: coming soon. The profile's Quintar count for its packs.
    QPointer<Vpn> vpn;
    std::function<qint64()> quintarBalance;
    // The profile that holds that count; it notifies when the count moves.
    QPointer<Me> profile;
    // The wallet that signs for the VPN, and its screen over a place.
    QPointer<wallet::Wallet> wallet;
    std::function<void(QWidget *)> openWallet;
    // The username watch, once the account has started; none before. The
    // friend list names the friends its notices are about.
    std::function<NameWatch *()> nameWatch;
    QPointer<Buddies> buddies;
    // Whether the window has the title-bar strip (not under tests).
    bool titleStrip = false;
    // The effects' sprite pictures; without it effects are painted.
    QPointer<effects::EffectSpriteCache> effectSprites;
    // The system's file picker, for a look file to open; none offers no file.
    FilePlatformHost files;
    // The system's share sheet (a subject and a text); none where there is none.
    std::function<void(QString subject, QString text)> share;
    // Sections contributed by other parts of the app.
    std::function<QList<SettingsSection>()> contributed;
    // The app's own sections; the built-in tree when empty.
    std::function<QList<SettingsSection>()> own;
    bool miniWindow = false;
    // Whether this device runs its own network (the phone link's
    // ownNetwork): a standalone computer such as this console does.
    bool ownNetwork = true;
};

namespace SettingsSources {
// The fixed first sections, the given ones, then the contributed ones.
QList<SettingsSection> around(QList<SettingsSection> own, const SettingsServices &services);
} // namespace SettingsSources

// The live summaries of the sections: it listens to every service it was
// given and notifies when any changes.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsModel(SettingsServices services, QObject *parent = nullptr);
    ~SettingsModel() override;

    const SettingsServices &services() const { return _services; }
    // The app's own sections and the contributed ones, in order.
    QList<SettingsSection> sections() const;
    std::optional<SettingsSection> section(const QString &id) const;
    void dispose();
    bool disposed() const { return _disposed; }
    int holds() const { return _holds; }
    int refreshes() const { return _refreshes; }

public Q_SLOTS:
    // Works the summaries out again (after the frame) and notifies.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    friend class SettingsHub;
    void start();
    SettingsServices _services;
    int _holds = 0;
    int _refreshes = 0;
    bool _disposed = false;
    bool _queued = false;
    QList<QMetaObject::Connection> _watched;
};

// The shared settings model of one settings store: take() makes and starts
// it or adds a hold; give() releases one, and the last release disposes it.
class SettingsHub : public QObject {
    Q_OBJECT
public:
    explicit SettingsHub(SettingsServices services, QObject *parent = nullptr);
    SettingsModel *take();
    void give(SettingsModel *model);
    SettingsModel *shared() const { return _shared; }
    const SettingsServices &services() const { return _services; }

private:
    SettingsServices _services;
    QPointer<SettingsModel> _shared;
};

namespace settings {
struct Opened {
    SettingsSection section;
    std::optional<QString> seek;
};
// Where a section opens: a moved section that is not kept apart and has no
// page of its own opens in its parent, seeking its title.
Opened settingsOpenedAt(const SettingsSection &section, const SettingsModel &model, std::optional<QString> seek);
} // namespace settings

// Scrolls its row into view (to the middle, 220 ms ease-out) after the frame
// while revealing; room is kept free at the bottom.
class SettingsReveal : public QWidget {
    Q_OBJECT
public:
    SettingsReveal(bool reveal, double extraRoom, QWidget *row, QWidget *parent = nullptr);
    void setReveal(bool reveal);
    QWidget *row() const { return _row; }
    // The scroll target for a row in a list, or none when it is in view.
    static std::optional<int> targetFor(int rowTop, int rowHeight, int viewTop, int viewHeight, double extraRoom,
                                        int maxScroll);

protected:
    bool event(QEvent *e) override;

private:
    void revealSoon();
    void revealNow();
    bool _reveal;
    double _extra;
    QWidget *_row;
    stelvane::view::AnimationController *_run = nullptr;
};

struct SectionRowFields {
    QString title; // translated
    stelvane::icons::LucideIcon icon;
    QString hue;
    std::optional<QString> summary; // translated
    int index = 0;
    std::function<void()> onPress;
    bool danger = false;
    bool selected = false;
    bool chevron = true;
    bool ruled = false;
};

// A row of the settings list: the hue tile, title, summary and chevron.
class SettingsSectionRow : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit SettingsSectionRow(SectionRowFields fields, QWidget *parent = nullptr);
    const SectionRowFields &fields() const { return _f; }
    QLabel *summaryLabel() const { return _summary; }
    bool hasChevron() const { return _chevron != nullptr; }
    QWidget *pressable() const { return _press; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    SectionRowFields _f;
    QWidget *_press;
    QWidget *_tile;
    QLabel *_title;
    QLabel *_summary = nullptr;
    QWidget *_chevron = nullptr;
};

// The grouped rows of the top-level sections.
class SettingsList : public QWidget {
    Q_OBJECT
public:
    SettingsList(SettingsModel *model, QList<SettingsSection> sections,
                 std::function<void(const SettingsSection &)> onOpen, std::optional<QString> selected, bool wide,
                 QWidget *parent = nullptr);
    QList<SettingsSectionRow *> rows() const { return _rows; }
    // The groups' titles, in order.
    QStringList groups() const { return _groups; }
    bool ruled() const { return _ruled; }

private:
    QList<SettingsSectionRow *> _rows;
    QStringList _groups;
    bool _ruled = false;
};

// The settings screen on the list side: the search and the grouped list.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsHub *hub, QWidget *parent = nullptr);
    ~SettingsScreen() override;
    SettingsModel *model() const { return _model; }
    void setSearch(const QString &text);
    // The sections the search finds, each with the setting to reveal.
    struct Hit {
        QString section;
        std::optional<QString> seek;
    };
    QList<Hit> hits() const { return _hits; }
    SettingsList *list() const { return _list; }
    void open(const SettingsSection &section, std::optional<QString> seek = std::nullopt);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QPointer<SettingsHub> _hub;
    QPointer<SettingsModel> _model;
    QString _search;
    QList<Hit> _hits;
    QWidget *_field;
    QVBoxLayout *_body;
    QPointer<QWidget> _current;
    QPointer<SettingsList> _list;
    bool _queued = false;
    bool _wasWide = false;
    QPointer<QObject> _shellSeen; // the shell state listened to
    bool _tookFirst = false;
};

// A section opened by id: its standard page, its own page, or (when it no
// longer exists) a blank that closes the shell's pane.
class SettingsSectionScreen : public QWidget {
    Q_OBJECT
public:
    SettingsSectionScreen(SettingsHub *hub, QString id, std::optional<QString> reveal, QWidget *parent = nullptr);
    ~SettingsSectionScreen() override;
    QWidget *shown() const { return _current; }

private:
    void rebuild();
    QPointer<SettingsHub> _hub;
    QPointer<SettingsModel> _model;
    QString _id;
    std::optional<QString> _reveal;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    QString _shownKey;
};

// The standard page of a section: its hue, a pane scope with the finder,
// the page with Back and a scrolling pane body of its rows.
class SectionPage : public QWidget {
    Q_OBJECT
public:
    SectionPage(SettingsSection section, SettingsModel *model, std::optional<QString> seek, QWidget *parent = nullptr);
    const std::shared_ptr<kit::SettingsFinder> &finder() const { return _finder; }
    QScrollArea *scroll() const { return _scroll; }
    const SettingsSection &section() const { return _section; }
    // Over the page's body; plays the effects pane's previews.
    effects::EffectLayer *effectLayer() const;

private:
    void rebuild();
    void playEffect(int effect);
    SettingsSection _section;
    QPointer<SettingsModel> _model;
    std::optional<QString> _seek;
    std::shared_ptr<kit::SettingsFinder> _finder = std::make_shared<kit::SettingsFinder>();
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    QPointer<effects::EffectLayer> _effects;
    // Puts the scroll back where it was as a rebuilt body grows.
    QMetaObject::Connection _keepPlace;
    // The rows shown now, to find the keyboard's place in them again.
    std::shared_ptr<QList<QPointer<QWidget>>> _rows;
};

// The shell's factories for the settings list and a section, on a hub.
struct SettingsScreensFactory {
    static std::function<QWidget *()> list(SettingsHub *hub);
    static std::function<QWidget *(QString, QString)> section(SettingsHub *hub);
};

} // namespace quorvel::settings_screens

/*
 * Shows one network's watched handles as a settings page and rebuilds that whole page whenever the
 * lists change. The screen works through a bundle of callbacks, so it reads the lists, adds,
 * removes and opens links without holding the profile itself. The notifier's changed() leads to
 * rebuild(), which filters both lists by the network's id, builds rows and the add field, and
 * swaps the new page in for the old one. Pressing a row leads through _press() to a sheet filled
 * by choicesFor(), and a removal comes back as another changed().
 */
#include "quorvel_screens/settings/watch_list.h"
#include "stelvane_base/words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace quorvel::network {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

WatchListSources WatchListSources::of(Me &me, Sms *phone) {
    // The closures hold QPointers, not references. Once the profile is gone the lists read as
    // empty, add gives 0 and remove does nothing; a phone that is null or gone makes openLink do
    // nothing.
    QPointer<Me> m = &me;
    QPointer<Sms> p = phone;
    WatchListSources s;
    s.watched = [m] { return m ? m->watched() : std::vector<Watched>{}; };
    s.joined = [m] { return m ? m->joined() : std::vector<Joined>{}; };
    s.remove = [m](const Watched &w) {
        if (m)
            m->removeWatch(w);
    };
    s.add = [m](const QString &network, const QString &typed) {
        return m ? m->addWatch(network, Me::split(typed)) : 0;
    };
    s.openLink = [p](const QString &url) {
        if (!p)
            return;
        // Whether it opened is the system's concern; nothing is reported.
        auto opening = p->openLink(url);
        Q_UNUSED(opening);
    };
    s.notifier = &me;
    return s;
}

WatchListScreen::WatchListScreen(me::Network network, WatchListSources sources, QWidget *parent)
    : QWidget(parent), _network(std::move(network)), _s(std::move(sources)) {
    setObjectName(QStringLiteral("watch-list"));
    // Counted as its own page by the usage watch.
    setProperty("usagePage", QStringLiteral("me/watch-list"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The page is drawn in the network's hue.
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", _network.hue}});
    auto *holder = new QWidget;
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    hue->setContent(holder);
    lay->addWidget(hue);
    // The notifier is held as a plain QObject, so the connection is made by signal name at run
    // time and needs a changed() signal without arguments.
    if (_s.notifier)
        connect(_s.notifier, SIGNAL(changed()), this, SLOT(rebuild()));
    rebuild();
}

QString WatchListScreen::title() const {
    int n = 0;
    // An unset callback counts as an empty list here; calling an empty std::function would throw
    // std::bad_function_call. Five watched handles, two of them with this network's id, give a
    // title ending in 2.
    for (const Watched &w : _s.watched ? _s.watched() : std::vector<Watched>{})
        n += w.p == _network.id ? 1 : 0;
    return _network.name + QStringLiteral(" \u00b7 ") + QString::number(n);
}

QList<std::pair<QString, std::function<void()>>> WatchListScreen::choicesFor(const QString &handle) const {
    QList<std::pair<QString, std::function<void()>>> out;
    // A network that gives no profile address for this handle leaves the row out, so the sheet may
    // hold just the row that stops watching.
    if (const std::optional<QString> url = _network.profile(handle)) {
        auto open = _s.openLink;
        const QString to = *url;
        out << std::make_pair(QStringLiteral("Open profile"), std::function<void()>([open, to] {
                                  if (open)
                                      open(to);
                              }));
    }
    // The callbacks and the handle are copied into the actions, so a choice doesn't depend on this
    // screen still existing when it is pressed.
    auto remove = _s.remove;
    const Watched w{_network.id, handle};
    out << std::make_pair(QStringLiteral("Stop watching for them"), std::function<void()>([remove, w] {
                              if (remove)
                                  remove(w);
                          }));
    return out;
}

void WatchListScreen::_press(const QString &handle) {
    QList<kit::Choice> choices;
    for (const auto &[label, action] : choicesFor(handle)) {
        // The row is recognised by its exact English label, which must stay equal to the one
        // choicesFor() writes. If they differ, the row loses its icon and the flag that sets it
        // apart.
        const bool stop = label == u"Stop watching for them";
        choices << kit::Choice{label, stop ? lucide::eyeOff : lucide::externalLink, action, stop};
    }
    kit::ChoicesOptions o;
    // Handles are other people's words: shown as plain text.
    o.title = t(QStringLiteral("{handle} on {network}"),
                {{QStringLiteral("handle"), u'@' + handle}, {QStringLiteral("network"), _network.name}});
    o.titleAsIs = true;
    kit::common::showChoices(this, choices, o);
}

void WatchListScreen::rebuild() {
    std::vector<QString> handles;
    for (const Watched &w : _s.watched ? _s.watched() : std::vector<Watched>{})
        if (w.p == _network.id)
            handles.push_back(w.h);
    // Gathered into a set once, so that each row's "Here" test is a hash lookup and not another
    // walk through the joined list.
    QSet<QString> here;
    for (const Joined &j : _s.joined ? _s.joined() : std::vector<Joined>{})
        if (j.p == _network.id)
            here.insert(j.h);
    QList<QWidget *> rows;
    if (handles.empty()) {
        kit::SettingRowFields f;
        f.title = t(QStringLiteral("Nobody"));
        f.titleAsIs = true;
        // The hint depends on whether this page has its own field: without an add callback there
        // is nothing above to type into.
        f.subtitle = _s.add ? t(QStringLiteral("Type their handles above.")) : t(QStringLiteral("Add handles from Friends joining."));
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("watch-none"));
        rows << row;
    }
    QPointer<WatchListScreen> self = this;
    // Rows stop at kMostRows, which bounds the widgets made in one rebuild; the line below the
    // rows counts the rest.
    for (size_t i = 0; i < handles.size() && i < size_t(kMostRows); ++i) {
        const QString handle = handles[i];
        kit::SettingRowFields f;
        f.title = u'@' + handle;
        f.titleAsIs = true;
        if (here.contains(handle)) {
            auto *tag = new brisomar::BrisomarPill(t(QStringLiteral("Here")));
            tag->setObjectName(QStringLiteral("watch-here"));
            f.titleTrail = tag;
        }
        f.onPress = [self, handle] {
            if (self)
                self->_press(handle);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("watch-") + handle);
        rows << row;
    }
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    if (_s.add) {
        // Handles typed here, several at once, separated by spaces, commas or semicolons.
        auto *field = new brisomar::BrisomarInput;
        field->setObjectName(QStringLiteral("watch-add-field"));
        field->setPlaceholder(_network.hint);
        field->setMaxLength(4000);
        // The submit handler and the "Watch for them" row share one closure. It checks both the
        // screen and the field before use, since each rebuild replaces the field while the screen
        // stays.
        QPointer<brisomar::BrisomarInput> typed(field);
        auto watch = [self, typed] {
            if (!self || !typed || !self->_s.add)
                return;
            const QString text = typed->text();
            // Blank input goes no further. Other text is passed on unsplit, as separating the
            // handles is the add callback's work.
            if (!text.trimmed().isEmpty())
                self->_s.add(self->_network.id, text);
        };
        field->setOnSubmitted([watch](const QString &) { watch(); });
        kit::SettingRowFields g;
        g.title = t(QStringLiteral("Watch for them"));
        g.icon = lucide::plus;
        g.onPress = watch;
        auto *go = new kit::SettingRow(std::move(g));
        go->setObjectName(QStringLiteral("watch-add"));
        col->addWidget(new kit::PaneSection(t(QStringLiteral("Watch for")), {field},
                                            t(QStringLiteral("Handles on this network, separated by spaces or commas."))));
        col->addWidget(new kit::PaneSection(QString(), {go}));
    }
    col->addWidget(new kit::PaneSection(QString(), rows));
    if (handles.size() > size_t(kMostRows)) {
        // A small line under the rows.
        auto *more = new kit::ThemeText(
            stelvane::words::t(QStringLiteral("And {count} more."),
                               {{QStringLiteral("count"), QString::number(int(handles.size()) - kMostRows)}}),
            QStringLiteral("sm"));
        more->setObjectName(QStringLiteral("watch-more"));
        more->setAlignment(Qt::AlignHCenter);
        col->addWidget(more);
    }
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    brisomar::QuorvelPageOptions o;
    o.heading = title();
    o.body = scroll;
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    // On the first build _current is null and the delete does nothing. Later it destroys the old
    // page, which also takes it out of the column, so the column holds one page at a time.
    delete _current;
    _current = page;
    _column->addWidget(page);
}

} // namespace quorvel::network

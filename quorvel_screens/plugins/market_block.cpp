/*
 * Builds the rows and blocks that marketplace pages show, and runs the frame those pages derive
 * from. Every block comes down to marketRow rows inside a PaneSection: a MarketBlock holds only
 * data until build() turns it into widgets, while marketUnreachable returns its widget at once.
 * MarketScrollPage leaves the filling of its column to the subclass's rebuild(), first called from
 * event() and later through scheduleRebuild().
 */
#include "quorvel_screens/plugins/market_block.h"

#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/market_entry.h"
#include "quorvel_screens/plugins/review_queue_page.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

kit::SettingRow *marketRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                           const QString &subtitle, std::function<void()> onPress, bool off,
                           std::optional<QColor> titleInk)
{
    kit::SettingRowFields f = kit::SettingRowFields::titled(title);
    f.icon = icon;
    f.subtitle = subtitle;
    f.onPress = std::move(onPress);
    f.disabled = off;
    f.titleInk = titleInk;
    auto *row = new kit::SettingRow(std::move(f));
    // With an empty key the row keeps its unset object name, so it can't be found by name.
    if (!key.isEmpty())
        row->setObjectName(key);
    return row;
}

QWidget *MarketBlock::build() const
{
    // The action is copied into the row, not moved, so one block can be built more than once.
    QList<QWidget *> rows{marketRow(key, icon, message)};
    if (actionLabel)
        rows << marketRow(actionKey, stelvane::icons::lucide::userCheck, *actionLabel, {}, action);
    return new kit::PaneSection(QString(), rows);
}

MarketBlock MarketBlock::failed(QString message, QString key)
{
    return MarketBlock{std::move(message), stelvane::icons::lucide::circleAlert, std::nullopt, {}, {}, std::move(key)};
}

QWidget *marketUnreachable(const QString &againKey, std::function<void()> again)
{
    return new kit::PaneSection(
        QString(), {marketRow(QStringLiteral("market-unreachable"), stelvane::icons::lucide::globe,
                              market::MarketError::unreachable().message()),
                    marketRow(againKey, stelvane::icons::lucide::refreshCw, QStringLiteral("Try again"), {}, std::move(again))});
}

MarketBlock marketWhoBlock(QWidget *context, OpenMe openMe, bool desktop, QString key, QString actionKey)
{
    // The press can come after the widget is gone; the guarded pointer then makes it do nothing,
    // as does an empty openMe.
    QPointer<QWidget> from(context);
    auto open = [from, openMe = std::move(openMe)] {
        if (from && openMe)
            openMe(from, QStringLiteral("Become the same you as your phone"));
    };
    return MarketBlock{market::MarketEntry::whoWords(desktop ? QStringLiteral("computer") : QStringLiteral("phone")),
                       stelvane::icons::lucide::keyRound,
                       QStringLiteral("Open Settings › Me"),
                       std::move(actionKey),
                       std::move(open),
                       std::move(key)};
}

MarketScrollPage::MarketScrollPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);
    // The constructor never calls rebuild(), since a virtual call here would not reach the
    // subclass's override.
    marketLeaveOnEscape(this);
}

bool MarketScrollPage::event(QEvent *e)
{
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        // Set before rebuild() so that a Polish or Show arriving during it can't start a second
        // first build. Without a theme the flag stays false and a later event tries again.
        _built = true;
        rebuild();
    }
    return QWidget::event(e);
}

void MarketScrollPage::paintEvent(QPaintEvent *)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter(this).fillRect(rect(), t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white));
}

void MarketScrollPage::scheduleRebuild()
{
    // Three changes in one turn give one rebuild: the first queues it, the other two return here.
    // Before the first build nothing is queued, as event() will do that build.
    if (_pending || !_built)
        return;
    _pending = true;
    QPointer<MarketScrollPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared first, so a change made during rebuild() can queue another.
        self->_pending = false;
        self->rebuild();
    });
}

} // namespace quorvel::plugins_screens

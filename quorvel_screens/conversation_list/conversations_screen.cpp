/*
 * Shows the list of conversations, either the main list or the archive. Phone texts, chats of
 * outside networks, spaces and circles are gathered into one set of sources, sorted by the
 * plug-ins, merged and stored as rows. The rows are then frozen in a plan that the lazy list reads
 * while it scrolls. Nearly all signals end in rebuild(), which walks this path from start to
 * finish and ignores calls made while it runs. Rows and menus reach back to the screen through
 * guarded pointers, and coroutines test theirs again after waiting, because the screen may close
 * first. The sort must precede the merge and the test whether the tab still exists, since both
 * read its result.
 */
#include "quorvel_screens/conversation_list/conversations_screen.h"

#include "brisomar/src/tokens/quorvel_logo.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/conversation_list/list_notices.h"
#include "quorvel_screens/conversation_list/list_tabs_row.h"

#include "quorvel_messaging/chat_helpers/conversation_feed.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_messaging/chat_helpers/summaries.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_screens/conversation_list/plugin_row.h"
#include "quorvel_screens/conversation_list/pull_refresh.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"
#include "quorvel_screens/plugins/list_plugins.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/wallet/souls_sheet.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

namespace quorvel::conversation_list {

namespace lucide = stelvane::icons::lucide;
using stelvane::view::Element;

namespace {

// planKeyAt() and archivedElement() both take the key from here, so the key the list asks for and
// the key of the element it then gets stay alike.
QString archivedRowKey() { return QStringLiteral("archived-row"); }

// A state standing in for the rows, as wide as the list and as high as it
// asks at that width; in a window too short for it, it scrolls rather than
// being squeezed.
class StateScroll : public QScrollArea {
public:
    // Expanding and MinimumExpanding carry the expand flag, while Preferred and Fixed do not. The
    // state's policy is read once, here, so it has to be set before the state is handed over; a
    // policy changed later has no effect on how the view sizes it.
    explicit StateScroll(QWidget *state) : _fills(state->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) {
        setObjectName(QStringLiteral("conversations-state"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // One that fills the room (a placeholder list) still does.
        setSizePolicy(QSizePolicy::Preferred, _fills ? QSizePolicy::Expanding : QSizePolicy::Preferred);
        // Sized here to the list's width, as the column gave it before.
        if (QLayout *inside = state->layout())
            inside->setSizeConstraint(QLayout::SetNoConstraint);
        // The scroll area takes ownership, so deleting this view deletes the state too. Its own
        // resizing of the widget stays off, which is the default, and fit() sets the size instead.
        setWidget(state);
    }
    // The height answers for the viewport's present width, so the hint goes stale when that width
    // changes. This is why resizeEvent() and event() call updateGeometry().
    QSize sizeHint() const override { return {widget()->sizeHint().width(), heightAt(viewport()->width())}; }
    // Zero lets the column shrink this view to whatever room is left. With the larger minimum that
    // QScrollArea asks for by default, a short window would push the other parts of the column
    // instead.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QScrollArea::resizeEvent(e);
        fit();
        // A new width can change the height the state asks for; a new height cannot. Announcing
        // both would have the column lay out again for the same answer.
        if (e->size().width() != e->oldSize().width())
            updateGeometry();
    }
    bool event(QEvent *e) override {
        // The state asked for another size (the look, the text size).
        if (e->type() == QEvent::LayoutRequest) {
            // The state gets its new size first, then the column is told to ask for the hint
            // again.
            fit();
            updateGeometry();
        }
        // The base class gets the event after fit(), so the scroll bars it updates are worked out
        // from the state's new size.
        return QScrollArea::event(e);
    }

private:
    int heightAt(int wide) const {
        QWidget *w = widget();
        // Before the first layout the viewport may have no width. The state's preferred width
        // stands in then, so that a height can still be computed.
        if (wide <= 0)
            wide = w->sizeHint().width();
        return w->hasHeightForWidth() ? w->heightForWidth(wide) : w->sizeHint().height();
    }
    void fit() {
        const int wide = viewport()->width();
        const int high = heightAt(wide);
        // With a state that asks for 300 in a viewport 500 high, a filling state becomes 500 and
        // another stays 300. In a viewport 200 high both stay 300 and scroll.
        widget()->resize(wide, _fills ? std::max(high, viewport()->height()) : high);
    }
    bool _fills;
};

// The note to self's text on its chat's row, while the note holds some.
// The row asks for its summary first, then shows what there is; never over
// a draft or a failed message.
void summaryInto(RowProps &props, const ListConversation &c, Summaries *summaries) {
    // The plan carries summaries on the main list alone, so rows of the archive view leave here.
    if (!summaries)
        return;
    // One record serves as both the request and the lookup, so want() and of() are asked about the
    // same id, date, unread state and people.
    Summaries::Conversation asked;
    asked.id = c.id;
    asked.lastMs = c.date;
    asked.unread = c.unread;
    asked.people = c.people;
    // The request goes out even for a row that shows a draft or a failed message. Such a row keeps
    // its preview for now and can show the summary once the draft or the failure is gone.
    summaries->want(asked);
    const std::optional<QString> text = summaries->of(asked);
    if (!text || props.draft || props.notSent)
        return;
    props.summary = true;
    // simplified() turns line breaks and runs of spaces into single spaces, so a summary of
    // several lines becomes one running text that the preview can wrap by itself.
    props.preview = text->simplified();
}

// Puts the note's text on the row of the chat with the notes address, and leaves other rows as
// they are. Both the source text and the words made from it are stored: the first for a markdown
// preview, the second for an ordinary one.
void noteInto(RowProps &props, const ListConversation &c, const NotesDoc *notes) {
    // The order of the tests matters. The size check has to stand before first(), which needs a
    // list that is not empty, and ready() before text() is read further down.
    if (!notes || !notes->ready() || c.people.size() != 1 || !UsernameChats::isNotes(c.people.first().address))
        return;
    const QString text = notes->text();
    if (text.trimmed().isEmpty())
        return;
    props.note = text;
    props.noteWords = notePreviewWords(text);
}

// The count of unread archived chats: bold white on the danger colour.
class ArchivedUnreadBadge : public QLabel {
public:
    explicit ArchivedUnreadBadge(QWidget *parent) : QLabel(parent) {
        setObjectName(QStringLiteral("archived-row-unread"));
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
    }
    // The badge is at least 20 by 20 and grows with its font. At 12 pixels the height is
    // ceil(13.8) + 4 = 18, raised to 20; at 24 pixels it is 28 + 4 = 32. Text 10 wide gives 22,
    // text 6 wide gives 18, raised to 20. The font must be set in pixels, as restyle() does,
    // because pixelSize() gives -1 for a font set in points.
    QSize sizeHint() const override {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        const int h = std::max(20, int(std::ceil(font().pixelSize() * 1.15)) + 4);
        return {std::max(20, text.width() + 12), h};
    }
    // The same as the hint, so a narrow row cannot squeeze the badge below the width of its
    // number.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without tokens there is no danger colour to draw with, so nothing is painted until the
        // badge stands under a theme.
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-danger")));
        // A radius of 10 is half the smallest height, so the smallest badge, 20 by 20, comes out
        // as a circle and a wider one as a pill.
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The row under the list that leads to the archive: "Archived (n)", and in
// a shell its unread badge.
class ArchivedRow : public kit::KeyRinged<QWidget> {
public:
    ArchivedRow() {
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 10, 8, 10);
        // This stretch and the equal one at the end keep label, count and badge together in the
        // middle. The archive icon is no part of the layout: paintEvent() draws it beside the
        // label.
        row->addStretch(1);
        _label = new QLabel(QStringLiteral("Archived"), this);
        _label->setObjectName(QStringLiteral("archived-row-label"));
        _count = new QLabel(this);
        _count->setObjectName(QStringLiteral("archived-row-count"));
        row->addWidget(_label);
        row->addWidget(_count);
        _badge = new ArchivedUnreadBadge(this);
        row->addSpacing(6);
        row->addWidget(_badge);
        _badge->hide();
        row->addStretch(1);
        setCursor(Qt::PointingHandCursor);
    }
    // badge: the shell's unread archived chats; none without a shell.
    void present(int total, std::optional<int> badge, std::function<void()> onTap, std::function<void()> onMenu) {
        // Called each time the list brings the row up to date, so everything that depends on the
        // numbers is set again here, the callbacks included. A row that is recycled must not keep
        // an earlier count or an earlier menu.
        _count->setText(QStringLiteral(" (") + QString::number(total) + QLatin1Char(')'));
        _onTap = std::move(onTap);
        _onMenu = std::move(onMenu);
        // A count of 0 hides the badge just as no count does. The two still differ for the menu,
        // which archivedElement() gives to a row with a count of 0 but not to one without a count.
        const bool shown = badge && *badge >= 1;
        _badge->setText(shown ? unreadBadgeText(*badge, false) : QString());
        _badge->setVisible(shown);
        setAccessibleName(shown ? QStringLiteral("Archived (%1), %2 unread").arg(total).arg(*badge)
                                : QStringLiteral("Archived (%1)").arg(total));
        // The badge's size depends on its text as well as its font, and restyle() ends by having
        // the badge measured and the row painted again.
        restyle();
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            restyle();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const double s = 16;
        const QRect at = _label->geometry();
        // The icon is 16 wide with a gap of 6 to the label. With the label starting at 100 it
        // covers 78 to 94. From right to left the layout is mirrored, so the icon goes 6 past the
        // label's right edge.
        const double x = layoutDirection() == Qt::RightToLeft ? _label->geometry().right() + 6 : at.left() - s - 6;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(
            lucide::archive, t->color(QString::fromLatin1(_pressed ? "app-ink-4" : "app-ink-3")), 2, true, false, false);
        p.save();
        p.translate(x, at.center().y() - s / 2);
        plan.painter.paint(p, QSizeF(s, s));
        p.restore();
        if (ringShown()) {
            p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press with another button clears the mark, so only a left press can lead to a tap on
        // release.
        _pressed = e->button() == Qt::LeftButton;
        restyle();
    }
    void contextMenuEvent(QContextMenuEvent *e) override {
        // Without a menu the base class handles the event. It leaves the event unaccepted, so a
        // parent can still answer it.
        if (!_onMenu)
            return QWidget::contextMenuEvent(e);
        // The callback is copied before the call. It can cause a rebuild, and present() would then
        // replace _onMenu while it is still running. The tap callbacks below are copied for the
        // same reason.
        auto menu = _onMenu;
        menu();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool was = _pressed;
        // The pressed state is cleared and repainted before the tap, because the tap may leave
        // this page or rebuild the list. Nothing of the row is used after it.
        _pressed = false;
        restyle();
        // A release counts as a tap only when the press began here and the pointer is still over
        // the row, so dragging off the row cancels it.
        if (was && rect().contains(e->position().toPoint()) && _onTap) {
            auto tap = _onTap;
            tap();
        }
    }
    void keyPressEvent(QKeyEvent *e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) {
            auto tap = _onTap;
            tap();
            return;
        }
        if (e->key() == Qt::Key_Menu && _onMenu) {
            auto menu = _onMenu;
            menu();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    // The labels hold fonts and palettes of their own, so a press or a change of look has to be
    // pushed into them. The icon needs no such step, as paintEvent() reads the tokens each time it
    // draws.
    void restyle() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const QColor ink = t->color(QString::fromLatin1(_pressed ? "app-ink-4" : "app-ink-3"));
        QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("sm"))).font();
        f.setWeight(QFont::Medium);
        for (QLabel *l : {_label, _count}) {
            l->setFont(f);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, ink);
            l->setPalette(pal);
        }
        QFont b = f;
        // The badge's text follows the text scale: at 1.3 it is 15.6, rounded to 16 pixels. The
        // lower bound of 1 is there because setPixelSize() does not accept 0 or less.
        b.setPixelSize(std::max(1, int(std::lround(12 * stelvane::view::textScaleAt(this)))));
        b.setWeight(QFont::Bold);
        _badge->setFont(b);
        _badge->updateGeometry();
        update();
    }
    QLabel *_label;
    QLabel *_count;
    ArchivedUnreadBadge *_badge;
    std::function<void()> _onTap;
    std::function<void()> _onMenu;
    bool _pressed = false;
};

// The row under the list's rows that tells how many the filter hides and
// leads to them: a funnel and "<n> hidden · Show", centred, in the third ink.
class HiddenRow : public kit::KeyRinged<QWidget> {
public:
    HiddenRow() {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void present(int count, std::function<void()> onTap) {
        _text = QStringLiteral("%1 hidden · Show").arg(count);
        _onTap = std::move(onTap);
        setAccessibleName(QStringLiteral("%1 hidden by the filter. Show them.").arg(count));
        // The width hint is measured from the text, so a change from 9 to 10 hidden chats has to
        // announce a new size as well as a repaint.
        updateGeometry();
        update();
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetrics m(textFont());
        // Of the extra 40 in width, 21 go to the icon and its gap as paintEvent() lays them out
        // (15 + 6), which leaves 19 as margin around the group.
        return {m.horizontalAdvance(_text) + 40, m.height() + 20};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = t->color(QString::fromLatin1(_pressed ? "app-ink-4" : "app-ink-3"));
        const QFont f = textFont();
        const double s = 15, gap = 6;
        const double textW = QFontMetricsF(f).horizontalAdvance(_text);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Icon, gap and text are centred as one group. In a row 300 wide with text of 100 the
        // group is 121 wide and starts at 89.5, so the icon stands at 89.5 and the text at 110.5.
        // From right to left the icon moves to 195.5 and the text to 89.5, within the same outer
        // edges.
        const double start = (width() - (s + gap + textW)) / 2;
        const double iconX = rtl ? width() - start - s : start;
        const double textX = rtl ? width() - start - s - gap - textW : start + s + gap;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::funnel, ink, 2, true, false, false);
        p.save();
        p.translate(iconX, (height() - s) / 2);
        plan.painter.paint(p, QSizeF(s, s));
        p.restore();
        p.setFont(f);
        p.setPen(ink);
        // The box is one pixel wider than the measured text, so rounding cannot cut the last
        // letter. AlignLeft is enough in both directions because textX already holds the mirrored
        // place.
        p.drawText(QRectF(textX, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
        if (ringShown()) {
            p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        _pressed = e->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool was = _pressed;
        _pressed = false;
        update();
        if (was && rect().contains(e->position().toPoint()))
            tap();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            return tap();
        QWidget::keyPressEvent(e);
    }

private:
    QFont textFont() const {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<HiddenRow *>(this));
        // sizeHint() asks for this font too, possibly before the row stands under a theme. The
        // widget's own font then gives it something to measure.
        if (!t)
            return font();
        QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)).font();
        f.setWeight(QFont::Medium);
        return f;
    }
    void tap() {
        brisomar::haptic(brisomar::HapticKind::light);
        // A local copy, because the tap switches the tab and rebuilds the list. That may present
        // this row again, or drop it, while the callback runs.
        if (auto onTap = _onTap)
            onTap();
    }
    QString _text;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Tells the hold of every press, release, hover and wheel step on the list,
// so it never ends under a pressed pointer.
class PointerWatch : public QObject {
public:
    // The hold belongs to the screen and is kept here by reference, so this object must not get
    // events after the screen's members are gone.
    PointerWatch(ListHold &hold, QObject *parent) : QObject(parent), _hold(hold) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            _hold.down();
            break;
        case QEvent::MouseButtonRelease:
            _hold.up();
            break;
        case QEvent::HoverMove:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Movement and wheel steps count as touches: they are reported to the hold but change
            // nothing in its count of pressed pointers.
            _hold.touch();
            break;
        default:
            break;
        }
        // The events are watched and passed on. Returning true here would keep presses and wheel
        // steps from the list.
        return QObject::eventFilter(watched, e);
    }

private:
    ListHold &_hold;
};

// Size, ink and weight are token names, not values. The size is multiplied by the text scale in
// force at the label, so the caller has to call this again when the scale or the tokens change.
void styleLabel(QLabel *l, const brisomar::Tokens &t, const QString &size, const QString &ink, const QString &weight) {
    kit::inkLabel(l, kit::pageText(t, t.fontSize(size) * stelvane::view::textScaleAt(l), t.color(ink), std::nullopt, false, 0, weight),
                  t.color(ink));
}


// Chats are sorted under this key and later asked for by it, in sources() and in unreadChats().
// Building it in one place keeps the two sides alike. Chat "42" on a network "x" becomes "x:42".
QString pluginChatKey(const InboxChat &c) { return c.network + u':' + c.id; }

// An outside chat as the plug-ins sort it.
ListChat pluginChat(const InboxChat &c)
{
    ListChat out;
    out.key = pluginChatKey(c);
    // The facts want a thread number, so one is derived from the chat's key. The key has to be set
    // first.
    out.facts.thread = ListChat::threadOf(out.key);
    out.facts.senders = {c.title};
    out.facts.text = c.lastText;
    out.facts.group = c.group;
    out.facts.date = c.lastAt;
    out.facts.unread = c.unreadCount > 0;
    out.facts.muted = c.muted;
    out.facts.outgoing = c.outgoing;
    out.facts.network = c.network;
    return out;
}

// A phone conversation as the plug-ins read it. A missing draft or name becomes an empty string,
// so on this side "no draft" and "an empty draft" look the same.
Conversation pluginConversation(const ListConversation &c)
{
    Conversation out;
    out.thread = c.id;
    out.date = c.date;
    for (const Person &p : c.people)
        out.people << ConversationPerson{p.address, p.name.value_or(QString())};
    out.snippet = c.snippet;
    out.unread = c.unread;
    out.archived = c.archived;
    out.pinned = c.pinned;
    out.muted = c.muted;
    out.draft = c.draft.value_or(QString());
    out.name = c.name.value_or(QString());
    out.encrypted = c.encrypted;
    return out;
}

} // namespace

// Lower-cases the text, keeps a to z and 0 to 9, and turns each run of other characters into one
// hyphen. The hyphen is written only when another kept character follows, so none stands at the
// start or the end: " My Net 2!" gives "my-net-2". Accented letters count as separators, and text
// without a kept character gives an empty string.
QString usageSlug(const QString &text) {
    QString out;
    bool dash = false;
    for (const QChar ch : text.toLower()) {
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')) {
            if (dash && !out.isEmpty())
                out += u'-';
            dash = false;
            out += ch;
        } else {
            dash = true;
        }
    }
    return out;
}

// The first match wins. The archive view comes before the tab, then the main tab, the fixed tabs,
// a network by its id, and last a plug-in's section by its label. rebuild() compares the result
// with the page it saw last.
QString ConversationsScreen::usagePage() const {
    if (_archived)
        return QStringLiteral("home/archived");
    if (!_tab)
        return QStringLiteral("home");
    const QString &tab = *_tab;
    if (tab == circlesTab)
        return QStringLiteral("home/circles");
    if (tab == ListPlugins::hiddenTab)
        return QStringLiteral("home/hidden");
    if (const auto network = networkOfTab(_tab))
        return QStringLiteral("home/") + usageSlug(*network);
    const std::optional<PluginSection> section = sectionOfTab(tab);
    const QString label = section ? section->section.label : QString();
    // Only the application's own usage words are counted by name; a
    // plug-in's own label could say anything.
    const QString named = stelvane::words::analyticsName(QStringLiteral("home"), label, false);
    // A tab without a section, or a label the word list gives no name for, is counted under this
    // shared name, so the label itself is not reported.
    return named.isEmpty() ? QStringLiteral("home/section") : named;
}

// The order is part of the design. The feed exists before the actions that are given its pointer,
// and the plug-ins before build(), which looks at them when it decides on the header bar. The
// first load comes last, because its answer may lead to rebuild(), which needs the widgets.
ConversationsScreen::ConversationsScreen(ConversationsServices services, bool archived, QWidget *parent)
    : QWidget(parent), _services(std::move(services)), _archived(archived) {
    setObjectName(archived ? QStringLiteral("conversations-archived") : QStringLiteral("conversations"));
    ListActionsDeps deps;
    deps.phone = _services.phone;
    deps.snoozed = _services.snoozed;
    deps.hold = &_hold;
    QPointer<ConversationsScreen> self(this);
    deps.toast = [self](ListToast t) {
        if (self)
            self->showToast(std::move(t));
    };
    deps.reload = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The captured pointer is read before the wait and not after it, so the task does not
        // depend on the lambda while load() is under way.
        auto t = self->load();
        co_await std::move(t);
    };
    deps.readSpace = _services.readSpace;
    deps.network = [self](const QString &id) -> InboxNetwork * {
        if (!self)
            return nullptr;
        // The network is looked up at each call, so one that has gone gives null instead of an old
        // pointer.
        for (const auto &n : self->_services.networks)
            if (n && n->id() == id)
                return n;
        return nullptr;
    };
    if (_services.phone) {
        _feed = std::make_unique<ConversationFeed>(*_services.phone, archived, nullptr);
        deps.feed = _feed.get();
        connect(_feed.get(), &ConversationFeed::updated, this, &ConversationsScreen::fed);
        connect(_services.phone, &Sms::changes, this, [this](qint64 thread) {
            // The record is taken before the feed hears of the change, while it still holds the
            // state from before. For a thread below 0, or one the feed does not hold, it stays
            // empty.
            std::optional<ListConversation> known;
            if (thread >= 0 && _feed->conversations())
                for (const auto &m : *_feed->conversations())
                    if (ConversationFeed::threadOf(m) == thread)
                        known = ListConversation::from(m);
            _feed->changed(thread);
            // An unknown or an archived thread may change the archive's number, so it is counted
            // again. A known thread outside the archive is left to fed(), which notices when its
            // id leaves the unarchived ones.
            if (!known || known->archived)
                recountSoon();
        });
        connect(_services.phone, &Sms::reads, this, [this](qint64 thread) { _feed->refresh(thread); });
    }
    _actions = new ListActions(deps, this);
    if (_services.plugins && _services.pluginSettings && !archived) {
        _pluginPhone = std::make_unique<SmsListPhone>(_services.phone, [self] {
            if (!self)
                return;
            auto t = self->load();
            Q_UNUSED(t);
        });
        _plugins = new ListPlugins(_services.plugins, _pluginPhone.get(), pluginHooks(), this);
        // The connections to rebuild() follow bind(), so a change made by bind() cannot start a
        // rebuild through them before build() has made the widgets.
        _plugins->bind(_services.pluginSettings);
        connect(_plugins->tags(), &TagStore::changed, this, &ConversationsScreen::rebuild);
        connect(_services.pluginSettings, &AppState::changed, this, &ConversationsScreen::rebuild);
    } else if (_services.pluginSettings && !archived) {
        // The notices above the list come and go with their settings.
        connect(_services.pluginSettings, &AppState::changed, this, [this] {
            // Asked with true, as showList() does when it fills _noticesSeen, so the two can be
            // compared whatever tab or search is showing. Without plug-ins the other settings do
            // not concern this list.
            const ListNotices now = ListNotices::of(_services.pluginSettings, true);
            if (now.words != _noticesSeen.words || now.history != _noticesSeen.history)
                rebuild();
        });
    }
    if (_services.snoozed)
        connect(_services.snoozed, &Snoozed::changed, this, &ConversationsScreen::rebuild);
    if (_services.summaries && !archived)
        connect(_services.summaries, &Summaries::changed, this, &ConversationsScreen::rebuild);
    // The notes row follows the note as it is written.
    if (_services.notes)
        connect(_services.notes, &NotesDoc::changed, this, &ConversationsScreen::rebuild);
    if (_services.onSpacesChanged)
        _services.onSpacesChanged(this, [this] { rebuild(); });
    if (_services.onCirclesChanged)
        _services.onCirclesChanged(this, [this] { rebuild(); });
    // The friend list changes often (presence, profiles); only a plate worn
    // differently rebuilds the rows.
    if (_services.onPlatesChanged)
        _services.onPlatesChanged(this, [this] {
            // Both sides come from the rows of the last rebuild, so they can differ only when
            // plateOf gives another answer for one of them.
            if (platesOfRows() != _plates)
                rebuild();
        });
    if (_services.onInvitesChanged && !_archived)
        _services.onInvitesChanged(this, [this] {
            placeInvites();
            showTabsRow(); // the "Circles" tab counts them
        });
    for (const auto &n : _services.networks)
        if (n)
            connect(n, &InboxNetwork::changed, this, &ConversationsScreen::rebuild);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Active alone counts as in front; inactive, hidden and suspended all count as behind.
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { setInFront(s == Qt::ApplicationActive); });
    }
    build();
    // The task is dropped, not cancelled: a QCoro task starts when it is called and runs on when
    // its handle goes. The same holds wherever Q_UNUSED follows a task in this file.
    auto first = load();
    Q_UNUSED(first);
}

// The plug-ins hold a bare pointer to _pluginPhone and the actions one to the feed. Both are
// members, which go before the child objects do, so the two are disposed here while everything
// they use still exists.
ConversationsScreen::~ConversationsScreen() {
    if (_plugins)
        _plugins->dispose();
    if (_feed)
        _feed->dispose();
}

// Called once, from the constructor. The order in which widgets are added is their order on the
// screen, and later code relies on two places in it: a state is inserted just before the list, and
// the closing stretch is last.
void ConversationsScreen::build() {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 12, 12, 0);
    _column->setSpacing(8);

    auto *title = _title = new QLabel(_archived ? QStringLiteral("Archived") : QStringLiteral("Messages"), this);
    title->setObjectName(QStringLiteral("conversations-title"));
    _column->addWidget(title);
    // A new version's card under the title, over the main list only.
    if (!_archived && _services.updates)
        _column->addWidget(new updates::UpdateCard(_services.updates, _services.updateState, this));

    _selectionBar = new QWidget(this);
    _selectionBar->setObjectName(QStringLiteral("selection-bar"));
    auto *bar = new QHBoxLayout(_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *stop = new brisomar::IconTap(lucide::x, QStringLiteral("Stop selecting"), _selectionBar);
    stop->setObjectName(QStringLiteral("stop-selecting"));
    connect(stop, &QAbstractButton::clicked, this, [this] {
        // Clearing the selection is enough to leave selection mode, as rebuild() hides this bar
        // and gives the rows their ordinary taps and slides back.
        _selected.clear();
        rebuild();
    });
    _selectedLabel = new QLabel(_selectionBar);
    auto *all = new brisomar::IconTap(lucide::circleCheck, QStringLiteral("Select all"), _selectionBar);
    all->setObjectName(QStringLiteral("select-all"));
    connect(all, &QAbstractButton::clicked, this, [this] {
        // Adds what the present tab and search show to what is already ticked. Conversations
        // picked under another search stay selected.
        for (const auto &c : shownConversations(sources(), {_archived, _tab, _query}))
            _selected.insert(c.id);
        rebuild();
    });
    auto *archive = new brisomar::IconTap(_archived ? lucide::archiveRestore : lucide::archive,
                                          _archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
                                          _selectionBar);
    archive->setObjectName(QStringLiteral("archive-selected"));
    connect(archive, &QAbstractButton::clicked, this, [this] {
        auto t = archiveSelected();
        Q_UNUSED(t);
    });
    bar->addWidget(stop);
    bar->addWidget(_selectedLabel, 1);
    bar->addWidget(all);
    bar->addWidget(archive);
    _selectionBar->hide();
    _column->addWidget(_selectionBar);

    _search = new brisomar::BrisomarSearchField(this);
    _search->setObjectName(QStringLiteral("conversations-search"));
    _search->setPlaceholder(_archived ? QStringLiteral("Search archived") : QStringLiteral("Search messages"));
    QPointer<ConversationsScreen> self(this);
    _search->setOnChanged([self](const QString &text) {
        if (self)
            self->setQuery(text);
    });
    // The field sits in a box of its own, so sinkSearch() can put it into a well and take it out
    // again without changing its place in the column.
    _searchBox = new QWidget(this);
    _searchBox->setObjectName(QStringLiteral("conversations-search-box"));
    auto *boxLayout = new QVBoxLayout(_searchBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(_search);
    if (_archived) {
        _column->addWidget(_searchBox);
    } else {
        // The Quintar chip at the search row's end; empty without the client's Quintar services.
        auto *searchRow = new QHBoxLayout;
        searchRow->setSpacing(4);
        searchRow->addWidget(_searchBox, 1);
        searchRow->addWidget(new souls::SoulsChip(this), 0);
        _column->addLayout(searchRow);
    }

    makeTabsRow();

    makeInvites();

    _list = new stelvane::view::LazyList(this);
    _list->setObjectName(QStringLiteral("conversation-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    // Hover moves reach the viewport as events only with this attribute. The watch installed on
    // the next line reports them to the hold, which keeps the order still while the pointer moves
    // over the list.
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->viewport()->installEventFilter(new PointerWatch(_hold, _list));
    // Pulled past its top and let go: every hold ends and the list loads again.
    _pull = new PullToRefresh(_list, [self] {
        if (!self)
            return;
        // The hold is settled before the load, so the rows that come back are shown in their true
        // order rather than in the one that was being held.
        self->_hold.settle();
        auto t = self->load();
        Q_UNUSED(t);
    });
    _column->addWidget(_list, 1);
    // This has to stay the last item of the column: showState() and showList() reach it as count()
    // - 1 to move the free room between it and the list.
    _column->addStretch(0); // takes the room while the list is hidden

    // Comes last because it moves the search field and styles labels made above.
    restyle();
}

// The tabs row, and beside it the plug-ins' header buttons.
void ConversationsScreen::makeTabsRow() {
    QPointer<ConversationsScreen> self(this);
    // The archive view gets none of these rows, and showMarkAllRow() recognises it by the missing
    // first one. They start hidden, and later rebuilds decide which of them show.
    if (!_archived) {
        _markAllRow = new QuickRow(lucide::checkCheck, this);
        _markAllRow->setObjectName(QStringLiteral("quick-mark-read"));
        _markAllRow->hide();
        _column->addWidget(_markAllRow);
        _myFilesRow = new QuickRow(lucide::hardDrive, this);
        _myFilesRow->setObjectName(QStringLiteral("my-files"));
        _myFilesRow->hide();
        _column->addWidget(_myFilesRow);
        _devRow = new QuickRow(lucide::gauge, this);
        _devRow->setObjectName(QStringLiteral("dev-plugins-on"));
        _devRow->hide();
        _column->addWidget(_devRow);
    }
    if (!_archived) {
        // The four callbacks are, in order: a tab was picked, a tab's menu is wanted, the rows of
        // the filter menu are wanted, and the list goes back to the main tab. The third has to
        // return something even when the screen is gone, so it gives an empty list.
        _tabsRow = new ListTabsRow(
            [self](std::optional<QString> key) {
                if (!self)
                    return;
                self->_tab = key;
                self->rebuild();
            },
            [self](std::optional<QString> key) {
                if (self)
                    self->openTabMenu(key);
            },
            [self]() -> QList<ListChoice> { return self ? self->filterChoices() : QList<ListChoice>{}; },
            [self] {
                if (!self)
                    return;
                self->_tab.reset();
                self->rebuild();
            },
            this);
        if (_services.onHeldChanged)
            _services.onHeldChanged(this, [self] {
                if (self)
                    self->showTabsRow();
            });
    }
    // With plug-ins this bar is made in every case, and sortPlugins() relies on that: it uses
    // _headerBar without a check once it has found _plugins.
    if (_tabsRow || _plugins) {
        _headerBar = new QWidget(this);
        _headerBar->setObjectName(QStringLiteral("list-plugin-header"));
        auto *buttons = new QHBoxLayout(_headerBar);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(4);
        buttons->addStretch(1);
        _headerBar->hide();
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        if (_tabsRow)
            row->addWidget(_tabsRow, 1);
        else
            row->addStretch(1);
        row->addWidget(_headerBar, 0, Qt::AlignTop);
        _column->addLayout(row);
    }
}

void ConversationsScreen::makeInvites() {
    if (!_services.invites || _archived)
        return;
    // Many invites scroll on their own, in at most half the screen, so
    // the conversations always keep room.
    _invitesScroll = new QScrollArea(this);
    _invitesScroll->setObjectName(QStringLiteral("list-invites-scroll"));
    _invitesScroll->setFrameShape(QFrame::NoFrame);
    _invitesScroll->setWidgetResizable(true);
    _invitesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _invitesScroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget() below takes it over. Its being null is how
    // placeInvites() tells that this screen shows no invites.
    _invites = new QWidget;
    _invites->setObjectName(QStringLiteral("list-invites"));
    _invites->setAutoFillBackground(false);
    auto *entries = new QVBoxLayout(_invites);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(0);
    _invitesScroll->setWidget(_invites);
    _column->addWidget(_invitesScroll);
    placeInvites();
}

void ConversationsScreen::placeInvites() {
    if (!_invites)
        return;
    auto *entries = static_cast<QVBoxLayout *>(_invites->layout());
    // takeAt() hands over the layout item, so it is deleted here. The widget in it goes later,
    // perhaps because one of its own buttons led here, and is hidden at once so that it does not
    // stay visible until then.
    while (QLayoutItem *item = entries->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Recorded before fitInvites() is called below. That method compares it with the present tab
    // and calls back here when they differ, so setting it late would make the two call each other
    // without end.
    _invitesOnCircles = _tab && *_tab == circlesTab;
    for (QWidget *w : _services.invites(_invitesOnCircles))
        entries->addWidget(w);
    fitInvites();
    // Again once the new entries took their look.
    QTimer::singleShot(0, this, [this] { fitInvites(); });
}

void ConversationsScreen::fitInvites() {
    if (!_invitesScroll)
        return;
    // Made again when the tab moved to or from the circles.
    if (_invitesOnCircles != (_tab && *_tab == circlesTab)) {
        placeInvites();
        return;
    }
    // Invites show on the main tab and on the circles tab, and not during a search. A query of
    // spaces counts as no search.
    const bool shown =
        _invites->layout()->count() > 0 && _query.trimmed().isEmpty() && (!_tab || *_tab == circlesTab);
    _invitesScroll->setVisible(shown);
    if (!shown)
        return;
    // Before the first layout the viewport has no width, and the screen's own width is the nearest
    // guess for measuring the entries.
    const int w = _invitesScroll->viewport()->width() > 0 ? _invitesScroll->viewport()->width() : width();
    const int wanted = _invites->hasHeightForWidth() ? _invites->heightForWidth(w) : _invites->sizeHint().height();
    // In a screen 600 high, entries that want 120 get 120, while entries that want 500 get 300 and
    // scroll.
    _invitesScroll->setFixedHeight(std::max(0, std::min(wanted, height() / 2)));
}

void ConversationsScreen::sinkSearch() {
    if (!_search || !_searchBox)
        return;
    const bool bevel = kit::dialup::isDialup(this);
    // Nothing is moved when the well's presence already matches the look. This runs at each change
    // of style, and moving the field without need would disturb the focus and the text being
    // typed.
    if (bevel == bool(_searchWell))
        return;
    QLayout *box = _searchBox->layout();
    if (bevel) {
        _searchWell = new kit::DialupWell(_search);
        box->addWidget(_searchWell);
        _searchWell->show();
    } else {
        // The field has to leave the well before the well is deleted, or it would be deleted along
        // with it.
        _search->setParent(_searchBox);
        box->addWidget(_search);
        delete _searchWell;
        _searchWell = nullptr;
    }
    // Qt hides a widget when it gets a new parent, so the field has to be shown again after either
    // move.
    _search->show();
}

void ConversationsScreen::restyle() {
    sinkSearch();
    fitInvites();
    tintHeader();
    // Under the bevelled look the list keeps a title of its own, in a shell too.
    const bool bevel = kit::dialup::isDialup(this);
    _title->setText(_archived ? QStringLiteral("Archived") : bevel ? QStringLiteral("Chat List") : QStringLiteral("Messages"));
    // rebuild() applies the same test. The two have to agree, or the title would come and go
    // between a change of look and the next rebuild.
    _title->setVisible(_archived || bevel || !shell::AppShell::maybeOf(this));
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
        styleLabel(_title, *t, QStringLiteral("xl"), QStringLiteral("app-ink"), QStringLiteral("bold"));
        styleLabel(_selectedLabel, *t, QStringLiteral("lg"), QStringLiteral("app-ink"), QStringLiteral("semibold"));
    }
}

bool ConversationsScreen::event(QEvent *e) {
    if (kit::isStyleEvent(e))
        restyle();
    if (e->type() == QEvent::ParentChange && !_building) // the shell above decides the title and the texts
        rebuild();
    if (e->type() == QEvent::Resize)
        fitInvites();
    // The shell's pill may have grown with the text since the list was laid out.
    // So may the rail have come or gone, which offers the "Circles" tab.
    const auto shellMoved = [this] {
        // Compares the shell as it is now with what the last rebuild recorded, so the answer turns
        // false as soon as a rebuild has run.
        return _shownPill != shell::AppShell::pillRoom(this) || _shownRail != shell::AppShell::railOf(this);
    };
    // The rebuild waits for the next turn of the event loop, since it would change the layout in
    // the middle of a layout event. Several events may each queue a timer. The test inside lets
    // the first one work and the later ones find nothing to do.
    if ((e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) && _list && shellMoved())
        QTimer::singleShot(0, this, [this, shellMoved] {
            if (!_building && shellMoved())
                rebuild();
        });
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        restyle();
        // The row style decides the spacing, the estimated height and the corner radius, which are
        // fixed when the list is built. Another style therefore needs a rebuild, while a mere
        // change of colour is covered by restyle().
        if (ConversationRowView::styleOf(this) != _style || (_list && _shownPill != shell::AppShell::pillRoom(this)))
            rebuild();
    }
    return QWidget::event(e);
}

QCoro::Task<void> ConversationsScreen::load() {
    QPointer<ConversationsScreen> self(this);
    // The time of the start, not of the answer. setInFront() measures the age of the list from
    // here, so a load that is still running or has failed also puts off the next one.
    _loadedAt = stelvane::nowMs();
    ++_loads;
    // Stands before the check for a feed; countArchived() makes its own test for a phone.
    countArchived();
    if (!_feed)
        co_return;
    auto t = _feed->load();
    co_await std::move(t);
}

// The archived row's count: the phone's archived texts (its count, or the
// feed's flagged ones when more), the ready networks' archived chats and
// the own spaces archived.
int ConversationsScreen::archivedTotal() const {
    if (_archived)
        return 0;
    int flagged = 0;
    for (const ListConversation &c : _decoded)
        flagged += c.archived ? 1 : 0;
    // The two numbers describe the same texts, so the larger is taken and they are not added. If
    // the phone counted 5 and the feed flags 6, because one was just archived, the answer is 6.
    // With 2 archived chats on a ready network and 1 archived space it becomes 9.
    int total = std::max(_archivedCount, flagged);
    for (const auto &n : _services.networks)
        if (n && n->ready())
            total += int(n->archivedChats().size());
    if (_services.spaces)
        for (const ListSpace &space : _services.spaces())
            total += space.archived && !space.grouped ? 1 : 0;
    return total;
}

void ConversationsScreen::countArchived() {
    if (_archived || !_services.phone)
        return;
    // A newer count makes the older ones stale. A running count compares its own number after each
    // wait and stops when another has begun, so a late answer cannot overwrite a fresh one.
    const int seq = ++_countSeq;
    QPointer<ConversationsScreen> self(this);
    // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
    // parameters in its own frame, but captures stay in the lambda object, which is gone once this
    // method returns and the coroutine is still waiting.
    auto body = [](QPointer<ConversationsScreen> me, QPointer<Sms> phone, int asked) -> QCoro::Task<void> {
        try {
            if (!phone)
                co_return;
            auto t = phone->archivedCount();
            const qint64 n = co_await std::move(t);
            if (!me || me->_countSeq != asked)
                co_return;
            // The rebuild comes only when the number has changed, so a count that confirms the old
            // value leaves the rows alone.
            if (int(n) != me->_archivedCount) {
                me->_archivedCount = int(n);
                me->rebuild();
            }
            // The unread badge belongs to the shell, so without one the second count is not
            // started.
            if (!shell::AppShell::maybeOf(me))
                co_return;
            auto counting = archivedUnread(phone, me->_services.networks);
            const ArchivedUnread unread = co_await std::move(counting);
            if (!me || me->_countSeq != asked)
                co_return;
            if (auto *shell = shell::AppShell::maybeOf(me))
                shell->setArchivedUnread(unread.phone, unread.inbox);
        } catch (const std::exception &e) {
            // A count that fails is logged, and the last known number stays on the archived row.
            stelvane::logCaught(u"list", QStringLiteral("counting the archived: ") + stelvane::errorText(e));
        }
    };
    auto t = body(self, _services.phone, seq);
    Q_UNUSED(t);
}

void ConversationsScreen::recountSoon() {
    if (_archived)
        return;
    // The running timer is dropped and a new one starts, so a burst of changes leads to a single
    // count, recountMs after the last of them.
    if (_recount)
        _recount->deleteLater();
    _recount = stelvane::Clock::instance().createTimer(this);
    _recount->setSingleShot(true);
    QPointer<stelvane::Timer> timer = _recount;
    connect(_recount, &stelvane::Timer::timeout, this, [this, timer] {
        if (timer)
            timer->deleteLater();
        countArchived();
    });
    _recount->start(recountMs);
}

void ConversationsScreen::fed() {
    if (!_feed)
        return;
    // The feed also reports changes that leave the list as it is. Its generation tells the two
    // apart, so the ids are gone through only for a new list, while the rebuild at the end follows
    // in both cases.
    const bool changed = _feed->generation() != _feedVersion;
    _feedVersion = _feed->generation();
    if (changed && _feed->conversations()) {
        QSet<qint64> ids;
        QSet<qint64> unarchived;
        for (const auto &m : *_feed->conversations()) {
            const ListConversation c = ListConversation::from(m);
            ids.insert(c.id);
            if (!c.archived)
                unarchived.insert(c.id);
        }
        // Conversations that have left the feed leave the selection too. Otherwise the bar would
        // count rows that can no longer be seen or unticked.
        for (auto it = _selected.begin(); it != _selected.end();)
            it = ids.contains(*it) ? std::next(it) : _selected.erase(it);
        if (!_archived) {
            // Looks for ids that were outside the archive and no longer are. With 1, 2 and 3
            // before and 1 and 3 now, 2 was archived or removed, so the archive is counted again.
            // New ids need no count, and the first list finds nothing to compare with.
            for (qint64 id : std::as_const(_unarchivedIds))
                if (!unarchived.contains(id)) {
                    recountSoon();
                    break;
                }
            _unarchivedIds = unarchived;
        }
    }
    rebuild();
}

void ConversationsScreen::setQuery(const QString &text) {
    if (text == _query)
        return;
    // A search begun is counted once, until the field is emptied again.
    if (_query.trimmed().isEmpty() && !text.trimmed().isEmpty())
        Analytics::report(_services.analytics, QStringLiteral("searched"),
                          nlohmann::ordered_json{{"where", _archived ? "archived" : "conversations"}});
    // The test above compares the old query with the new one, so the old one is replaced only
    // after it. Spaces typed before a word are no search yet; the search is counted when the word
    // begins.
    _query = text;
    rebuild();
}

void ConversationsScreen::setInFront(bool front) {
    if (front == _hold.inFront)
        return;
    _hold.inFront = front;
    if (front) {
        // Coming to the front loads again only when the last load began more than reloadAfterMs
        // ago, so short switches between windows cost nothing.
        if (stelvane::nowMs() - _loadedAt > reloadAfterMs) {
            auto t = load();
            Q_UNUSED(t);
        }
    } else if (_hold.settle()) {
        rebuild();
    }
}

// Gives the plug-ins the conversations and outside chats of this build, has them sorted, and
// brings the header buttons up to date. It has to run before the merge and before tabStays(),
// which both read the sort.
void ConversationsScreen::sortPlugins(const ListSources &s) {
    if (!_plugins)
        return;
    if (_services.pluginSettings) {
        QPointer<AppState> settings = _services.pluginSettings;
        // The settings are read when the question is asked, not when the function is stored, so a
        // switch that changes counts at the next sort. When the settings are gone, the section's
        // own default answers.
        _plugins->kindShownNow = [settings](const PluginSection &section) {
            return settings ? ListPlugins::kindShown(*settings, section) : !section.section.hiddenByDefault;
        };
        _plugins->othersShownNow = [settings] { return settings ? ListPlugins::othersShownFor(*settings) : true; };
    }
    // A new list object only when the feed hands out a new list.
    if (!_pluginList || _pluginFrom != static_cast<const void *>(_decodedFrom)) {
        QList<Conversation> list;
        list.reserve(s.conversations.size());
        for (const ListConversation &c : s.conversations)
            list << pluginConversation(c);
        // take() has to come before the next line, which moves the list away and leaves it empty.
        _plugins->take(list);
        _pluginList = std::make_shared<const QList<Conversation>>(std::move(list));
        _pluginFrom = _decodedFrom;
    }
    // A chat folded into a linked person is sorted too: off the main tab it
    // stands on its own.
    QList<ListChat> chats;
    for (InboxNetwork *n : s.networks) {
        if (n && n->ready())
            for (const InboxChat &c : n->ownChats(false))
                chats << pluginChat(c);
    }
    _plugins->sort(_pluginList, chats);

    // The plug-ins' header buttons, made again only when they change.
    const QList<ListHeaderAction> actions = _plugins->headerActions(this, ListPlace{_tab, _plugins->groups(*_pluginList)});
    QStringList shown;
    for (const ListHeaderAction &a : actions)
        shown << a.icon + u'|' + a.label + (a.quiet ? QStringLiteral("|q") : QString());
    // A button is described by its icon, label and quietness, such as "copy|Clean|q". While the
    // descriptions stay the same the buttons stay too, so a rebuild does not replace one in the
    // middle of a press. The press callback is not compared: a new one alone does not have the
    // button made again.
    if (shown != _headerShown) {
        _headerShown = shown;
        auto *row = static_cast<QHBoxLayout *>(_headerBar->layout());
        for (auto *old : _headerBar->findChildren<brisomar::IconTap *>(Qt::FindDirectChildrenOnly))
            old->deleteLater();
        for (const ListHeaderAction &a : actions) {
            // An icon name the set does not know is drawn as a cross, so the button still shows
            // and works.
            const auto icon = stelvane::icons::iconNamed(a.icon).value_or(lucide::x);
            auto *tap = new brisomar::IconTap(icon, a.label, _headerBar);
            tap->setObjectName(QStringLiteral("list-plugin-") + a.label);
            tap->setToolTip(a.label);
            tap->setIconSize(a.quiet ? 17 : 20);
            // tintHeader() reads this property later, when the look changes and the action that
            // made the button is no longer at hand.
            tap->setProperty("quiet", a.quiet);
            connect(tap, &QAbstractButton::clicked, this, [press = a.press] {
                if (press)
                    press();
            });
            row->addWidget(tap);
        }
        tintHeader();
    }
    _headerBar->setVisible(!actions.isEmpty());
}

// A quiet header button is muted, but for the bevelled chrome's default ink;
// asked again at every change of look.
void ConversationsScreen::tintHeader() {
    if (!_headerBar)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool bevel = t && t->raw(QStringLiteral("app-chrome-style")).value_or(QString()).trimmed() == u"bevel";
    for (auto *tap : _headerBar->findChildren<brisomar::IconTap *>(Qt::FindDirectChildrenOnly)) {
        // Passing no colour gives the button back its default ink. This is needed when a button
        // that was tinted earlier meets the bevelled look.
        if (tap->property("quiet").toBool())
            tap->setColor(t && !bevel ? std::optional(t->color(QStringLiteral("app-ink-4"))) : std::nullopt);
    }
}

ListSources ConversationsScreen::sources() const {
    ListSources s;
    if (_feed && _feed->conversations()) {
        // Decoded once per list the feed hands out, so a keystroke reuses
        // the records and their folded search texts.
        const QList<QVariantMap> &list = *_feed->conversations();
        // The address and length of the feed's data stand for the list's identity. While both
        // match the last decoding, the records are used again. sortPlugins() compares the same
        // address to tell whether its own copy is still current.
        if (list.constData() != _decodedFrom || list.size() != _decoded.size()) {
            _decoded.clear();
            _decoded.reserve(list.size());
            for (const auto &m : list)
                _decoded.append(ListConversation::from(m));
            _decodedFrom = list.constData();
        }
        s.conversations = _decoded;
        // A text folded into a linked chat shows there on the main tab.
        if (_services.foldTexts)
            s.foldedTexts = _services.foldTexts(_decoded);
    }
    for (const auto &n : _services.networks)
        if (n)
            s.networks.append(n.data());
    if (_services.spaces)
        s.spaces = _services.spaces();
    if (_services.circles)
        s.circles = _services.circles();
    if (_feed && _feed->floor())
        s.floor = _feed->floor()->toMSecsSinceEpoch();
    // The conversation open in the shell reads as read before the phone says so.
    if (auto *shell = shell::AppShell::maybeOf(this); shell && _hold.inFront)
        s.openThread = shell->place().thread;
    if (_plugins && !_archived) {
        // A host for the plug-in exists only while it takes part, so its presence tells whether
        // sign-in codes and spam have sections of their own.
        s.codesOn = _plugins->hostFor(nullptr, QStringLiteral("codes")) != nullptr;
        s.spamOn = _plugins->hostFor(nullptr, QStringLiteral("spam")) != nullptr;
    }
    if (_plugins) {
        // These functions run during the merge and answer from the last sort. If the plug-ins are
        // gone by then, everything stands on the main tab and nothing on the others.
        QPointer<ListPlugins> plugins = _plugins;
        s.pluginShows = [plugins](const ListConversation &c, const std::optional<QString> &tab, bool searching) {
            return plugins ? plugins->showsThread(c.id, tab, searching) : !tab;
        };
        s.pluginShowsChat = [plugins](const InboxChat &c, const std::optional<QString> &tab, bool searching) {
            return plugins ? plugins->showsChat(pluginChatKey(c), tab, searching) : !tab;
        };
    }
    return s;
}

void ConversationsScreen::armLetGo() {
    // Without a due time nothing is held, so a timer left from before would only cause a rebuild
    // with no purpose.
    const auto due = _hold.due();
    if (!due) {
        if (_letGo)
            _letGo->deleteLater();
        _letGo = nullptr;
        return;
    }
    if (_letGo)
        _letGo->deleteLater();
    _letGo = stelvane::Clock::instance().createTimer(this);
    _letGo->setSingleShot(true);
    // The timer keeps a guarded pointer to itself, because _letGo may already name a newer one
    // when this one fires.
    QPointer<stelvane::Timer> timer = _letGo;
    connect(_letGo, &stelvane::Timer::timeout, this, [this, timer] {
        if (timer)
            timer->deleteLater();
        // A pointer is still down, so letting go now would move rows under it. The hold is
        // prolonged and the timer set again, until a round finds no pointer pressed.
        if (_hold.pointers() > 0) {
            _hold.touch();
            armLetGo();
            return;
        }
        rebuild();
    });
    // If the hold ends in 700 ms, the timer waits 700 plus the slack; if it has already ended,
    // just the slack. The extra time keeps the rebuild from coming a moment too early, when the
    // hold would still be in force.
    _letGo->start(std::max<qint64>(0, *due - stelvane::nowMs()) + letGoSlackMs);
}

void ConversationsScreen::rebuild() {
    // A call made while a rebuild runs is dropped, not queued. Whatever this pass has to show must
    // therefore be set before it starts, and code that runs inside it must not count on a second
    // pass.
    if (_building)
        return;
    _building = true;
    const ListSources s = sources();
    sortPlugins(s);
    // A tab no longer offered gives way to the main tab.
    if (!tabStays()) {
        _tab.reset();
        sortPlugins(s);
    }
    const ListQuery q{_archived, _tab, _query};
    const std::pair<std::optional<QString>, bool> key{_tab, _query.trimmed().isEmpty()};
    // The hold belongs to one tab, and to either searching or not. Going from "" to "a" settles
    // it, so the results start in their true order; going from "a" to "ab" leaves it alone.
    if (_holdKey != key) {
        _holdKey = key;
        _hold.settle();
    }
    QList<ListEntry> merged = _tab && *_tab == circlesTab ? circlesTabEntries(s) : mergedList(s, q, _hold);
    // Follows the merge, which works with the hold, so the timer is set from the due time that the
    // merge leaves behind.
    armLetGo();
    if (_services.snoozed)
        merged = snoozing(std::move(merged), *_services.snoozed, q);
    _rows = std::move(merged);
    // Read from the new rows, so it has to follow the line above. The friend list's signal
    // compares against this copy.
    _plates = platesOfRows();

    // Until the phone's list is there the count would lack its texts, and the shell would show a
    // number that is too low.
    if (!_archived && _feed && _feed->conversations().has_value())
        tellShellUnread();
    watchShell();
    // A wish to select everything can be made before the archive has loaded. It waits through
    // earlier rebuilds and is spent on the first one that has conversations.
    if (_selectAllPending && _feed && _feed->conversations().has_value()) {
        _selectAllPending = false;
        for (const auto &c : shownConversations(s, q))
            _selected.insert(c.id);
    }

    // In the shell the main list goes without its title, but for the bevelled look.
    _title->setVisible(_archived || kit::dialup::isDialup(this) || !shell::AppShell::maybeOf(this));
    _selectionBar->setVisible(!_selected.isEmpty());
    showTabsRow();
    fitInvites();
    _selectedLabel->setText(QString::number(_selected.size()) + QStringLiteral(" selected"));
    showList();
    // A new tab is a new page for the usage counts.
    if (const QString page = usagePage(); page != _usageShown) {
        // The first page is remembered but not reported as a change, since nothing was shown
        // before it.
        const bool first = _usageShown.isEmpty();
        _usageShown = page;
        if (auto *watch = AnalyticsWatch::nearest(this); watch && !first)
            watch->_changed();
    }
    // Cleared before the signal, so a listener that asks for another rebuild gets one.
    _building = false;
    Q_EMIT rebuilt();
}

// The shell's count is the main tab's, whichever tab is shown: texts,
// outside chats and spaces unread. Told after the frame.
void ConversationsScreen::tellShellUnread() {
    const int unread = int(unreadTexts(std::nullopt).size() + unreadChats(std::nullopt).size() +
                           unreadSpaces(std::nullopt).size());
    auto *shell = shell::AppShell::maybeOf(this);
    if (!shell || shell->unread() == unread)
        return;
    QPointer<shell::AppShellState> to(shell);
    QPointer<ConversationsScreen> self(this);
    // The number is compared again when the timer runs, since an earlier timer may have told the
    // shell the same value in the meantime.
    QTimer::singleShot(0, this, [self, to, unread] {
        if (self && to && to->unread() != unread)
            to->setUnread(unread);
    });
}

// Maps row keys to plates and leaves out rows without one. Two builds therefore compare as equal
// when the same rows wear the same plates, whatever else changed.
QHash<QString, QString> ConversationsScreen::platesOfRows() const {
    QHash<QString, QString> plates;
    if (!_services.plateOf)
        return plates;
    for (const ListEntry &e : _rows)
        if (QString plate = rowPlateOf(e, _services.plateOf); !plate.isEmpty())
            plates.insert(e.key, std::move(plate));
    return plates;
}

QString ConversationsScreen::emptyTitle() const {
    const bool more = _feed && _feed->more();
    if (!_query.trimmed().isEmpty())
        return more ? QStringLiteral("Nothing found yet") : QStringLiteral("Nothing found");
    if (_archived)
        return QStringLiteral("Nothing archived");
    return QStringLiteral("No conversations yet");
}

QString ConversationsScreen::emptyText() const {
    const bool more = _feed && _feed->more();
    const QString quoted = QLatin1Char('"') + _query + QLatin1Char('"');
    if (!_query.trimmed().isEmpty())
        return more ? QStringLiteral("Older conversations are still being read. Nothing so far matches ") + quoted +
                          QLatin1Char('.')
                    : QStringLiteral("No name, number or message matches ") + quoted + QLatin1Char('.');
    if (_archived)
        return QStringLiteral("Conversations you archive wait here.");
    // The rail is asked for first. A screen with a rail also stands in a shell and would otherwise
    // get the hint about the first button below.
    if (shell::AppShell::railOf(this))
        return QStringLiteral("Start one with New, the plus under the circles in the rail.");
    if (shell::AppShell::maybeOf(this))
        return QStringLiteral("Start one with New chat, the first button below.");
    return QStringLiteral("Start one with the new message button at the top.");
}

QWidget *ConversationsScreen::bodyState() {
    const bool loaded = _feed && _feed->conversations().has_value();
    // The first fitting state wins: loading, then an error, then the tab's own state, then the
    // general one. An error comes up here only without rows, because rows that were already read
    // stay on the screen.
    if (!loaded) {
        auto *w = kit::skeletonCards(this, QStringLiteral("Loading your conversations\u2026"), 14, false);
        w->setParent(this);
        w->setObjectName(QStringLiteral("conversations-loading"));
        return w;
    }
    if (_feed->error() && _rows.isEmpty()) {
        QPointer<ConversationsScreen> self(this);
        auto *w = new kit::SettingsEmpty(
            lucide::triangleAlert, QStringLiteral("Couldn't read your messages"),
            QStringLiteral("Android didn't hand them over: ") + *_feed->error() +
                QStringLiteral("\nNothing has been deleted. They are still in Android's store."),
            kit::SettingsEmpty::Action{QStringLiteral("Try again"), [self] {
                                           if (self) {
                                               auto t = self->load();
                                               Q_UNUSED(t);
                                           }
                                       }},
            this);
        w->setObjectName(QStringLiteral("conversations-error"));
        return w;
    }
    if (QWidget *w = tabEmptyState())
        return w;
    auto *logo = new brisomar::QuorvelLogo(44);
    logo->setObjectName(QStringLiteral("conversations-empty-logo"));
    auto *w = new kit::SettingsEmpty(logo, emptyTitle(), emptyText(), std::nullopt, this);
    w->setObjectName(QStringLiteral("conversations-empty"));
    return w;
}

// A tab's own empty state: an outside network still signing in, no
// circles yet, no codes yet; none for the general one.
QWidget *ConversationsScreen::tabEmptyState() {
    if (const auto network = networkOfTab(_tab)) {
        for (const auto &n : _services.networks) {
            if (!n || n->id() != *network)
                continue;
            // A network that is still signing in has not told its chats yet, so this comes before
            // its empty state, which would claim that there are none.
            if (n->starting()) {
                auto *w = kit::skeletonCards(this, QStringLiteral("Loading ") + n->name() + QStringLiteral(" chats\u2026"),
                                             8, true);
                w->setParent(this);
                w->setObjectName(QStringLiteral("inbox-tab-loading"));
                return w;
            }
            if (QWidget *w = n->emptyState()) {
                w->setParent(this);
                return w;
            }
        }
        // A network's tab ends here in any case. Without a state of its own it gets the general
        // one, not the circles' or the codes'.
        return nullptr;
    }
    if (_tab && *_tab == circlesTab) {
        QPointer<ConversationsScreen> self(this);
        auto *w = new kit::SettingsEmpty(
            lucide::circleDot, QStringLiteral("No circles yet"),
            QStringLiteral("A circle keeps a few people and their spaces together: for chat and voice, for texting, or "
                           "for files."),
            kit::SettingsEmpty::Action{QStringLiteral("New circle"), [self] {
                                           if (auto *shell = self ? shell::AppShell::maybeOf(self) : nullptr)
                                               shell->go(QStringLiteral("new-circle"));
                                       }},
            this);
        w->setObjectName(QStringLiteral("circles-empty"));
        return w;
    }
    // During a search the general state is better, as it names the words that were not found.
    if (_tab && *_tab == u"codes" && _query.trimmed().isEmpty()) {
        auto *w = new kit::SettingsEmpty(lucide::keyRound, QStringLiteral("No codes yet"),
                                         QStringLiteral("Sign-in codes sent to you wait here, the newest first. A tap "
                                                        "copies one."),
                                         std::nullopt, this);
        w->setObjectName(QStringLiteral("codes-empty"));
        return w;
    }
    return nullptr;
}

namespace {

// What each index of the list holds, taken at one build.
struct ConversationsListPlan {
    // A copy of the rows. The list asks for its elements later, while scrolling, and its indexes
    // have to match this build even when the screen's own rows have moved on.
    QList<ListEntry> rows;
    int hidden = 0; // shown by the hidden row when above 0
    bool archivedRow = false;
    bool loadingRow = false;
    bool more = false;
    int archivedTotal = 0;
    QSet<qint64> selected;
    RowStyle style = RowStyle::cards;
    qint64 now = 0;
    std::optional<qint64> open;
    bool wide = false; // the shell shows the open conversation beside the list
    decltype(ConversationsServices::inboxRow) inboxRow;
    decltype(ConversationsServices::circleFace) circleFace;
    QPointer<NotesDoc> notes;
    std::shared_ptr<stelvane::notes::view::PreviewStates> notePreviews;
    std::shared_ptr<PixelEmojiCache> pixelEmoji; // the screen's, for the retro look
    QPointer<Summaries> summaries; // the main list's only
    QString shown;                 // the place open beside the list
    std::optional<int> archiveBadge; // in a shell
    QList<Element> above;            // the plug-ins' views above the list, first
    ListNotices notices;             // before the rows
    QPointer<AppState> settings;
    std::function<void(QWidget *)> showWords;
    std::function<QString(const QString &)> plateOf;
    bool archived = false; // the archive view
    // On a plug-in's tab: the row a plug-in dresses a conversation in, or none.
    std::function<std::optional<Element>(const ListConversation &, const RowProps &, std::function<void()> onTap,
                                         std::function<void()> onMenu)>
        pluginRow;
    std::function<std::optional<Element>(const InboxChat &, const RowProps &, std::function<void()> onOpen)>
        inboxPluginRow;

    // The plug-ins' views come first and the notices after them, so an index below this number is
    // not a row, and index lead() is the first one.
    int lead() const { return int(above.size()) + notices.count(); }
    int count() const {
        // With 1 view above, 2 notices, 10 rows, a hidden row and an archived row the count is 15:
        // 0 to 2 lead, 3 to 12 are rows, 13 is the hidden row and 14 the archived one.
        return lead() + int(rows.size()) + (hidden > 0 ? 1 : 0) + (archivedRow ? 1 : 0) + (loadingRow ? 1 : 0);
    }
    // What follows the rows at i past them: the hidden row, the archived row, the loading row.
    enum class Tail { hidden, archived, loading };
    Tail tailAt(qsizetype i) const {
        if (hidden > 0 && i == 0)
            return Tail::hidden;
        // The archived row moves up to 0 when there is no hidden row. What is left after these two
        // is the loading row, so the caller must not ask past count().
        if (archivedRow && i == (hidden > 0 ? 1 : 0))
            return Tail::archived;
        return Tail::loading;
    }
    // The index counts from the first notice. When the words notice is absent the history notice
    // takes place 0, which is why the first place alone does not settle it.
    const ListNoticeWords &noticeAt(int i) const { return i == 0 && notices.words ? wordsNotice() : historyNotice(); }
};
using ListPlanPtr = std::shared_ptr<const ConversationsListPlan>;

// Walks the same stretches as planElementAt(): views above, notices, rows, tail. A new kind of
// entry has to be added to both, and to count(), or keys and elements would belong to different
// places.
QString planKeyAt(const ConversationsListPlan &plan, int at) {
    if (at < plan.above.size())
        return plan.above[at].key.isEmpty() ? QStringLiteral("plugin-above-%1").arg(at) : plan.above[at].key;
    if (at < plan.lead())
        return plan.noticeAt(at - int(plan.above.size())).key;
    const int i = at - plan.lead();
    if (i < plan.rows.size()) {
        if (const auto *circle = std::get_if<ListCircle>(&plan.rows[i].item))
            return QStringLiteral("circle-row-") + circle->seed;
        return QStringLiteral("conversation-row-") + plan.rows[i].key;
    }
    switch (plan.tailAt(i - plan.rows.size())) {
    case ConversationsListPlan::Tail::hidden:
        return QStringLiteral("hidden-row");
    case ConversationsListPlan::Tail::archived:
        return archivedRowKey();
    case ConversationsListPlan::Tail::loading:
        break;
    }
    return QStringLiteral("loading-row");
}

Element noticeElement(const ListPlanPtr &plan, int at, QPointer<ConversationsScreen> self) {
    const ListNoticeWords words = plan->noticeAt(at);
    return stelvane::view::widget<ListNotice>(words.key, [plan, words, self](ListNotice &notice) {
        // Stays empty when the notice has no link text or no service can show the words, and the
        // notice is then presented without a link.
        std::function<void()> onLink;
        if (!words.link.isEmpty() && plan->showWords)
            onLink = [self, show = plan->showWords] {
                if (self)
                    show(self);
            };
        notice.present(words, plan->settings, onLink);
    });
}

// The props of one row as the plan shows it: its look, plate, selection, note and summary.
RowProps planPropsOf(const ConversationsListPlan &plan, const ListEntry &e) {
    // The time comes from the plan, so the rows of one build word their times from the same
    // moment, even those made later by scrolling.
    RowProps props = rowPropsOf(e, QDateTime::fromMSecsSinceEpoch(plan.now));
    props.style = plan.style;
    props.plate = rowPlateOf(e, plan.plateOf);
    props.selecting = !plan.selected.isEmpty();
    // Null for outside chats, spaces and circles. These are not marked as selected here;
    // entryElement() marks the open outside chat afterwards.
    const auto *c = std::get_if<ListConversation>(&e.item);
    // While selecting: in the selection; else the conversation open beside the list.
    props.selected = c && (props.selecting ? plan.selected.contains(c->id) : plan.wide && plan.open == c->id);
    if (c && plan.open && *plan.open == c->id && props.unread) {
        // The thread being read never shows as unread.
        props.unread = false;
        props.count.reset();
        props.mentions = false;
    }
    if (c) {
        // The plan holds the notes and the summaries by guarded pointers. If either is gone when a
        // row is made, the helper gets null and leaves the preview as it was.
        noteInto(props, *c, plan.notes);
        summaryInto(props, *c, plan.summaries);
    }
    return props;
}

Element circleElement(const ConversationsListPlan &plan, const ListCircle &circle, const QString &key,
                      const RowProps &props, QPointer<ConversationsScreen> self) {
    const QString seed = circle.seed;
    // The face is made again when this key changes. Seed "a1" with face key "3" gives "a1/3"; when
    // the circle gets another face key, the combined key changes and so does the picture.
    const QString faceKey = seed + QLatin1Char('/') + circle.faceKey;
    auto makeFace = plan.circleFace;
    return stelvane::view::widgetWith<ConversationRowView>(
        QStringLiteral("circle-row-") + seed, props,
        [self, key, seed, faceKey, makeFace](ConversationRowView &row, const RowProps &p) {
            row.setFaceBuilder(makeFace ? std::function<QWidget *(double)>([makeFace, seed](double size) {
                return makeFace(seed, size);
            })
                                        : std::function<QWidget *(double)>(),
                               faceKey);
            row.present(
                p,
                [self, key] {
                    if (self)
                        self->open(key);
                },
                [self, key] {
                    if (self)
                        self->openMenu(key);
                });
            row.setObjectName(QStringLiteral("circle-row-") + seed);
        });
}

// A conversation row in its swipe actions: archive, delete, pin.
class SwipedConversationRow : public conversation::SwipeActions {
public:
    SwipedConversationRow() : SwipeActions(new ConversationRowView, {}) {}
    // The cast holds because the constructor puts a ConversationRowView inside and nothing else.
    ConversationRowView *inner() const { return static_cast<ConversationRowView *>(row()); }
};

conversation::SwipeSettings swipeOf(const ListConversation &c, bool enabled, RowStyle style,
                                    QPointer<ConversationsScreen> self) {
    conversation::SwipeSettings s;
    // The callbacks hold a copy of the record. A slide therefore acts on the conversation as this
    // row showed it, even if the list was rebuilt in the meantime.
    s.onArchive = [self, c] {
        if (!self)
            return;
        auto t = self->actions()->archive(c);
        Q_UNUSED(t);
    };
    s.onDelete = [self, c] {
        if (self)
            self->confirmDelete(c, true);
    };
    s.onPin = [self, c] {
        if (!self)
            return;
        auto t = self->actions()->pin(c);
        Q_UNUSED(t);
    };
    s.archiveLabel = c.archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    s.archiveIcon = c.archived ? lucide::archiveRestore : lucide::archive;
    s.pinLabel = c.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    s.pinIcon = c.pinned ? lucide::pinOff : lucide::pin;
    s.enabled = enabled;
    // The slide is rounded like the cards it uncovers. Lines and retro rows have straight edges,
    // hence 0.
    s.cardRadius = style == RowStyle::cards ? 16 : 0;
    return s;
}

// Any other row in swipe actions: the row is the element's own widget,
// named as the element names it, and brought up to date as it would be.
class SwipedRow : public conversation::SwipeActions {
public:
    explicit SwipedRow(QWidget *row) : SwipeActions(row, {}) {}
};

// The list recycles a row by its type, and the row inside must match: one
// outer type for each kind of row a slide holds.
class SwipedInboxRow : public SwipedRow {
    using SwipedRow::SwipedRow;
};
class SwipedPluginRow : public SwipedRow {
    using SwipedRow::SwipedRow;
};
class SwipedSpaceRow : public SwipedRow {
    using SwipedRow::SwipedRow;
};

// Wraps a finished element in a slide. The list sees Outer as the type, make() builds the inner
// row and hands it to Outer, and update() reaches through to that row. Outer has to derive from
// SwipedRow, and one Outer may hold just one kind of inner widget, because update() treats the
// recycled row as the kind it was written for.
template <typename Outer>
Element swiped(Element inner, QString key, conversation::SwipeSettings swipe) {
    Element e;
    e.type = typeid(Outer);
    e.key = std::move(key);
    e.make = [make = inner.make, name = inner.key]() -> QWidget * {
        QWidget *row = make();
        row->setObjectName(name);
        return new Outer(row);
    };
    e.update = [update = inner.update, after = inner.after, swipe](QWidget &w) {
        auto &outer = static_cast<SwipedRow &>(w);
        if (QWidget *row = outer.row()) {
            // The inner element's own steps run in their usual order, the update and then what
            // comes after it. The slide's settings follow them.
            if (update)
                update(*row);
            for (const auto &a : after)
                a(*row);
        }
        outer.setSettings(swipe);
    };
    return e;
}

// An outside chat slides to archive (unarchive in the archive view), to
// delete, and to pin on its network.
conversation::SwipeSettings chatSwipeOf(const InboxChat &chat, const ConversationsListPlan &plan,
                                        QPointer<ConversationsScreen> self) {
    conversation::SwipeSettings s;
    s.onArchive = [self, chat] {
        if (self)
            self->archiveChat(chat);
    };
    s.onDelete = [self, chat] {
        if (self)
            self->deleteChat(chat, true);
    };
    s.onPin = [self, chat] {
        if (self)
            self->pinChat(chat);
    };
    // The label shows the pin state as it is at this build. onNetwork() asks the network again
    // when the slide is used, so the action follows the state at that moment.
    const bool pinned = self && self->chatPinned(chat);
    // Label and icon follow the view, not a mark on the chat. onNetwork() decides by the view in
    // the same way, so the two stay together.
    s.archiveLabel = plan.archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    s.archiveIcon = plan.archived ? lucide::archiveRestore : lucide::archive;
    s.pinLabel = pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    s.pinIcon = pinned ? lucide::pinOff : lucide::pin;
    s.enabled = plan.selected.isEmpty();
    s.cardRadius = plan.style == RowStyle::cards ? 16 : 0;
    return s;
}

// A space slides to archive or unarchive, to delete and to leave.
conversation::SwipeSettings spaceSwipeOf(const ListSpace &space, const ConversationsListPlan &plan,
                                         QPointer<ConversationsScreen> self) {
    conversation::SwipeSettings s;
    s.onArchive = [self, space] {
        if (self)
            self->archiveSpace(space);
    };
    s.onDelete = [self, space] {
        if (self && self->services().deleteSpace)
            self->services().deleteSpace(self, space);
    };
    // A space has no pin, so the pin's place in the slide is used for leaving; the label and icon
    // further down say so.
    s.onPin = [self, space] {
        if (self && self->services().leaveSpace)
            self->services().leaveSpace(self, space);
    };
    s.archiveLabel = space.archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    s.archiveIcon = space.archived ? lucide::archiveRestore : lucide::archive;
    s.pinLabel = QStringLiteral("Leave");
    s.pinIcon = lucide::logOut;
    s.enabled = plan.selected.isEmpty();
    s.cardRadius = plan.style == RowStyle::cards ? 16 : 0;
    return s;
}

Element entryElement(const ConversationsListPlan &plan, const ListEntry &e, QPointer<ConversationsScreen> self) {
    RowProps props = planPropsOf(plan, e);
    const QString key = e.key;
    // The callbacks keep the row's key, not its record. open() and openMenu() look the key up
    // among the present rows, so a press on a row that has just left the list does nothing.
    auto onTap = [self, key] {
        if (self)
            self->open(key);
    };
    auto onMenu = [self, key] {
        if (self)
            self->openMenu(key);
    };
    if (const auto *chat = std::get_if<InboxChat>(&e.item); chat && plan.inboxRow) {
        // The shell names an open outside chat "inbox:", network, ":", id, for example
        // "inbox:x:42". The text has to be built the same way here, or the open chat would not be
        // marked.
        props.selected = plan.shown == QStringLiteral("inbox:") + chat->network + QLatin1Char(':') + chat->id;
        const QString swipeKey = QStringLiteral("swipe-inbox-") + chat->network + u'-' + chat->id;
        // A dressed row is another widget: it never takes a plain row's place.
        if (plan.inboxPluginRow)
            if (auto dressed = plan.inboxPluginRow(*chat, props, onTap))
                return swiped<SwipedPluginRow>(std::move(*dressed), swipeKey + QStringLiteral("-dressed"),
                                               chatSwipeOf(*chat, plan, self));
        return swiped<SwipedInboxRow>(plan.inboxRow(*chat, props, onTap, onMenu), swipeKey, chatSwipeOf(*chat, plan, self));
    }
    if (const auto *circle = std::get_if<ListCircle>(&e.item))
        return circleElement(plan, *circle, key, props, self);
    auto previews = plan.notePreviews;
    auto pixel = plan.pixelEmoji;
    const ListConversation *c = std::get_if<ListConversation>(&e.item);
    if (!c) { // a space
        Element row = stelvane::view::widgetWith<ConversationRowView>(
            QStringLiteral("conversation-row-") + key, props,
            [onTap, onMenu, previews, pixel](ConversationRowView &row, const RowProps &p) {
                row.setNotePreviews(previews);
                row.setPixelEmoji(pixel);
                row.present(p, onTap, onMenu);
            });
        const auto *space = std::get_if<ListSpace>(&e.item);
        // What is left here is an outside chat for which no inboxRow service was given. It stays
        // an ordinary row without a slide.
        if (!space)
            return row;
        return swiped<SwipedSpaceRow>(std::move(row), QStringLiteral("swipe-space-") + space->room,
                                      spaceSwipeOf(*space, plan, self));
    }
    // Swiped only while nothing is selected.
    const conversation::SwipeSettings swipe = swipeOf(*c, plan.selected.isEmpty(), plan.style, self);
    // A row dressed by a plug-in is tried first. When the plug-in has no look for this
    // conversation, the ordinary row below is used.
    if (plan.pluginRow)
        if (auto dressed = plan.pluginRow(*c, props, onTap, onMenu))
            return swiped<SwipedPluginRow>(std::move(*dressed), QStringLiteral("swipe-") + QString::number(c->id), swipe);
    return stelvane::view::widgetWith<SwipedConversationRow>(
        QStringLiteral("conversation-row-") + key, props,
        [onTap, onMenu, previews, pixel, swipe](SwipedConversationRow &row, const RowProps &p) {
            // The list names the outer widget, and the row inside takes the same name.
            row.inner()->setObjectName(row.objectName());
            row.inner()->setNotePreviews(previews);
            row.inner()->setPixelEmoji(pixel);
            row.inner()->present(p, onTap, onMenu);
            row.setSettings(swipe);
        });
}

// The row under the list that leads to the archive.
Element archivedElement(const ConversationsListPlan &plan, QPointer<ConversationsScreen> self) {
    const int total = plan.archivedTotal;
    const std::optional<int> badge = plan.archiveBadge;
    return stelvane::view::widget<ArchivedRow>(archivedRowKey(), [self, total, badge](ArchivedRow &row) {
        row.present(
            total, badge,
            [self] {
                if (!self)
                    return;
                if (auto *shell = shell::AppShell::maybeOf(self))
                    shell->go(QStringLiteral("archive"));
            },
            badge ? std::function<void()>([self] {
                if (self)
                    self->openArchivedMenu();
            })
                  : std::function<void()>());
    });
}

// Gives the element for an index, stretch by stretch. Each stretch subtracts what came before it,
// so the order of the tests is also the order on the screen.
Element planElementAt(const ListPlanPtr &plan, int at, QPointer<ConversationsScreen> self) {
    if (at < plan->above.size())
        return plan->above[at];
    if (at < plan->lead())
        return noticeElement(plan, at - int(plan->above.size()), self);
    const int i = at - plan->lead();
    if (i < plan->rows.size())
        return entryElement(*plan, plan->rows[i], self);
    const auto tail = plan->tailAt(i - plan->rows.size());
    if (tail == ConversationsListPlan::Tail::hidden)
        return stelvane::view::widget<HiddenRow>(QStringLiteral("hidden-row"), [count = plan->hidden, self](HiddenRow &row) {
            row.present(count, [self] {
                if (self)
                    self->setTab(ListPlugins::hiddenTab);
            });
        });
    if (tail == ConversationsListPlan::Tail::archived)
        return archivedElement(*plan, self);
    // The phone's older conversations come first in the wording. The text is part of the key
    // because the skeleton gets it when it is made, so another text needs another widget.
    const QString text =
        plan->more ? QStringLiteral("Loading older conversations\u2026") : QStringLiteral("Loading chats\u2026");
    return stelvane::view::widgetFrom<kit::Skeleton>(QStringLiteral("loading-row-") + text,
                                                     [self, text] { return kit::skeletonCards(self, text, 3, true); });
}

} // namespace

// Whether an outside network signs in on its own: on its tab that one, on
// the main tab any; never in the archive view, while searching or selecting.
bool ConversationsScreen::networksStarting() const {
    if (_archived || !_query.trimmed().isEmpty() || !_selected.isEmpty())
        return false;
    const std::optional<QString> network = networkOfTab(_tab);
    // A tab that belongs to no network does not wait for one.
    if (_tab && !network)
        return false;
    for (const auto &n : _services.networks)
        if (n && (!network || n->id() == *network) && n->starting())
            return true;
    return false;
}

// Shows the state instead of the rows (loading, an error, empty); gives
// whether the list is shown too, for the rows that follow the state (hidden, archived).
bool ConversationsScreen::showState(bool tailShown) {
    const bool loaded = _feed && _feed->conversations().has_value();
    // A state going away leaves the column at once: deleted later, it would
    // hold its room above the rows until then.
    if (_state) {
        _column->removeWidget(_state);
        _state->hide();
        _state->deleteLater();
        _state = nullptr;
    }
    // Rows win over a state, so an error met while loading again does not hide conversations that
    // were already read.
    if (loaded && !_rows.isEmpty())
        return true;
    _state = new StateScroll(bodyState());
    // Put just before the list, so that the hidden and archived rows, which the list still holds,
    // follow the state.
    _column->insertWidget(_column->indexOf(_list), _state, 0);
    _state->show();
    _list->setVisible(tailShown);
    // With the list hidden the closing stretch takes the free room, and the state keeps its height
    // at the top. With the list shown the room goes to the list.
    _column->setStretch(_column->count() - 1, tailShown ? 0 : 1);
    return tailShown;
}

void ConversationsScreen::showList() {
    const int archivedAll = archivedTotal();
    // The row leads from the plain main list to the archive. In a shell it also needs the rail;
    // without a shell that last condition does not apply.
    const bool archivedRowShown = !_archived && !_tab && archivedAll >= 1 && _query.trimmed().isEmpty() &&
                                  _selected.isEmpty() &&
                                  (!shell::AppShell::maybeOf(this) || shell::AppShell::railOf(this));
    // Conversations the filter hides, on the main tab while nothing is searched or selected.
    const int hidden = _plugins && !_tab && _query.trimmed().isEmpty() && _selected.isEmpty() ? _plugins->hiddenCount() : 0;
    // Seen by this rebuild even when a state stands instead of the rows: a
    // pill's room still unrecorded would ask for the rebuild again and again.
    _shownPill = shell::AppShell::pillRoom(this);
    // The state may stand while the list follows it with its last rows. The plan below is then
    // made with no conversations in it, which count() and the key lookup handle like any other.
    if (!showState(archivedRowShown || hidden > 0))
        return;
    _list->setVisible(true);
    _column->setStretch(_column->count() - 1, 0);

    auto plan = std::make_shared<ConversationsListPlan>();
    plan->rows = _rows;
    plan->hidden = hidden;
    plan->archivedRow = archivedRowShown;
    plan->more = !_archived && _feed && _feed->more();
    plan->loadingRow = plan->more || networksStarting();
    plan->archivedTotal = archivedAll;
    plan->selected = _selected;
    plan->archived = _archived;
    // Plug-ins dress conversations on tabs other than the main one, so on the main tab a row keeps
    // its ordinary look.
    if (_tab && _plugins)
        plan->pluginRow = [self = QPointer<ConversationsScreen>(this)](const ListConversation &c, const RowProps &props,
                                                                      std::function<void()> onTap,
                                                                      std::function<void()> onMenu) {
            return self ? self->pluginRowOf(c, props, std::move(onTap), std::move(onMenu)) : std::nullopt;
        };
    if (_tab && _plugins && (*_tab == u"codes" || *_tab == u"spam"))
        plan->inboxPluginRow = [self = QPointer<ConversationsScreen>(this)](const InboxChat &chat, const RowProps &props,
                                                                           std::function<void()> onOpen) {
            return self ? self->inboxPluginRowOf(chat, props, std::move(onOpen)) : std::nullopt;
        };
    if (auto *shell = shell::AppShell::maybeOf(this); shell && _hold.inFront)
        plan->open = shell->place().thread;
    // Kept in _style as well, so that event() can tell when the tokens above have chosen another
    // style.
    plan->style = _style = ConversationRowView::styleOf(this);
    plan->now = stelvane::nowMs();
    plan->inboxRow = _services.inboxRow;
    plan->plateOf = _services.plateOf;
    plan->circleFace = _services.circleFace;
    // Made once and handed to each new plan, so the small images outlast a rebuild.
    if (!_pixelEmoji)
        _pixelEmoji = std::make_shared<PixelEmojiCache>();
    plan->pixelEmoji = _pixelEmoji;
    if (!_archived)
        plan->summaries = _services.summaries;
    // The note's text goes along only with a store for its parsed states. Without one the row of
    // the notes chat shows its ordinary preview.
    if (_services.notePreviews) {
        plan->notes = _services.notes;
        plan->notePreviews = _services.notePreviews;
    }
    plan->wide = shell::AppShell::wideOf(this);
    if (plan->wide)
        plan->shown = shell::AppShell::showingOf(this).value_or(QString());
    // This, the badge and the pill's room are recorded as shown. watchShell() compares them with
    // the shell's present values and rebuilds when one differs.
    _shownPlace = plan->shown;
    if (auto *shell = shell::AppShell::maybeOf(this))
        plan->archiveBadge = _shownBadge = shell->archiveBadge();
    else
        _shownBadge.reset();
    plan->settings = _services.pluginSettings;
    // Recorded as if the notices could show, for the comparison in the constructor. The next line
    // asks again with the real condition, which drops them on tabs, in searches and while
    // selecting.
    _noticesSeen = ListNotices::of(plan->settings, true);
    plan->notices =
        ListNotices::of(plan->settings, !_archived && !_tab && _query.trimmed().isEmpty() && _selected.isEmpty());
    plan->showWords = _services.showRecoveryWords;
    if (_plugins && _pluginList && !_archived)
        plan->above = _plugins->above(this, ListPlace{_tab, _plugins->groups(*_pluginList)});

    stelvane::view::LazyListOptions o;
    o.count = plan->count();
    // The lambdas share ownership of the plan, so it lives as long as the list uses these options
    // and goes when the next rebuild replaces them.
    o.keyOf = [plan](int at) { return planKeyAt(*plan, at); };
    QPointer<ConversationsScreen> self(this);
    o.item = [plan = ListPlanPtr(plan), self](int at) { return planElementAt(plan, at, self); };
    o.spacing = plan->style == RowStyle::cards ? 8 : 0;
    o.estimatedExtent = plan->style == RowStyle::retro ? 52 : 76;
    // Room at the foot for the shell's places pill on a narrow window.
    _shownPill = shell::AppShell::pillRoom(this);
    o.padding = {0, 0, 0, 16 + _shownPill};
    _list->setOptions(std::move(o));
}
std::optional<ListEntry> ConversationsScreen::entryOf(const QString &key) const {
    for (const ListEntry &e : _rows)
        if (e.key == key)
            return e;
    // Found entries are returned as copies. open() and the menus go on using theirs after calls
    // that may rebuild the rows.
    return std::nullopt;
}

void ConversationsScreen::toggle(qint64 id) {
    if (_selected.contains(id))
        _selected.remove(id);
    else
        _selected.insert(id);
    // The selection has no separate on and off. Ticking the first conversation starts it and
    // clearing the last one ends it, both through this rebuild.
    rebuild();
}

void ConversationsScreen::open(const QString &key) {
    const auto e = entryOf(key);
    if (!e)
        return;
    const auto *c = std::get_if<ListConversation>(&e->item);
    // Ticking applies to phone conversations. A circle, an outside chat or a space has no place in
    // the selection and opens even while one is being made.
    if (c && !_selected.isEmpty()) {
        toggle(c->id);
        return;
    }
    if (const auto *circle = std::get_if<ListCircle>(&e->item)) {
        // A circle opens in the shell; without one there is nowhere to go.
        if (auto *shell = shell::AppShell::maybeOf(this))
            shell->openCircle(circle->seed);
        return;
    }
    // Reading and waking from a snooze come before the page changes, so they happen even when the
    // service that would open the page is not there.
    _actions->readHere(e->item);
    if (const auto snoozeKey = snoozeKeyOf(e->item); snoozeKey && _services.snoozed)
        _services.snoozed->opened(*snoozeKey);
    if (const auto *chat = std::get_if<InboxChat>(&e->item)) {
        if (_services.openInboxChat)
            _services.openInboxChat(this, chat->network, chat->id);
        return;
    }
    if (const auto *space = std::get_if<ListSpace>(&e->item)) {
        if (_services.openSpace)
            _services.openSpace(this, *space);
        return;
    }
    if (!c)
        return;
    QStringList addresses;
    for (const Person &p : c->people)
        addresses << p.address;
    if (auto *shell = shell::AppShell::maybeOf(this))
        shell->openThread(c->id, addresses);
}

void ConversationsScreen::openMenu(const QString &key) {
    const auto e = entryOf(key);
    if (!e)
        return;
    if (const auto *circle = std::get_if<ListCircle>(&e->item)) {
        if (_services.circleMenu)
            _services.circleMenu(this, circle->seed);
        return;
    }
    const auto *c = std::get_if<ListConversation>(&e->item);
    if (!c) {
        openItemMenu(*e);
        return;
    }
    // While selecting, a long press or a secondary click ticks or clears the
    // row as a tap does.
    if (!_selected.isEmpty()) {
        toggle(c->id);
        return;
    }
    QPointer<ConversationsScreen> self(this);
    QList<kit::Choice> choices;
    // A copy, because the choices run when they are pressed, and the rows may have been rebuilt
    // while the menu stood open.
    const ListConversation conv = *c;
    const QString title = conv.title();
    const qint64 id = conv.id;
    // On a plug-in's tab a row whose tap does the plug-in's action still opens from here.
    if (_tab && _plugins)
        if (const auto look = _plugins->look(this, pluginConversation(conv)); look && look->first.tap)
            choices.append({QStringLiteral("Open conversation"), lucide::messageSquare, [self, key] {
                                if (self)
                                    self->open(key);
                            }});
    choices.append({QStringLiteral("Select"), lucide::circleCheck, [self, id] {
                        if (self)
                            self->toggle(id);
                    }});
    if (conv.unread)
        choices.append({QStringLiteral("Mark as read"), lucide::checkCheck, [self, conv] {
                            if (!self)
                                return;
                            auto t = self->_actions->markRead(conv);
                            Q_UNUSED(t);
                        }});
    if (!_archived && _plugins)
        for (const ListChoice &p : _plugins->menu(this, pluginConversation(conv)))
            choices.append({p.label, stelvane::icons::iconNamed(p.icon).value_or(lucide::puzzle), p.choose, p.danger});
    choices.append({conv.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"), conv.pinned ? lucide::pinOff : lucide::pin, [self, conv] {
                        if (!self)
                            return;
                        auto t = self->_actions->pin(conv);
                        Q_UNUSED(t);
                    }});
    if (!_archived) {
        const QString k = Snoozed::text(id);
        // Decides the wording. openSnooze() asks again when the choice is pressed, so a snooze
        // that ran out in the meantime leads to the list of times and not to an unsnooze.
        const bool hidden = _services.snoozed && _services.snoozed->hides(k);
        kit::Choice snooze{hidden ? QStringLiteral("Unsnooze") : QStringLiteral("Snooze\u2026"), lucide::clock,
                           [self, k, title] {
                               if (self)
                                   self->openSnooze(k, title);
                           }};
        if (_services.snoozed)
            if (const auto until = _services.snoozed->until(k))
                snooze.detail = wakeText(*until, stelvane::Clock::instance().now());
        choices.append(snooze);
    }
    choices.append({conv.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute notifications"),
                     conv.muted ? lucide::bell : lucide::bellOff, [self, conv] {
                         if (!self)
                             return;
                         auto t = self->_actions->mute(conv);
                         Q_UNUSED(t);
                     }});
    choices.append({conv.archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
                     conv.archived ? lucide::archiveRestore : lucide::archive, [self, conv] {
                         if (!self)
                             return;
                         auto t = self->_actions->archive(conv);
                         Q_UNUSED(t);
                     }});
    // One person met by text: link their chats elsewhere to this one.
    if (conv.people.size() == 1 && !conv.group && _services.sameAs)
        if (auto same = _services.sameAs(this, ChatLinks::text(conv.people.first().address), title))
            choices.append(std::move(*same));
    kit::ChoicesOptions options;
    options.title = title;
    kit::common::showChoices(this, choices, options);
}

// The menu of a row that is not a phone conversation: a space's, an
// outside chat's, or the snooze choice alone.
void ConversationsScreen::openItemMenu(const ListEntry &entry) {
    const QString key = entry.key;
    QPointer<ConversationsScreen> self(this);
    QList<kit::Choice> choices;
    if (const auto snoozeKey = snoozeKeyOf(entry.item); snoozeKey && !_archived) {
        const QString name = rowPropsOf(entry, QDateTime::currentDateTime()).title;
        const QString k = *snoozeKey;
        const bool hidden = _services.snoozed && _services.snoozed->hides(k);
        choices.append({hidden ? QStringLiteral("Unsnooze") : QStringLiteral("Snooze\u2026"), lucide::clock,
                        [self, k, name] {
                            if (self)
                                self->openSnooze(k, name);
                        }});
    }
    if (const auto *space = std::get_if<ListSpace>(&entry.item); space && _services.spaceMenu) {
        // The space's menu is put together by its service, which gets the snooze choice made above
        // and a way to open the row.
        _services.spaceMenu(this, *space, choices, [self, key] {
            if (self)
                self->open(key);
        });
        return;
    }
    if (const auto *chat = std::get_if<InboxChat>(&entry.item)) {
        openInboxMenu(*chat, key);
        return;
    }
    if (!choices.isEmpty()) {
        kit::ChoicesOptions options;
        options.title = rowPropsOf(entry, QDateTime::currentDateTime()).title;
        kit::common::showChoices(this, choices, options);
    }
}

// An outside chat's menu: open, mark read, pin and archive on its network,
// its group, its linked chats, and delete.
void ConversationsScreen::openInboxMenu(const InboxChat &chat, const QString &key) {
    // Guarded, since the network may go away while the menu stands open. The choice that uses it
    // tests it once more.
    QPointer<InboxNetwork> network;
    for (const auto &n : _services.networks)
        if (n && n->id() == chat.network)
            network = n;
    if (!network)
        return;
    QPointer<ConversationsScreen> self(this);
    const QString id = chat.id;
    QList<kit::Choice> choices;
    choices.append({QStringLiteral("Open"), lucide::messageCircle, [self, key] {
                        if (self)
                            self->open(key);
                    }});
    if (chat.unreadCount >= 1)
        choices.append({QStringLiteral("Mark as read"), lucide::checkCheck, [self, chat, network, id] {
                            if (!self)
                                return;
                            // The list notes the reading first, with the chat still as it was
                            // unread, and the network is told after that.
                            self->_actions->readHere(chat);
                            if (network)
                                network->markRead(id);
                        }});
    const bool pinned = chatPinned(chat);
    choices.append({pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), pinned ? lucide::pinOff : lucide::pin,
                    [self, chat] {
                        if (self)
                            self->pinChat(chat);
                    }});
    choices.append({_archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
                    _archived ? lucide::archiveRestore : lucide::archive, [self, chat] {
                        if (self)
                            self->archiveChat(chat);
                    }});
    if (chat.group && _services.inboxGroup)
        choices.append({QStringLiteral("Group details"), lucide::users, [self, chat] {
                            if (self && self->_services.inboxGroup)
                                self->_services.inboxGroup(self, chat.network, chat.id);
                        }});
    // The service is given the list of choices itself, so what it adds stands here, between the
    // chat's own entries and the red ones.
    if (_services.inboxMenu)
        _services.inboxMenu(this, chat, choices);
    // Both functions have to be there before the last one is called, which asks whether this
    // network can block at all. Groups are left out.
    if (!chat.group && _services.inboxBlocks && _services.blockInbox && _services.inboxBlocks(chat.network))
        choices.append({QStringLiteral("Block"), lucide::ban, [self, chat] {
                            if (self && self->_services.blockInbox)
                                self->_services.blockInbox(self, chat);
                        },
                        true});
    if (_services.deleteInboxChat)
        choices.append({QStringLiteral("Delete"), lucide::trash, [self, chat] {
                            if (self)
                                self->deleteChat(chat);
                        },
                        true});
    kit::ChoicesOptions options;
    options.title = chat.title;
    kit::common::showChoices(this, choices, options);
}

// A plug-in's action on one row, through the registry's guard, with the
// host the look came with.
// The registry outlives the screens (start-up's); the screen that made the
// row is alive when the row is pressed.
std::function<void()> pluginRun(PluginRegistry *registry, std::shared_ptr<QuorvelPlugin> plugin,
                                const std::optional<PluginAction> &action, std::shared_ptr<ListHost> host) {
    // An empty function means there is nothing to press. Callers pass it on as it is, for a look
    // without a word or an icon that acts.
    if (!action || !registry || !plugin)
        return {};
    return [registry, plugin, action = *action, host] {
        // The frame keeps the host for as long as the action runs.
        auto body = [](PluginRegistry *r, std::shared_ptr<QuorvelPlugin> p, PluginAction a,
                       std::shared_ptr<ListHost> h) -> QCoro::Task<void> {
            auto t = PluginRegistry::runPluginAction(r, std::move(p), std::move(a), h.get());
            co_await std::move(t);
        };
        auto t = body(registry, plugin, action, host);
        Q_UNUSED(t);
    };
}

std::optional<Element> ConversationsScreen::pluginRowOf(const ListConversation &c, const RowProps &props,
                                                        std::function<void()> onTap, std::function<void()> onMenu) {
    // Giving nothing back, here and below, makes entryElement() fall back to the ordinary row.
    if (!_plugins || !_plugins->sorted())
        return std::nullopt;
    const auto look = _plugins->look(this, pluginConversation(c));
    if (!look)
        return std::nullopt;
    const RowLook &l = look->first;
    const std::shared_ptr<ListHost> host = look->second;
    // A conversation that is missing from the sort gives an empty plug-in, and pluginRun() then
    // returns no action.
    const std::shared_ptr<QuorvelPlugin> plugin = _plugins->sorted()->byThread.value(c.id).plugin;
    PluginRowProps p;
    p.key = props.key;
    p.title = c.title();
    p.bigText = l.value.value_or(QString());
    p.preview = props.preview;
    p.note = l.caption.value_or(QString());
    if (l.word)
        p.linkLabel = l.word->label;
    if (l.end) {
        p.iconName = l.end->icon;
        p.iconLabel = l.end->label;
    }
    if (l.tap)
        p.mainLabel = l.tap->label;
    p.unread = c.unread;
    p.time = props.time;
    p.faces = props.faces;
    p.faceAddress = props.faceId;
    if (l.face) {
        p.brandName = l.face->name;
        p.brandColour = l.face->colour;
        p.brandDomain = l.face->domain;
        p.brandMark = l.face->mark;
    }
    p.selecting = props.selecting;
    p.selected = props.selected;
    PluginRowHandlers on;
    PluginRegistry *registry = _services.plugins;
    // While selecting, a tap has to tick the row, so the plug-in's action gives way to the
    // ordinary tap. The same tap serves when the look has no action of its own.
    on.tap = p.selecting || !l.tap ? onTap : pluginRun(registry, plugin, l.tap, host);
    on.menu = onMenu;
    on.link = pluginRun(registry, plugin, l.word, host);
    on.icon = pluginRun(registry, plugin, l.end, host);
    return stelvane::view::widget<PluginRowView>(QStringLiteral("plugin-row-") + props.key,
                                                 [p, on](PluginRowView &row) { row.present(p, on); });
}

std::optional<Element> ConversationsScreen::inboxPluginRowOf(const InboxChat &chat, const RowProps &props,
                                                             std::function<void()> onOpen) {
    // showList() offers this method on the codes and the spam tab alone, so whatever is not codes
    // here is spam.
    const bool codes = _tab && *_tab == u"codes";
    InboxNetwork *n = networkOf(chat);
    const auto code = codes ? inboxCodeOf(chat) : std::nullopt;
    // A codes row needs a code found in the chat, and a spam row needs the chat's scam note. Both
    // values are read further down without another test, which this line allows.
    if (!_plugins || !n || (codes ? !code : !chat.scam))
        return std::nullopt;
    const std::shared_ptr<ListHost> host = _plugins->hostFor(this, codes ? QStringLiteral("codes") : QStringLiteral("spam"));
    if (!host)
        return std::nullopt;
    PluginRowProps p;
    p.key = props.key;
    p.title = codes ? n->name() : chat.title;
    p.preview = props.preview;
    p.unread = chat.unreadCount > 0;
    p.time = props.time;
    p.faces = props.faces;
    p.faceAddress = props.faceId;
    PluginRowHandlers on;
    on.menu = onOpen;
    QPointer<InboxNetwork> net = n;
    if (codes) {
        p.bigText = *code;
        p.mainLabel = p.iconLabel = QStringLiteral("Copy ") + *code;
        p.iconName = QStringLiteral("copy");
        // Copying uses the host, which the callback keeps alive. Marking as read uses the network,
        // which may be gone by then and is tested.
        on.tap = on.icon = [host, net, id = chat.id, c = *code] {
            host->copy(c, QStringLiteral("Copied ") + c);
            if (net)
                net->markRead(id);
        };
    } else {
        p.note = *chat.scam;
        p.linkLabel = QStringLiteral("Not spam");
        on.tap = onOpen;
        on.link = [host, net, id = chat.id] {
            if (net)
                net->markNotSpam(id);
            host->say(QStringLiteral("Moved to Messages"));
        };
    }
    return stelvane::view::widget<PluginRowView>(QStringLiteral("plugin-row-") + props.key,
                                                 [p, on](PluginRowView &row) { row.present(p, on); });
}

InboxNetwork *ConversationsScreen::networkOf(const InboxChat &chat) const {
    for (const auto &n : _services.networks)
        if (n && n->id() == chat.network)
            return n;
    return nullptr;
}

bool ConversationsScreen::chatPinned(const InboxChat &chat) const {
    InboxNetwork *n = networkOf(chat);
    return n && n->isPinned(chat.id);
}

// Pins or archives an outside chat on its network; a refusal is told, as
// the list's own actions are.
QCoro::Task<void> ConversationsScreen::onNetwork(InboxChat chat, bool pin) {
    // The chat is taken by value, as the coroutine goes on after the caller's reference may have
    // ended.
    QPointer<ConversationsScreen> self(this);
    QPointer<InboxNetwork> n = networkOf(chat);
    if (!n)
        co_return;
    // The target is settled before the wait. Pinning flips the present state; archiving goes by
    // the view, so the main list archives and the archive view brings back. The wording of a later
    // error uses the same decision.
    const bool on = pin ? !n->isPinned(chat.id) : !_archived;
    const QString what = pin ? (on ? QStringLiteral("pin") : QStringLiteral("unpin"))
                             : (on ? QStringLiteral("archive") : QStringLiteral("unarchive"));
    try {
        auto t = pin ? n->pin(chat.id, on) : n->archive(chat.id, on);
        co_await std::move(t);
    } catch (const std::exception &e) {
        // A refusal may arrive after the screen has closed, and there is then nowhere to tell it.
        if (self)
            self->showToast({QStringLiteral("Couldn't ") + what + QStringLiteral(": ") + stelvane::errorText(e), {}, {},
                             true});
    }
}

void ConversationsScreen::pinChat(const InboxChat &chat) {
    auto t = onNetwork(chat, true);
    Q_UNUSED(t);
}

void ConversationsScreen::archiveChat(const InboxChat &chat) {
    auto t = onNetwork(chat, false);
    Q_UNUSED(t);
}

void ConversationsScreen::deleteChat(const InboxChat &chat, bool slid) {
    if (_services.deleteInboxChat)
        _services.deleteInboxChat(this, chat.network, chat.id, slid);
}

// A space goes to the archive, or comes back from it, at once.
void ConversationsScreen::archiveSpace(const ListSpace &space) {
    if (_services.archiveSpace)
        _services.archiveSpace(space, !space.archived);
    rebuild();
}

void ConversationsScreen::confirmDelete(const ListConversation &c, bool slid) {
    Q_UNUSED(c);
    Q_UNUSED(slid);
    // Deleting texts is the phone's to do.
    showToast({QStringLiteral("Update Stelvane on your phone to delete from here."), {}, {}, false});
}

void ConversationsScreen::openArchivedMenu() {
    if (!shell::AppShell::maybeOf(this))
        return;
    QPointer<ConversationsScreen> self(this);
    QList<kit::Choice> choices;
    choices.append({QStringLiteral("Mark all as read"), lucide::checkCheck, [self] {
                        if (!self)
                            return;
                        if (auto *shell = shell::AppShell::maybeOf(self)) {
                            auto t = shell->archiveRead();
                            Q_UNUSED(t);
                        }
                    }});
    choices.append({QStringLiteral("Select all"), lucide::listChecks, [self] {
                        if (!self)
                            return;
                        auto *shell = shell::AppShell::maybeOf(self);
                        if (!shell)
                            return;
                        // The archive has to be opened before its page can be asked for. The cast
                        // gives null when the page is of another kind, and the choice then just
                        // opens the archive.
                        shell->go(QStringLiteral("archive"));
                        if (auto *archive = qobject_cast<ConversationsScreen *>(shell->archivePage()))
                            archive->selectAllOnce();
                    }});
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Archived");
    kit::common::showChoices(this, choices, options);
}

void ConversationsScreen::selectAllOnce() {
    // The wish is stored because the archive may just have been opened and still be loading. If
    // its conversations are there already, this rebuild fulfils it at once.
    _selectAllPending = true;
    rebuild();
}

void ConversationsScreen::watchShell() {
    shell::AppShellState *shell = shell::AppShell::maybeOf(this);
    // The main list offers its search field to the shell's keys. Set only when it is not set yet,
    // since this runs with each rebuild.
    if (shell && !_archived && shell->keys() && shell->keys()->searchFocus() != _search)
        shell->keys()->setSearchFocus(_search);
    if (shell == _watchedShell)
        return;
    // The old shell's signals are cut before the new one is connected, so a list that has moved
    // does not answer to both.
    if (_watchedShell)
        disconnect(_watchedShell, nullptr, this, nullptr);
    _watchedShell = shell;
    if (!shell)
        return;
    // The badge, the pill's room and the place marked beside the list follow the shell.
    connect(shell, &shell::AppShellState::changed, this, [this] {
        // A change that arrives during a rebuild is ignored, as rebuild() itself may be what
        // caused it.
        if (!_watchedShell || _building)
            return;
        const QString place = shell::AppShell::wideOf(this) ? shell::AppShell::showingOf(this).value_or(QString()) : QString();
        const std::optional<qint64> thread = _watchedShell->place().thread;
        const bool threadMoved = thread != _lastThread;
        // exchange() stores the new thread and hands over the old one. Going from 7 to 9 calls
        // backFrom(7), and closing 9 calls backFrom(9). The very first thread has none before it,
        // so nothing is read again.
        if (threadMoved)
            backFrom(std::exchange(_lastThread, thread));
        if (threadMoved || _shownBadge != _watchedShell->archiveBadge() || _shownPill != shell::AppShell::pillRoom(this) ||
            _shownPlace != place || _shownRail != shell::AppShell::railOf(this))
            rebuild();
    });
    // Counted before the shell stood above: its badge is counted now.
    QTimer::singleShot(0, this, [this] { countArchived(); });
}

// The shell closed or replaced the conversation it showed: what was read
// there is read again, and the archive counted again.
void ConversationsScreen::backFrom(std::optional<qint64> previous) {
    if (!previous || !_feed)
        return;
    countArchived();
    _feed->changed(*previous);
}

void ConversationsScreen::openSnooze(const QString &key, const QString &name) {
    if (!_services.snoozed)
        return;
    // A snoozed conversation is woken at once without asking for a time. Otherwise the times are
    // worked out from the clock when the menu opens, and each choice keeps its own, however long
    // the menu stands.
    if (_services.snoozed->hides(key)) {
        _actions->unsnooze(key);
        return;
    }
    QPointer<ConversationsScreen> self(this);
    QList<kit::Choice> choices;
    for (const SnoozeChoice &c : Snoozed::choices(stelvane::Clock::instance().now())) {
        const QDateTime at = c.at;
        choices.append({c.label, lucide::clock, [self, key, name, at] {
                            if (self)
                                self->_actions->snooze(key, name, at);
                        }});
    }
    kit::ChoicesOptions options;
    options.title = ListActions::snoozeSheetTitle(name, false);
    kit::common::showChoices(this, choices, options);
}

QCoro::Task<void> ConversationsScreen::archiveSelected() {
    QPointer<ConversationsScreen> self(this);
    // The ids are copied, since the selection may change while the archiving is under way.
    const QList<qint64> ids(_selected.begin(), _selected.end());
    auto t = _actions->archiveSelected(ids, !_archived);
    const QList<qint64> went = co_await std::move(t);
    if (!self)
        co_return;
    // The ids that come back leave the selection. Others stay ticked, so they can be tried again.
    for (qint64 id : went)
        _selected.remove(id);
    rebuild();
}

// A plug-in's host speaks through toasts while the list is shown.
ListScreenHooks ConversationsScreen::pluginHooks() {
    QPointer<ConversationsScreen> self(this);
    ListScreenHooks hooks;
    hooks.say = [self](const QString &text) {
        if (self && self->isVisible())
            self->showToast({text, {}, {}, false});
    };
    hooks.copy = [self](const QString &text, const QString &toast) {
        // The text goes to the clipboard even when the list is hidden or gone; just the message
        // about it needs a visible screen.
        QGuiApplication::clipboard()->setText(text);
        if (self && self->isVisible() && !toast.isEmpty())
            self->showToast({toast, {}, {}, false});
    };
    return hooks;
}

void ConversationsScreen::showToast(ListToast t) {
    std::optional<kit::common::ToastAction> action;
    // An empty action text means a toast without a button.
    if (!t.action.isEmpty())
        action = kit::common::ToastAction{t.action, t.onAction};
    kit::common::toast(this, t.text, action,
                       t.danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// The tabs row: the strip with the screen's "Circles" tab when the shell
// shows no rail, and the filter button when there is anything to filter.
void ConversationsScreen::showTabsRow() {
    // Recorded before the early return, because event() compares it in the archive view too. Left
    // unset there, it would ask for rebuilds over and over.
    _shownRail = shell::AppShell::railOf(this); // what the last rebuild saw, with or without tabs
    if (!_tabsRow)
        return;
    TabsRowModel m;
    QList<ListTabExtra> extras;
    if (circlesTabOffered())
        extras << ListTabExtra{_services.circlesTabCount(), QStringLiteral("circle-dot"), circlesTab,
                               QStringLiteral("Circles")};
    // The plug-ins build the strip and are given the circles tab to add. Without plug-ins that tab
    // alone makes a strip, and without either the model has none.
    if (_plugins) {
        m.strip = _plugins->tabs(_tab, extras);
    } else if (!extras.isEmpty()) {
        SectionTabsModel strip;
        strip.extras = extras;
        strip.selected = _tab;
        m.strip = strip;
    }
    const QList<PluginSection> kinds = _plugins ? _plugins->kinds() : QList<PluginSection>();
    // Held chats count when the screen can also open them; a number with no way to reach the chats
    // would be of no use.
    const int held = _services.heldCount && _services.openHeld ? _services.heldCount() : 0;
    m.filter = !kinds.isEmpty() || held > 0;
    // With 4 chats hidden by the filter and 2 held the button shows 6. A list of kinds that is not
    // empty also proves that the plug-ins are there, so the call needs no test of its own.
    m.filterCount = (kinds.isEmpty() ? 0 : _plugins->hiddenCount()) + held;
    m.filterActive = filterActive(_tab, kinds);
    m.line = filterLineText(_tab, m.filterActive, tabName(_tab));
    _tabsRow->present(m);
    // Not while selecting.
    if (!_selected.isEmpty())
        _tabsRow->hide();
    showMarkAllRow();
}

// "Mark all read" over the list with what is unread on the tab; pressable
// only when something is. Not while selecting; under the bevelled look too.
void ConversationsScreen::showMarkAllRow() {
    if (!_markAllRow)
        return;
    const bool loaded = _feed && _feed->conversations().has_value();
    _markAllRow->setVisible(loaded && _selected.isEmpty());
    showQuickRows(loaded && _selected.isEmpty());
    const int unread = int(unreadTexts(_tab).size() + unreadChats(_tab).size() + unreadSpaces(_tab).size());
    QPointer<ConversationsScreen> self(this);
    const std::optional<QString> tab = _tab;
    // The tab is captured by value, so a press marks the tab whose number this row shows. With
    // nothing unread the callback is empty, and the row cannot be pressed.
    _markAllRow->present(QStringLiteral("Mark all read"), unread,
                         unread >= 1 ? std::function<void()>([self, tab] {
                             if (!self)
                                 return;
                             auto t = self->markAllRead(tab);
                             Q_UNUSED(t);
                         })
                                     : std::function<void()>());
}

// A plug-in section's tab stays while the sort puts something there or
// the section is listed regardless; "*hidden" while anything is hidden;
// an outside network's tab while that network is ready.
bool ConversationsScreen::tabStays() const {
    if (!_tab)
        return true;
    const QString &tab = *_tab;
    // Reads the result of the last sort, so sortPlugins() must have run in the same rebuild.
    if (_plugins)
        if (const auto sorted = _plugins->sorted())
            for (const PluginSection &section : sorted->shown)
                if (section.section.key == tab)
                    return true;
    if (tab == ListPlugins::hiddenTab)
        return _plugins && _plugins->hiddenCount() > 0;
    if (tab == circlesTab)
        return circlesTabOffered();
    if (const auto network = networkOfTab(_tab)) {
        for (const auto &n : _services.networks)
            if (n && n->id() == *network)
                return n->ready();
    }
    return false;
}

// "My files" where the rail does not stand, and the warning that a
// plug-in in development is on. Not while selecting.
void ConversationsScreen::showQuickRows(bool shown) {
    QPointer<ConversationsScreen> self(this);
    const bool files = shown && !shell::AppShell::railOf(this) && _services.myFilesHere && _services.myFilesHere();
    _myFilesRow->setVisible(files);
    if (files)
        _myFilesRow->present(QStringLiteral("My files"), 0, [self] {
            if (!self)
                return;
            if (auto *shell = shell::AppShell::maybeOf(self))
                shell->go(QStringLiteral("files:mine"));
        });
    const bool dev = shown && devPluginOn();
    _devRow->setVisible(dev);
    if (dev)
        _devRow->present(QStringLiteral("A plugin in development is on \u00b7 Settings \u203a Developer"), 0, [self] {
            if (!self)
                return;
            if (auto *shell = shell::AppShell::maybeOf(self))
                shell->settings(QStringLiteral("developer"), QStringLiteral("Plugins in development"));
        });
}

bool ConversationsScreen::devPluginOn() const {
    if (!_services.plugins || !_plugins || !_plugins->store())
        return false;
    // One plug-in under development that is switched on is enough for the warning.
    for (const auto &p : _services.plugins->plugins())
        if (p && p->source() == PluginSource::dev && _services.plugins->isOn(*p, *_plugins->store()))
            return true;
    return false;
}

bool ConversationsScreen::circlesTabOffered() const {
    // showTabsRow() calls circlesTabCount() right after this test without one of its own, so the
    // check that it exists has to stay here.
    return !_archived && _services.circlesTabCount && !shell::AppShell::railOf(this);
}

void ConversationsScreen::setTab(std::optional<QString> tab) {
    _tab = std::move(tab);
    rebuild();
}

QString ConversationsScreen::tabName(const std::optional<QString> &tab) const {
    if (const auto network = networkOfTab(tab)) {
        for (const auto &n : _services.networks)
            if (n && n->id() == *network)
                return n->name();
        // For a network that is no longer there its id serves as the name, so a menu or a message
        // still has a title.
        return *network;
    }
    if (tab && *tab == circlesTab)
        return QStringLiteral("Circles");
    if (_plugins)
        return _plugins->tabName(tab);
    return tab && *tab == ListPlugins::hiddenTab ? QStringLiteral("Hidden") : QStringLiteral("Messages");
}

std::optional<PluginSection> ConversationsScreen::sectionOfTab(const QString &tab) const {
    if (!_plugins)
        return std::nullopt;
    QList<PluginSection> all = _plugins->kinds();
    // The strip can hold sections that are not among the kinds, so both are searched. The kinds
    // come first, and the first match is taken.
    if (const auto strip = _plugins->tabs(std::nullopt, {}))
        all << strip->sections;
    for (const PluginSection &s : all)
        if (s.section.key == tab)
            return s;
    return std::nullopt;
}

// The filter menu: "All", "Personal & other" and each kind, shown or
// hidden by a press, then the chats held for a human check.
QList<ListChoice> ConversationsScreen::filterChoices() {
    FilterFacts facts;
    QPointer<AppState> settings = _services.pluginSettings;
    if (_plugins && settings) {
        const std::shared_ptr<const Sorted> sorted = _plugins->sorted();
        for (const PluginSection &k : _plugins->kinds())
            facts.kinds << FilterGroup{k.section.key, k.section.label, k.section.icon,
                                       ListPlugins::kindShown(*settings, k),
                                       sorted ? sorted->counts.value(k.section.key) : 0};
        facts.othersShown = ListPlugins::othersShownFor(*settings);
        facts.othersCount = sorted ? sorted->others : 0;
    }
    facts.held = _services.heldCount && _services.openHeld ? _services.heldCount() : 0;
    QPointer<ConversationsScreen> self(this);
    return filterRows(
        facts,
        [settings](QList<std::pair<QString, bool>> flags) {
            if (!settings)
                return;
            // Each flag is stored as the word "on" or "off". A change of the settings is also what
            // has the list rebuilt, so this function does not ask for it.
            for (const auto &[flag, on] : flags)
                settings->set(flag, on ? QStringLiteral("on") : QStringLiteral("off"));
        },
        [self] {
            if (self && self->_services.openHeld)
                self->_services.openHeld(self);
        });
}

QList<ListConversation> ConversationsScreen::tabConversations(const std::optional<QString> &tab) const {
    // The search is left empty and the archive is off, so the counts and menus of a tab take in
    // the whole tab, whatever is typed in the search field.
    return shownConversations(sources(), {false, tab, QString()});
}

QList<ListConversation> ConversationsScreen::unreadTexts(const std::optional<QString> &tab) const {
    // The tab of an outside network and the circles tab hold no phone texts.
    if (networkOfTab(tab) || (tab && *tab == circlesTab))
        return {};
    QList<ListConversation> out;
    for (const ListConversation &c : tabConversations(tab))
        if (c.unread)
            out << c;
    return out;
}

QList<InboxChat> ConversationsScreen::unreadChats(const std::optional<QString> &tab) const {
    QList<InboxChat> out;
    if (tab && *tab == circlesTab)
        return out;
    const auto network = networkOfTab(tab);
    // Off their own network's tab, the plug-ins' sections place the chats;
    // a sign-in code and a flagged chat stand on their own tabs, as the
    // list shows them.
    const bool sorted = !_archived && !network && _plugins;
    // A plug-in's tab cannot be worked out without the plug-ins' sort, so it counts nothing.
    if (tab && !network && !sorted)
        return out;
    const auto onTab = [&](const InboxChat &c) {
        if (tab && *tab == u"codes" && inboxCodeOf(c))
            return true;
        if (tab && *tab == u"spam" && c.scam)
            return true;
        // This lambda is called only when sorted is true, which includes that _plugins is there.
        return _plugins->showsChat(pluginChatKey(c), tab, false);
    };
    for (const auto &n : _services.networks) {
        // A network that shows on the main tab alone is passed over on the others, and one that is
        // not ready has nothing to count yet.
        if (!n || !n->ready() || (network && n->id() != *network) || (tab && n->mainTabOnly()))
            continue;
        // Chats of a workspace are counted on the workspace's pages, not here; a
        // chat folded into a linked person is counted once on the main tab, as
        // the linked chat, and on its own elsewhere.
        const QList<InboxChat> chats = tab ? n->ownChats(_archived) : (_archived ? n->archivedChats() : n->shownChats());
        for (const InboxChat &c : chats)
            if (c.unreadCount > 0 && (_archived || network || !n->inWorkspace(c.id)) &&
                (!sorted || onTab(c)))
                out << c;
    }
    return out;
}

QList<ListSpace> ConversationsScreen::unreadSpaces(const std::optional<QString> &tab) const {
    QList<ListSpace> out;
    // Spaces stand on the main tab, so the other tabs and the archive view have none to count.
    if (tab || _archived || !_services.spaces)
        return out;
    for (const ListSpace &s : _services.spaces())
        if (!s.grouped && !s.archived && s.unread > 0)
            out << s;
    return out;
}

QCoro::Task<void> ConversationsScreen::markAllRead(std::optional<QString> tab) {
    // The three lists are gathered before the wait, so what arrives while the marking runs is not
    // marked as read unseen.
    auto t = _actions->markAllRead(unreadTexts(tab), unreadChats(tab), unreadSpaces(tab), tabName(tab));
    co_await std::move(t);
}

void ConversationsScreen::openTabMenu(const std::optional<QString> &tab) {
    if (tab && *tab == circlesTab)
        return;
    QPointer<ConversationsScreen> self(this);
    kit::Choice markAll{QStringLiteral("Mark all as read"), lucide::checkCheck, [self, tab] {
                            if (!self)
                                return;
                            auto t = self->markAllRead(tab);
                            Q_UNUSED(t);
                        }};
    markAll.key = QStringLiteral("tab-mark-all-read");
    QList<kit::Choice> choices{markAll};
    kit::ChoicesOptions options;
    // On a network's tab there is nothing to select, as the selection holds phone conversations,
    // so its menu ends with the one choice.
    if (networkOfTab(tab)) {
        options.title = tabMenuTitle(tabName(tab), int(unreadChats(tab).size()));
        kit::common::showChoices(this, choices, options);
        return;
    }
    const QList<ListConversation> conversations = tabConversations(tab);
    // With 2 unread chats, 1 unread space and 3 unread texts the title tells 6.
    int unread = int(unreadChats(tab).size() + unreadSpaces(tab).size());
    for (const ListConversation &c : conversations)
        unread += c.unread ? 1 : 0;
    options.title = tabMenuTitle(tabName(tab), unread);
    if (!conversations.isEmpty()) {
        QList<qint64> ids;
        for (const ListConversation &c : conversations)
            ids << c.id;
        kit::Choice all{QStringLiteral("Select all"), lucide::listChecks, [self, tab, ids] {
                            if (!self)
                                return;
                            self->_tab = tab;
                            // Replaces the selection instead of adding to it, with the ids that
                            // stood on the tab when the menu opened. The tab is switched along
                            // with it, so the ticked rows are the ones in view.
                            self->_selected = QSet<qint64>(ids.begin(), ids.end());
                            self->rebuild();
                        }};
        all.key = QStringLiteral("tab-select-all");
        choices << all;
    }
    const std::optional<PluginSection> section = tab ? sectionOfTab(*tab) : std::nullopt;
    // Needs a shell, since the plug-in's page opens there, and a section that belongs to a
    // plug-in.
    if (section && section->plugin && shell::AppShell::maybeOf(this)) {
        const QString id = section->plugin->id();
        kit::Choice about{QStringLiteral("About ") + section->plugin->name(), lucide::puzzle, [self, id] {
                              if (!self)
                                  return;
                              if (auto *shell = shell::AppShell::maybeOf(self))
                                  shell->plugins(std::nullopt, id);
                          }};
        about.key = QStringLiteral("tab-about-plugin");
        choices << about;
    }
    kit::common::showChoices(this, choices, options);
}

} // namespace quorvel::conversation_list

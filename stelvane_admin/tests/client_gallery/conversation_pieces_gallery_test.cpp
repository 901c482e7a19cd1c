// The conversation's shared pieces through the client's real root: the hover
// bar beside bubbles, swipe rows mid-drag, the text attachment pill, the
// message popover and its effects page, the report sheet and the composer's
// selection toolbar; light and dark, 2x, 150 % text and right to left, with
// long and empty content (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/conversation/pieces/markdown_commands.h"
#include "quorvel_screens/conversation/pieces/report_sheet.h"
#include "quorvel_screens/conversation/pieces/selection_toolbar.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_screens/conversation/pieces/text_attachment.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::conversation;

void settlePieces(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct PiecesLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const PiecesLook kPiecesLooks[] = {
    {"light", "light", 1, 100, false}, {"dark", "dark", 1, 100, false}, {"light-2x", "light", 2, 100, false},
    {"dark-150", "dark", 1, 150, false}, {"light-rtl", "light", 1, 100, true},
};

class PiecesGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};

// A bubble of the look, the user's own at the end.
class PiecesBubble : public QWidget {
public:
    PiecesBubble(QString text, bool mine) : _text(std::move(text)), _mine(mine) {}
    QRect bubble() const {
        const int w = std::min(width() * 3 / 4, QFontMetrics(font()).horizontalAdvance(_text) + 34);
        const bool atEnd = _mine != (layoutDirection() == Qt::RightToLeft);
        return QRect(atEnd ? width() - w - 8 : 8, 14, w, height() - 20);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, w * 3 / 4 - 28, 2000), Qt::TextWordWrap, _text);
        return r.height() + 16 + 20;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QRect box = bubble();
        p.setPen(Qt::NoPen);
        p.setBrush(t ? t->color(_mine ? "app-bubble-mine" : "app-bubble-theirs") : QColor(0xE8E8EE));
        p.drawRoundedRect(QRectF(box), 14, 14);
        p.setPen(t ? t->color(_mine ? "app-on-bubble-mine" : "app-ink") : QColor(Qt::black));
        p.drawText(box.adjusted(14, 8, -14, -8), Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
    bool _mine;
};

class PiecesRow : public QWidget {
public:
    explicit PiecesRow(QString title) : _title(std::move(title)) { setFixedHeight(64); }
    QSize sizeHint() const override { return {300, 64}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t ? t->color(QStringLiteral("app-paper")) : Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 12, 12);
        p.setPen(t ? t->color(QStringLiteral("app-ink")) : Qt::black);
        p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeading, _title);
    }

private:
    QString _title;
};

struct PiecesRoot : client_gallery::AppRootShot {
    PiecesRoot(const PiecesLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settlePieces) {}
};

quorvel::Attachment galleryPart(qint64 id, const QString &type, std::optional<QString> name) {
    quorvel::Attachment a;
    a.id = id;
    a.type = type;
    a.name = std::move(name);
    return a;
}

void mouseOnto(QWidget *w) {
    QEnterEvent e(QPointF(4, 4), QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
}

TEST(ConversationPiecesGallery, HoverBarsSwipeRowsAndPills) {
    const stelvane::testing::ShotException spillSwipeActions(stelvane::testing::ShotRule::spill,
        "the row is pictured part way through its swipe on purpose, sliding past its end", 9, "SwipeActions");
    for (const PiecesLook &look : kPiecesLooks) {
        auto *home = new PiecesGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(0, 12, 0, 12);
        col->setSpacing(4);
        auto *theirs = new PiecesBubble(QStringLiteral("Are we still on for the ferry at nine?"), false);
        auto *mine = new PiecesBubble(QStringLiteral("Yes! See you at the pier, I'll bring the tickets and a very long "
                                                     "list of snacks that nobody asked for"),
                                      true);
        HoverBarSettings a;
        a.onMore = [] {};
        a.quick = quorvel::conversation::quickReactions().mid(0, 3);
        a.onReact = [](const QString &) {};
        a.onReply = [] {};
        a.bubble = [theirs] { return theirs->bubble(); };
        HoverBarSettings b = a;
        b.mine = true;
        b.onEdit = [] {};
        b.bubble = [mine] { return mine->bubble(); };
        auto *hoverA = new MessageHoverBar(theirs, a, home);
        auto *hoverB = new MessageHoverBar(mine, b, home);
        col->addWidget(hoverA);
        col->addWidget(hoverB);
        auto *pills = new QWidget;
        auto *pillsCol = new QVBoxLayout(pills);
        pillsCol->setContentsMargins(16, 0, 16, 0);
        TextPillDeps deps;
        pillsCol->addWidget(new TextAttachmentPill(galleryPart(1, QStringLiteral("text/vcard"), std::nullopt), deps), 0,
                            Qt::AlignLeading);
        pillsCol->addWidget(
            new TextAttachmentPill(galleryPart(2, QStringLiteral("application/pdf"),
                                               QStringLiteral("Quarterly report of the harbour authority, final, "
                                                              "with every appendix.pdf")),
                                   deps),
            0, Qt::AlignLeading);
        auto *focused = new TextAttachmentPill(galleryPart(3, QStringLiteral("text/plain"), QStringLiteral("")), deps);
        pillsCol->addWidget(focused, 0, Qt::AlignLeading);
        col->addWidget(pills);
        SwipeSettings swipe;
        swipe.archiveLabel = QStringLiteral("Archive");
        swipe.archiveIcon = stelvane::icons::lucide::archive;
        swipe.pinLabel = QStringLiteral("Pin");
        swipe.pinIcon = stelvane::icons::lucide::pin;
        swipe.cardInsets = QMargins(8, 2, 8, 2);
        swipe.cardRadius = 12;
        auto *rowArchive = new SwipeActions(new PiecesRow(QStringLiteral("Ana · On my way")), swipe);
        auto *rowDelete = new SwipeActions(new PiecesRow(QStringLiteral("Bo · Did the parcel come?")), swipe);
        auto *rowPin = new SwipeActions(new PiecesRow(QStringLiteral("Chiara · Lunch on Friday?")), swipe);
        auto *rowEmpty = new SwipeActions(new PiecesRow(QString()), swipe);
        for (auto *r : {rowArchive, rowDelete, rowPin, rowEmpty})
            col->addWidget(r);
        col->addStretch(1);
        PiecesRoot g(look, {440, 780}, home);
        mouseOnto(theirs);
        mouseOnto(mine);
        for (auto [row, by] : {std::pair{rowArchive, -150.0}, {rowDelete, -300.0}, {rowPin, 200.0}, {rowEmpty, -40.0}}) {
            row->dragStart();
            row->dragBy(by);
        }
        focused->setFocus(Qt::TabFocusReason);
        settlePieces(g.clock);
        EXPECT_TRUE(hoverA->barShown()) << look.name;
        g.save(QStringLiteral("pieces-hover-swipe-pill-%1").arg(QString::fromUtf8(look.name)));
    }
}

TEST(ConversationPiecesGallery, ThePopoverItsEffectsPageAndAFailedMessage) {
    for (const PiecesLook &look : kPiecesLooks) {
        for (const char *kind : {"menu", "effects", "failed", "pill"}) {
            const QString k = QString::fromUtf8(kind);
            auto *first = new PiecesGround;
            auto *col = new QVBoxLayout(first);
            col->setContentsMargins(0, 120, 0, 0);
            auto *bubble = new PiecesBubble(QStringLiteral("Happy birthday!! 🎉 Hope the day is as good as you are"),
                                            k == "failed");
            col->addWidget(bubble);
            col->addStretch(1);
            auto *nav = new stelvane::view::Navigator(first);
            PiecesRoot g(look, {420, 760}, nav);
            quorvel::Message m;
            m.id = 4;
            m.kind = QStringLiteral("sms");
            m.body = QStringLiteral("Happy birthday!!");
            m.outgoing = k == "failed";
            if (k == "failed")
                m.state = QStringLiteral("failed");
            MessageMenuFacts facts{.message = m,
                                   .hasPeople = true,
                                   .canEdit = true,
                                   .phone = k == "failed",
                                   .canRetry = true,
                                   .reportable = true,
                                   .effectsOn = true,
                                   .plugins = {},
                                   .snooze = quorvel::kit::Choice{QStringLiteral("Snooze…"), stelvane::icons::lucide::clock}};
            PopoverRequest r;
            r.message = QRectF(bubble->mapTo(nav, bubble->bubble().topLeft()), QSizeF(bubble->bubble().size()));
            r.choices = message_menu::choices(facts, {}).value();
            r.effects = message_menu::offeredEffects(m, true);
            r.mine = {QStringLiteral("👍"), quorvel::effects::reactionEmoji(quorvel::effects::ScreenEffect::balloons)};
            r.quick = quorvel::conversation::isReactable(m) ? quickReactions() : QStringList{};
            r.own = m.outgoing;
            if (k == "pill") { // nothing to choose: the reactions alone
                r.choices.clear();
                r.effects.clear();
            }
            auto *route = message_popover::showMessagePopover(bubble, r);
            ASSERT_TRUE(route);
            auto *pop = static_cast<MessagePopover *>(route->page());
            settlePieces(g.clock);
            if (k == "effects")
                pop->showEffects(true);
            settlePieces(g.clock);
            g.save(QStringLiteral("pieces-popover-%1-%2").arg(k, QString::fromUtf8(look.name)));
        }
    }
}

TEST(ConversationPiecesGallery, TheReportSheetAndTheSelectionToolbar) {
    for (const PiecesLook &look : kPiecesLooks) {
        {
            auto *first = new PiecesGround;
            auto *nav = new stelvane::view::Navigator(first);
            PiecesRoot g(look, {420, 640}, nav);
            ReportTarget t;
            t.name = QStringLiteral("Bob");
            t.messages = {{QStringLiteral("@bob"), QStringLiteral("Bob"), 1,
                           QStringLiteral("Click this link to claim your prize before it runs out, only today, "
                                          "only for you, no questions asked"),
                           true, false},
                          {QStringLiteral("me"), QStringLiteral("You"), 2, QStringLiteral("who is this?"), false, true}};
            ASSERT_TRUE(report_sheet::showReportSheet(first, t, {}));
            settlePieces(g.clock);
            g.save(QStringLiteral("pieces-report-sheet-%1").arg(QString::fromUtf8(look.name)));
        }
        auto *home = new PiecesGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(16, 16, 16, 16);
        col->addStretch(1);
        auto *field = new QPlainTextEdit;
        field->setFixedHeight(80);
        col->addWidget(field);
        PiecesRoot g(look, {420, 300}, home);
        setFieldValue(field, {QStringLiteral("See you at the pier at nine"), 11, 19});
        auto *bar = new SelectionToolbar(field, {}, home);
        bar->showAt(QPointF(field->mapTo(home, QPoint(140, 0))));
        settlePieces(g.clock);
        g.save(QStringLiteral("pieces-selection-toolbar-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin

#include "quorvel_screens/conversation/pieces/message_line.h"

namespace stelvane::admin {
namespace {

TEST(ConversationPiecesGallery, TheLineLookLongAndEmpty) {
    for (const PiecesLook &look : kPiecesLooks) {
        auto *home = new PiecesGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(0, 12, 0, 12);
        col->setSpacing(0);
        const QDateTime at = QDateTime(QDate(2026, 12, 28), QTime(9, 41));
        col->addWidget(new MessageLine(QStringLiteral("Ana"), at, QStringLiteral("On my way."), false));
        col->addWidget(new MessageLine(QStringLiteral("Me"), at.addSecs(60), QStringLiteral("See you at the pier."), true));
        col->addWidget(new MessageLine(QStringLiteral("Maximilian Alexander von Hohenberg"), at.addSecs(120),
                                       QStringLiteral("Yes, this morning, and it was bigger than I thought it would "
                                                      "be — the whole story of the ferry, the rain and the bus"),
                                       false));
        col->addWidget(new MessageLine(QStringLiteral("Bo"), at.addSecs(180), QString(), false));
        MessageLineFields ink{.name = QStringLiteral("Ana"), .text = QStringLiteral("The gate code is 4711"), .hidden = true};
        col->addWidget(new MessageLine(ink));
        MessageLineFields failed{.name = QStringLiteral("Me"), .mine = true, .text = QStringLiteral("Running late!"),
                                 .status = QStringLiteral("Not sent. Tap to try again."), .failed = true};
        col->addWidget(new MessageLine(failed));
        MessageLineFields reacted{.name = QStringLiteral("Ana"), .text = QStringLiteral("Pegs are in my car."),
                                  .status = QStringLiteral("9:45 AM"),
                                  .reactions = {QStringLiteral("❤️"), QStringLiteral("❤️"), QStringLiteral("👍")},
                                  .edited = QStringLiteral("Edited")};
        col->addWidget(new MessageLine(reacted));
        col->addStretch(1);
        PiecesRoot g(look, {420, 420}, home);
        g.save(QStringLiteral("pieces-line-look-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Others' names on the plates they wear in the line look: a full plate, an
// inline one, a moving galaxy plate, a long name, an empty text and a
// hidden one, beside a plain line.
TEST(ConversationPiecesGallery, TheLineLookWithPlatedNames) {
    const LineNameTag tag = [](const QString &name, const QString &plate, const QFont &font,
                               const QColor &ink) -> QWidget * {
        return quorvel::plates::linePlateOrNone(name, plate, font, ink);
    };
    for (const PiecesLook &look : kPiecesLooks) {
        auto *home = new PiecesGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(0, 12, 0, 12);
        col->setSpacing(0);
        const auto plated = [&](const char *name, const char *plate, const char *text, bool hidden = false) {
            MessageLineFields f{.name = QString::fromUtf8(name), .text = QString::fromUtf8(text), .hidden = hidden,
                                .status = QStringLiteral("9:41")};
            f.plate = QString::fromUtf8(plate);
            f.nameTag = tag;
            auto *line = new MessageLine(f);
            col->addWidget(line);
            return line;
        };
        plated("Ana", "rocket", "On my way.");
        plated("Bo", "brackets", "See you at the pier.");
        plated("Cy", "galaxy-5-moonfae-filigree", "Yes, this morning, and it was bigger than I thought it would be — "
                                                   "the whole story of the ferry, the rain and the bus");
        plated("Maximilian Alexander von Hohenberg", "stelvane", "Pegs are in my car.");
        plated("Dee", "rocket", "");
        plated("Ana", "rocket", "The gate code is 4711", true);
        col->addWidget(new MessageLine(QStringLiteral("Eve"), QDateTime(QDate(2026, 12, 28), QTime(9, 42)),
                                       QStringLiteral("No plate here."), false));
        col->addStretch(1);
        PiecesRoot g(look, {420, 560}, home);
        for (auto *line : home->findChildren<MessageLine *>()) {
            if (!line->namePlate())
                continue;
            // The plate stays inside its line and clear of the next one.
            EXPECT_TRUE(line->rect().contains(line->namePlate()->geometry())) << look.name;
        }
        g.save(QStringLiteral("pieces-line-plates-%1").arg(QString::fromUtf8(look.name)));
    }
}

TEST(ConversationPiecesGallery, TheMessageSheetWithItsReactionRow) {
    for (const PiecesLook &look : kPiecesLooks) {
        auto *first = new PiecesGround;
        auto *nav = new stelvane::view::Navigator(first);
        PiecesRoot g(look, {420, 760}, nav);
        quorvel::Message m;
        m.id = 9;
        m.kind = QStringLiteral("sms");
        m.body = QStringLiteral("A very long message about the ferry, the rain and the bus that never came, told twice "
                                "over because it was worth it");
        MessageMenuFacts facts{.message = m,
                               .hasPeople = true,
                               .canEdit = false,
                               .phone = false,
                               .canRetry = false,
                               .reportable = true,
                               .effectsOn = true,
                               .plugins = {},
                               .snooze = {}};
        ASSERT_TRUE(message_popover::showMessageSheet(first, message_menu::choices(facts, {}).value(), m.body,
                                                      quickReactions(), {QStringLiteral("👍")}, {}));
        settlePieces(g.clock);
        settlePieces(g.clock);
        g.save(QStringLiteral("pieces-message-sheet-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin

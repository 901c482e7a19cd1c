// The composer's live markup rendered to PNG files for people to look at
// (STELVANE_GALLERY_OUT): light and dark, at
// 2x, at 150 % text and right to left, with long and empty drafts.

#include "stelvane_base/testing/gallery_save.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/message_text/markdown_controller.h"

#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

QString composerGalleryDir() {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/message-text-gallery"));
    QDir().mkpath(dir);
    return dir;
}

QString composerSheet(const QString &theme, double ratio, double textScale, Qt::LayoutDirection direction) {
    brisomar::testing::Themed ui(theme, ratio);
    ui.window.setLayoutDirection(direction);
    const brisomar::TokensPtr t = ui.tokens();
    const QString drafts[] = {
        QStringLiteral("**bold** and *italic*, ~~gone~~ and `code`"),
        QStringLiteral("||a secret|| then a [masked link](https://example.org/docs)"),
        QStringLiteral("> a quoted line\n- one item\n12) another"),
        QStringLiteral("```js\nlet a = 1\n```"),
        QStringLiteral("A long draft that runs on for a while with **bold words inside it** so that it wraps over "
                       "several lines of the composer and keeps its looks on every line it reaches"),
        QString(),
        QStringLiteral("**helo**"),
    };
    QList<MarkdownEdit *> edits;
    conversation::ComposerActions actions;
    actions.plus = actions.microphone = actions.send = actions.stickers = [] {};
    for (const QString &d : drafts) {
        // Each draft in the box the thread's composer draws round its edit.
        auto *edit = new MarkdownEdit(d);
        edit->setFrameShape(QFrame::NoFrame); // the box draws the edge, as round the thread's field
        edit->viewport()->setAutoFillBackground(false);
        ui.add(new conversation::ComposerBox(edit, conversation::composerButtons(!d.isEmpty(), actions), !d.isEmpty()));
        QFont f = edit->font();
        f.setPixelSize(int(14 * textScale));
        edit->setFont(f);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, t->color(QStringLiteral("brisomar-text")));
        pal.setColor(QPalette::Base, Qt::transparent);
        QColor hint = t->color(QStringLiteral("brisomar-text"));
        hint.setAlphaF(0.5f);
        pal.setColor(QPalette::PlaceholderText, hint);
        edit->setPalette(pal);
        edit->setPlaceholderText(QStringLiteral("Message"));
        edit->restyle();
        edits << edit;
    }
    ui.column->addStretch(1);
    ui.window.resize(520, std::max(560, ui.window.sizeHint().height()));
    ui.show();
    // each field as tall as its text at the width it got, then laid out again
    for (MarkdownEdit *edit : edits) {
        edit->setFixedHeight(edit->fittingHeight());
        QWidget *box = edit->parentWidget(); // with its insets above and below, never under its least height
        box->setFixedHeight(std::max(box->minimumHeight(), edit->height() + 8));
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // it grows with its text
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ui.window.resize(520, std::max(400, ui.window.minimumSizeHint().height()));
    QApplication::processEvents();
    // a preedit inside the bold word of the last draft
    MarkdownEdit *last = edits.last();
    QTextCursor c = last->textCursor();
    c.setPosition(5);
    last->setTextCursor(c);
    QInputMethodEvent composing(QStringLiteral("l"), {});
    QCoreApplication::sendEvent(last, &composing);
    QImage img(ui.window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(t->color(QStringLiteral("brisomar-bg")));
    {
        QPainter p(&img);
        ui.window.render(&p);
    }
    const QString file = QStringLiteral("%1/composer-%2-%3x-text%4-%5.png")
                             .arg(composerGalleryDir(), theme)
                             .arg(ratio)
                             .arg(qRound(textScale * 100))
                             .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    stelvane::testing::saveShot(img, file, &ui.window);
    return file;
}

TEST(MessageTextGallery, ComposerMarkup) {
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        EXPECT_FALSE(composerSheet(theme, 1, 1, Qt::LeftToRight).isEmpty());
    EXPECT_FALSE(composerSheet(QStringLiteral("dark"), 2, 1, Qt::LeftToRight).isEmpty());
    EXPECT_FALSE(composerSheet(QStringLiteral("light"), 1, 1.5, Qt::LeftToRight).isEmpty());
    EXPECT_FALSE(composerSheet(QStringLiteral("light"), 1, 1, Qt::RightToLeft).isEmpty());
}

} // namespace
} // namespace quorvel

/*
 * Builds two pages, one that signs a short statement with the account's key and one that checks a
 * pasted block. Text lives in QTextDocuments that the input boxes and the button callbacks share,
 * and Proof does the signing and checking. Signing is a coroutine that may outlive its page, so it
 * works through the weak pointers in SignParts; checking runs straight through in the button's
 * callback. Outcomes are shown with say(), which also hides lines that have nothing to tell.
 */
#include "quorvel_screens/account/statement_pages.h"

#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/words_box.h"

#include "brisomar/src/components/page_frame.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

QWidget *statementPage(const QString &heading, QWidget *content) { return kit::columnPage(heading, content); }

// Starts hidden and empty; say() shows it once there is a text.
kit::ThemeText *note(const QString &key, const QString &ink = QStringLiteral("app-ink-2")) {
    auto *t = new kit::ThemeText({}, QStringLiteral("sm"), ink);
    t->setObjectName(key);
    t->setVisible(false);
    return t;
}

// The verdict names the signer's key, one long word that may be wider than
// the page at a large text size: it breaks anywhere rather than run past it.
class VerdictText : public kit::ThemeText {
public:
    VerdictText() : kit::ThemeText({}, QStringLiteral("sm"), QStringLiteral("app-ink")) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Makes the layout ask for a height at each width, which wrapping text needs.
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same lay() that paints, so the height given to the layout fits the lines
    // drawn. The margins are taken off the width before and added to the height after.
    int heightForWidth(int w) const override {
        const QMargins m = contentsMargins();
        return int(std::ceil(lay(w - m.left() - m.right(), nullptr))) + m.top() + m.bottom();
    }
    // Asks for the width of the whole text on one line; the layout may give less, and the height
    // then follows from heightForWidth().
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = int(std::ceil(fontMetrics().horizontalAdvance(text()))) + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    // Eight average characters are enough, since lay() can break inside a word. A minimum based on
    // the longest word would let a long key widen the page.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().averageCharWidth() * 8 + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        lay(contentsRect().width(), &p);
    }

private:
    // Lays the text out at the given width and returns its total height; it draws only when given
    // a painter. Three lines of 18 give 54.
    double lay(int width, QPainter *p) const {
        QTextLayout layout(text(), font());
        QTextOption o;
        // Breaks between words where it can, and inside a word only when that word does not fit on
        // a line.
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The words in their own direction, at the page's start edge.
        o.setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        layout.setTextOption(o);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The margins can use up a narrow widget and leave a width of zero or less, so at
            // least 1 is passed.
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (p)
            layout.draw(p, contentsRect().topLeft());
        return y;
    }
};

void say(kit::ThemeText *line, const QString &text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

// The sign page's parts, as the signing reads and fills them.
struct SignParts {
    // Weak pointers, because the page and everything on it can be destroyed while signNow() waits.
    QPointer<QTextDocument> words, block;
    QPointer<QWidget> blockSection;
    QPointer<kit::ThemeText> problem;
    QPointer<PairButton> go;
};

// The parts are taken by value, so the coroutine keeps its own copy after the button's callback
// has returned. Each early return leaves the button idle.
QCoro::Task<void> signNow(SignParts parts, StatementKeyOf keyOf) {
    if (!parts.words || !parts.go || parts.go->busy())
        co_return;
    // The key is asked for at each press and not when the page is built, so signing in or out
    // while the page is open is taken into account.
    const std::optional<StatementKey> key = keyOf ? keyOf() : std::nullopt;
    if (!key || !key->sign) {
        say(parts.problem, QStringLiteral("Sign in first: a statement is signed with your account's key."));
        co_return;
    }
    // Read once, before the await: words typed while the signing runs do not get into the block.
    const QString text = parts.words->toPlainText();
    if (const auto why = Proof::refuse(text)) {
        say(parts.problem, *why);
        co_return;
    }
    say(parts.problem, {});
    parts.go->setBusy(true, QStringLiteral("Signing…"));
    // Declared outside the try, so success and failure both go on to the shared code that first
    // checks the page and frees the button.
    QString block;
    QString failed;
    try {
        auto making = Proof::make(text, key->publicKey, key->sign);
        block = co_await std::move(making);
    } catch (const std::exception &e) {
        stelvane::devLog(u"account", QStringLiteral("a statement was not signed: %1").arg(QString::fromUtf8(e.what())));
        failed = QString::fromUtf8(e.what());
    }
    if (!parts.go)
        co_return;
    parts.go->setBusy(false);
    // After a failure the signed section is left as it was, so a block from an earlier signing
    // stays in view.
    if (!failed.isEmpty()) {
        say(parts.problem, QStringLiteral("It couldn't be signed: ") + failed);
        co_return;
    }
    if (parts.block)
        parts.block->setPlainText(block);
    if (parts.blockSection)
        parts.blockSection->setVisible(true);
}

} // namespace

// The caller passes a function that gives the key, not the key itself; it is copied into the
// button's callback and from there into each signing.
QWidget *signStatementPage(StatementKeyOf key) {
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // The Sign button's callback is made before the signed section exists. It shares this holder,
    // which is filled once all the parts are built.
    auto parts = std::make_shared<SignParts>();
    // Owned by content, so the documents go away with the page and the weak pointers to them turn
    // null.
    auto *words = new QTextDocument(content);
    auto *block = new QTextDocument(content);
    auto *problem = note(QStringLiteral("proof-problem"), QStringLiteral("danger"));
    auto *go = new PairButton(QStringLiteral("Sign"), lucide::badgeCheck, [parts, key] {
        auto t = signNow(*parts, key);
        Q_UNUSED(t);
    });
    go->setObjectName(QStringLiteral("proof-sign"));
    col->addWidget(new kit::PaneSection(
        QStringLiteral("Statement"),
        {new kit::WordsBox(words, QStringLiteral("I am @ann on Stelvane, and this is my account."), false,
                           QStringLiteral("proof-words"))},
        QStringLiteral("A few words, signed with your account's key, that anyone can check came from you.")));
    col->addWidget(problem);
    col->addWidget(go);
    // The copy button's callback needs the button itself as the place for its toast, but the
    // button does not exist until the callback has been passed in. The holder is filled just
    // after.
    auto copied = std::make_shared<QPointer<QWidget>>();
    auto *copy = new PairButton(QStringLiteral("Copy the block"), lucide::copy,
                                [block = QPointer<QTextDocument>(block), copied] {
                                    if (!block || !*copied)
                                        return;
                                    QGuiApplication::clipboard()->setText(block->toPlainText());
                                    kit::common::toast(*copied, QStringLiteral("Copied"));
                                },
                                true);
    *copied = copy;
    copy->setObjectName(QStringLiteral("proof-copy"));
    auto *signedSection = new kit::PaneSection(
        QStringLiteral("Signed block"),
        {new kit::WordsBox(block, QString(), true, QStringLiteral("proof-block")), copy},
        QStringLiteral("Paste it where people will look for it."));
    signedSection->setObjectName(QStringLiteral("proof-signed"));
    signedSection->setVisible(false);
    col->addWidget(signedSection);
    col->addStretch(1);
    *parts = SignParts{words, block, signedSection, problem, go};
    auto *page = statementPage(QStringLiteral("Sign a statement"), content);
    page->setObjectName(QStringLiteral("sign-statement"));
    return page;
}

// A failed check gives its reason and nothing else. Otherwise the signer is named, and the time is
// added in local time when the block carries one; without it the sentence is just "Signed by", the
// signer and a full stop.
QString statementCheckWords(const ProofCheck &check) {
    if (!check.ok)
        return check.why;
    QString when;
    if (check.signedAt)
        when = QStringLiteral(" on ") + QLocale().toString(check.signedAt->toLocalTime(), QLocale::LongFormat);
    // Both values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign within the signer's name is not taken for a marker.
    return QStringLiteral("Signed by %1%2.").arg(check.did, when);
}

QWidget *checkStatementPage() {
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    auto *words = new QTextDocument(content);
    col->addWidget(new kit::PaneSection(
        QStringLiteral("Statement"),
        {new kit::WordsBox(words, Proof::kBegin, false, QStringLiteral("check-words"))},
        QStringLiteral("Paste the whole block, from its BEGIN line to its END line.")));
    kit::ThemeText *verdict = new VerdictText;
    verdict->setObjectName(QStringLiteral("check-verdict"));
    verdict->setVisible(false);
    auto *statement = note(QStringLiteral("check-said"));
    // Nothing is awaited here, so unlike the sign page this button needs no busy state; one press
    // replaces the whole earlier result.
    const auto check = [words = QPointer<QTextDocument>(words), verdict = QPointer<kit::ThemeText>(verdict),
                        statement = QPointer<kit::ThemeText>(statement)] {
        if (!words || !verdict || !statement)
            return;
        const ProofCheck checked = Proof::check(words->toPlainText());
        say(verdict, statementCheckWords(checked));
        // Quotes the statement as the check returned it, not the raw text of the box. After a
        // failed check the empty string hides the line, so the words of an earlier, valid block
        // don't stay under the new verdict.
        say(statement, checked.ok ? QStringLiteral("\u201c") + checked.statement + QStringLiteral("\u201d") : QString());
    };
    auto *go = new PairButton(QStringLiteral("Check"), lucide::shieldCheck, check);
    go->setObjectName(QStringLiteral("check-go"));
    col->addWidget(go);
    col->addWidget(verdict);
    col->addWidget(statement);
    col->addStretch(1);
    auto *page = statementPage(QStringLiteral("Check a statement"), content);
    page->setObjectName(QStringLiteral("check-statement"));
    return page;
}

} // namespace quorvel

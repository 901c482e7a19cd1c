/*
 * Asks in a card of two buttons whether an unusable identity should be replaced, and hands the
 * answer back as a bool. The widget only emits its signal; the coroutine puts it in the window,
 * waits for that signal and then takes it away. True comes only from pressing the button for a new
 * identity.
 */
#include "stelvane_admin/identity_question.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "stelvane_base/signal_wait.h"

namespace stelvane::admin {
namespace {

QLabel *paragraph(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

IdentityQuestion::IdentityQuestion(const QString &why, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("admin-identity-question"));
    auto *card = new QWidget(this);
    card->setFixedWidth(560);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("This console's network identity can't be used"), card);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(paragraph(why, card));
    column->addWidget(paragraph(
        QStringLiteral("Friends know this console by that identity. A new one starts over: each friend has to "
                       "add this console again."),
        card));
    column->addWidget(paragraph(
        QStringLiteral("If this folder came from another account or computer, quit and bring along the key it "
                       "was sealed with: its keys folder, or the keyring of the account it came from. Then start "
                       "the console again."),
        card));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *makeNew = new QPushButton(QStringLiteral("Make a new identity"), card);
    makeNew->setObjectName(QStringLiteral("admin-identity-new"));
    auto *keep = new QPushButton(QStringLiteral("Quit and keep it"), card);
    keep->setObjectName(QStringLiteral("admin-identity-keep"));
    // Focus starts on the choice that replaces nothing, so a stray Enter or Space keeps the old
    // identity.
    keep->setDefault(true);
    keep->setFocus();
    buttons->addWidget(makeNew);
    buttons->addWidget(keep);
    column->addSpacing(8);
    column->addLayout(buttons);
    // Wrapped lines need their height for the card's width up front.
    card->setFixedHeight(column->totalHeightForWidth(card->width()));

    // Spare height is split one part above the card to two below: 300 spare pixels put about 100
    // above and 200 below.
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    connect(makeNew, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    connect(keep, &QPushButton::clicked, this, [this] { Q_EMIT answered(false); });
}

QCoro::Task<bool> askNewIdentity(QPointer<QWidget> window, QString why) {
    if (!window)
        co_return false;
    // The window owns the question and may be destroyed during the wait, so the pointer is guarded
    // and checked again before use.
    QPointer<IdentityQuestion> question = new IdentityQuestion(why, window);
    if (!window->layout()) {
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(question);
    window->show();
    window->raise();
    window->activateWindow();
    // A wait that ends without a value counts as false, the same as keeping the identity.
    const auto answer = co_await stelvane::untilSignal(question.data(), &IdentityQuestion::answered);
    const bool makeNew = answer.value_or(false);
    // Deleted later, since this may be resumed from inside the click of one of the question's own
    // buttons.
    if (question)
        question->deleteLater();
    co_return makeNew;
}

} // namespace stelvane::admin

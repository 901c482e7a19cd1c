#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace stelvane::admin {

// The question asked in the console's window before a network identity that
// cannot be used is replaced: why says what is wrong with it.
class IdentityQuestion : public QWidget {
    Q_OBJECT
public:
    IdentityQuestion(const QString &why, QWidget *parent = nullptr);

Q_SIGNALS:
    // True: make a new identity; false: quit and leave the old one as it is.
    void answered(bool makeNew);
};

// Shows the window with the question in it and completes with the answer;
// the question is gone from the window afterwards.
QCoro::Task<bool> askNewIdentity(QPointer<QWidget> window, QString why);

} // namespace stelvane::admin

#pragma once

// A username's record on the Monad chain: the "Verified on Monad" pill of a
// profile card, and the sentences of the username watch's notices.

#include "quorvel_messaging/me/name_chain.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorvel::faces {

// Where the pill looks a name key up and how it opens a page: the chain's
// own nodes and the desktop's browser unless a caller passes others.
struct MonadLinks {
    std::function<QCoro::Task<std::optional<NameProof>>(QString key)> proof;
    std::function<std::optional<NameProof>(const QString &key)> provenNow;
    std::function<bool()> contractKnown;
    std::function<void(const QString &url)> open;
    // The explorer's page of a claim transaction, and of the names contract
    // (none while the feature is off).
    std::function<QString(const QString &hash)> txPage;
    std::function<std::optional<QString>()> contractPage;
    static MonadLinks chain();
};

class NameOnMonadPill : public QWidget {
    Q_OBJECT
public:
    // holder: the key the name should belong to; empty: any holder.
    NameOnMonadPill(QString handle, QString holder, MonadLinks links = MonadLinks::chain(), QWidget *parent = nullptr);

    bool shown() const;
    std::optional<QString> link() const;
    QString sentence() const;
    const QString &askedKey() const { return _askedKey; }
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void ask(const QString &key);
    static QCoro::Task<void> follow(QPointer<NameOnMonadPill> self, QString key,
                                    std::function<QCoro::Task<std::optional<NameProof>>(QString)> proof);
    void restyle();
    QString _handle;
    QString _holder;
    MonadLinks _links;
    QString _askedKey;
    std::optional<NameProof> _proof;
    bool _hovered = false;
    QObject *_tip = nullptr;
};

// The username watch's sentences.
QString ownNameWords(const QString &name, const QString &kind);
QString friendNameChangedLabel(const QString &name);
QString friendNameChangedHint(const QString &who);
QString friendNameChangedWords(const QString &name, const QString &who);

} // namespace quorvel::faces

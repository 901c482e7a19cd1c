#pragma once

// A username's record on the Monad chain: the "Verified on Monad" pill of a
// profile card, and the sentences of the username watch's notices.

#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_screens/kit/settings_rows.h"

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

// The latest name proof of the key asked last, asked of the chain at most
// once per key; answers for a key no longer asked, or that come after the
// view holding it is gone, are dropped.
class MonadProof : public QObject {
    Q_OBJECT
public:
    MonadProof(MonadLinks links, QObject *parent);
    void ask(const QString &key);
    const std::optional<NameProof> &proof() const { return _proof; }
    const QString &askedKey() const { return _askedKey; }
    const MonadLinks &links() const { return _links; }
    bool contractKnown() const { return _links.contractKnown && _links.contractKnown(); }
    // The proof's own page: its transaction's, else the contract's.
    std::optional<QString> page() const;

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> follow(QPointer<MonadProof> self, QString key);
    MonadLinks _links;
    QString _askedKey;
    std::optional<NameProof> _proof;
};

class NameOnMonadPill : public QWidget {
    Q_OBJECT
public:
    // holder: the key the name should belong to; empty: any holder.
    NameOnMonadPill(QString handle, QString holder, MonadLinks links = MonadLinks::chain(), QWidget *parent = nullptr);

    bool shown() const;
    std::optional<QString> link() const;
    QString sentence() const;
    const QString &askedKey() const { return _proof->askedKey(); }
    void press();
    QSize sizeHint() const override;

    // Whether the focus ring shows: focused from the keyboard.
    bool ringShown() const { return _keyboardFocus && hasFocus(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void restyle();
    QString _handle;
    QString _holder;
    MonadProof *_proof;
    bool _hovered = false;
    bool _keyboardFocus = false;
    QObject *_tip = nullptr;
};

// The profile's row about the user's own username on the chain: what state
// its recording is in and, once it is there, a way to see it on the explorer.
class OwnNameOnMonadRow : public QWidget, public kit::PaneRow {
    Q_OBJECT
public:
    // state: "on", "waiting", "sending" or "failed"; title: the words for it.
    OwnNameOnMonadRow(QString state, QString handle, QString title, MonadLinks links = MonadLinks::chain(),
                      QWidget *parent = nullptr);

    std::optional<QString> link() const;
    QString subtitle() const;
    kit::SettingRow *row() const { return _row; }
    const QString &askedKey() const { return _proof->askedKey(); }

private:
    void rebuild();
    QString _state;
    QString _title;
    MonadProof *_proof;
    kit::SettingRow *_row = nullptr;
};

// The username watch's sentences.
QString ownNameWords(const QString &name, const QString &kind);
QString friendNameChangedLabel(const QString &name);
QString friendNameChangedHint(const QString &who);
QString friendNameChangedWords(const QString &name, const QString &who);

} // namespace quorvel::faces

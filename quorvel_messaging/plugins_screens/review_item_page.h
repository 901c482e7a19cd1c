#pragma once

// The reviewer's page of one submission: the checks worked out on this
// device, the file, what changed, its listing and developer, and the
// decision, signed here.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/review_rules.h"
#include "quorvel_messaging/plugins_screens/admin_sign_in.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QPlainTextEdit;

namespace quorvel {
class InstalledPlugins;
}

namespace quorvel::plugins_screens {

class ReviewItemScreen : public QWidget {
    Q_OBJECT
public:
    // trusted: the review keys this build trusts.
    ReviewItemScreen(market::MarketApi api, QString sid, InstalledPlugins *installed, QStringList trusted,
                     QWidget *parent = nullptr);
    ~ReviewItemScreen() override;

    market::ReviewItemState &state() { return *_state; }
    market::ReviewKeyFacts keyFacts() const;
    QString title() const;
    // The note for the developer as typed.
    QString note() const;
    void setNote(const QString &text);

    void startReview();
    void approve();
    void ask(const QString &kind); // "changes" or "reject"
    void sendHeld();
    // The admin sign-in the page offers when the Marketplace asks for one.
    void setAdmin(AdminCall admin, QString reviewer);
    AdminSignIn *signIn() const { return _signIn; }

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    void scheduleRebuild();
    void told(const market::ReviewItemState::Outcome &o);
    static QCoro::Task<void> afterSignIn(QPointer<ReviewItemScreen> self, QString what);
    QWidget *monoBox(const QStringList &lines, bool diff, double heightRem);

    market::ReviewItemState *_state = nullptr;
    InstalledPlugins *_installed = nullptr;
    QStringList _trusted;
    bool _built = false;
    bool _pending = false;
    QString _note;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
    QPointer<QPlainTextEdit> _noteField;
    AdminCall _admin;
    QString _reviewer;
    QPointer<AdminSignIn> _signIn; // kept across rebuilds, with what was typed
    QString _signInFor;            // "read" or "decision"
};

} // namespace quorvel::plugins_screens

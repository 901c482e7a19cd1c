#pragma once

// The reviewer's report pages: reports about listed plug-ins, and the
// sealed reports about people, opened on this device with its review key.

#include "quorvel_screens/plugins/admin_sign_in.h"
#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/review_loads.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace quorvel::plugins_screens {

struct ReportWords {
    static QString reasonWords(const QString &reason);
    static QString reporterWords(const market::ReportView &r);
    // "space Garden", "a chat", "their profile".
    static QString whereOf(const market::AbuseReport &r);
    // "@name", else the name, else "someone".
    static QString whoOf(const market::AbuseReport &r);
    static QString abuseReasonWords(const QString &reason);
};

// What both report pages share: built once a theme stands above, a list
// made afresh on each change, and "Mark done" asked once a report.
class ReportsScreenBase : public QWidget {
    Q_OBJECT
public:
    void markDone(const QString &rid);
    // The page's "Refresh".
    void reload() { readAgain(); }

protected:
    ReportsScreenBase(market::MarketApi api, AdminCall admin, QString reviewer, QWidget *parent);
    bool event(QEvent *e) override;
    virtual void rebuild() = 0;
    // The network's answer to "Mark done", and what the state keeps after it.
    virtual QCoro::Task<void> resolve(market::MarketApi api, QString rid) = 0;
    virtual void markedDone(const QString &rid) = 0;
    // A new, empty list in place of the last one.
    QVBoxLayout *freshList();
    // Reads the state again (the "Try again" of a failed read).
    virtual void readAgain() = 0;
    // The admin sign-in the Marketplace asked for, in the page's place:
    // a read that works follows it. None without the profile's admin call.
    QWidget *signInCard(const QString &key);
    // The element key of the sign-in page that "Mark done" opens when refused.
    virtual QString signInSheetKey() const = 0;

    market::MarketApi _api;
    AdminCall _admin;
    QString _reviewer;
    QSet<QString> _marking;
    bool _built = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
};

class PluginReportsScreen : public ReportsScreenBase {
    Q_OBJECT
public:
    explicit PluginReportsScreen(market::MarketApi api, AdminCall admin = {}, QString reviewer = {},
                                 QWidget *parent = nullptr);
    market::ReportsState &state() { return *_state; }

private:
    void rebuild() override;
    QCoro::Task<void> resolve(market::MarketApi api, QString rid) override;
    void markedDone(const QString &rid) override;
    void readAgain() override;
    QString signInSheetKey() const override { return QStringLiteral("reports-signin-sheet"); }
    market::ReportsState *_state = nullptr;
};

class PeopleReportsScreen : public ReportsScreenBase {
    Q_OBJECT
public:
    PeopleReportsScreen(market::MarketApi api, market::PeopleReportsState::Keys keys, AdminCall admin = {},
                        QString reviewer = {}, QWidget *parent = nullptr);
    market::PeopleReportsState &state() { return *_state; }

private:
    void rebuild() override;
    QCoro::Task<void> resolve(market::MarketApi api, QString rid) override;
    void markedDone(const QString &rid) override;
    void readAgain() override;
    QString signInSheetKey() const override { return QStringLiteral("people-reports-signin-sheet"); }
    market::PeopleReportsState *_state = nullptr;
};

} // namespace quorvel::plugins_screens

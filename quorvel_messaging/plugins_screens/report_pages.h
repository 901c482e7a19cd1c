#pragma once

// The reviewer's report pages: reports about listed plug-ins, and the
// sealed reports about people, opened on this device with its review key.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/review_loads.h"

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

class PluginReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PluginReportsScreen(market::MarketApi api, QWidget *parent = nullptr);
    market::ReportsState &state() { return *_state; }
    void markDone(const QString &rid);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    market::MarketApi _api;
    market::ReportsState *_state = nullptr;
    QSet<QString> _marking;
    bool _built = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
};

class PeopleReportsScreen : public QWidget {
    Q_OBJECT
public:
    PeopleReportsScreen(market::MarketApi api, market::PeopleReportsState::Keys keys, QWidget *parent = nullptr);
    market::PeopleReportsState &state() { return *_state; }
    void markDone(const QString &rid);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    market::MarketApi _api;
    market::PeopleReportsState *_state = nullptr;
    QSet<QString> _marking;
    bool _built = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
};

} // namespace quorvel::plugins_screens

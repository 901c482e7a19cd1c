#pragma once

// The least report sheet: "Report message", the reported message with the
// number of messages sent along for context, "Send report" and a way back.
// Escape closes it.

#include "quorvel_messaging/conversation/pieces/report.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QPushButton;

namespace stelvane::view {
class Route;
}

namespace quorvel::conversation {

struct ReportSheetDeps {
    // Sends the report (its JSON); throws with the reason.
    std::function<QCoro::Task<void>(stelvane::Json report)> send;
    std::function<void(const QString &text, bool danger)> toast = {};
};

class ReportSheet : public QWidget {
    Q_OBJECT
public:
    ReportSheet(ReportTarget target, ReportSheetDeps deps, QWidget *parent = nullptr);

    QString title() const;
    QPushButton *sendButton() const { return _send; }
    QPushButton *backButton() const { return _back; }
    bool busy() const { return _busy; }
    void close();
    void sendReport();

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void restyle();
    void placeCard();

    ReportTarget _target;
    ReportSheetDeps _deps;
    QWidget *_card;
    QLabel *_heading;
    QLabel *_quote;
    QLabel *_detail;
    QPushButton *_send;
    QPushButton *_back;
    bool _busy = false;
};

namespace report_sheet {
stelvane::view::Route *showReportSheet(QWidget *context, ReportTarget target, ReportSheetDeps deps);
} // namespace report_sheet

} // namespace quorvel::conversation

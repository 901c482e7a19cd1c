#pragma once

// The feedback form: what it is, a title, what happened, the username when
// the user lets it go along, up to three screenshots and the send button;
// and the drawer it opens in.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/feedback/feedback_report.h"
#include "quorvel_screens/kit/restyle.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
class BrisomarSwitch;
} // namespace brisomar

namespace quorvel::kit {
class SettingRow;
}

namespace quorvel::feedback {

class InkSend;

// What the form stands on, handed in by whoever opens it.
struct FeedbackWays {
    // The user's username as it stands; none without one.
    std::optional<QString> username;
    // One report out; completes with the id the service gave it.
    std::function<QCoro::Task<QString>(FeedbackReport)> send;
    // The pictures the user picks, as (bytes, name); none without a picker.
    std::function<QCoro::Task<QList<std::pair<QByteArray, QString>>>()> pick;
};

// The username that would go: trimmed, one leading at sign removed; none
// when nothing is left.
std::optional<QString> cleanUsername(const std::optional<QString> &name);

// The form's sections in one column, each padded by inset at the sides;
// between two a rule ("feedback-rule-<index>") with half of gap on each side.
QWidget *parted(int inset, int gap, const QList<QWidget *> &sections);

class FeedbackScreen : public kit::Restyled<QWidget>, public UsagePage {
    Q_OBJECT
public:
    explicit FeedbackScreen(FeedbackWays ways, bool inDrawer = false, QWidget *parent = nullptr);
    QString usagePage() const override { return QStringLiteral("feedback"); }
    bool inDrawer() const { return _inDrawer; }

    FeedbackType type() const { return _type; }
    void setType(FeedbackType type);
    brisomar::BrisomarInput *titleField() const { return _title; }
    QPlainTextEdit *textField() const { return _text; }
    bool withName() const { return _withName && _username.has_value(); }
    void setWithName(bool on);
    const QList<FeedbackShot> &shots() const { return _shots; }
    bool sending() const { return _sending; }
    bool adding() const { return _adding; }
    // How many sends came to an end, well or not.
    int settled() const { return _settled; }

    // Adds the pictures the user picks, made to fit.
    QCoro::Task<void> addShot();
    // Sends what the form holds.
    void send();

Q_SIGNALS:
    // A report went out; a form outside a drawer is closed by its owner.
    void sent(QString id);

private:
    static QCoro::Task<void> sendNow(QPointer<FeedbackScreen> self, FeedbackReport report);
    void refresh();
    void applyTokens(const brisomar::Tokens &tk) override;
    FeedbackWays _ways;
    bool _inDrawer;
    std::optional<QString> _username;
    FeedbackType _type = FeedbackType::bug;
    bool _withName = true;
    bool _sending = false;
    bool _adding = false;
    int _settled = 0;
    QList<FeedbackShot> _shots;
    kit::SettingRow *_typeRow = nullptr;
    brisomar::BrisomarInput *_title = nullptr;
    QPlainTextEdit *_text = nullptr;
    brisomar::BrisomarSwitch *_nameSwitch = nullptr;
    QWidget *_thumbs = nullptr;
    QVBoxLayout *_shotsColumn = nullptr;
    kit::SettingRow *_addRow = nullptr;
    QWidget *_send = nullptr;
    QVBoxLayout *_sendHolder = nullptr;
    QList<QLabel *> _words;
};

namespace feedback_screen {
// The drawer with the form in it, titled "Share feedback".
QWidget *feedbackDrawer(FeedbackWays ways);
// Opens the form in a drawer over the root navigator, titled "Share
// feedback"; completes when the drawer closes.
QCoro::Task<void> showFeedbackDrawer(QWidget *context, FeedbackWays ways);
} // namespace feedback_screen

// What the feedback tab's link and the settings' feedback entry run: the
// drawer over the root navigator of the place pressed.
struct FeedbackButton {
    static void open(QWidget *context, const FeedbackWays &ways);
    // The same, for a feedback tab's open.
    static std::function<void(QWidget *)> opener(FeedbackWays ways);
};

} // namespace quorvel::feedback

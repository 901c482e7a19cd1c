#pragma once

// The Google Messages sign-in, walked through in four steps: sign in to
// Google in a private window, copy the sign-in request as cURL, paste it
// here, tap the emoji on the phone. A sign-in the browser extension synced
// to the account can be used in one tap instead. The flow only gathers the
// cookies; the caller pairs with them and reports a problem text.

#include "quorvel_messaging/account/google_signin.h"
#include "quorvel_messaging/inbox/curl_sync.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::ui {

struct GoogleSignInSetup {
    // Pairs with the cookies; gives a problem text, or none when pairing went ahead.
    std::function<QCoro::Task<std::optional<QString>>(google_signin::CookieMap)> onPair;
    std::optional<QString> askedEmoji;
    std::optional<QString> problemText;
    std::shared_ptr<CurlSync> curlSync; // none: no synced sign-in is looked for
    // Settings.
    QString accountChooser = QStringLiteral("https://accounts.google.com/AccountChooser");
    QString configPage = QStringLiteral("https://messages.google.com/web/config");
    QString extensionPage; // empty: the extension's page on the public site
};

class GoogleSignInFlow : public QWidget {
    Q_OBJECT
public:
    explicit GoogleSignInFlow(GoogleSignInSetup setup, QWidget *parent = nullptr);
    ~GoogleSignInFlow() override;

    // The caller's later word: the emoji asked for, a problem to show.
    void setAskedEmoji(std::optional<QString> emoji);
    void setProblemText(std::optional<QString> problem);

    // The address step 1 copies: the account chooser, continuing to the
    // configuration page.
    QString signInLink() const;
    // 1, 2 or 3: the step drawn as current.
    int currentStep() const;
    std::optional<QString> shownProblem() const;
    bool isPairing() const { return _pairing; }
    bool hasSyncedSignIn() const { return _synced.has_value(); }
    bool linkCopied() const { return _linkCopied; }

    void setPasted(const QString &text);
    void copyLink();
    QCoro::Task<void> pair();
    QCoro::Task<void> pairSynced();

Q_SIGNALS:
    void stateChanged();

protected:
    bool event(QEvent *e) override;

private:
    void build();
    void buildEmojiCard(QVBoxLayout *column); // shown once Google asks for an emoji
    void refresh();
    void restyle();
    void lookForSyncedSignIn();

    GoogleSignInSetup _setup;
    std::unique_ptr<struct GoogleSignInParts> _parts;
    QString _pasted;
    std::optional<QString> _problem;
    bool _pairing = false;
    bool _linkCopied = false;
    std::optional<CurlEntry> _synced;
    QPointer<brisomar::BrisomarInput> _field;
};

} // namespace quorvel::ui

#pragma once

// The wallet home: eight places in a sidebar (wide) or a row of chips
// (narrow), the chosen place's head and its contents, the wallet card.
// Holdings are read once per holding key while the page lives.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_screens/wallet/wallet_cards.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

namespace quorvel {
class AppState;
class Buddies;
}

namespace quorvel::wallet {
class Wallet;
class WalletBook;
}

namespace quorvel::send_out {
class SendOutCard;
}

namespace quorvel::wallet_screens {

enum class WalletPlace { overview, balances, deposit, withdraw, send, quintar, activity, settings };

struct PlaceFacts {
    const char *name;        // "overview", in element keys
    const char *label;       // "Overview"
    const char *description; // under the label in the head
    static const PlaceFacts &of(WalletPlace place);
    static QColor hue(WalletPlace place, const brisomar::Tokens &tokens);
};

// What the home stands on; a reader left empty reads through the wallet.
struct WalletHomeServices {
    QPointer<wallet::Wallet> wallet;
    using Balance = std::function<QCoro::Task<std::optional<wallet::BigInt>>(wallet::WalletChain,
                                                                             std::optional<wallet::WalletAsset>)>;
    Balance balance;
    // Opens a web page in the browser.
    std::function<void(QString url)> openLink;
    // The user's Quintar count; none hides it.
    std::function<std::optional<qint64>()> quintar;
    // Whether the account's Quintar lives on chain.
    std::function<bool()> quintarOnChain;
    // The "Invite friends" page, pushed from the Quintar place.
    std::function<QWidget *()> referral;
    // The Settings place; none shows its head only.
    std::function<QWidget *()> settings;
    // The wallet settings as a page of their own.
    std::function<QWidget *()> settingsPage;
    // The Quintar move screen: tokens into the app (true) or out of it.
    std::function<QWidget *(bool deposit)> moveQuintar;
    // The on-chain Quintar card of the Quintar place; none without a record.
    std::function<QWidget *()> chainCard;
    // The account's on-chain Quintar record and its locked Quintar; none:
    // neither.
    std::function<std::optional<ChainQuintar>()> chainRecord;
    std::function<std::optional<LockedSouls>()> locked;
    // The Quintar chain settings, for the explorer links of the place.
    std::function<quintar::QuintarChain()> quintarChain;
    // The feedback drawer, the Quintar guide and the settings of the user's
    // own profile, each opened from context.
    std::function<void(QWidget *context)> feedback;
    std::function<void(QWidget *context)> guide;
    std::function<void(QWidget *context)> openMe;
    // The present, for the locked card's days; none: the clock's.
    std::function<QDateTime()> now;
    // Quintar put aside for posts in paid circles, at the end of Withdraw.
    std::function<QWidget *()> postBalances;
    // The send place: the accepted friends, the addresses they shared, and
    // their chats; a computer following the phone lists none.
    QPointer<Buddies> buddies;
    QPointer<wallet::WalletBook> book;
    QPointer<AppState> store;
    std::function<bool()> ownNetwork;
    std::function<QCoro::Task<bool>(QString address, QString text)> sendText;
    // The send and request coins screens for a friend.
    std::function<void(QWidget *context, wallet_cards::WalletFriend)> sendCoins;
    std::function<void(QWidget *context, wallet_cards::WalletFriend)> requestCoins;
    // Goes to a place of the app's shell above context ("contacts").
    std::function<void(QWidget *context, QString place)> go;
};

// The widths of the frame at a width offered.
struct HomeFrame {
    bool wide = false;
    double side = 0;    // the sidebar, when wide
    double content = 0; // the main list
    double inset = 0;   // either side of the main list's content
    static HomeFrame of(double width, double space4, double space6);
};

namespace wallet_home {
// floor((width + gap) / (least + gap)) columns, within 1..most.
int gridColumns(double width, int most, double least, double gap);
// The test network's faucet (a setting of the build).
QString faucetHost();
QString faucetPage();
// How MON reaches the own wallet; what a connected one receives.
QString ownFundWords(bool testNetwork);
QString walletReceiveWords();
// The network whose address Deposit shows: the one chosen while the wallet
// still has it, else its first; none without chains.
std::optional<wallet::WalletChain> depositChain(const std::vector<wallet::WalletChain> &chains,
                                                const std::optional<wallet::WalletChain> &chosen);
}

class WalletHome : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit WalletHome(WalletHomeServices services, WalletPlace first = WalletPlace::overview, QWidget *parent = nullptr);
    ~WalletHome() override;

    WalletPlace place() const { return _place; }
    // Shows a place; the place shown already changes nothing.
    void choose(WalletPlace place);
    // Forgets every holding read, so the shown ones are read again.
    void readAgain();
    // A holding: its amount (none when unreadable) and whether it settled;
    // starts its read the first time.
    std::pair<std::optional<wallet::BigInt>, bool> held(const wallet::WalletAsset &asset);
    bool wide() const { return _wide; }
    int rebuilds() const { return _rebuilds; }
    QScrollArea *main() const { return _main; }
    send_out::SendOutCard *sendOut() const;
    QString usagePage() const override { return QStringLiteral("wallet/home"); }
    const WalletHomeServices &services() const { return _s; }
    // The friends the send place lists, one per username.
    QList<Buddy> friends() const;

    static QString holdingKey(const std::optional<QString> &address, const wallet::WalletAsset &asset);

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void soon();
    void rebuild();
    bool test() const;
    std::vector<wallet::WalletAsset> coinsOn(const wallet::WalletChain &chain) const;
    QCoro::Task<void> read(QString key, wallet::WalletChain chain, std::optional<wallet::WalletAsset> asset, int round);

    QWidget *sidebar(const brisomar::Tokens &tk);
    QWidget *chips(const brisomar::Tokens &tk);
    QWidget *sideRow(const brisomar::Tokens &tk, WalletPlace p);
    QWidget *mainContent(const brisomar::Tokens &tk, const HomeFrame &f);
    QWidget *walletCard(const brisomar::Tokens &tk);
    QWidget *placeHead(const brisomar::Tokens &tk);
    QList<QWidget *> body(const brisomar::Tokens &tk);
    QWidget *notReady(const brisomar::Tokens &tk);
    QList<QWidget *> overview(const brisomar::Tokens &tk);
    QList<QWidget *> balances(const brisomar::Tokens &tk);
    QList<QWidget *> activity(const brisomar::Tokens &tk);
    QList<QWidget *> deposit(const brisomar::Tokens &tk);
    QWidget *testBadge(const brisomar::Tokens &tk);
    QWidget *coinTile(const brisomar::Tokens &tk, const QString &name, QWidget *face, const QString &symbol,
                      const QString &under, QWidget *figure);
    QList<QWidget *> actionTiles();
    QWidget *depositChains(const brisomar::Tokens &tk, const std::vector<wallet::WalletChain> &chains,
                           const wallet::WalletChain &chain);
    QBoxLayout *depositPills(QWidget *pills, const wallet::WalletChain &chain, const QString &a);
    QWidget *receiveSteps(const brisomar::Tokens &tk, const wallet::WalletChain &chain);
    QList<QWidget *> quintar(const brisomar::Tokens &tk);
    QWidget *quintarCountCard(const brisomar::Tokens &tk);
    QWidget *quintarWays(const brisomar::Tokens &tk);
    QWidget *quintarTile(const brisomar::Tokens &tk);
    // Whole Quintar grouped by threes; the linked or first wallet address;
    // what is locked in the app and on chain.
    QString quintarCount() const;
    std::optional<QString> quintarAddress() const;
    qint64 lockedQuintar() const;
    QList<QWidget *> later(const brisomar::Tokens &tk, const char *words);
    QList<QWidget *> withdraw(const brisomar::Tokens &tk);
    QList<QWidget *> send(const brisomar::Tokens &tk);
    QWidget *friendRow(const brisomar::Tokens &tk, const Buddy &buddy);
    wallet_cards::WalletFriend walletFriend(const Buddy &buddy) const;
    QWidget *chainChip(const brisomar::Tokens &tk, const wallet::WalletChain &chain, bool chosen);
    // Own wallet, Quintar off chain: the app's Quintar moves to and from tokens.
    bool movesQuintar() const;
    QWidget *moveQuintarTile(const brisomar::Tokens &tk, bool deposit, const QString &key = {});
    void moveQuintar(bool deposit);
    QWidget *holding(const brisomar::Tokens &tk, const wallet::WalletAsset &asset, const QString &size, bool symbol);
    QWidget *networks(const brisomar::Tokens &tk);
    void open(const QString &url);

    WalletHomeServices _s;
    WalletPlace _place;
    bool _wide = true;
    bool _scheduled = false;
    int _rebuilds = 0;
    // Each clear starts a new round; a read of an older round stores nothing.
    int _round = 0;
    std::map<QString, std::optional<wallet::BigInt>> _cache;
    // The network last chosen on Deposit; not kept.
    std::optional<wallet::WalletChain> _depositOn;
    QSet<QString> _asked;
    QWidget *_holder = nullptr; // inside the pane scope, holds the frame
    QWidget *_frame = nullptr;
    QScrollArea *_main = nullptr;
    QPointer<QVBoxLayout> _sideColumn;
    QMap<int, QPointer<QWidget>> _sideRows;
    // The send-out card keeps what is typed across rebuilds.
    QPointer<send_out::SendOutCard> _out;
    // So is the section of Quintar put aside for posts.
    QPointer<QWidget> _aside;
    // The Settings place lives while it is shown: a new one would end a
    // pairing under way.
    QPointer<QWidget> _settingsPlace;
    // The counts the Quintar card's and tile's flames last stood beside.
    std::optional<qint64> _cardSouls, _tileSouls;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The app's wallet page: the home in a page frame titled "Wallet", without
// a title bar, back button or rule; it opens on Overview.
QWidget *walletHomePage(WalletHomeServices services);

} // namespace quorvel::wallet_screens

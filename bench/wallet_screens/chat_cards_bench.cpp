// The wallet cards of a 5,000-message chat: which card each message is, as
// the conversation asks for every row it lays out, against one 16 ms frame
// (the goal: under a tenth of it). One payment in ten, a request in
// twenty-five, a shared address in fifty; the rest plain words.
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_screens/wallet/chat_cards.h"

#include <QApplication>

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

const QString kFriend = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
const QString kMine = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

QString hex64(int n) { return QStringLiteral("0x") + QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

QList<Message> chat(int count) {
    const wallet::WalletChain &chain = wallet::WalletChain::monadTestnet();
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(chain);
    QList<Message> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = count - i; // newest first
        m.kind = QStringLiteral("sms");
        m.outgoing = i % 2 == 0;
        if (i % 10 == 3) {
            wallet::WalletPayment p{chain, mon, std::nullopt, wallet::BigInt(500000000000000000LL) + i,
                                    m.outgoing ? kFriend : kMine, hex64(i), QString()};
            m.body = p.words();
        } else if (i % 25 == 7) {
            wallet::WalletRequest r{mon, wallet::BigInt(1000000000000000LL) * (i + 1), m.outgoing ? kMine : kFriend,
                                    QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')), QString()};
            m.body = r.words();
        } else if (i % 50 == 11) {
            m.body = wallet::WalletAddress::on(chain, m.outgoing ? kMine : kFriend).words();
        } else {
            m.body = QStringLiteral("Message %1: see you at the station around six, bring the tickets.").arg(i);
        }
        out << m;
    }
    return out;
}

void ChatCardsOf5000(benchmark::State &state) {
    const QList<Message> messages = chat(5000);
    wallet_cards::ChatWallet w;
    w.walletOn = [] { return true; };
    w.ownNetwork = [] { return true; };
    wallet_cards::WalletFriend buddy;
    buddy.address = QStringLiteral("@ann");
    buddy.id = QString(32, u'a');
    buddy.name = QStringLiteral("Ann");
    int cards = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cards = 0;
        for (int i = 0; i < messages.size(); ++i)
            if (wallet_cards::walletCardFor(w, messages[i], buddy, messages, i, 320, {}))
                ++cards;
        benchmark::DoNotOptimize(cards);
    }
    state.counters["cards"] = cards;
    // The share of one 16 ms frame a pass takes.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.counters["of_frame"] = seconds / double(std::max<benchmark::IterationCount>(1, state.iterations())) / 0.016;
}
BENCHMARK(ChatCardsOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's rows: the 24 rows in view, newest and in the middle of the
// chat, as the conversation asks for each row it lays out.
void ChatCardsOfOneFrame(benchmark::State &state) {
    const QList<Message> messages = chat(5000);
    wallet_cards::ChatWallet w;
    w.walletOn = [] { return true; };
    w.ownNetwork = [] { return true; };
    wallet_cards::WalletFriend buddy;
    buddy.address = QStringLiteral("@ann");
    buddy.id = QString(32, u'a');
    buddy.name = QStringLiteral("Ann");
    const int first = int(state.range(0));
    int cards = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cards = 0;
        for (int i = first; i < first + 24; ++i)
            if (const auto card = wallet_cards::walletCardFor(w, messages[i], buddy, messages, i, 320, {}))
                cards += card->line().isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(cards);
    }
    state.counters["cards"] = cards;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.counters["of_frame"] = seconds / double(std::max<benchmark::IterationCount>(1, state.iterations())) / 0.016;
}
BENCHMARK(ChatCardsOfOneFrame)->Arg(0)->Arg(2500)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

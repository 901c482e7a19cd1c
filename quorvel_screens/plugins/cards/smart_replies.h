#pragma once

// The replies strip above an empty composer: the on-device model's replies
// in place of the plug-in's when it gives some, a summary of what came in,
// and the chip that asks for it.

#include "quorvel_screens/plugins/cards/message_chips.h"
#include "quorvel_messaging/plugins/plugin_slots.h"

namespace quorvel::plugin_cards {

// The on-device model's calls; unset ones answer nothing.
struct LocalAiCalls {
    std::function<QCoro::Task<QStringList>(QList<RecentLine>)> replies;
    std::function<QCoro::Task<QString>()> status;
    std::function<QCoro::Task<std::optional<QString>>(QString)> summarize;
};

class SmartReplyChips : public QWidget {
    Q_OBJECT
public:
    SmartReplyChips(QStringList replies, QList<RecentLine> recent, std::optional<replies::CatchUp> catchUp,
                    ChipServices services, LocalAiCalls ai, QWidget *parent = nullptr);

    // "Summarize", "Summarize <n> messages", or "Summing up…".
    static QString summaryChipText(const replies::CatchUp &catchUp, bool summing);
    QStringList shownReplies() const { return _device && !_device->isEmpty() ? *_device : _replies; }
    IconChip *summaryChip() const { return _sumChip; }
    std::optional<QString> summary() const { return _summary; }
    bool summaryShown() const { return _summary && !_closed; }
    QCoro::Task<void> sum();
    void closeSummary();

private:
    QCoro::Task<void> start();
    void rebuild();
    // The strip as it stood fades out over the new one, which fades in.
    void crossFade(const QPixmap &before, const QRect &at);
    QStringList _replies;
    QList<RecentLine> _recent;
    std::optional<replies::CatchUp> _catchUp;
    ChipServices _services;
    LocalAiCalls _ai;
    std::optional<QStringList> _device;
    bool _canSum = false;
    bool _summing = false;
    std::optional<QString> _summary;
    bool _closed = false;
    QWidget *_body = nullptr;
    IconChip *_sumChip = nullptr;
    QString _shownKey; // the shown replies joined by NUL, which a cross-fade follows
};

} // namespace quorvel::plugin_cards

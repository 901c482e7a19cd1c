#pragma once

// What trying a pack on a text says: the lines of one trial, the one-word
// outcome of each sample, and the sixteen sample texts themselves.

#include "quorvel_messaging/plugins/pack/pack_trial.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::market {

struct PackSample {
    QString id;
    QString text;
    QString sender = QStringLiteral("72975");
};

struct TryPackWords {
    static constexpr const char *kSender = "72975";

    static const QList<PackSample> &samples();
    static QStringList trialLines(const PluginPack &pack, const PackTrial &trial);
    // "not seen", the section's label and the tags joined by " · ", or "nothing".
    static QString sampleOutcome(const PluginPack &pack, const PackTrial &trial);
    // "Took 1.2 ms" for 1234 µs.
    static QString took(qint64 micros);
    // The label of the pack's section with that key, if any.
    static std::optional<QString> sectionLabel(const PluginPack &pack, const std::optional<QString> &key);
};

} // namespace quorvel::market

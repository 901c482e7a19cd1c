#pragma once

// The catalogue of screen and bubble effects and the rules that find one
// for a message text or a reaction. Pure functions, no state.

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvel::effects {

// In the order of the settings list.
enum class ScreenEffect {
    confetti,
    balloons,
    fireworks,
    celebration,
    hearts,
    kisses,
    snow,
    lasers,
    quorvels,
    wow,
    thanks,
    goodNight,
    goodMorning,
    getWell,
    bye,
    hungry,
    sorry,
    party,
    echo,
    spotlight,
};

enum class BubbleEffect { slam, loud, gentle, invisibleInk };

const QList<ScreenEffect> &allScreenEffects();

QString valueName(ScreenEffect effect); // "goodNight"
QString valueName(BubbleEffect effect);
QString toString(ScreenEffect effect); // "ScreenEffect.goodNight"
QString toString(BubbleEffect effect);

QString effectLabel(ScreenEffect effect);
QString reactionEmoji(ScreenEffect effect);
std::chrono::milliseconds effectDuration(ScreenEffect effect);
// In table order; empty for the effects without any.
QStringList triggerPhrases(ScreenEffect effect);
QStringList triggerEmoji(ScreenEffect effect);

// A message text split from a phone's "(sent with …)" ending.
struct SentWith {
    QString text;
    std::optional<ScreenEffect> screen;
    std::optional<BubbleEffect> bubble;
};

SentWith sentWith(const QString &text);
std::optional<ScreenEffect> effectFor(const QString &text);
// The number of emoji of a text made only of emoji and white space, else 0.
int emojiOnly(const QString &text);
std::optional<ScreenEffect> effectForReaction(const QString &reaction);
// The one-line help of an effect in the settings list.
QString effectTriggers(ScreenEffect effect);

} // namespace quorvel::effects

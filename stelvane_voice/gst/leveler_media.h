#pragma once

#include <QString>

namespace stelvane::voice {

// What automatic levelling needs of a call's media: the per-person gains it
// writes, multiplied into that person's playback volume, and the re-applying
// of the person's playback after a change.
class LevelerMedia {
public:
    virtual ~LevelerMedia() = default;

    virtual bool hasLevelerGain(const QString &person) const = 0;
    virtual void setLevelerGain(const QString &person, double gain) = 0;
    virtual void removeLevelerGain(const QString &person) = 0;
    virtual void applyPlayback(const QString &person) = 0;
};

} // namespace stelvane::voice

#pragma once

#include <QString>

namespace stelvane::voice {

// What the open floor needs of a call's media: a per-person factor of 0..1
// multiplied into that person's playback volume. A person without one plays
// at factor 1.
class FloorMedia {
public:
    virtual ~FloorMedia() = default;

    // Sets the factor (clamped to 0..1) and re-applies the person's volume.
    virtual void setFloorGain(const QString &person, double gain) = 0;
    // Drops the factor; re-applies the volume and gives true when there was one.
    virtual bool removeFloorGain(const QString &person) = 0;
};

} // namespace stelvane::voice

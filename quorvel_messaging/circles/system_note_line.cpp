#include "quorvel_messaging/circles/circles.h"

namespace quorvel {

QString CircleSystemNote::line() const {
    const QString name = n.trimmed();
    // The fallback is chosen per kind because the subject may be a person, a circle or a space. A
    // joined note whose n is " Ana " reads "Ana joined the circle"; with a blank n it reads
    // "Someone joined the circle".
    const auto or_ = [&name](const char *fallback) { return name.isEmpty() ? QString::fromUtf8(fallback) : name; };
    switch (k) {
    case SystemNoteKind::joined:
        return or_("Someone") + QStringLiteral(" joined the circle");
    case SystemNoteKind::removed:
        return or_("Someone") + QStringLiteral(" was banned from the circle");
    case SystemNoteKind::kicked:
        return or_("Someone") + QStringLiteral(" was kicked from the circle");
    case SystemNoteKind::admin:
        return or_("Someone") + QStringLiteral(" is now an admin");
    case SystemNoteKind::unadmin:
        return or_("Someone") + QStringLiteral(" is no longer an admin");
    case SystemNoteKind::blendIn:
        return or_("A circle") + QStringLiteral(" joined the blend");
    case SystemNoteKind::blendOut:
        return or_("A circle") + QStringLiteral(" left the blend");
    case SystemNoteKind::blendAdded:
        return or_("A space") + QStringLiteral(" was added: a blend with ") +
               (x.trimmed().isEmpty() ? QStringLiteral("another circle") : x.trimmed());
    // A blank x drops the whole ending here, while blendAdded puts "another circle" in its place.
    case SystemNoteKind::blendLeft:
        return QStringLiteral("The circle left ") + or_("a blend") +
               (x.trimmed().isEmpty() ? QString() : QStringLiteral(", the blend with ") + x.trimmed());
    case SystemNoteKind::relayOffered:
        return or_("Someone") + QStringLiteral(" offered a circle relay");
    case SystemNoteKind::relayAccepted:
        return or_("Someone") + QStringLiteral("'s circle relay was accepted");
    case SystemNoteKind::relayWithdrawn:
        return or_("Someone") + QStringLiteral("'s circle relay was withdrawn");
    case SystemNoteKind::relayDeclined:
        return or_("Someone") + QStringLiteral("'s circle relay was declined");
    }
    // Reached only by a kind without a case. With no default label, a compiler can warn when a new
    // kind is not handled.
    return or_("Someone");
}

} // namespace quorvel

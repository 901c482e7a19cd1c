#include "quorvel_screens/conversation/composer/composer_rules.h"

#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "stelvane_base/words.h"

namespace quorvel::conversation {

bool ThreadShape::byName() const {
    // Without this an empty thread would pass the loop and count as by name. One address that is
    // no username makes the whole thread false.
    if (people.isEmpty())
        return false;
    for (const Person &p : people)
        if (!UsernameChats::isUsername(p.address))
            return false;
    return true;
}

bool ThreadShape::notes() const {
    return people.size() == 1 && UsernameChats::isNotes(people.first().address);
}

QStringList ThreadShape::addresses() const {
    QStringList out;
    for (const Person &p : people)
        out << p.address;
    return out;
}

// A thread of several people is still named by the first one alone; the fallback serves only an
// empty list.
QString ThreadShape::label(const QString &fallback) const {
    return people.isEmpty() ? fallback : people.first().label();
}

TextCount countText(const QString &text, bool encrypted) {
    TextCount c;
    if (encrypted) {
        // The count is of UTF-8 bytes after trimming, plus 28, so accented letters and emoji weigh
        // more than one.
        const qint64 bytes = text.trimmed().toUtf8().size() + 28;
        // Four characters for every three bytes, rounded up, plus 9. 85 bytes of text give 113,
        // then 151, then 160: one part. 86 bytes give 114, then 152, then 161: two parts.
        c.size = int((bytes * 4 + 2) / 3) + 9;
        c.parts = c.size <= 160 ? 1 : (c.size + 152) / 153;
        return c;
    }
    // UTF-16 units, so an emoji outside the basic plane counts as two.
    c.size = int(text.size());
    // A single character above 127 puts the whole text on the smaller limits.
    for (char32_t u : text.toUcs4())
        if (u > 127) {
            c.wide = true;
            break;
        }
    const int single = c.wide ? 70 : 160;
    const int each = c.wide ? 67 : 153;
    // Once split, each part holds less than a lone text does, and the division rounds up: 161
    // plain characters make 313 / 153 = 2 parts, 71 wide ones 137 / 67 = 2.
    c.parts = c.size <= single ? 1 : (c.size + each - 1) / each;
    return c;
}

std::optional<QString> countLine(const QString &text, bool encrypted) {
    const TextCount c = countText(text, encrypted);
    if (c.parts <= 1)
        return std::nullopt;
    // The encrypted size counts encoded characters, not those typed, so this line gives the parts
    // alone.
    if (encrypted)
        return stelvane::words::t(QStringLiteral("{parts} texts once encrypted"),
                                  {{QStringLiteral("parts"), QString::number(c.parts)}});
    return stelvane::words::t(QStringLiteral("{size} · {parts} texts"),
                              {{QStringLiteral("size"), QString::number(c.size)},
                               {QStringLiteral("parts"), QString::number(c.parts)}});
}

QString composerHint(const ThreadShape &shape, bool standalone, bool encrypted, bool picture) {
    using stelvane::words::t;
    if (shape.isQuorvel() || (standalone && !encrypted))
        return t(QStringLiteral("Message"));
    // Tested before encryption, so a picture message reads as one even when encrypted is set.
    if (picture)
        return t(QStringLiteral("Picture message"));
    if (encrypted)
        return t(QStringLiteral("Encrypted message"));
    return t(QStringLiteral("Text message"));
}

bool goesAsPicture(const ThreadShape &shape, int attached) {
    // A group outside Quorvel goes as a picture message even with nothing attached.
    return !shape.isQuorvel() && (shape.group() || attached > 0);
}

// The bars come out in the order of the tests below, and several can stand at once. An offer of
// friendship holds back the offer of encryption.
QList<ComposerBar> composerBars(const ThreadShape &shape, const E2eState &e2e, const BarModes &modes) {
    using stelvane::words::t;
    QList<ComposerBar> bars;
    const bool one = !shape.group() && !shape.people.isEmpty();
    const QList<std::pair<QString, QString>> named{{QStringLiteral("label"), shape.label()}};
    if (!modes.paired && one && e2e.on() && e2e.friendState == QLatin1String("invited"))
        bars << ComposerBar{QStringLiteral("friend-request"),
                            t(QStringLiteral("{label} wants to add you as a friend. Friends chat over the internet, "
                                             "encrypted, not by text."),
                              named),
                            QStringLiteral("user-plus"), false, t(QStringLiteral("Accept")), true};
    if (modes.offersFriend)
        bars << ComposerBar{QStringLiteral("friend-offer"),
                            t(QStringLiteral("{label} has Stelvane too. Friends chat over the internet, encrypted, not "
                                             "by text."),
                              named),
                            QStringLiteral("user-plus"), false, t(QStringLiteral("Add friend")), true};
    // Not limited to one person, and the list may be empty here, hence the "them" fallback.
    if (e2e.friendState == QLatin1String("want") || e2e.friendState == QLatin1String("asked"))
        bars << ComposerBar{QStringLiteral("request-sent"),
                            t(QStringLiteral("Friend request sent. Waiting for {label} to accept."),
                              {{QStringLiteral("label"), shape.label(t(QStringLiteral("them")))}}),
                            QStringLiteral("user-check"), false, QString(), false};
    if (!modes.offersFriend && modes.phoneBuild && one && e2e.offerable() && modes.e2eBannerOn)
        bars << ComposerBar{QStringLiteral("e2e-offer"),
                            t(QStringLiteral("{label} has Stelvane too. Encrypt this conversation for better security?"),
                              named),
                            QStringLiteral("lock"), false, t(QStringLiteral("Turn on")), true};
    if (one && e2e.plainWarning()) {
        QString text =
            e2e.plain == 1
                ? t(QStringLiteral("{label}'s last text came without encryption. They may have turned it off or "
                                   "changed phones, and then can't read what you send."),
                    named)
                : t(QStringLiteral("{label}'s last {n} texts came without encryption. They may have turned it off or "
                                   "changed phones, and then can't read what you send."),
                    {{QStringLiteral("label"), shape.label()}, {QStringLiteral("n"), QString::number(e2e.plain)}});
        // Only the phone build gets the "Turn off" button; elsewhere the words point to the phone
        // instead.
        if (!modes.phoneBuild)
            text += t(QStringLiteral(" Turn it off from the phone."));
        bars << ComposerBar{QStringLiteral("plain-warning"), text, QStringLiteral("lock"), true,
                            modes.phoneBuild ? t(QStringLiteral("Turn off")) : QString(), modes.phoneBuild};
    }
    const bool pending = e2e.state == QLatin1String("pending");
    // With a friend state of "asked" or "want" the request-sent bar already says who is awaited.
    const bool offered = e2e.state == QLatin1String("offered") && e2e.friendState.isEmpty();
    if (modes.phoneBuild && one && (pending || offered)) {
        QString text;
        if (pending && e2e.changed)
            text = t(QStringLiteral("{label} sent a NEW encryption key"), named);
        else if (pending)
            text = t(QStringLiteral("{label} wants to encrypt this conversation"), named);
        else
            text = t(QStringLiteral("Waiting for {label} to accept encryption"), named);
        const QString button =
            pending ? (e2e.changed ? t(QStringLiteral("Review")) : t(QStringLiteral("Turn on"))) : QString();
        bars << ComposerBar{QStringLiteral("e2e-pending"), text, QStringLiteral("lock"), false, button, false};
    }
    return bars;
}

qint64 pendingPartId(qint64 nowUs, int i) {
    qint64 m = nowUs % 1'000'000'000;
    // The remainder keeps the sign of nowUs, so a negative one is lifted back into 0 to
    // 999,999,999.
    if (m < 0)
        m += 1'000'000'000;
    // Each microsecond has ten ids, for i from 0 to 9. With nowUs 1,234,567,890,123 and i 2, m is
    // 567,890,123 and the id -5,678,901,232.
    return -(m * 10) - i;
}

QString pendingPartType(const QString &item) {
    if (item.startsWith(QLatin1String("content:")))
        return QStringLiteral("image/jpeg");
    // With no slash lastIndexOf gives -1, so mid(0) keeps the whole item.
    const QString name = item.mid(item.lastIndexOf(QLatin1Char('/')) + 1);
    const QString type = FileKind::mimeOf(name);
    // Any image type, and a type that could not be told, is given as JPEG.
    if (type.startsWith(QLatin1String("image/")) || type == QLatin1String("application/octet-stream"))
        return QStringLiteral("image/jpeg");
    return type;
}

Message pendingMessage(const QString &body, const QStringList &files, qint64 nowUs) {
    Message m;
    // Negative for any time after 1970, and the same microsecond the part ids are made from.
    m.id = -nowUs;
    m.kind = QStringLiteral("pending");
    m.body = body;
    m.date = QDateTime::fromMSecsSinceEpoch(nowUs / 1000);
    m.outgoing = true;
    m.state = QStringLiteral("sending");
    for (int i = 0; i < files.size(); ++i) {
        Attachment a;
        a.id = pendingPartId(nowUs, i);
        a.type = pendingPartType(files[i]);
        a.name = files[i].mid(files[i].lastIndexOf(QLatin1Char('/')) + 1);
        m.parts << a;
    }
    return m;
}

bool pendingSettled(const Message &pending, const QList<Message> &stored, const QDateTime &now) {
    const qint64 age = pending.date.msecsTo(now);
    // Given up by age alone, after two minutes, or five with attachments, even if no stored
    // message matches.
    if (age > (pending.parts.isEmpty() ? 120'000 : 300'000))
        return true;
    for (const Message &m : stored) {
        // Only the stored body is trimmed here, so the pending body has to be trimmed already to
        // match.
        if (!m.outgoing || m.body.trimmed() != pending.body)
            continue;
        if (!pending.parts.isEmpty() && m.parts.isEmpty())
            continue;
        // The stored message may be up to a minute older than the pending one, or any amount
        // newer. For one pending at 12:00:00, a stored 11:59:10 matches and 11:58:50 does not.
        if (m.date.msecsTo(pending.date) <= 60'000)
            return true;
    }
    return false;
}

std::optional<ScheduleTarget> scheduleTarget(const ThreadShape &shape) {
    if (shape.people.isEmpty())
        return std::nullopt;
    QStringList labels;
    for (const Person &p : shape.people)
        labels << p.label();
    if (!shape.isQuorvel())
        return ScheduleTarget{QStringLiteral("text"), shape.addresses().join(QLatin1Char(',')),
                              labels.join(QStringLiteral(", "))};
    if (shape.closed)
        return std::nullopt;
    // Reached only when isQuorvel() holds, and groupId must be set by then.
    return ScheduleTarget{QStringLiteral("group"), *shape.groupId, labels.join(QStringLiteral(", "))};
}

bool canEdit(const Message &message) {
    return message.outgoing && !message.body.isEmpty() && message.state != QLatin1String("sending") &&
           message.state != QLatin1String("pending_download") && message.state != QLatin1String("downloading");
}

bool upEditsLast(const QString &text, Qt::KeyboardModifiers modifiers) {
    // The keypad modifier is not among these, so an arrow key that carries it still counts. Even a
    // single space in the field stops the edit.
    return text.isEmpty() &&
           !(modifiers & (Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier));
}

std::optional<Message> lastEditable(const QList<Message> &timeline) {
    std::optional<Message> best;
    for (const Message &m : timeline)
        if (canEdit(m) && (!best || m.date > best->date))
            best = m;
    return best;
}

QString saidOf(const QString &text) {
    for (const char *lead : {"Bad state: ", "Exception: "})
        if (text.startsWith(QLatin1String(lead)))
            return text.mid(int(qstrlen(lead)));
    return text;
}

} // namespace quorvel::conversation

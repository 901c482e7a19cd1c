#pragma once

// Who is in a space carried by text and how each gets its messages; on the
// texter's own device also the people in it by text, adding someone by name
// and number, and taking a person out.

#include "quorvel_messaging/friends/voice_channel.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class CircleSpace;
class SmsSpaces;

namespace inbox_screens {

// The space of the channel when it is carried by text, else none.
const CircleSpace *smsSpaceOf(SmsSpaces &spaces, const VoiceChannel &channel);

struct TextedMember {
    std::optional<QString> byText;
    QString how;
    QString id;
    bool me = false;
    QString name;
    // On the user's own row with a linked number, in a space another member
    // texts for: whether the number is handed to that member's phone.
    std::optional<bool> shares;
};

class TextedPeopleScreen : public QWidget {
    Q_OBJECT
public:
    TextedPeopleScreen(VoiceChannel channel, SmsSpaces &spaces, QWidget *parent = nullptr);

    std::optional<QString> texter() const;
    bool mine() const;
    QString callout() const;
    QList<TextedMember> members() const;
    brisomar::BrisomarInput *nameField() const { return _name; }
    brisomar::BrisomarInput *numberField() const { return _number; }
    // Adds the person the fields name; toasts either way.
    QCoro::Task<void> add();

private:
    QList<QWidget *> memberRows() const;
    void rebuild();
    VoiceChannel _channel;
    QPointer<SmsSpaces> _spaces;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    brisomar::BrisomarInput *_name = nullptr;
    brisomar::BrisomarInput *_number = nullptr;
};

} // namespace inbox_screens
} // namespace quorvel

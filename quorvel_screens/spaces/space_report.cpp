/*
 * Prepares a report on someone else's message and opens the sheet for it. spaceReportTarget
 * collects the author's messages from the room in their order, notes where the reported one stands
 * and lets withContext cut the neighbourhood; reportSpaceMessage checks that a report can be made
 * and adds sending and toasts.
 */
#include "quorvel_screens/spaces/space_report.h"

#include "quorvel_screens/conversation/pieces/report_sheet.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::report_sheet {

conversation::ReportTarget spaceReportTarget(const hangout_screen::SpaceServices &s, const HangoutRoom &room,
                                             const HangoutMessage &message) {
    const hangout_screen::PeopleSources people{s.voice, s.circles};
    conversation::ReportTarget t;
    t.friendId = message.from;
    t.username = room.usernameOf(message.from);
    t.name = hangout_screen::_nameOf(people, room, message.from);
    t.whereName = room.channel().name;
    t.whereKind = QStringLiteral("space");
    QList<conversation::ReportedMessage> theirs;
    int index = -1;
    for (const HangoutMessage &m : room.messages()) {
        if (!HangoutRoom::samePerson(m.from, message.from))
            continue;
        // Taken before the append, so the size is the message's own place: with two earlier ones
        // from this author the index is 2.
        if (m.id == message.id)
            index = int(theirs.size());
        // A message with extras but no text is described by what(), so its entry is not blank.
        theirs.append({m.from, t.name, m.at, m.text.isEmpty() && m.extras() ? m.what() : m.text, false, false});
    }
    // The message may no longer be in the room's list. It is then added last, so withContext gets
    // a valid index in either case.
    if (index < 0) {
        index = int(theirs.size());
        theirs.append({message.from, t.name, message.at, message.text, false, false});
    }
    t.messages = conversation::report::withContext(theirs, index);
    return t;
}

stelvane::view::Route *reportSpaceMessage(QWidget *context, const hangout_screen::SpaceServices &s, HangoutRoom *room,
                                          const HangoutMessage &message) {
    // Null tells the caller that no sheet was opened.
    if (!context || !room || !s.sendReport || HangoutRoom::samePerson(message.from, room->me()))
        return nullptr;
    conversation::ReportSheetDeps deps;
    deps.send = s.sendReport;
    QPointer<QWidget> kept(context);
    // The sheet may call this after the page is gone, hence the guarded pointer.
    deps.toast = [kept](const QString &words, bool danger) {
        if (kept)
            kit::common::toast(kept, words, std::nullopt,
                               danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
    };
    return conversation::report_sheet::showReportSheet(context, spaceReportTarget(s, *room, message),
                                                       std::move(deps));
}

} // namespace quorvel::report_sheet

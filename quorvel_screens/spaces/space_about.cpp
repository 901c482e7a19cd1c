/*
 * Builds and pushes the page on which a space's manager edits its description. The page starts
 * with the room's present text and gets a coroutine that hands the new text to the room and
 * returns the room's answer to the page, with a toast on a refusal. Room and page are both held
 * weakly there, since either may go while the answer is awaited.
 */
#include "quorvel_screens/spaces/space_about.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QLineEdit>
#include <QPointer>

namespace quorvel::hangout_screen {

QWidget *editSpaceAbout(QWidget *context, HangoutRoom *room) {
    if (!context || !room || !room->canManage())
        return nullptr;
    QPointer<HangoutRoom> kept(room);
    // The coroutine is built before the page exists, so it shares this slot, which is filled as
    // soon as the page is made. Without the shared slot it would hold a copy of an empty pointer
    // and never show the toast.
    auto page = std::make_shared<QPointer<QWidget>>();
    new_circle::WordsSave save = [kept, page](QString text) -> QCoro::Task<bool> {
        if (!kept)
            co_return false;
        const bool ok = co_await kept->setAbout(text);
        if (!ok && *page)
            kit::common::toast(*page, QStringLiteral("Only the owner and admins can change the description."),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return ok;
    };
    auto *words = new new_circle::CircleWordsPage(
        QStringLiteral("Description"), room->about().value_or(QString()),
        QStringLiteral("Shown under the space's name, to everyone in it. Leave it empty to show none."), save);
    *page = words;
    words->setObjectName(QStringLiteral("space-about"));
    words->setProperty("usagePage", QStringLiteral("space/about"));
    brisomar::BrisomarInput *field = words->field();
    field->setObjectName(QStringLiteral("about-words"));
    field->setPlaceholder(QStringLiteral("What this space is for"));
    field->setCapitalization(Qt::ImhNone);
    field->setSemanticLabel(QStringLiteral("Description"));
    field->setMaxLength(kAboutMost);
    if (QLineEdit *edit = field->lineEdit())
        edit->setMaxLength(kAboutMost);
    if (QWidget *saveRow = words->findChild<QWidget *>(QStringLiteral("words-save")))
        saveRow->setObjectName(QStringLiteral("about-save"));
    kit::common::push(context, words);
    return words;
}

} // namespace quorvel::hangout_screen

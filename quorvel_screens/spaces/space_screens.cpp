/*
 * Binds the space pages and their small pieces into callbacks, so that other screens can build
 * them without holding the services. Both functions only store lambdas; widgets are made when a
 * callback runs, and the caller receives a raw pointer that nothing here keeps. Run useBlendPieces
 * on the services before spaceKit, since the kit's lambdas hold copies that later changes to the
 * caller's services do not reach.
 */
#include "quorvel_screens/spaces/space_screens.h"

#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/spaces/circle_lines.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/spaces/hangout_screen.h"

namespace quorvel::hangout_screen {

space_kit::SpaceKit spaceKit(SpaceServices s) {
    space_kit::SpaceKit kit;
    kit.hangoutScreen = [s](const VoiceChannel &space) -> QWidget * { return new HangoutScreen(s, space); };
    kit.blendBadge = [](double size, bool live) -> QWidget * { return new BlendBadge(size, live); };
    kit.paintBlendBadge = [](QPainter &p, const brisomar::Tokens &t, const QRectF &box, bool live) {
        // Colours are worked out from the tokens of each paint, so a changed theme needs no new
        // kit.
        blend_badge::paint(p, box, live, quorvel::kit::app_colors::online(t), quorvel::kit::settings_kit::bevel(t));
    };
    kit.blendMark = [](double size) -> QWidget * { return new BlendMark(size); };
    kit.circleTagChip = [](const BlendTag &tag, bool compact) -> QWidget * { return new CircleTagChip(tag, compact); };
    kit.spaceMenu = [s](QWidget *context, const VoiceChannel &space, QList<kit::Choice> more,
                        std::function<void()> onOpen) { showHangoutMenu(context, s, space, more, std::move(onOpen)); };
    kit.spaceFace = [s](HangoutRoom *room, const QString &id, const QString &name, double size) {
        return hangout_screen::spaceFace(s.pictures, room, id, name, size);
    };
    kit.spacePicture = [s](HangoutRoom *room, const QString &id, std::function<void(QImage)> shown) {
        // The lookup comes before the check of shown, so a call without a callback still makes it.
        const auto picture = spacePictureNow(s.pictures, room, id);
        if (!shown)
            return;
        if (!picture) {
            shown(QImage());
            return;
        }
        // shown runs before this call returns; a null image means no picture or bytes that did not
        // decode.
        shown(QImage::fromData(QByteArray::fromBase64(picture->toLatin1())));
    };
    return kit;
}

// Replaces these three hooks in the caller's own services, each holding its own copy of strip.
void useBlendPieces(SpaceServices &s, blend_ui::BlendStripServices strip) {
    s.blendStrip = [strip](const VoiceChannel &space, QWidget *view) { return blend_ui::withBlendStrip(strip, space, view); };
    s.writingAs = [strip](HangoutRoom *room) -> QWidget * { return new BlendWritingAs(strip, room); };
    s.blendOutFoot = [strip](const VoiceChannel &space) -> QWidget * { return new BlendOutFoot(strip, space); };
}

} // namespace quorvel::hangout_screen

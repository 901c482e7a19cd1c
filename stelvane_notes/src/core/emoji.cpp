/*
 * Finds emoji shortcodes such as :fire: in text and works out the font size for the emoji widget.
 * The scan matches anything shaped like a shortcode, lowercases the name and looks it up in one
 * fixed table, keeping only names that have an entry. Its result is a list of replacements with
 * their positions; the text itself is left untouched. The size calculation is independent of the
 * table.
 */
#include "stelvane_notes/src/core/emoji.h"

#include <QHash>
#include <QRegularExpression>

namespace stelvane::notes {

namespace emoji {

namespace {

// Built on the first call and then shared for the life of the process, so returning a reference is
// fine. To be found by the scan, a key must be lower case, at most 32 characters long and made of
// letters, digits, _, + or -. Some keys share a value (+1 and thumbsup, memo and pencil), so the
// table cannot be reversed to a unique name. Values ending in U+FE0F ask for the colour emoji form
// of a character that also has a plain text form; dropping it may change how the character is
// drawn.
const QHash<QString, QString> &table() {
    static const QHash<QString, QString> shortcodes = {
        {QStringLiteral("smile"), QStringLiteral("\U0001F604")},
        {QStringLiteral("grin"), QStringLiteral("\U0001F601")},
        {QStringLiteral("joy"), QStringLiteral("\U0001F602")},
        {QStringLiteral("sweat_smile"), QStringLiteral("\U0001F605")},
        {QStringLiteral("wink"), QStringLiteral("\U0001F609")},
        {QStringLiteral("blush"), QStringLiteral("\U0001F60A")},
        {QStringLiteral("thinking"), QStringLiteral("\U0001F914")},
        {QStringLiteral("neutral_face"), QStringLiteral("\U0001F610")},
        {QStringLiteral("upside_down_face"), QStringLiteral("\U0001F643")},
        {QStringLiteral("cry"), QStringLiteral("\U0001F622")},
        {QStringLiteral("sob"), QStringLiteral("\U0001F62D")},
        {QStringLiteral("scream"), QStringLiteral("\U0001F631")},
        {QStringLiteral("sleeping"), QStringLiteral("\U0001F634")},
        {QStringLiteral("sunglasses"), QStringLiteral("\U0001F60E")},
        {QStringLiteral("heart_eyes"), QStringLiteral("\U0001F60D")},
        {QStringLiteral("shrug"), QStringLiteral("\U0001F937")},
        {QStringLiteral("facepalm"), QStringLiteral("\U0001F926")},
        {QStringLiteral("wave"), QStringLiteral("\U0001F44B")},
        {QStringLiteral("+1"), QStringLiteral("\U0001F44D")},
        {QStringLiteral("thumbsup"), QStringLiteral("\U0001F44D")},
        {QStringLiteral("-1"), QStringLiteral("\U0001F44E")},
        {QStringLiteral("thumbsdown"), QStringLiteral("\U0001F44E")},
        {QStringLiteral("ok_hand"), QStringLiteral("\U0001F44C")},
        {QStringLiteral("clap"), QStringLiteral("\U0001F44F")},
        {QStringLiteral("pray"), QStringLiteral("\U0001F64F")},
        {QStringLiteral("muscle"), QStringLiteral("\U0001F4AA")},
        {QStringLiteral("point_right"), QStringLiteral("\U0001F449")},
        {QStringLiteral("raised_hands"), QStringLiteral("\U0001F64C")},
        {QStringLiteral("handshake"), QStringLiteral("\U0001F91D")},
        {QStringLiteral("eyes"), QStringLiteral("\U0001F440")},
        {QStringLiteral("white_check_mark"), QStringLiteral("\u2705")},
        {QStringLiteral("heavy_check_mark"), QStringLiteral("\u2714\uFE0F")},
        {QStringLiteral("x"), QStringLiteral("\u274C")},
        {QStringLiteral("warning"), QStringLiteral("\u26A0\uFE0F")},
        {QStringLiteral("exclamation"), QStringLiteral("\u2757")},
        {QStringLiteral("question"), QStringLiteral("\u2753")},
        {QStringLiteral("no_entry"), QStringLiteral("\u26D4")},
        {QStringLiteral("heavy_plus_sign"), QStringLiteral("\u2795")},
        {QStringLiteral("heavy_minus_sign"), QStringLiteral("\u2796")},
        {QStringLiteral("arrow_right"), QStringLiteral("\u27A1\uFE0F")},
        {QStringLiteral("arrow_left"), QStringLiteral("\u2B05\uFE0F")},
        {QStringLiteral("arrow_up"), QStringLiteral("\u2B06\uFE0F")},
        {QStringLiteral("arrow_down"), QStringLiteral("\u2B07\uFE0F")},
        {QStringLiteral("recycle"), QStringLiteral("\u267B\uFE0F")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2728")},
        {QStringLiteral("star"), QStringLiteral("\u2B50")},
        {QStringLiteral("star2"), QStringLiteral("\U0001F31F")},
        {QStringLiteral("fire"), QStringLiteral("\U0001F525")},
        {QStringLiteral("boom"), QStringLiteral("\U0001F4A5")},
        {QStringLiteral("zap"), QStringLiteral("\u26A1")},
        {QStringLiteral("bulb"), QStringLiteral("\U0001F4A1")},
        {QStringLiteral("bell"), QStringLiteral("\U0001F514")},
        {QStringLiteral("heart"), QStringLiteral("\u2764\uFE0F")},
        {QStringLiteral("broken_heart"), QStringLiteral("\U0001F494")},
        {QStringLiteral("tada"), QStringLiteral("\U0001F389")},
        {QStringLiteral("confetti_ball"), QStringLiteral("\U0001F38A")},
        {QStringLiteral("gift"), QStringLiteral("\U0001F381")},
        {QStringLiteral("balloon"), QStringLiteral("\U0001F388")},
        {QStringLiteral("trophy"), QStringLiteral("\U0001F3C6")},
        {QStringLiteral("medal"), QStringLiteral("\U0001F3C5")},
        {QStringLiteral("memo"), QStringLiteral("\U0001F4DD")},
        {QStringLiteral("pencil"), QStringLiteral("\U0001F4DD")},
        {QStringLiteral("book"), QStringLiteral("\U0001F4D6")},
        {QStringLiteral("books"), QStringLiteral("\U0001F4DA")},
        {QStringLiteral("bookmark"), QStringLiteral("\U0001F516")},
        {QStringLiteral("paperclip"), QStringLiteral("\U0001F4CE")},
        {QStringLiteral("pushpin"), QStringLiteral("\U0001F4CC")},
        {QStringLiteral("round_pushpin"), QStringLiteral("\U0001F4CD")},
        {QStringLiteral("calendar"), QStringLiteral("\U0001F4C6")},
        {QStringLiteral("date"), QStringLiteral("\U0001F4C5")},
        {QStringLiteral("alarm_clock"), QStringLiteral("\u23F0")},
        {QStringLiteral("hourglass"), QStringLiteral("\u231B")},
        {QStringLiteral("watch"), QStringLiteral("\u231A")},
        {QStringLiteral("chart_with_upwards_trend"), QStringLiteral("\U0001F4C8")},
        {QStringLiteral("chart_with_downwards_trend"), QStringLiteral("\U0001F4C9")},
        {QStringLiteral("bar_chart"), QStringLiteral("\U0001F4CA")},
        {QStringLiteral("clipboard"), QStringLiteral("\U0001F4CB")},
        {QStringLiteral("file_folder"), QStringLiteral("\U0001F4C1")},
        {QStringLiteral("open_file_folder"), QStringLiteral("\U0001F4C2")},
        {QStringLiteral("page_facing_up"), QStringLiteral("\U0001F4C4")},
        {QStringLiteral("inbox_tray"), QStringLiteral("\U0001F4E5")},
        {QStringLiteral("outbox_tray"), QStringLiteral("\U0001F4E4")},
        {QStringLiteral("email"), QStringLiteral("\U0001F4E7")},
        {QStringLiteral("envelope"), QStringLiteral("\u2709\uFE0F")},
        {QStringLiteral("telephone"), QStringLiteral("\u260E\uFE0F")},
        {QStringLiteral("iphone"), QStringLiteral("\U0001F4F1")},
        {QStringLiteral("computer"), QStringLiteral("\U0001F4BB")},
        {QStringLiteral("keyboard"), QStringLiteral("\u2328\uFE0F")},
        {QStringLiteral("printer"), QStringLiteral("\U0001F5A8\uFE0F")},
        {QStringLiteral("camera"), QStringLiteral("\U0001F4F7")},
        {QStringLiteral("video_camera"), QStringLiteral("\U0001F4F9")},
        {QStringLiteral("microphone"), QStringLiteral("\U0001F3A4")},
        {QStringLiteral("headphones"), QStringLiteral("\U0001F3A7")},
        {QStringLiteral("speaker"), QStringLiteral("\U0001F508")},
        {QStringLiteral("mute"), QStringLiteral("\U0001F507")},
        {QStringLiteral("battery"), QStringLiteral("\U0001F50B")},
        {QStringLiteral("electric_plug"), QStringLiteral("\U0001F50C")},
        {QStringLiteral("wrench"), QStringLiteral("\U0001F527")},
        {QStringLiteral("hammer"), QStringLiteral("\U0001F528")},
        {QStringLiteral("gear"), QStringLiteral("\u2699\uFE0F")},
        {QStringLiteral("lock"), QStringLiteral("\U0001F512")},
        {QStringLiteral("unlock"), QStringLiteral("\U0001F513")},
    };
    return shortcodes;
}

} // namespace

// Expects the bare name, without colons and in lower case: "fire" is found, "Fire" and ":fire:"
// are not. An unknown name gives an empty string, which is how the scan below tells a real
// shortcode from a chance match.
QString emojiFor(const QString &name) { return table().value(name); }

// Hits come back in text order and do not overlap. Each range includes both colons and its end is
// exclusive, counted in UTF-16 units: "hi :fire:!" gives start 3 and end 9. The emoji usually
// differs in length from the range (two units against six here), so a caller replacing in place
// should work from the last hit backwards, or the later offsets will be off.
std::vector<ShortcodeHit> shortcodesIn(const QString &text) {
    // Compiled once and reused. The hyphen stands last in the brackets so that it means itself and
    // not a range, which +1 and -1 style names depend on. The limit of 32 keeps a long run of
    // letters between two colons from counting as a name.
    static const QRegularExpression shortcode(QStringLiteral(":([a-z0-9_+-]{1,32}):"),
                                              QRegularExpression::CaseInsensitiveOption);
    std::vector<ShortcodeHit> hits;
    // Matching resumes after the closing colon, which therefore cannot also open the next
    // shortcode. ":smile::fire:" gives two hits, but in ":foo:fire:" the match ":foo:" uses up the
    // middle colon, and "fire:" alone does not match.
    for (auto it = shortcode.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The pattern ignores case but the table does not, so without lowering, ":FIRE:" would
        // match and then find nothing.
        const QString found = emojiFor(m.captured(1).toLower());
        // Unknown names produce no hit, so text such as the ":30:" in "10:30:15" stays as typed.
        if (!found.isEmpty())
            hits.push_back({found, int(m.capturedStart()), int(m.capturedEnd())});
    }
    return hits;
}

} // namespace emoji

// The look's own base size wins, then the default, then 16. A null pointer means the size is not
// given; a pointer to 0 counts as given and yields 0. Both values are only read during the call,
// so the caller keeps ownership.
double EmojiWidget::fontSize(const double *lookBaseSize, const double *defaultSize) {
    const double base = lookBaseSize ? *lookBaseSize : defaultSize ? *defaultSize : 16.0;
    // The enlargement applies whichever base was chosen: 16 becomes 16.8 and 20 becomes 21.
    return base * 1.05;
}

} // namespace stelvane::notes

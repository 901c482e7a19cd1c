/*
 * Holds the built-in cosmetics, decides which of them a set of held ids opens, and keeps what the
 * user wears. build() makes the catalogue once behind CosmeticCatalog::all(), and the other
 * catalogue queries filter that list and return copies. Me gathers the held ids from comma-joined
 * texts in its store, and Cosmetic::openTo and levelIn judge an item by them. An item with levels
 * or pieces is worn under a longer id made by wornId, which CosmeticCatalog::find later resolves
 * back to the item. Cosmetics carries one such id per kind to and from JSON.
 */
#include "quorvel_messaging/me/cosmetics.h"

#include "quorvel_messaging/me/me.h"
#include "stelvane_base/clock.h"

#include <QRegularExpression>
#include <QSet>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {

struct KindText {
    const char *key, *folder, *label;
};
// Indexed by the number of the CosmeticKind, so the rows must stay in the order of that enum. The
// keys go into worn records and shop ids, so changing one would leave ids already stored under the
// old key unmatched.
const KindText kKinds[] = {{"d", "decorations", "Profile picture border"},
                           {"r", "borders", "Picture border"},
                           {"bn", "banners", "Banner"},
                           {"ne", "names", "Name effect"},
                           {"pe", "effects", "Profile effect"},
                           {"fr", "frames", "Profile frame"},
                           {"np", "nameplates", "Nameplate"}};

// The first choice of a piece is its default: wornId, shownId and Me::choicesFor all fall back to
// it. Moving another pair to the front therefore changes what people without a stored choice wear.
const PieceChoice &wings() {
    static const PieceChoice p{QStringLiteral("wings"), QStringLiteral("Wings"),
                               {{QStringLiteral("prismatic"), QStringLiteral("Prismatic")},
                                {QStringLiteral("moonfae"), QStringLiteral("Moonfae")}},
                               3};
    return p;
}

const PieceChoice &framePiece() {
    static const PieceChoice p{QStringLiteral("frame"), QStringLiteral("Frame"),
                               {{QStringLiteral("stelvane"), QStringLiteral("Stelvane")},
                                {QStringLiteral("filigree"), QStringLiteral("Filigree")}},
                               1};
    return p;
}

// "id|Name" pairs.
void addAll(std::vector<Cosmetic> &out, CosmeticKind kind, const char *const *items, size_t n, Cosmetic base) {
    for (size_t i = 0; i < n; ++i) {
        const QString both = QString::fromUtf8(items[i]);
        // Each item starts as a copy of base, so price, colours, style and the unlisted mark are
        // shared by the whole batch, and only kind, id and name are set per row.
        Cosmetic c = base;
        c.kind = kind;
        // The id is the part before the first bar and the name is all that follows it, so
        // "one-bit|1-Bit" gives one-bit and 1-Bit.
        c.id = both.section(u'|', 0, 0);
        c.name = both.section(u'|', 1);
        out.push_back(c);
    }
}

std::vector<Cosmetic> build() {
    std::vector<Cosmetic> out;
    auto item = [](CosmeticKind k, const char *id, const char *name, quint32 color, std::optional<quint32> accent,
                   NameStyle style) {
        Cosmetic c;
        c.kind = k;
        c.id = QString::fromLatin1(id);
        c.name = QString::fromUtf8(name);
        c.color = color;
        c.accent = accent;
        c.style = style;
        return c;
    };
    // The alpha pack.
    for (Cosmetic c : {item(CosmeticKind::decoration, "space-station", "Space Station", 0xFFC9CDD3, 0xFFF2C230, NameStyle::texture),
                       item(CosmeticKind::frame, "space-station", "Space Station", 0xFFC9CDD3, 0xFFF2C230, NameStyle::texture),
                       item(CosmeticKind::name, "ion-thruster", "Ion Thruster", 0xFF46AAFF, 0xFF8CCFFF, NameStyle::thruster)}) {
        // These items get a pack and no price, so openTo asks for the pack's id and not for a shop
        // id. Two of them share the id space-station, which works because lookups also compare the
        // kind.
        c.pack = CosmeticPack::alpha;
        out.push_back(c);
    }
    // Drawn by shaders.
    Cosmetic shader = item(CosmeticKind::name, "", "", 0xFFFFFFFF, 0xFF9AF0FF, NameStyle::shader);
    // Having a price is what makes an item need its own shop id among the held ids, so Prism opens
    // with "ne:prism".
    shader.price = 500;
    static const char *const names[] = {
        "prism|Prism", "embers|Embers", "nebula|Nebula", "quantum|Quantum", "quorvel-trail|Quorvel Trail",
        "gold-drip|Gold Drip", "kaleidoscope|Kaleidoscope", "holo-card|Holo Card", "shadow-clones|Shadow Clones",
        "spotlight|Spotlight", "hearts|Hearts", "shards|Shards", "blue-flame|Blue Flame", "god-rays|God Rays",
        "rainbow-flame|Rainbow Flame", "one-bit|1-Bit", "chroma-pulse|Chroma Pulse", "moonlight|Moonlight",
        "sakura|Sakura", "crystal|Crystal", "velvet|Velvet", "scanner|Scanner", "demo-plasma|Demo Plasma"};
    addAll(out, CosmeticKind::name, names, std::size(names), shader);
    static const char *const decorations[] = {"aurora-ring|Aurora Ring", "fire-crown|Fire Crown",
                                              "galaxy-swirl|Galaxy Swirl", "glitch|Glitch", "corona|Corona",
                                              "saturn|Saturn", "nebula-ring|Nebula Ring", "diamond-ring|Diamond Ring"};
    addAll(out, CosmeticKind::decoration, decorations, std::size(decorations), shader);
    static const char *const effects[] = {"aurora|Aurora", "nebula|Nebula", "thunderstorm|Thunderstorm",
                                          "god-rays|God Rays", "meteor-shower|Meteor Shower", "ink-drift|Ink Drift",
                                          "solar-wind|Solar Wind", "fireworks|Fireworks", "love|Love"};
    addAll(out, CosmeticKind::effect, effects, std::size(effects), shader);
    // Levelled, with pieces.
    auto levelled = [&](CosmeticKind k, const char *id, const char *name, int price, std::vector<int> levels,
                        std::vector<PieceChoice> pieces, NameStyle style) {
        // Starts from item() so that pack stays unset and these open by shop id alone.
        Cosmetic c = item(k, id, name, 0xFF3A4A80, 0xFFB8C6FF, style);
        c.price = price;
        c.levels = std::move(levels);
        c.pieces = std::move(pieces);
        out.push_back(c);
    };
    // Holding the item is already level 1 and each entry in the list adds one more, so the four
    // entries here make five levels. The order of the pieces matters too, as worn ids and stored
    // choices go by position: wings first, then frame.
    levelled(CosmeticKind::nameplate, "galaxy", "Galaxy", 5000, {1000, 2000, 3000, 5000}, {wings(), framePiece()},
             NameStyle::texture);
    levelled(CosmeticKind::decoration, "lotus", "Lotus", 5000, {1000, 2000, 3000, 5000}, {wings()}, NameStyle::frame);
    levelled(CosmeticKind::decoration, "orbit", "Orbit", 2500, {500, 1000, 1500, 2500}, {wings()}, NameStyle::frame);
    levelled(CosmeticKind::nameplate, "orbit", "Orbit", 2500, {500, 1000, 1500, 2500}, {wings()}, NameStyle::texture);
    levelled(CosmeticKind::frame, "star-spine", "Star Spine", 5000, {1000, 2000, 3000, 5000}, {wings()},
             NameStyle::frame);
    // Name plates kept out of the shop.
    Cosmetic hidden = item(CosmeticKind::nameplate, "", "", 0xFF8B5CF6, 0xFF5FE3FF, NameStyle::texture);
    hidden.price = 500;
    // An unlisted item stays out of forSale, and out of listed until its shop id is held. From
    // then on offered returns it like any other paid item.
    hidden.unlisted = true;
    static const char *const plates[] = {
        "stelvane|Stelvane", "rocket|Liftoff", "crown|Royalty", "flame|Hot Streak", "quorvel|Quorvel Mode",
        "heart|Smitten", "bolt|Overcharged", "moon|Night Owl", "sakura|Sakura", "gem|Cut Glass",
        "controller|Player One", "planet|Ringworld", "ufo|Abducted", "mushroom|Toadstool", "wave|Swell",
        "skull|Bone Zone", "note|Beat Drop", "coffee|Coffee Break", "kestrune|Ground Control", "terminal|Root Access",
        "rank-bronze|Bronze Rank", "rank-silver|Silver Rank", "rank-gold|Gold Rank", "rank-diamond|Diamond Rank",
        "rank-master|Grandmaster", "neon-fin|Neon Fin", "racer|Pole Position", "tidepool|Tidepool",
        "campfire|Campfire", "medic|Medic", "sweetheart|Sweetheart", "voltage|Voltage", "reaper|Reaper",
        "moonlit|Moonlit", "superstar|Superstar", "evergreen|Evergreen", "carbon|Carbon", "encore|Encore",
        "afterburner|Afterburner", "mainframe|Mainframe", "ink|Ink", "snowdrift|Snowdrift",
        "sunset-strip|Sunset Strip", "vaporwave|Vaporwave", "laurel|Laurel", "arcade|Arcade",
        "party-time|Party Time", "thunderhead|Thunderhead", "magma|Magma", "permafrost|Permafrost",
        "canopy|Canopy", "chrome|Chrome", "bullion|Bullion", "starfield|Starfield", "candy-stripe|Candy Stripe",
        "stealth|Stealth", "northern-lights|Northern Lights", "blood-moon|Blood Moon", "hanami|Hanami",
        "overclock|Overclock"};
    addAll(out, CosmeticKind::nameplate, plates, std::size(plates), hidden);
    // Sold name plates.
    for (Cosmetic c : {item(CosmeticKind::nameplate, "brackets", "Brackets", 0xFF8A93A6, 0xFFFFFFFF, NameStyle::texture),
                       item(CosmeticKind::nameplate, "squiggle", "Squiggle", 0xFFFF4D9A, 0xFFFFB13D, NameStyle::texture)}) {
        // These have a price but stay listed, so unlike the batch above they show up in forSale.
        c.price = 500;
        out.push_back(c);
    }
    // Free items.
    Cosmetic free = item(CosmeticKind::border, "", "", 0xFFD9DEE6, std::nullopt, NameStyle::texture);
    static const char *const borders[] = {"silver-filigree|Silver filigree", "neon-tube|Neon", "dotted-orbit|Orbit",
                                          "gold-laurel|Laurel", "holo-foil|Holo foil", "rope-knot|Rope",
                                          "pixel-ring|Pixel", "smoke-ring|Smoke"};
    addAll(out, CosmeticKind::border, borders, std::size(borders), free);
    static const char *const banners[] = {"midnight-fog|Midnight fog", "dialup-dusk|Dial-up dusk",
                                          "lamplight-street|Lamplight", "phosphor-grid|Phosphor grid",
                                          "aurora|Aurora", "paper-quorvels|Paper quorvels", "deep-space|Deep space",
                                          "sunset-dunes|Sunset dunes", "city-rain|City rain", "forest-mist|Forest mist"};
    addAll(out, CosmeticKind::banner, banners, std::size(banners), free);
    static const char *const freeNames[] = {"flame|Flame", "galaxy|Galaxy", "gold-leaf|Gold leaf", "ice|Ice",
                                            "holographic|Holographic", "toxic|Toxic"};
    addAll(out, CosmeticKind::name, freeNames, std::size(freeNames), free);
    const std::pair<const char *, NameStyle> styled[] = {{"sunrise|Sunrise", NameStyle::gradient},
                                                         {"ocean|Ocean", NameStyle::gradient},
                                                         {"shimmer|Shimmer", NameStyle::shimmer},
                                                         {"spectral-glow|Spectral glow", NameStyle::glow},
                                                         {"rainbow|Rainbow", NameStyle::rainbow}};
    // Each of these has its own style, so they can't share one base through addAll. A style other
    // than texture also makes coded() true for a name, unlike the free names just before.
    for (const auto &[both, style] : styled) {
        Cosmetic c = free;
        c.kind = CosmeticKind::name;
        c.id = QString::fromLatin1(both).section(u'|', 0, 0);
        c.name = QString::fromLatin1(both).section(u'|', 1);
        c.style = style;
        out.push_back(c);
    }
    // Each free item in its own colours (the border first given above keeps
    // its own), legible on a light page and a dark one.
    static const struct {
        // A row is matched by kind as well as id because ids repeat between kinds: aurora is both
        // a banner and an effect, and galaxy both a name and a nameplate.
        CosmeticKind kind;
        const char *id;
        quint32 color;
        std::optional<quint32> accent;
    } freeColours[] = {
        {CosmeticKind::border, "neon-tube", 0xFF22D3EE, 0xFFF472B6},
        {CosmeticKind::border, "dotted-orbit", 0xFF8B5CF6, std::nullopt},
        {CosmeticKind::border, "gold-laurel", 0xFFD4A017, std::nullopt},
        {CosmeticKind::border, "holo-foil", 0xFFC4B5FD, 0xFF99F6E4},
        {CosmeticKind::border, "rope-knot", 0xFFA16207, std::nullopt},
        {CosmeticKind::border, "pixel-ring", 0xFF22C55E, std::nullopt},
        {CosmeticKind::border, "smoke-ring", 0xFF9CA3AF, std::nullopt},
        {CosmeticKind::banner, "midnight-fog", 0xFF334155, std::nullopt},
        {CosmeticKind::banner, "dialup-dusk", 0xFF7C3AED, 0xFFFB923C},
        {CosmeticKind::banner, "lamplight-street", 0xFFF59E0B, std::nullopt},
        {CosmeticKind::banner, "phosphor-grid", 0xFF16A34A, std::nullopt},
        {CosmeticKind::banner, "aurora", 0xFF10B981, 0xFF8B5CF6},
        {CosmeticKind::banner, "paper-quorvels", 0xFFE7DCC8, std::nullopt},
        {CosmeticKind::banner, "deep-space", 0xFF1E1B4B, 0xFF6366F1},
        {CosmeticKind::banner, "sunset-dunes", 0xFFF97316, 0xFFEF4444},
        {CosmeticKind::banner, "city-rain", 0xFF64748B, std::nullopt},
        {CosmeticKind::banner, "forest-mist", 0xFF3F6B4E, std::nullopt},
        {CosmeticKind::name, "flame", 0xFFEA580C, 0xFFF59E0B},
        {CosmeticKind::name, "galaxy", 0xFF7C3AED, 0xFF0EA5E9},
        {CosmeticKind::name, "gold-leaf", 0xFFCA8A04, std::nullopt},
        {CosmeticKind::name, "ice", 0xFF0EA5E9, std::nullopt},
        {CosmeticKind::name, "holographic", 0xFFA855F7, 0xFF14B8A6},
        {CosmeticKind::name, "toxic", 0xFF65A30D, std::nullopt},
        {CosmeticKind::name, "sunrise", 0xFFF97316, 0xFFEC4899},
        {CosmeticKind::name, "ocean", 0xFF0284C7, 0xFF14B8A6},
        {CosmeticKind::name, "shimmer", 0xFF8B5CF6, std::nullopt},
        {CosmeticKind::name, "spectral-glow", 0xFF3B82F6, std::nullopt},
        {CosmeticKind::name, "rainbow", 0xFFEF4444, std::nullopt},
    };
    // Runs after all items are in the list, since a row can only colour what is already there.
    // Items with a pack or a price are passed over, so a paid item that came to share a kind and
    // id with a free one would keep its colours.
    for (const auto &f : freeColours)
        for (Cosmetic &c : out)
            if (c.kind == f.kind && c.id == QLatin1String(f.id) && !c.pack && !c.price) {
                c.color = f.color;
                // Copied even when the row has none, so nullopt here clears the accent.
                c.accent = f.accent;
            }
    return out;
}

// Accepts 1 to 40 characters of lower-case letters, digits and dashes, not starting with a dash.
// The end is \z because $ would also match before a final line break. Worn ids with level and
// pieces must fit as well: "galaxy-5-prismatic-filigree" takes 27.
const QRegularExpression &idShape() {
    static const QRegularExpression r(QStringLiteral("^[a-z0-9][a-z0-9-]{0,39}\\z"));
    return r;
}

const std::vector<Cosmetic> &everything() { return CosmeticCatalog::all(); }

} // namespace

// These three index kKinds without a range check, so the kind must be one of the enum's values.
QString kindKey(CosmeticKind k) { return QString::fromLatin1(kKinds[int(k)].key); }
QString kindFolder(CosmeticKind k) { return QString::fromLatin1(kKinds[int(k)].folder); }
QString kindLabel(CosmeticKind k) { return QString::fromLatin1(kKinds[int(k)].label); }

// The argument isn't looked at, as the enum has a single value. A second pack would need a choice
// here and in Cosmetic::openTo, which asks for the alpha id by name.
const CosmeticPackInfo &packInfo(CosmeticPack) {
    static const CosmeticPackInfo alpha{QStringLiteral("alpha"), QStringLiteral("Alpha cosmetic pack"),
                                        QStringLiteral("Alpha pack"), QStringLiteral("assets/cosmetics/packs/alpha.jpg")};
    return alpha;
}

const std::vector<CosmeticKind> &kindsInUse() {
    // border is left out, so Cosmetics::fromJson skips an "r" entry and toJson writes none,
    // although the catalogue has borders and the worn array a place for them.
    static const std::vector<CosmeticKind> kinds = {CosmeticKind::decoration, CosmeticKind::frame, CosmeticKind::banner,
                                                    CosmeticKind::name,       CosmeticKind::effect, CosmeticKind::nameplate};
    return kinds;
}

bool PieceChoice::has(const QString &choice) const {
    for (const auto &c : choices)
        if (c.first == choice)
            return true;
    return false;
}

// Built from the plain id, not the worn one, so every level and piece choice shares a path: the
// lotus decoration gives assets/cosmetics/decorations/lotus.png.
QString Cosmetic::asset() const { return QStringLiteral("assets/cosmetics/") + kindFolder(kind) + u'/' + id + QStringLiteral(".png"); }
QString Cosmetic::animated() const {
    return QStringLiteral("assets/cosmetics/") + kindFolder(kind) + u'/' + id + QStringLiteral(".webp");
}
// The kind's key in front keeps equal ids apart, as in "d:orbit" and "np:orbit".
QString Cosmetic::shopId() const { return kindKey(kind) + u':' + id; }

// True for the shader and frame styles, for nameplates of any style, and for names in any style
// but texture. The Space Station frame is false, because its kind is frame but its style is
// texture.
bool Cosmetic::coded() const {
    return style == NameStyle::shader || style == NameStyle::frame || kind == CosmeticKind::nameplate ||
           (kind == CosmeticKind::name && style != NameStyle::texture);
}

// Joins id, level and one choice per piece with dashes. The galaxy nameplate at level 3 with just
// "moonfae" chosen gives "galaxy-3-moonfae-stelvane", the second piece falling back to its
// default. Every piece must have at least one choice, since front() on an empty list is undefined.
QString Cosmetic::wornId(int level, const QStringList &choices) const {
    if (levels.empty() && pieces.empty())
        return id;
    QStringList parts{id};
    if (!levels.empty())
        parts << QString::number(level);
    for (size_t i = 0; i < pieces.size(); ++i)
        parts << (qsizetype(i) < choices.size() ? choices[qsizetype(i)] : pieces[i].choices.front().first);
    return parts.join(u'-');
}

// The id at the top level with default pieces, so the galaxy nameplate gives
// "galaxy-5-prismatic-stelvane". An item without levels or pieces gives its plain id.
QString Cosmetic::shownId() const {
    QStringList defaults;
    for (const PieceChoice &p : pieces)
        defaults << p.choices.front().first;
    return wornId(int(levels.size()) + 1, defaults);
}

bool Cosmetic::openTo(const QStringList &held) const {
    // Any pack item opens with the alpha pack.
    if (pack && !held.contains(packInfo(CosmeticPack::alpha).id))
        return false;
    // Tests whether a price is set, not its amount, so a price of 0 would still call for the shop
    // id. An item with both a pack and a price would need both held.
    if (price && !held.contains(shopId()))
        return false;
    return true;
}

bool Cosmetic::isWorn(const QString &worn) const {
    if (worn == id)
        return true;
    // The dash stops an id from claiming a longer word that merely begins with it. Items without
    // levels or pieces match by their exact id alone.
    return (!levels.empty() || !pieces.empty()) && worn.startsWith(id + u'-');
}

// Level 1 is the item itself, so the galaxy nameplate is "np:galaxy" at level 1 and "np:galaxy-3"
// at level 3.
QString Cosmetic::levelItem(int level) const {
    return level <= 1 ? shopId() : shopId() + u'-' + QString::number(level);
}

// Gives 0 when the item isn't open, and otherwise climbs until the first level not held. Holding
// np:galaxy, np:galaxy-2 and np:galaxy-4 gives 2, because level 3 is missing. An item without
// levels stays at 1.
int Cosmetic::levelIn(const QStringList &held) const {
    if (!openTo(held))
        return 0;
    int level = 1;
    while (level < int(levels.size()) + 1 && held.contains(levelItem(level + 1)))
        ++level;
    return level;
}

// Level 1 reads the first entry, so for galaxy level 1 gives 1000 and level 4 gives 5000. The top
// level, 5, has no entry and gives nullopt, as does 0.
std::optional<int> Cosmetic::priceOfLevel(int level) const {
    if (level < 1 || level > int(levels.size()))
        return std::nullopt;
    return levels[size_t(level - 1)];
}

const std::vector<Cosmetic> &CosmeticCatalog::all() {
    // Built on first use and never changed afterwards, so references into it stay valid for the
    // life of the program.
    static const std::vector<Cosmetic> catalog = build();
    return catalog;
}

std::optional<Cosmetic> CosmeticCatalog::find(CosmeticKind kind, const QString &worn) {
    if (worn.isEmpty())
        return std::nullopt;
    const std::vector<Cosmetic> items = everything();
    // Exact ids are tried over the whole list before any prefix, so an item whose own id begins
    // with a levelled item's id and a dash is still found as itself.
    for (const Cosmetic &c : items)
        if (c.kind == kind && c.id == worn)
            return c;
    for (const Cosmetic &c : items)
        if (c.kind == kind && c.isWorn(worn))
            return c;
    return std::nullopt;
}

std::vector<Cosmetic> CosmeticCatalog::of(CosmeticKind kind) {
    std::vector<Cosmetic> out;
    for (const Cosmetic &c : everything())
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// Gives the items open to the holder, those with a pack or price first and the free ones after,
// each group in catalogue order.
std::vector<Cosmetic> CosmeticCatalog::offered(CosmeticKind kind, const QStringList &held) {
    std::vector<Cosmetic> paid, free;
    for (const Cosmetic &c : of(kind))
        if (c.openTo(held))
            (c.pack || c.price ? paid : free).push_back(c);
    paid.insert(paid.end(), free.begin(), free.end());
    return paid;
}

// Puts what the holder can wear first and what is still closed after it. The two loops test openTo
// in opposite ways, so no item comes twice.
std::vector<Cosmetic> CosmeticCatalog::listed(CosmeticKind kind, const QStringList &held) {
    std::vector<Cosmetic> out = offered(kind, held);
    for (const Cosmetic &c : of(kind))
        if (!c.openTo(held) && !c.unlisted)
            out.push_back(c);
    return out;
}

std::vector<Cosmetic> CosmeticCatalog::forSale() {
    std::vector<Cosmetic> out;
    // The alpha items have no price of their own, so they don't appear here. What the user already
    // holds plays no part.
    for (const Cosmetic &c : everything())
        if (c.price && !c.unlisted)
            out.push_back(c);
    return out;
}

// Only a value that isn't an object fails as a whole. A missing, non-string or misshapen entry
// leaves its kind empty and the rest is still read. Ids aren't looked up here, so one the
// catalogue doesn't know is kept, and CosmeticCatalog::find gives nullopt for it.
std::optional<Cosmetics> Cosmetics::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    Cosmetics c;
    for (CosmeticKind k : kindsInUse()) {
        auto it = v.find(toStd(kindKey(k)));
        if (it != v.end() && it->is_string()) {
            const QString id = toQString(it->get<std::string>());
            if (idShape().match(id).hasMatch())
                c.worn[size_t(k)] = id;
        }
    }
    return c;
}

Json Cosmetics::toJson() const {
    Json out = Json::object();
    // Kinds with nothing worn are left out, so fromJson reads them back as empty.
    for (CosmeticKind k : kindsInUse())
        if (!worn[size_t(k)].isEmpty())
            out[toStd(kindKey(k))] = toStd(worn[size_t(k)]);
    return out;
}

bool Cosmetics::isEmpty() const {
    for (const QString &s : worn)
        if (!s.isEmpty())
            return false;
    return true;
}

// Works on a copy and leaves this record as it was. An empty worn id takes that kind off.
Cosmetics Cosmetics::withKind(CosmeticKind kind, const QString &worn) const {
    Cosmetics c = *this;
    c.worn[size_t(kind)] = worn;
    return c;
}

// ---- the user's own cosmetics -----------------------------------------------

namespace {
QStringList textList(MeStore *store, const char *key) {
    if (!store)
        return {};
    // Skipping empty parts makes an unset text an empty list, where a plain split would give a
    // list holding one empty string.
    return store->choice(QString::fromLatin1(key), QString()).split(u',', Qt::SkipEmptyParts);
}
// Keeps the order of first appearance and drops repeats, so an id stored under two keys is listed
// once.
void addNew(QStringList &to, const QStringList &from) {
    for (const QString &s : from)
        if (!to.contains(s))
            to << s;
}
} // namespace

QStringList Me::packs() const {
    QStringList out;
    addNew(out, textList(_store, "me_special"));
    addNew(out, textList(_store, "me_packs"));
    return out;
}

// Pack ids such as "alpha" and shop ids such as "np:galaxy-2" end up in one list, which is the
// form openTo and levelIn expect.
QStringList Me::held() const {
    QStringList out = packs();
    addNew(out, textList(_store, "me_owned"));
    return out;
}

// No store, text that doesn't parse and JSON that isn't an object all read as nothing worn, so
// callers need no error path.
Cosmetics Me::cosmetics() const {
    if (!_store)
        return {};
    const auto j = stelvane::parseJson(_store->choice(QStringLiteral("me_cosmetics"), QString()).toUtf8());
    if (!j)
        return {};
    return Cosmetics::fromJson(*j).value_or(Cosmetics{});
}

void Me::setCosmetics(const Cosmetics &c) {
    if (_store) {
        // Must be read before the set below, or the comparison would find no difference.
        const QString before = _store->choice(QStringLiteral("me_cosmetics"), QString());
        // An empty record is stored as empty text, not as "{}".
        const QString now = c.isEmpty() ? QString() : QString::fromUtf8(stelvane::dumpJson(c.toJson()));
        _store->set(QStringLiteral("me_cosmetics"), now);
        if (now != before)
            _changedHere(QStringLiteral("words"));
    }
    // Sent on every call, even with no store or an unchanged text, whereas _changedHere runs just
    // when the stored text differs.
    Q_EMIT changed();
}

QStringList Me::choicesFor(const Cosmetic &item) const {
    // Empty parts are kept here, because a choice belongs to the piece at the same position. For
    // the galaxy nameplate ",filigree" leaves the wings at prismatic and sets the frame to
    // filigree.
    const QStringList stored =
        _store ? _store->choice(QStringLiteral("me_choice_") + item.id, QString()).split(u',') : QStringList();
    QStringList out;
    for (size_t i = 0; i < item.pieces.size(); ++i) {
        const QString s = qsizetype(i) < stored.size() ? stored[qsizetype(i)] : QString();
        // A stored choice that the piece doesn't offer gives way to the default, so the result has
        // one valid choice per piece.
        out << (item.pieces[i].has(s) ? s : item.pieces[i].choices.front().first);
    }
    return out;
}

void Me::setChoicesFor(const Cosmetic &item, const QStringList &choices) {
    if (_store) {
        const QString key = QStringLiteral("me_choice_") + item.id;
        const QString before = _store->choice(key, QString());
        // Stored as given, for example "moonfae,filigree", and checked against the pieces on
        // reading, in choicesFor.
        const QString now = choices.join(u',');
        _store->set(key, now);
        if (now != before)
            _changedHere(QStringLiteral("words"));
    }
    Q_EMIT changed();
}

QString Me::wornIdOf(const Cosmetic &item) const {
    if (item.levels.empty() && item.pieces.empty())
        return item.id;
    const int level = item.levelIn(held());
    // An item that isn't open has level 0, and is given the id of level 1 so that it can still be
    // shown.
    return item.wornId(level == 0 ? 1 : level, choicesFor(item));
}

qint64 Me::ownAt(const QString &part) const {
    if (!_store)
        return 0;
    bool ok = false;
    const qint64 v = _store->choice(QStringLiteral("me_at_") + part, QString()).toLongLong(&ok);
    // Missing text and text that isn't a whole number both read as 0.
    return ok ? v : 0;
}

QHash<QString, QString> Me::_choicesKept() const {
    QHash<QString, QString> out;
    if (!_store)
        return out;
    // Goes through the catalogue because the store is asked key by key. Keys hold the id without
    // the kind, so the decoration and the nameplate called orbit share one choice and one entry.
    for (const Cosmetic &c : CosmeticCatalog::all())
        if (!c.pieces.empty()) {
            const QString s = _store->choice(QStringLiteral("me_choice_") + c.id, QString());
            if (!s.isEmpty())
                out.insert(c.id, s);
        }
    return out;
}

} // namespace quorvel

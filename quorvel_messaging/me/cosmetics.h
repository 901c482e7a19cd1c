#pragma once

// The built-in cosmetics catalogue, who may wear what, and the worn record
// that travels to friends and spaces.

#include "stelvane_base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

enum class CosmeticKind { decoration, border, banner, name, effect, frame, nameplate };
enum class NameStyle { texture, gradient, shimmer, glow, rainbow, thruster, shader, frame };
enum class CosmeticPack { alpha };

// A pack of cosmetics: its id among the held ids, its shop title, its short
// label and its picture's asset path.
struct CosmeticPackInfo {
    QString id, title, label, picture;
};
const CosmeticPackInfo &packInfo(CosmeticPack pack);

QString kindKey(CosmeticKind kind);
QString kindFolder(CosmeticKind kind);
QString kindLabel(CosmeticKind kind);
// The kinds offered, in order.
const std::vector<CosmeticKind> &kindsInUse();

struct PieceChoice {
    QString id;
    QString label;
    std::vector<std::pair<QString, QString>> choices; // default first
    int minLevel = 1;
    bool has(const QString &choice) const;
};

struct Cosmetic {
    CosmeticKind kind = CosmeticKind::decoration;
    QString id;
    QString name;
    std::optional<CosmeticPack> pack;
    std::optional<int> price;
    std::vector<int> levels;
    bool unlisted = false;
    std::vector<PieceChoice> pieces;
    quint32 color = 0xFF8B5CF6;
    std::optional<quint32> accent;
    NameStyle style = NameStyle::texture;

    QString asset() const;
    QString animated() const;
    QString shopId() const;
    bool coded() const;
    QString shownId() const;
    bool openTo(const QStringList &held) const;
    bool isWorn(const QString &worn) const;
    QString wornId(int level, const QStringList &choices) const;
    int levelIn(const QStringList &held) const;
    QString levelItem(int level) const;
    std::optional<int> priceOfLevel(int level) const;
};

class CosmeticCatalog {
public:
    static const std::vector<Cosmetic> &all();
    static std::optional<Cosmetic> find(CosmeticKind kind, const QString &worn);
    static std::vector<Cosmetic> of(CosmeticKind kind);
    static std::vector<Cosmetic> offered(CosmeticKind kind, const QStringList &held);
    static std::vector<Cosmetic> listed(CosmeticKind kind, const QStringList &held);
    static std::vector<Cosmetic> forSale();
};

// What a person wears: one worn id per kind, empty for none.
struct Cosmetics {
    std::array<QString, 7> worn;

    static std::optional<Cosmetics> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool isEmpty() const;
    Cosmetics withKind(CosmeticKind kind, const QString &worn) const;
    const QString &of(CosmeticKind kind) const { return worn[size_t(kind)]; }
    bool operator==(const Cosmetics &other) const = default;
};

} // namespace quorvel

#pragma once

// The drawn marks of a coin and of a network, on a 24-unit grid.

#include "quorvel_messaging/wallet/known_chains.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace stelvane::icons {
struct LucideIcon;
}

class QPainter;

namespace quorvel::wallet_screens {

// A chain's own coin is Monad purple, a token USDC blue.
struct CoinColors {
    static QColor monad() { return QColor(0x83, 0x6E, 0xF9); }
    static QColor usdc() { return QColor(0x27, 0x75, 0xCA); }
    static QColor of(const wallet::WalletAsset &asset) { return asset.contract ? usdc() : monad(); }
};

struct CoinPainter {
    enum class Mark { monad, usdc };
    Mark mark = Mark::monad;
    QColor colour = CoinColors::monad();

    // The disc and its white mark in a square of side w at the origin.
    void paint(QPainter &p, double w) const;
    bool shouldRepaint(const CoinPainter &before) const { return before.mark != mark || before.colour != colour; }
};

// Where a token's network badge sits on a coin of a side: the white circle
// (its inner margin 0.045 × side round a network mark of 0.46 × side),
// beyond the coin's end and bottom edges by 0.08 × side. In a left-to-right
// box whose coin square is at the origin.
struct CoinBadge {
    QRectF circle;
    double network = 0;
    double overhang = 0;
    static CoinBadge of(double side);
};

// A coin; a token shows its network at the bottom end corner when asked.
// The box grows by the badge's overhang, the coin staying at the top start.
class CoinIcon : public QWidget {
    Q_OBJECT
public:
    CoinIcon(wallet::WalletAsset asset, double size, bool badge = true, QWidget *parent = nullptr);
    bool hasBadge() const { return _badge; }
    const CoinPainter &painter() const { return _painter; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    wallet::WalletAsset _asset;
    double _size;
    bool _badge;
    CoinPainter _painter;
};

// A chain: the ring mark on Monad purple, every known chain alike.
class NetworkIcon : public QWidget {
    Q_OBJECT
public:
    NetworkIcon(wallet::WalletChain chain, double size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double _size;
};

// A round mark: the icon in its hue, centred on a disc of the hue at a share
// of its strength; the pointer goes through it.
class IconDisc : public QWidget {
public:
    IconDisc(const stelvane::icons::LucideIcon &icon, QColor hue, int side, double iconSize, double share,
             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor _ground;
};

} // namespace quorvel::wallet_screens

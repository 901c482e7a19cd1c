#include "quorvel_relay/p256.h"

#include "quorvel_relay/sha256.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <array>
#include <memory>
#include <mutex>

namespace quorvel::relay {

namespace {

struct BnFree { void operator()(BIGNUM *b) const { BN_free(b); } };
struct CtxFree { void operator()(BN_CTX *c) const { BN_CTX_free(c); } };
struct GroupFree { void operator()(EC_GROUP *g) const { EC_GROUP_free(g); } };
struct PointFree { void operator()(EC_POINT *p) const { EC_POINT_free(p); } };
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn bn() { return Bn(BN_new()); }
Bn bnHex(const char *hex)
{
    BIGNUM *b = nullptr;
    BN_hex2bn(&b, hex);
    return Bn(b);
}
Bn bnOf(const QByteArray &bytes)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
}
QByteArray bytes32(const BIGNUM *b)
{
    QByteArray out(32, '\0');
    BN_bn2binpad(b, reinterpret_cast<unsigned char *>(out.data()), 32);
    return out;
}

struct Curve {
    Bn p = bnHex("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    Bn n = bnHex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    Bn b = bnHex("5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B");
    Bn gx = bnHex("6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
    Bn gy = bnHex("4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
    Bn three = bnHex("3");
    Bn sqrtExp = bn(); // (p + 1) / 4
    std::unique_ptr<EC_GROUP, GroupFree> group{EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)};

    Curve()
    {
        BN_copy(sqrtExp.get(), p.get());
        BN_add_word(sqrtExp.get(), 1);
        BN_rshift(sqrtExp.get(), sqrtExp.get(), 2);
    }
};

const Curve &curve()
{
    static const Curve c;
    return c;
}

// A point in Jacobian coordinates; Z = 0 is the point at infinity.
struct Point {
    Bn x = bn(), y = bn(), z = bn();
    Point() { BN_one(x.get()); BN_one(y.get()); BN_zero(z.get()); }
    Point(const Point &o) : Point() { copy(o); }
    Point &operator=(const Point &o) { copy(o); return *this; }
    void copy(const Point &o)
    {
        BN_copy(x.get(), o.x.get()); BN_copy(y.get(), o.y.get()); BN_copy(z.get(), o.z.get());
    }
    bool atInfinity() const { return BN_is_zero(z.get()); }
};

// Field arithmetic modulo p with one scratch context.
class Field {
public:
    Field() : _ctx(BN_CTX_new()) {}
    BN_CTX *ctx() const { return _ctx.get(); }
    const BIGNUM *p() const { return curve().p.get(); }

    void mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_mul(r, a, b, p(), ctx()); }
    void sqr(BIGNUM *r, const BIGNUM *a) const { BN_mod_sqr(r, a, p(), ctx()); }
    void add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_add_quick(r, a, b, p()); }
    void sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_sub_quick(r, a, b, p()); }
    void twice(BIGNUM *r, const BIGNUM *a) const { BN_mod_lshift1_quick(r, a, p()); }

    Point doubled(const Point &pt) const
    {
        Point out;
        if (pt.atInfinity() || BN_is_zero(pt.y.get()))
            return out;
        Bn delta = bn(), gamma = bn(), beta = bn(), alpha = bn(), t1 = bn(), t2 = bn();
        sqr(delta.get(), pt.z.get());
        sqr(gamma.get(), pt.y.get());
        mul(beta.get(), pt.x.get(), gamma.get());
        sub(t1.get(), pt.x.get(), delta.get());
        add(t2.get(), pt.x.get(), delta.get());
        mul(alpha.get(), t1.get(), t2.get());
        mul(alpha.get(), alpha.get(), curve().three.get());
        // X' = alpha^2 - 8 beta
        sqr(out.x.get(), alpha.get());
        BN_mod_lshift_quick(t1.get(), beta.get(), 3, p());
        sub(out.x.get(), out.x.get(), t1.get());
        // Z' = (Y + Z)^2 - gamma - delta
        add(t1.get(), pt.y.get(), pt.z.get());
        sqr(out.z.get(), t1.get());
        sub(out.z.get(), out.z.get(), gamma.get());
        sub(out.z.get(), out.z.get(), delta.get());
        // Y' = alpha (4 beta - X') - 8 gamma^2
        BN_mod_lshift_quick(t1.get(), beta.get(), 2, p());
        sub(t1.get(), t1.get(), out.x.get());
        mul(out.y.get(), alpha.get(), t1.get());
        sqr(t2.get(), gamma.get());
        BN_mod_lshift_quick(t2.get(), t2.get(), 3, p());
        sub(out.y.get(), out.y.get(), t2.get());
        return out;
    }

    Point added(const Point &a, const Point &b) const
    {
        if (a.atInfinity())
            return b;
        if (b.atInfinity())
            return a;
        Bn z1s = bn(), z2s = bn(), u1 = bn(), u2 = bn(), s1 = bn(), s2 = bn(), h = bn(), r = bn();
        sqr(z1s.get(), a.z.get());
        sqr(z2s.get(), b.z.get());
        mul(u1.get(), a.x.get(), z2s.get());
        mul(u2.get(), b.x.get(), z1s.get());
        mul(s1.get(), a.y.get(), z2s.get());
        mul(s1.get(), s1.get(), b.z.get());
        mul(s2.get(), b.y.get(), z1s.get());
        mul(s2.get(), s2.get(), a.z.get());
        sub(h.get(), u2.get(), u1.get());
        sub(r.get(), s2.get(), s1.get());
        if (BN_is_zero(h.get())) {
            if (BN_is_zero(r.get()))
                return doubled(a);
            return Point();
        }
        Bn h2 = bn(), h3 = bn(), u1h2 = bn(), t = bn();
        Point out;
        sqr(h2.get(), h.get());
        mul(h3.get(), h2.get(), h.get());
        mul(u1h2.get(), u1.get(), h2.get());
        sqr(out.x.get(), r.get());
        sub(out.x.get(), out.x.get(), h3.get());
        twice(t.get(), u1h2.get());
        sub(out.x.get(), out.x.get(), t.get());
        sub(t.get(), u1h2.get(), out.x.get());
        mul(out.y.get(), r.get(), t.get());
        mul(t.get(), s1.get(), h3.get());
        sub(out.y.get(), out.y.get(), t.get());
        mul(out.z.get(), a.z.get(), b.z.get());
        mul(out.z.get(), out.z.get(), h.get());
        return out;
    }

    // Affine x of a point not at infinity.
    Bn affineX(const Point &pt) const
    {
        Bn zi = bn(), zi2 = bn(), x = bn();
        BN_mod_inverse(zi.get(), pt.z.get(), p(), ctx());
        sqr(zi2.get(), zi.get());
        mul(x.get(), pt.x.get(), zi2.get());
        return x;
    }

    void toAffine(Point &pt) const
    {
        Bn zi = bn(), zi2 = bn(), zi3 = bn();
        BN_mod_inverse(zi.get(), pt.z.get(), p(), ctx());
        sqr(zi2.get(), zi.get());
        mul(zi3.get(), zi2.get(), zi.get());
        mul(pt.x.get(), pt.x.get(), zi2.get());
        mul(pt.y.get(), pt.y.get(), zi3.get());
        BN_one(pt.z.get());
    }

    // The compressed key as a point with Z = 1, or nothing.
    bool decompress(const QByteArray &key, Point &out) const
    {
        if (key.size() != 33 || (key[0] != 2 && key[0] != 3))
            return false;
        Bn x = bnOf(key.mid(1));
        if (BN_cmp(x.get(), p()) >= 0)
            return false;
        Bn c = bn(), t = bn(), y = bn();
        sqr(c.get(), x.get());
        mul(c.get(), c.get(), x.get());
        mul(t.get(), x.get(), curve().three.get());
        sub(c.get(), c.get(), t.get());
        add(c.get(), c.get(), curve().b.get());
        BN_mod_exp(y.get(), c.get(), curve().sqrtExp.get(), p(), ctx());
        sqr(t.get(), y.get());
        if (BN_cmp(t.get(), c.get()) != 0)
            return false;
        const bool odd = BN_is_odd(y.get());
        if (odd != (key[0] == 3))
            BN_sub(y.get(), p(), y.get());
        BN_copy(out.x.get(), x.get());
        BN_copy(out.y.get(), y.get());
        BN_one(out.z.get());
        return true;
    }

private:
    Ctx _ctx;
};

// 0·G to 15·G, affine, made once.
const std::array<Point, 16> &gTable()
{
    static const std::array<Point, 16> table = [] {
        Field f;
        std::array<Point, 16> t;
        Point g;
        BN_copy(g.x.get(), curve().gx.get());
        BN_copy(g.y.get(), curve().gy.get());
        BN_one(g.z.get());
        t[1] = g;
        for (int i = 2; i < 16; ++i) {
            t[i] = (i % 2) ? f.added(t[i - 1], g) : f.doubled(t[i / 2]);
            f.toAffine(t[i]);
        }
        return t;
    }();
    return table;
}

int digitAt(const QByteArray &be32, int i)
{
    const uint8_t b = uint8_t(be32[i / 2]);
    return (i % 2) ? (b & 0x0f) : (b >> 4);
}

// u1·G + u2·Q with a fixed four-bit window.
Point bothTimes(const Field &f, const BIGNUM *u1, const BIGNUM *u2, const Point &q)
{
    std::array<Point, 16> qt;
    qt[1] = q;
    for (int i = 2; i < 16; ++i)
        qt[i] = (i % 2) ? f.added(qt[i - 1], q) : f.doubled(qt[i / 2]);
    const auto &gt = gTable();
    const QByteArray a = bytes32(u1), b = bytes32(u2);
    Point acc;
    for (int i = 0; i < 64; ++i) {
        if (!acc.atInfinity())
            for (int k = 0; k < 4; ++k)
                acc = f.doubled(acc);
        if (int d = digitAt(a, i))
            acc = f.added(acc, gt[d]);
        if (int d = digitAt(b, i))
            acc = f.added(acc, qt[d]);
    }
    return acc;
}

// Secret scalar times G through OpenSSL's constant-time multiplication.
// Gives the affine x and y, or false at infinity.
bool secretTimesG(const BIGNUM *k, BIGNUM *x, BIGNUM *y)
{
    const EC_GROUP *group = curve().group.get();
    std::unique_ptr<EC_POINT, PointFree> pt(EC_POINT_new(group));
    Ctx ctx(BN_CTX_new());
    Bn scalar(BN_dup(k));
    BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
    if (!EC_POINT_mul(group, pt.get(), scalar.get(), nullptr, nullptr, ctx.get()))
        return false;
    if (EC_POINT_is_at_infinity(group, pt.get()))
        return false;
    return EC_POINT_get_affine_coordinates(group, pt.get(), x, y, ctx.get()) == 1;
}

} // namespace

QByteArray P256::sign(const QByteArray &secret, const QByteArray &message, const QByteArray &nonce)
{
    const Curve &c = curve();
    Ctx ctx(BN_CTX_new());
    Bn k = bnOf(nonce);
    BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    BN_nnmod(k.get(), k.get(), c.n.get(), ctx.get());
    if (BN_is_zero(k.get()))
        throw P256Error(QStringLiteral("a secret number of nothing"));

    Bn rx = bn(), ry = bn();
    if (!secretTimesG(k.get(), rx.get(), ry.get()))
        throw P256Error(QStringLiteral("a secret number that signs nothing"));
    Bn r = bn();
    BN_nnmod(r.get(), rx.get(), c.n.get(), ctx.get());

    Bn e = bnOf(sha256::sha256(message));
    Bn d = bnOf(secret);
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);

    // k^-1 by Fermat (n is prime), in constant time.
    Bn kInv = bn(), nMinus2 = bn();
    BN_copy(nMinus2.get(), c.n.get());
    BN_sub_word(nMinus2.get(), 2);
    BN_mod_exp_mont_consttime(kInv.get(), k.get(), nMinus2.get(), c.n.get(), ctx.get(), nullptr);

    Bn s = bn();
    BN_mod_mul(s.get(), r.get(), d.get(), c.n.get(), ctx.get());
    BN_mod_add(s.get(), s.get(), e.get(), c.n.get(), ctx.get());
    BN_mod_mul(s.get(), s.get(), kInv.get(), c.n.get(), ctx.get());
    if (BN_is_zero(r.get()) || BN_is_zero(s.get()))
        throw P256Error(QStringLiteral("a secret number that signs nothing"));
    return bytes32(r.get()) + bytes32(s.get());
}

bool P256::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 33 || signature.size() != 64)
        return false;
    const Curve &c = curve();
    Bn r = bnOf(signature.left(32)), s = bnOf(signature.mid(32));
    if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), c.n.get()) >= 0
        || BN_cmp(s.get(), c.n.get()) >= 0)
        return false;
    Field f;
    Point q;
    if (!f.decompress(publicKey, q))
        return false;
    Bn e = bnOf(sha256::sha256(message));
    Bn w = bn(), u1 = bn(), u2 = bn();
    if (!BN_mod_inverse(w.get(), s.get(), c.n.get(), f.ctx()))
        return false;
    BN_mod_mul(u1.get(), e.get(), w.get(), c.n.get(), f.ctx());
    BN_mod_mul(u2.get(), r.get(), w.get(), c.n.get(), f.ctx());
    const Point R = bothTimes(f, u1.get(), u2.get(), q);
    if (R.atInfinity())
        return false;
    Bn x = f.affineX(R);
    BN_nnmod(x.get(), x.get(), c.n.get(), f.ctx());
    return BN_cmp(x.get(), r.get()) == 0;
}

QByteArray P256::publicOf(const QByteArray &secret)
{
    Ctx ctx(BN_CTX_new());
    Bn d = bnOf(secret);
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    BN_nnmod(d.get(), d.get(), curve().n.get(), ctx.get());
    Bn x = bn(), y = bn();
    if (BN_is_zero(d.get()) || !secretTimesG(d.get(), x.get(), y.get()))
        throw P256Error(QStringLiteral("a secret number with no public key"));
    QByteArray out(1, BN_is_odd(y.get()) ? '\x03' : '\x02');
    return out + bytes32(x.get());
}

bool P256::isKey(const QByteArray &bytes)
{
    Field f;
    Point q;
    return f.decompress(bytes, q);
}

} // namespace quorvel::relay

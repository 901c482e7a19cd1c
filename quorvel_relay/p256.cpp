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

struct MontFree { void operator()(BN_MONT_CTX *m) const { BN_MONT_CTX_free(m); } };

// Field arithmetic modulo p. Point coordinates live in Montgomery form
// (x·R mod p), so products need no division; sums and differences are the
// same in either form.
class Field {
public:
    Field() : _ctx(BN_CTX_new()), _mont(BN_MONT_CTX_new())
    {
        BN_MONT_CTX_set(_mont.get(), p(), _ctx.get());
    }
    BN_CTX *ctx() const { return _ctx.get(); }
    const BIGNUM *p() const { return curve().p.get(); }

    void mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_mul_montgomery(r, a, b, _mont.get(), ctx()); }
    void sqr(BIGNUM *r, const BIGNUM *a) const { BN_mod_mul_montgomery(r, a, a, _mont.get(), ctx()); }
    void toMont(BIGNUM *r, const BIGNUM *a) const { BN_to_montgomery(r, a, _mont.get(), ctx()); }
    void fromMont(BIGNUM *r, const BIGNUM *a) const { BN_from_montgomery(r, a, _mont.get(), ctx()); }
    Point toMont(const Point &pt) const
    {
        Point out;
        toMont(out.x.get(), pt.x.get());
        toMont(out.y.get(), pt.y.get());
        toMont(out.z.get(), pt.z.get());
        return out;
    }
    void add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_add_quick(r, a, b, p()); }
    void sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b) const { BN_mod_sub_quick(r, a, b, p()); }
    void twice(BIGNUM *r, const BIGNUM *a) const { BN_mod_lshift1_quick(r, a, p()); }

    // r = 2·a; r may be a.
    void dbl(Point &r, const Point &a) const
    {
        if (a.atInfinity() || BN_is_zero(a.y.get())) {
            r = Point();
            return;
        }
        BIGNUM *delta = _t[0].get(), *gamma = _t[1].get(), *beta = _t[2].get(), *alpha = _t[3].get(),
               *t1 = _t[4].get(), *t2 = _t[5].get(), *x = _t[6].get(), *y = _t[7].get(), *z = _t[8].get();
        sqr(delta, a.z.get());
        sqr(gamma, a.y.get());
        mul(beta, a.x.get(), gamma);
        sub(t1, a.x.get(), delta);
        add(t2, a.x.get(), delta);
        mul(t1, t1, t2);
        twice(alpha, t1);
        add(alpha, alpha, t1);
        // X' = alpha^2 - 8 beta
        sqr(x, alpha);
        BN_mod_lshift_quick(t1, beta, 3, p());
        sub(x, x, t1);
        // Z' = (Y + Z)^2 - gamma - delta
        add(t1, a.y.get(), a.z.get());
        sqr(z, t1);
        sub(z, z, gamma);
        sub(z, z, delta);
        // Y' = alpha (4 beta - X') - 8 gamma^2
        BN_mod_lshift_quick(t1, beta, 2, p());
        sub(t1, t1, x);
        mul(y, alpha, t1);
        sqr(t2, gamma);
        BN_mod_lshift_quick(t2, t2, 3, p());
        sub(y, y, t2);
        BN_copy(r.x.get(), x);
        BN_copy(r.y.get(), y);
        BN_copy(r.z.get(), z);
    }

    // r = a + b; r may be a or b.
    void add(Point &r, const Point &a, const Point &b) const
    {
        if (a.atInfinity()) {
            r = b;
            return;
        }
        if (b.atInfinity()) {
            if (&r != &a)
                r = a;
            return;
        }
        BIGNUM *z1s = _t[0].get(), *z2s = _t[1].get(), *u1 = _t[2].get(), *u2 = _t[3].get(), *s1 = _t[4].get(),
               *s2 = _t[5].get(), *h = _t[6].get(), *rr = _t[7].get();
        sqr(z1s, a.z.get());
        sqr(z2s, b.z.get());
        mul(u1, a.x.get(), z2s);
        mul(u2, b.x.get(), z1s);
        mul(s1, a.y.get(), z2s);
        mul(s1, s1, b.z.get());
        mul(s2, b.y.get(), z1s);
        mul(s2, s2, a.z.get());
        sub(h, u2, u1);
        sub(rr, s2, s1);
        if (BN_is_zero(h)) {
            if (BN_is_zero(rr))
                dbl(r, a);
            else
                r = Point();
            return;
        }
        BIGNUM *h2 = _t[8].get(), *h3 = _t[9].get(), *u1h2 = _t[10].get(), *t = _t[11].get(), *x = _t[12].get(),
               *y = _t[13].get(), *z = _t[14].get();
        sqr(h2, h);
        mul(h3, h2, h);
        mul(u1h2, u1, h2);
        sqr(x, rr);
        sub(x, x, h3);
        twice(t, u1h2);
        sub(x, x, t);
        sub(t, u1h2, x);
        mul(y, rr, t);
        mul(t, s1, h3);
        sub(y, y, t);
        mul(z, a.z.get(), b.z.get());
        mul(z, z, h);
        BN_copy(r.x.get(), x);
        BN_copy(r.y.get(), y);
        BN_copy(r.z.get(), z);
    }

    Point doubled(const Point &pt) const
    {
        Point out;
        dbl(out, pt);
        return out;
    }
    Point added(const Point &a, const Point &b) const
    {
        Point out;
        add(out, a, b);
        return out;
    }

    // Affine x (plain form) of a Montgomery-form point not at infinity.
    Bn affineX(const Point &pt) const
    {
        Bn z = bn(), x = bn(), zi = bn();
        fromMont(z.get(), pt.z.get());
        fromMont(x.get(), pt.x.get());
        BN_mod_inverse(zi.get(), z.get(), p(), ctx());
        BN_mod_sqr(zi.get(), zi.get(), p(), ctx());
        BN_mod_mul(x.get(), x.get(), zi.get(), p(), ctx());
        return x;
    }

    // Makes a Montgomery-form point affine (Z = 1 in Montgomery form).
    void toAffine(Point &pt) const
    {
        Point plain;
        fromMont(plain.x.get(), pt.x.get());
        fromMont(plain.y.get(), pt.y.get());
        fromMont(plain.z.get(), pt.z.get());
        Bn zi = bn(), zi2 = bn(), zi3 = bn();
        BN_mod_inverse(zi.get(), plain.z.get(), p(), ctx());
        BN_mod_sqr(zi2.get(), zi.get(), p(), ctx());
        BN_mod_mul(zi3.get(), zi2.get(), zi.get(), p(), ctx());
        BN_mod_mul(plain.x.get(), plain.x.get(), zi2.get(), p(), ctx());
        BN_mod_mul(plain.y.get(), plain.y.get(), zi3.get(), p(), ctx());
        BN_one(plain.z.get());
        pt = toMont(plain);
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
        BN_mod_sqr(c.get(), x.get(), p(), ctx());
        BN_mod_mul(c.get(), c.get(), x.get(), p(), ctx());
        BN_mod_mul(t.get(), x.get(), curve().three.get(), p(), ctx());
        sub(c.get(), c.get(), t.get());
        add(c.get(), c.get(), curve().b.get());
        BN_mod_exp(y.get(), c.get(), curve().sqrtExp.get(), p(), ctx());
        BN_mod_sqr(t.get(), y.get(), p(), ctx());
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
    std::unique_ptr<BN_MONT_CTX, MontFree> _mont;
    std::array<Bn, 15> _t = [] {
        std::array<Bn, 15> t;
        for (auto &b : t)
            b = bn();
        return t;
    }();
};

// 0·G to 15·G, affine, made once.
const std::array<Point, 16> &gTable()
{
    static const std::array<Point, 16> table = [] {
        Field f;
        std::array<Point, 16> t;
        Point plain;
        BN_copy(plain.x.get(), curve().gx.get());
        BN_copy(plain.y.get(), curve().gy.get());
        BN_one(plain.z.get());
        const Point g = f.toMont(plain);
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
    qt[1] = f.toMont(q);
    const Point &qm = qt[1];
    for (int i = 2; i < 16; ++i)
        qt[i] = (i % 2) ? f.added(qt[i - 1], qm) : f.doubled(qt[i / 2]);
    const auto &gt = gTable();
    const QByteArray a = bytes32(u1), b = bytes32(u2);
    Point acc;
    for (int i = 0; i < 64; ++i) {
        if (!acc.atInfinity())
            for (int k = 0; k < 4; ++k)
                f.dbl(acc, acc);
        if (int d = digitAt(a, i))
            f.add(acc, acc, gt[d]);
        if (int d = digitAt(b, i))
            f.add(acc, acc, qt[d]);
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

#pragma once

#include <QByteArray>

#include <cstdint>

namespace stelvane::crypto {

// Keccak-f[1600] sponge with the rate and domain byte given by the caller.
// Data goes in by pieces; output comes out by pieces of any length.
class Keccak {
public:
    // rate in bytes (a multiple of 8, at most 200); pad is the domain byte
    // (0x06 for SHA-3, 0x1F for SHAKE, 0x01 for the original Keccak).
    Keccak(int rate, uint8_t pad);

    static Keccak sha3_256() { return Keccak(136, 0x06); }
    static Keccak sha3_512() { return Keccak(72, 0x06); }
    static Keccak shake128() { return Keccak(168, 0x1F); }
    static Keccak shake256() { return Keccak(136, 0x1F); }

    // Absorbing after output was read throws CryptoStateError.
    void absorb(const QByteArray &bytes) { absorb(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size()); }
    void absorb(const uint8_t *data, size_t length);
    void absorbByte(uint8_t byte);

    // Fills the buffer with the next output bytes.
    void squeeze(QByteArray &out) { squeeze(reinterpret_cast<uint8_t *>(out.data()), out.size()); }
    void squeeze(uint8_t *out, size_t length);
    QByteArray read(qsizetype n);

    static QByteArray sha3_256Of(const QByteArray &bytes);
    static QByteArray sha3_512Of(const QByteArray &bytes);
    // Keccak-256 with the original padding (0x01), as EVM chains use it.
    static QByteArray keccak256Of(const QByteArray &bytes);

    // One Keccak-f[1600] permutation over 25 lanes.
    static void permute(uint64_t lanes[25]);
    // Four independent permutations at once; lanes[i][s] is lane i of state s.
    static void permute4(uint64_t lanes[25][4]);

private:
    void finish();

    uint64_t _lanes[25] = {};
    uint8_t _buffer[200] = {};
    int _rate;
    int _position = 0;
    uint8_t _pad;
    bool _squeezing = false;
};

} // namespace stelvane::crypto

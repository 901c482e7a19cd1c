/*
 * Searches this process's writable mappings for byte patterns by reading /proc/self/mem piece by
 * piece. Both entry points turn away empty or oversized input, place the needles in the tail of a
 * mapped buffer and pass it to scanFor, which reads memory into the front, collects the hits and
 * disposes of the buffer. An empty list also comes back when the input was turned away or no
 * buffer could be mapped.
 */
#include "stelvane_base/testing/memory_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace stelvane::testing {

namespace {

// A read fills at most one chunk plus one room. The needles start after both, at offset 1048576 +
// 4096 = 1052672, so no read overwrites them.
constexpr size_t kScanChunk = size_t(1) << 20, kScanRoom = 4096, kScanTotal = kScanChunk + 2 * kScanRoom;

// A reading buffer whose last pages hold the needles.
char *scanBuffer() {
    auto *buffer = static_cast<char *>(mmap(nullptr, kScanTotal, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    return buffer == MAP_FAILED ? nullptr : buffer;
}

// Where writable memory holds any of the needles (which stand in the
// buffer), the buffer and [own, own + ownSize) aside; wipes and unmaps the
// buffer after.
QList<quintptr> scanFor(char *buffer, std::initializer_list<std::pair<const char *, size_t>> needles, quintptr own,
                        size_t ownSize) {
    const auto ours = [&](quintptr at) {
        return (at >= quintptr(buffer) && at < quintptr(buffer) + kScanTotal) || (at >= own && at < own + ownSize);
    };
    QList<quintptr> found;
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    std::string line;
    while (mem >= 0 && std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, perms) != 3 || perms[0] != 'r' || perms[1] != 'w' ||
            line.find("[vvar]") != std::string::npos)
            continue;
        // Each read runs one room past the step, so a needle that straddles a chunk's end is still
        // matched whole. Hits starting in that overlap are dropped, since the next step finds them
        // again: one at from + 1048580 is reported once, at offset 4 of the second chunk.
        for (unsigned long at = from; at < to; at += kScanChunk) {
            const ssize_t got = pread(mem, buffer, std::min<size_t>(kScanChunk + kScanRoom, to - at), off_t(at));
            if (got <= 0)
                break;
            for (const auto &[needle, n] : needles)
                for (char *hit = buffer; (hit = static_cast<char *>(memmem(hit, size_t(got) - size_t(hit - buffer),
                                                                            needle, n)));
                     ++hit)
                    if (size_t(hit - buffer) < kScanChunk && !ours(at + quintptr(hit - buffer)))
                        found << quintptr(at + quintptr(hit - buffer));
        }
    }
    if (mem >= 0)
        ::close(mem);
    // The buffer still holds the needles and the last memory read. A plain memset just before
    // munmap could be optimised away; explicit_bzero is not.
    explicit_bzero(buffer, kScanTotal);
    munmap(buffer, kScanTotal);
    return found;
}

} // namespace

QList<quintptr> copiesInMemory(const QString &text) {
    const size_t chunk = kScanChunk, room = kScanRoom;
    // memmem matches an empty needle anywhere, hence the zero test. A UTF-16 unit takes 2 bytes
    // here and at most 3 more as UTF-8, so allowing 6 per unit keeps both needles inside the tail:
    // 682 units pass, 683 do not.
    const size_t n16 = size_t(text.size()) * 2;
    if (n16 == 0 || n16 * 3 > room)
        return {};
    char *buffer = scanBuffer();
    if (!buffer)
        return {};
    char *u16 = buffer + chunk + room;
    // constData, not utf16: that would move a literal's text into the heap,
    // so the caller's value would share a buffer a later wipe zeroes.
    std::memcpy(u16, text.constData(), n16);
    // Encoded by hand straight into the buffer, because toUtf8 would put another copy of the text
    // on the heap for the scan to find. U+20AC, for example, takes the three-byte branch and
    // becomes E2 82 AC.
    char *u8 = u16 + n16;
    size_t n8 = 0;
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c < 0x80) {
            u8[n8++] = char(c);
        } else if (c < 0x800) {
            u8[n8++] = char(0xC0 | (c >> 6));
            u8[n8++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            u8[n8++] = char(0xE0 | (c >> 12));
            u8[n8++] = char(0x80 | ((c >> 6) & 0x3F));
            u8[n8++] = char(0x80 | (c & 0x3F));
        } else {
            u8[n8++] = char(0xF0 | (c >> 18));
            u8[n8++] = char(0x80 | ((c >> 12) & 0x3F));
            u8[n8++] = char(0x80 | ((c >> 6) & 0x3F));
            u8[n8++] = char(0x80 | (c & 0x3F));
        }
    }
    return scanFor(buffer, {{u16, n16}, {u8, n8}}, quintptr(text.constData()), n16);
}

QList<quintptr> bytesInMemory(const QByteArray &bytes) {
    const size_t n = size_t(bytes.size());
    if (n == 0 || n > kScanRoom)
        return {};
    char *buffer = scanBuffer();
    if (!buffer)
        return {};
    char *needle = buffer + kScanChunk + kScanRoom;
    std::memcpy(needle, bytes.constData(), n);
    return scanFor(buffer, {{needle, n}}, quintptr(bytes.constData()), n);
}

} // namespace stelvane::testing

/*
 * Encodes a QImage to JPEG bytes in memory with libjpeg, one scanline at a time.
 */
#include "quorvel_messaging/kinds/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace quorvel {

namespace {

// libjpeg requires that error_exit never returns; its default ends the process, so this one
// throws.
[[noreturn]] void jpegFailed(j_common_ptr) { throw std::runtime_error("the picture could not be encoded"); }

} // namespace

QByteArray jpegOf(const QImage &picture, int quality, bool wholeChroma) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    errors.error_exit = jpegFailed;
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(rgb.width());
    c.image_height = JDIMENSION(rgb.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // The defaults give luma factors of 2 by 2, which halves the chroma; 1 by 1 throughout keeps
    // it whole. This must follow jpeg_set_defaults, which resets the factors.
    if (wholeChroma)
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocates this buffer with malloc, and destroying the compressor leaves it to
    // the caller.
    std::free(out);
    return bytes;
}

} // namespace quorvel

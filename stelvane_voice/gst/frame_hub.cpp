#include "stelvane_voice/gst/frame_hub.h"

#include <gst/gst.h>
#include <gst/video/video.h>

namespace stelvane::voice::gst {

void FrameHub::offer(QImage frame, QSize source)
{
    ++_offered;
    std::lock_guard guard(_lock);
    _source = source.isValid() ? source : frame.size();
    _newest = std::move(frame);
    if (_posted)
        return;
    _posted = true;
    QMetaObject::invokeMethod(this, &FrameHub::deliver, Qt::QueuedConnection);
}

void FrameHub::deliver()
{
    {
        std::lock_guard guard(_lock);
        _posted = false;
    }
    ++_delivered;
    Q_EMIT frameReady();
}

QImage FrameHub::frame() const
{
    std::lock_guard guard(_lock);
    return _newest;
}

QSize FrameHub::size() const
{
    std::lock_guard guard(_lock);
    return _newest.size();
}

QSize FrameHub::sourceSize() const
{
    std::lock_guard guard(_lock);
    return _source;
}

void FrameHub::want(const void *viewer, QSize devicePixels)
{
    _viewers[viewer] = devicePixels;
    rewant();
}

void FrameHub::unwant(const void *viewer)
{
    _viewers.erase(viewer);
    rewant();
}

void FrameHub::rewant()
{
    // The largest box; one viewer without a size wants whole pictures.
    QSize box(0, 0);
    bool whole = _viewers.empty();
    for (const auto &[viewer, size] : _viewers) {
        if (size.isEmpty())
            whole = true;
        box = box.expandedTo(size);
    }
    std::lock_guard guard(_lock);
    _wanted = whole ? QSize() : box;
}

QSize FrameHub::wanted() const
{
    std::lock_guard guard(_lock);
    return _wanted;
}

QSize FrameHub::shrunk(QSize picture, QSize cover)
{
    if (cover.isEmpty() || picture.isEmpty())
        return picture;
    const QSize fitted = picture.scaled(cover, Qt::KeepAspectRatioByExpanding);
    if (fitted.width() >= picture.width() || fitted.height() >= picture.height())
        return picture;
    return fitted;
}

QImage FrameHub::imageOf(GstSample *sample, QSize cover, QSize *source)
{
    GstVideoInfo info;
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstCaps *caps = sample ? gst_sample_get_caps(sample) : nullptr;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx)
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // BGRx in memory is Qt's RGB32 on a little-endian machine.
    const QImage mapped(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                        GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    if (source)
        *source = mapped.size();
    const QSize to = shrunk(mapped.size(), cover);
    // Shrunk here, on the streaming thread, by the nearest pixel as the views
    // drew it before (a filtered shrink costs more than the whole picture is
    // worth at 30 a second); either way a picture of its own.
    QImage out = to == mapped.size() ? mapped.copy() : mapped.scaled(to, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    gst_video_frame_unmap(&frame);
    return out;
}

} // namespace stelvane::voice::gst

#include "stelvane_voice/gst/frame_hub.h"

#include <gst/gst.h>
#include <gst/video/video.h>

namespace stelvane::voice::gst {

void FrameHub::offer(QImage frame)
{
    ++_offered;
    std::lock_guard guard(_lock);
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

QImage FrameHub::imageOf(GstSample *sample)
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
    QImage out = QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                        GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32)
                     .copy();
    gst_video_frame_unmap(&frame);
    return out;
}

} // namespace stelvane::voice::gst

/*
 * Grabs a top-level widget's current rendering, converts it into the X visual's own pixel layout
 * and byte order, uploads it to a server pixmap and makes that the window's background, so the X
 * server paints it while the event loop is blocked. ShowPaintedByTheServer shows the window before
 * it checks for an X connection and a native window. EndPaintedByTheServer sets the background
 * back to none. No state is kept between calls.
 */
#include "platform/ServerPaintedWindow.h"

#include <QtCore/QtEndian>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kt {
namespace {

// xcb allocates its replies with malloc, and the caller releases them with free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* Connection()
{
    // Null when there is no application or Qt runs on a platform other than X11; both public
    // functions then stop before any xcb call.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

const xcb_visualtype_t* VisualType(xcb_connection_t* c, xcb_visualid_t id)
{
    // Searches every depth of every screen and returns the first visual with that id, or null when
    // none has it.
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == id)
                    return v.data;
    return nullptr;
}

// The bits of a pixel of that depth, where the server keeps them in 32.
bool ThirtyTwoBitPixels(xcb_connection_t* c, std::uint8_t depth)
{
    // The first pixmap format listed for the depth decides; a depth with no format gives false.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel == 32;
    return false;
}

// An 8-bit channel put where the visual's mask says.
std::uint32_t Channel(int value, std::uint32_t mask)
{
    // Needed because with no bits set the shift loop below would never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & (1u << shift)))
        ++shift;
    const std::uint32_t top = mask >> shift;
    // Rounds to the nearest step. For example, mask 0xF800 gives shift 11 and top 31, so 255 maps
    // to 31 and 128 to (3968+127)/255 = 16.
    return ((std::uint32_t(value) * top + 127) / 255) << shift;
}

// The window's picture made its background; false where it cannot be.
bool SetPictureAsBackground(xcb_connection_t* c, xcb_window_t id, QWidget& window)
{
    // With a null error pointer, a failed request gives a null reply, and either null reply gives
    // false.
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!geometry || !attributes || geometry->width == 0 || geometry->height == 0
        || !ThirtyTwoBitPixels(c, geometry->depth))
        return false;
    const xcb_visualtype_t* visual = VisualType(c, attributes->visual);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return false;

    const int width = geometry->width;
    const int height = geometry->height;
    // Renders the widget now, without waiting for a pending paint; RGB32 makes each scanline an
    // array of QRgb.
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Bits that no colour uses are alpha in a window of depth 32: opaque.
    const std::uint32_t colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    // For example, depth 32 with masks 0xFF0000, 0xFF00 and 0xFF gives 0xFF000000; at other depths
    // no extra bits are set.
    const std::uint32_t opaque = geometry->depth == 32 ? ~colours : 0;
    const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Starts as opaque black, so any part of the window that the grab does not cover still gets
    // defined pixels.
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), opaque);
    for (int y = 0; y < std::min(height, picture.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < std::min(width, picture.width()); ++x) {
            const QRgb rgb = line[x];
            const std::uint32_t value = Channel(qRed(rgb), visual->red_mask) | Channel(qGreen(rgb), visual->green_mask)
                                        | Channel(qBlue(rgb), visual->blue_mask) | opaque;
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                lsbFirst ? qToLittleEndian(value) : qToBigEndian(value);
        }
    }

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, geometry->depth, pixmap, id, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands of rows, each within the largest request the server takes.
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The maximum request length counts 4-byte units, and 64 bytes are kept for the header. For
    // example, 65535 units and a width of 1000 give 262076 bytes at 4000 per row, so bands of 65
    // rows.
    const std::size_t largest = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int band = int(std::max<std::size_t>(1, largest / rowBytes));
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width), std::uint16_t(rows), 0,
                      std::int16_t(y), 0, geometry->depth, std::uint32_t(rowBytes * std::size_t(rows)),
                      reinterpret_cast<const std::uint8_t*>(pixels.data() + std::size_t(y) * std::size_t(width)));
    }
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &pixmap);
    // The window keeps its background; the pixmap's name goes.
    xcb_free_pixmap(c, pixmap);
    // Painted now where the window is on the screen already.
    xcb_clear_area(c, 0, id, 0, 0, 0, 0);
    return true;
}

} // namespace

bool ShowPaintedByTheServer(QWidget& window)
{
    // Shown first: Qt may make the window anew on the server as it shows it.
    if (!window.isVisible())
        window.show();
    xcb_connection_t* c = Connection();
    const QWindow* handle = window.windowHandle();
    // Short-circuits, so the picture is handed over only for a top-level widget with a native
    // window on an X connection.
    const bool painted = c && window.isWindow() && handle && handle->handle()
                         && SetPictureAsBackground(c, static_cast<xcb_window_t>(handle->winId()), window);
    // Flushed even when nothing was painted, so the show request itself reaches the server at
    // once.
    if (c)
        xcb_flush(c);
    return painted;
}

void EndPaintedByTheServer(QWidget& window)
{
    xcb_connection_t* c = Connection();
    const QWindow* handle = window.windowHandle();
    if (!c || !window.isWindow() || !handle || !handle->handle())
        return;
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(handle->winId()), XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(c);
}

} // namespace kt

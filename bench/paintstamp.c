/* paintstamp: preloaded into a Qt program by mapwait --paint, notes when the
 * program first puts pixels into each of its windows: the first frame Qt's
 * backing store flushes to the X server, the moment a user sees the window's
 * contents rather than its background.
 *
 * Appends "<CLOCK_MONOTONIC ms> <drawable>" once per drawable to the file
 * named by PAINTSTAMP_LOG; the calls themselves go on to libxcb unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

enum { kMaxDrawables = 64 };
static uint32_t stamped[kMaxDrawables];
static int stampedCount;

static void stamp(uint32_t drawable)
{
    for (int i = 0; i < stampedCount; ++i)
        if (stamped[i] == drawable)
            return;
    if (stampedCount == kMaxDrawables)
        return;
    stamped[stampedCount++] = drawable;
    const char* path = getenv("PAINTSTAMP_LOG");
    if (!path)
        return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    int n = snprintf(line, sizeof line, "%.3f %u\n", t.tv_sec * 1000.0 + t.tv_nsec / 1e6, drawable);
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write(fd, line, (size_t)n) != n) {
            /* A lost stamp shows as a missing paint time. */
        }
        close(fd);
    }
}

/* The next definition of `name`: libxcb-shm comes in with Qt's platform
 * plugin, outside the global scope RTLD_NEXT searches. */
static void* next(const char* name, const char* library)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            symbol = dlsym(handle, name);
    }
    if (!symbol) {
        fprintf(stderr, "paintstamp: %s not found\n", name);
        abort();
    }
    return symbol;
}

/* Qt's X11 backing store flushes through one of these, with the window as
 * the drawable: shared memory when the server offers it, plain requests
 * otherwise. */
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y,
                                    uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
                                    uint8_t depth, uint8_t format, uint8_t send_event, uint32_t shmseg,
                                    uint32_t offset)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                     uint8_t, uint32_t, uint32_t);
    if (!real)
        real = next("xcb_shm_put_image", "libxcb-shm.so.0");
    stamp(drawable);
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y,
                depth, format, send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                uint16_t width, uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad,
                                uint8_t depth, uint32_t data_len, const uint8_t* data)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                     uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
    if (!real)
        real = next("xcb_put_image", "libxcb.so.1");
    stamp(drawable);
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

/* Without shared memory the frame goes to a pixmap first and is copied in. */
xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src_drawable, xcb_drawable_t dst_drawable,
                                xcb_gcontext_t gc, int16_t src_x, int16_t src_y, int16_t dst_x, int16_t dst_y,
                                uint16_t width, uint16_t height)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t, xcb_gcontext_t, int16_t,
                                     int16_t, int16_t, int16_t, uint16_t, uint16_t);
    if (!real)
        real = next("xcb_copy_area", "libxcb.so.1");
    if (src_drawable != dst_drawable)
        stamp(dst_drawable);
    return real(c, src_drawable, dst_drawable, gc, src_x, src_y, dst_x, dst_y, width, height);
}

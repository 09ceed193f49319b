/* The floor for any X client: a 600 x 500 window filled with one colour on
 * its first Expose, then waits to be killed. */
#include <X11/Xlib.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, 600, 500, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    GC gc = XCreateGC(display, window, 0, NULL);
    XSetForeground(display, gc, 0x1A86D2);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XFillRectangle(display, window, gc, 0, 0, 600, 500);
            XFlush(display);
        }
    }
}

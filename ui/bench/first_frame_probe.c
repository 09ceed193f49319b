/* Times a window program from exec to its first painted frame, as the X
 * server sees it.
 *
 *   first-frame-probe PROGRAM [ARGS...]
 *
 * Watches the root window for a new top-level window to be mapped, then
 * reads a row of that window's pixels back from the server until one of them
 * is no longer black: the first frame has reached the screen. Prints the
 * milliseconds from just before exec to then, and ends the program. Run it
 * on a private X server with a black root (Xvfb -br) and no window manager,
 * so that a mapped window is a direct child of the root and shows black
 * until its owner paints.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

/* Whether any pixel of the window's middle row is not black. */
static int painted(Display* display, Window window, int width, int height) {
    XImage* row = XGetImage(display, window, 0, height / 2, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (row == NULL) {
        return 0; /* gone or not viewable yet */
    }
    int found = 0;
    for (int x = 0; x < width && !found; ++x) {
        found = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
    }
    XDestroyImage(row);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first-frame-probe PROGRAM [ARGS...]\n");
        return 2;
    }
    /* Right after the last run's program was killed the server now and then
     * turns a new client away; a few tries get past that. */
    Display* display = NULL;
    for (int tries = 0; display == NULL && tries < 50; ++tries) {
        display = XOpenDisplay(NULL);
        if (display == NULL) {
            struct timespec pause = {0, 10000000};
            nanosleep(&pause, NULL);
        }
    }
    if (display == NULL) {
        fprintf(stderr, "first-frame-probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        perror("first-frame-probe: exec");
        _exit(127);
    }
    if (child < 0) {
        perror("first-frame-probe: fork");
        return 2;
    }

    Window window = None;
    int width = 0;
    int height = 0;
    double elapsed = -1;
    const double give_up = start + 20000;
    while (elapsed < 0 && now_ms() < give_up) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "first-frame-probe: %s ended before its first frame\n", argv[1]);
            return 1;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && window == None && !event.xmap.override_redirect) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, event.xmap.window, &a) != 0) {
                    window = event.xmap.window;
                    width = a.width;
                    height = a.height;
                }
            }
        }
        if (window != None && painted(display, window, width, height)) {
            elapsed = now_ms() - start;
            break;
        }
        /* Often enough for a tenth of a millisecond's resolution on the
         * median, rarely enough to leave the server to the program. */
        struct timespec pause = {0, 200000};
        nanosleep(&pause, NULL);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    if (elapsed < 0) {
        fprintf(stderr, "first-frame-probe: no frame from %s within 20 s\n", argv[1]);
        return 1;
    }
    printf("%.2f\n", elapsed);
    return 0;
}

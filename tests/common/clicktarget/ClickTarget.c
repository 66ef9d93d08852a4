/* A plain X program for the desktop tests: the "program below" an overlay. It opens one
 * window of a given place, size and colour and writes every pointer event it receives, one
 * line each, to a file (flushed at once, so a test can read it while the program runs):
 *   ready
 *   press <button> <x> <y> <server time ms>
 *   release <button> <x> <y> <time>
 *   motion <x> <y> <time>            (only while a button is held)
 * Usage: chalkon-clicktarget X Y W H RRGGBB LOGFILE [managed]
 * The window is override-redirect so that it lands exactly where asked, whatever the window
 * manager does; it exits on SIGTERM. With "managed" it is an ordinary window that the window
 * manager frames, focuses and raises on a click (as it does every program's): the log then
 * says where it landed, "at <x> <y>" (root coordinates of its top-left), before "ready". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile sig_atomic_t quit = 0;
static void on_term(int sig) { (void)sig; quit = 1; }

int main(int argc, char** argv) {
    if (argc != 7 && !(argc == 8 && strcmp(argv[7], "managed") == 0)) {
        fprintf(stderr, "usage: %s X Y W H RRGGBB LOGFILE [managed]\n", argv[0]);
        return 2;
    }
    const int managed = argc == 8;
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const unsigned w = (unsigned)atoi(argv[3]), h = (unsigned)atoi(argv[4]);
    const unsigned long rgb = strtoul(argv[5], NULL, 16);
    FILE* log = fopen(argv[6], "w");
    if (!log) return 1;
    setvbuf(log, NULL, _IOLBF, 0);
    signal(SIGTERM, on_term);

    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) return 1;
    const int screen = DefaultScreen(dpy);
    XSetWindowAttributes attrs;
    memset(&attrs, 0, sizeof attrs);
    attrs.override_redirect = managed ? False : True;
    attrs.background_pixel = rgb; /* TrueColor 24-bit: the pixel is the RGB value */
    attrs.event_mask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask | StructureNotifyMask;
    Window win = XCreateWindow(dpy, RootWindow(dpy, screen), x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XStoreName(dpy, win, "chalkon-clicktarget");
    if (managed) {
        XSizeHints hints;
        memset(&hints, 0, sizeof hints);
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = (int)w;
        hints.height = (int)h;
        XSetWMNormalHints(dpy, win, &hints);
    }
    XMapRaised(dpy, win);
    XSync(dpy, False);
    if (managed) {
        XEvent ev;
        do XNextEvent(dpy, &ev);
        while (ev.type != MapNotify);
        XSync(dpy, False);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(dpy, win, RootWindow(dpy, screen), 0, 0, &rx, &ry, &child);
        fprintf(log, "at %d %d\n", rx, ry);
    }
    fprintf(log, "ready\n");

    const int fd = ConnectionNumber(dpy);
    while (!quit) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ButtonPress)
                fprintf(log, "press %u %d %d %lu\n", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y, ev.xbutton.time);
            else if (ev.type == ButtonRelease)
                fprintf(log, "release %u %d %d %lu\n", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y, ev.xbutton.time);
            else if (ev.type == MotionNotify)
                fprintf(log, "motion %d %d %lu\n", ev.xmotion.x, ev.xmotion.y, ev.xmotion.time);
        }
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        struct timeval tv = {0, 200000};
        select(fd + 1, &in, NULL, NULL, &tv);
    }
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    fclose(log);
    return 0;
}

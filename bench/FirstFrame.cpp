// Starts a program and reports how long after its start its window first
// shows a painted console: the X server's damage reports say when anything is
// drawn into a top-level window, and after each one the pixel at the given
// window point is read back. Timing from the inside of the X server, so no
// screenshot polling adds its own delay.
//
//   first_frame TITLE X Y TIMEOUT_MS -- PROGRAM [ARGS...]
//
// Prints "PID MILLISECONDS" once the pixel's red exceeds its blue by more than
// 5 of 255 (the console's wood, also under the dimmed start-up overlay) in a
// window named TITLE, then exits leaving the program running (its output goes
// to /dev/null). Exits 1 when the
// time runs out (the program is killed) and 2 on a bad command line.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// Windows come and go while the program starts; requests on a gone one fail
// harmlessly.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool hasTitle(Display* display, Window window, const std::string& title)
{
    // The title may be set as UTF-8, which XFetchName does not return.
    XTextProperty name {};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr)
        return false;
    const bool same = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return same;
}

bool showsWood(Display* display, Window window, int x, int y)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable
        || attributes.width <= x || attributes.height <= y)
        return false;
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return mask == 0 ? 0.0 : double((pixel >> shift) & mask) / double(mask);
    };
    const double red = channel(image->red_mask);
    const double blue = channel(image->blue_mask);
    XDestroyImage(image);
    return red - blue > 5.0 / 255.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: %s TITLE X Y TIMEOUT_MS -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const double timeoutMs = std::atof(argv[4]);

    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_frame: no X display with the damage extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    // Watching starts before the program does, so no window is missed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        close(ConnectionNumber(display));
        // The caller reads this tool's output to its end: the program keeps none of it.
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[6], argv + 6);
        _exit(127);
    }

    std::set<Window> watched;
    const auto watch = [&](Window window) {
        if (watched.insert(window).second)
            XDamageCreate(display, window, XDamageReportNonEmpty);
    };
    while (nowMs() - start < timeoutMs) {
        if (XPending(display) == 0) {
            pollfd fd { ConnectionNumber(display), POLLIN, 0 };
            poll(&fd, 1, 20);
            if (XPending(display) == 0)
                continue;
        }
        XEvent event {};
        XNextEvent(display, &event);
        Window window = 0;
        if (event.type == CreateNotify)
            watch(event.xcreatewindow.window);
        else if (event.type == MapNotify)
            watch(window = event.xmap.window);
        else if (event.type == damageEvent + XDamageNotify) {
            const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            XDamageSubtract(display, damage->damage, None, None);
            window = damage->drawable;
        }
        if (window != 0 && hasTitle(display, window, title) && showsWood(display, window, x, y)) {
            std::printf("%d %.0f\n", int(child), nowMs() - start);
            return 0;
        }
    }
    kill(child, SIGTERM);
    std::fprintf(stderr, "first_frame: no painted window named \"%s\" within %.0f ms\n", title.c_str(), timeoutMs);
    return 1;
}

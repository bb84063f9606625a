/* mapwait: starts a program and reports how long it took until its named
 * top-level windows are viewable, and how much memory it used to get there.
 *
 *   mapwait [--names Form1,Form2] [--timeout SECONDS] [--paint LIBRARY] -- command args...
 *   prints: startup_ms=<ms from exec> peak_rss_kb=<VmHWM of the child>
 *           and with --paint: paint_ms=<ms from exec to each named window's
 *           first frame, in --names order; "-" when none came within a second>
 *
 * --paint preloads LIBRARY (paintstamp.so) into the command, which notes when
 * the program first puts pixels into each window; peak RSS is still read
 * when the windows are seen.
 *
 * Sections:
 *   [Options]   command line
 *   [Windows]   finding client windows by WM_NAME, also inside WM frames
 *   [Child]     fork/exec, peak RSS, ending the child
 *   [main]      the event loop that waits for the windows
 *
 * Exit status: 0 when all windows were seen, 2 on a timeout or an early exit
 * of the child, 1 on usage or setup errors.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* ------------------------------------------------------------ [Options] */

enum { kMaxNames = 8, kMaxWatched = 4096 };

static const char* names[kMaxNames];
static int nameCount;
static int seen[kMaxNames];
static Window seenWindow[kMaxNames];

static void usage(void)
{
    fprintf(stderr,
            "usage: mapwait [--names Form1,Form2] [--timeout SECONDS] [--paint LIBRARY] -- command args...\n");
    exit(1);
}

static void parseNames(char* list)
{
    nameCount = 0;
    for (char* name = strtok(list, ","); name && nameCount < kMaxNames; name = strtok(NULL, ","))
        names[nameCount++] = name;
}

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* ------------------------------------------------------------ [Windows] */

/* Windows disappear while we look at them (Qt and the window manager create
 * and destroy helpers all the time); such errors are expected and harmless. */
static int ignoreXErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

/* Every window that may turn out to be a client we want: created on the
 * root, or reparented into a window manager's frame. */
static Window watched[kMaxWatched];
static int watchedCount;

static void watch(Display* display, Window window)
{
    for (int i = 0; i < watchedCount; ++i)
        if (watched[i] == window)
            return;
    if (watchedCount == kMaxWatched)
        return;
    watched[watchedCount++] = window;
    /* StructureNotify brings the client's own MapNotify even after the window
   * manager has moved it into a frame; SubstructureNotify on a frame brings
   * the clients reparented into it. */
    XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask);
}

/* Qt stores WM_NAME as UTF8_STRING, which XFetchName refuses; read the
 * property whatever its type. */
static int nameIndex(Display* display, Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = NULL;
    int index = -1;
    if (XGetWindowProperty(display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &after, &value) == Success &&
        value) {
        if (format == 8)
            for (int i = 0; i < nameCount; ++i)
                if (strlen(names[i]) == count && memcmp(value, names[i], count) == 0)
                    index = i;
        XFree(value);
    }
    return index;
}

/* A client counts once it and every ancestor are mapped: a client mapped
 * inside a frame the window manager has not mapped yet is not on screen. */
static int allSeen(Display* display)
{
    for (int i = 0; i < nameCount; ++i)
        seen[i] = 0;
    for (int w = 0; w < watchedCount; ++w) {
        int index = nameIndex(display, watched[w]);
        if (index < 0)
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, watched[w], &attributes) && attributes.map_state == IsViewable) {
            seen[index] = 1;
            seenWindow[index] = watched[w];
        }
    }
    for (int i = 0; i < nameCount; ++i)
        if (!seen[i])
            return 0;
    return 1;
}

/* ------------------------------------------------------------ [Child] */

static pid_t child;

static long vmHwmKb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    fclose(status);
    return kb;
}

/* Ends the child and returns its peak RSS: VmHWM read while it still runs is
 * the peak up to the moment the windows were seen; once it is gone, only the
 * kernel's ru_maxrss is left. */
static long endChild(long hwmBeforeKill)
{
    struct rusage usage;
    int status;
    kill(child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            return hwmBeforeKill > 0 ? hwmBeforeKill : usage.ru_maxrss;
        usleep(10000);
    }
    kill(child, SIGKILL);
    if (wait4(child, &status, 0, &usage) == child && hwmBeforeKill <= 0)
        return usage.ru_maxrss;
    return hwmBeforeKill;
}

/* ------------------------------------------------------------ [Paint] */

/* Which named window `drawable` is or lies in (a form may paint through
 * native child windows), or -1. */
static int paintedName(Display* display, Window drawable)
{
    for (Window w = drawable; w;) {
        for (int i = 0; i < nameCount; ++i)
            if (w == seenWindow[i])
                return i;
        Window root, parent, *children = NULL;
        unsigned int count;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        w = parent == root ? 0 : parent;
    }
    return -1;
}

/* The first frame of each named window from the stamps the preloaded
 * library wrote, in ms from `start`; waits up to a second for the last one. */
static void paintTimes(Display* display, const char* logPath, double start, char* out, size_t size)
{
    double firstMs[kMaxNames];
    double deadline = nowMs() + 1000;
    int missing;
    do {
        missing = 0;
        for (int i = 0; i < nameCount; ++i)
            firstMs[i] = -1;
        FILE* log = fopen(logPath, "r");
        double at;
        unsigned long drawable;
        while (log && fscanf(log, "%lf %lu", &at, &drawable) == 2) {
            int i = paintedName(display, (Window)drawable);
            if (i >= 0 && firstMs[i] < 0)
                firstMs[i] = at - start;
        }
        if (log)
            fclose(log);
        for (int i = 0; i < nameCount; ++i)
            missing += firstMs[i] < 0;
        if (missing)
            usleep(5000);
    } while (missing && nowMs() < deadline);
    size_t used = (size_t)snprintf(out, size, " paint_ms=");
    for (int i = 0; i < nameCount && used < size; ++i) {
        if (firstMs[i] < 0)
            used += (size_t)snprintf(out + used, size - used, "%s-", i ? "," : "");
        else
            used += (size_t)snprintf(out + used, size - used, "%s%.1f", i ? "," : "", firstMs[i]);
    }
}

/* ------------------------------------------------------------ [main] */

int main(int argc, char** argv)
{
    char defaultNames[] = "Form1,Form2";
    double timeoutMs = 30000;
    const char* paintLibrary = NULL;
    char paintLog[64] = "";
    parseNames(defaultNames);

    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--names") == 0 && i + 1 < argc)
            parseNames(argv[++i]);
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeoutMs = atof(argv[++i]) * 1000.0;
        else if (strcmp(argv[i], "--paint") == 0 && i + 1 < argc)
            paintLibrary = argv[++i];
        else if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else
            usage();
    }
    if (i >= argc || nameCount == 0)
        usage();
    char** command = argv + i;

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "mapwait: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    Window root = DefaultRootWindow(display);
    /* Selected before the fork, so no window of the child can slip past. */
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    if (paintLibrary) {
        snprintf(paintLog, sizeof paintLog, "/tmp/mapwait-paint-%d", (int)getpid());
        unlink(paintLog);
        setenv("LD_PRELOAD", paintLibrary, 1);
        setenv("PAINTSTAMP_LOG", paintLog, 1);
    }

    double start = nowMs();
    child = fork();
    if (child < 0) {
        perror("mapwait: fork");
        return 1;
    }
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(command[0], command);
        fprintf(stderr, "mapwait: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }

    int done = 0;
    double elapsed = 0;
    struct pollfd connection = {.fd = ConnectionNumber(display), .events = POLLIN};
    while (!done) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case CreateNotify:
                watch(display, event.xcreatewindow.window);
                break;
            case ReparentNotify:
                watch(display, event.xreparent.window);
                break;
            case MapNotify:
                watch(display, event.xmap.window);
                if (allSeen(display)) {
                    elapsed = nowMs() - start;
                    done = 1;
                }
                break;
            default:
                break;
            }
            if (done)
                break;
        }
        if (done)
            break;
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "mapwait: %s exited before its windows were mapped\n", command[0]);
            return 2;
        }
        if (nowMs() - start > timeoutMs) {
            fprintf(stderr, "mapwait: timed out waiting for the windows\n");
            endChild(-1);
            return 2;
        }
        poll(&connection, 1, 50);
    }

    long hwmKb = vmHwmKb(child);
    char paint[32 * kMaxNames] = "";
    if (paintLibrary)
        paintTimes(display, paintLog, start, paint, sizeof paint);
    long peakKb = endChild(hwmKb);
    if (paintLibrary)
        unlink(paintLog);
    printf("startup_ms=%.1f peak_rss_kb=%ld%s\n", elapsed, peakKb, paint);
    XCloseDisplay(display);
    return 0;
}

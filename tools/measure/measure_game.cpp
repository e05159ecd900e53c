// measure_game: runs the real game in a real window on the X display given
// by $DISPLAY (an Xvfb: no GPU) and measures it from outside, the way a
// player's machine would see it. Used by scripts/measure.sh.
//
//   measure_game <game> <work folder> <seconds per stretch> [idle]
//
// The game starts in <work folder> (its data paths put <work
// folder>/ldata/en/ first, so a level placed there replaces a shipped one),
// with XDG_DATA_HOME=<work folder>/home (a new player) and no sound device;
// its log goes to <work folder>/game.log. Then, clicking through the window
// with events sent by the X server:
//
//   1. time from start to the first frame: the first moment a pixel of the
//      window is not black;
//   2. the new-player form, left alone: CPU share of the game's process;
//   3. the form's button (a new player's first level opens at once), then a
//      swap of two neighbouring cells every 0.3 s across the board: CPU
//      share while the balls fall and lines go;
//   4. peak resident memory (VmHWM) before the game is asked to close, and
//      the largest resident total seen (after the idle stretch, each second
//      of play, at the end) split into shared libraries, heap and the rest
//      (from /proc/<pid>/smaps).
//
// While the form is left alone it also counts wake-ups per second: context
// switches of the main thread, and of all threads (the sound thread too).
// With "idle" as a fourth argument it stops after that stretch. With
// MEASURE_SILENT=1 the game has no sound device (no music plays); the idle
// figures are named "..._silent" then, "..._music" otherwise.
//
// Prints one "name value" line per figure; exits non-zero when a step did
// not happen (the game never drew, never showed the form or the level).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Content points of the buttons and the board (the window is the content's
// size, 1024 × 768, so one point is one pixel).
constexpr int kFormButtonX = 522, kFormButtonY = 562;  // the new-player form's button
constexpr int kBoardX = 4, kBoardY = 112, kCell = 54, kCols = 17, kRows = 12;

constexpr const char* kFormLine = "WelcomeScene: asking for the first player's name";
constexpr const char* kLevelLine = "GameScene setGamePart";

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// User plus system time of a process, in seconds; -1 when it is gone.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches (voluntary and not) of one thread: each is a wake-up.
long long switchesOf(const std::string& statusPath) {
    std::istringstream in(readFile(statusPath));
    std::string line;
    long long n = 0;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atoll(line.c_str() + line.find(':') + 1);
    return n;
}

// Wake-ups so far of the main thread and of all the process's threads.
struct WakeUps {
    long long main = 0, all = 0;
};
WakeUps wakeUps(pid_t pid) {
    WakeUps w;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    w.main = switchesOf(dir + "/" + std::to_string(pid) + "/status");
    if (DIR* tasks = opendir(dir.c_str())) {
        while (const dirent* e = readdir(tasks))
            if (e->d_name[0] != '.') w.all += switchesOf(dir + "/" + e->d_name + "/status");
        closedir(tasks);
    }
    return w;
}

// Resident memory by kind, in kB, from the process's own memory map: shared
// libraries (files named *.so*), the heap (the [heap] and anonymous
// mappings) and the rest (the program, stacks, other mapped files).
struct MemorySplit {
    long libs = 0, heap = 0, other = 0;
    long total() const { return libs + heap + other; }
};
MemorySplit memorySplit(pid_t pid) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    MemorySplit m;
    std::string line;
    long* kind = &m.other;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const bool header = std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ');
        if (header) {
            // address perms offset dev inode [path]
            std::istringstream f(line);
            std::string skip, path;
            for (int i = 0; i < 5; ++i) f >> skip;
            std::getline(f >> std::ws, path);
            if (path.empty() || path == "[heap]")
                kind = &m.heap;
            else if (path.find(".so") != std::string::npos)
                kind = &m.libs;
            else
                kind = &m.other;
        } else if (line.rfind("Rss:", 0) == 0) {
            *kind += std::atol(line.c_str() + 4);
        }
    }
    return m;
}

// A "Name:  value kB" line of /proc/<pid>/status, in kB; -1 when absent.
long statusKB(pid_t pid, const char* name) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
    return -1;
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A window may go while it is looked at (SDL makes its window again for
// OpenGL): an X error only marks the look as failed.
bool xFailed = false;
int onXError(Display*, XErrorEvent*) {
    xFailed = true;
    return 0;
}

class GameWindow {
public:
    explicit GameWindow(Display* d) : d_(d) {}

    // The top-level window whose _NET_WM_PID is the game's.
    bool find(pid_t pid) {
        w_ = 0;
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", True);
        if (pidAtom == None) return false;
        ::Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, root, &root, &parent, &children, &n)) return false;
        for (unsigned i = 0; i < n && !w_; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                w_ = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return w_ != 0;
    }

    // Is any pixel of a few rows across the window not black?
    bool showsSomething() {
        XWindowAttributes a{};
        xFailed = false;
        if (!XGetWindowAttributes(d_, w_, &a) || xFailed || a.map_state != IsViewable || a.width <= 0) return false;
        for (int k = 1; k < 8; ++k) {
            XImage* row = XGetImage(d_, w_, 0, a.height * k / 8, a.width, 1, AllPlanes, ZPixmap);
            if (!row || xFailed) return false;
            bool lit = false;
            for (int x = 0; x < a.width && !lit; ++x) lit = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
            XDestroyImage(row);
            if (lit) return true;
        }
        return false;
    }

    void click(int x, int y) {
        send(MotionNotify, x, y);
        XFlush(d_);
        sleepFor(0.03);
        send(ButtonPress, x, y);
        XFlush(d_);
        sleepFor(0.03);
        send(ButtonRelease, x, y);
        XFlush(d_);
    }

private:
    void send(int type, int x, int y) {
        XEvent e{};
        e.type = type;
        if (type == MotionNotify) {
            XMotionEvent& m = e.xmotion;
            m.display = d_, m.window = w_, m.root = DefaultRootWindow(d_), m.subwindow = None;
            m.time = CurrentTime, m.x = x, m.y = y, m.x_root = x, m.y_root = y, m.same_screen = True;
            XSendEvent(d_, w_, True, PointerMotionMask, &e);
            return;
        }
        XButtonEvent& b = e.xbutton;
        b.display = d_, b.window = w_, b.root = DefaultRootWindow(d_), b.subwindow = None;
        b.time = CurrentTime, b.x = x, b.y = y, b.x_root = x, b.y_root = y, b.same_screen = True;
        b.button = Button1;
        b.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(d_, w_, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }

    Display* d_;
    ::Window w_ = 0;
};

struct Game {
    pid_t pid = -1;
    std::string log;

    bool logged(const char* line) const { return readFile(log).find(line) != std::string::npos; }
    // Waits for a log line; false when the time is up or the game is gone.
    bool waitFor(const char* line, double seconds) const {
        const auto start = Clock::now();
        while (since(start) < seconds) {
            if (logged(line)) return true;
            if (!alive(pid)) return false;
            sleepFor(0.05);
        }
        return false;
    }
    // Clicks until the line appears (a click may land before the button shows).
    bool clickUntil(GameWindow& w, int x, int y, const char* line, int tries) const {
        for (int i = 0; i < tries; ++i) {
            w.click(x, y);
            if (waitFor(line, 1.5)) return true;
        }
        return false;
    }
    // The process's CPU share over `seconds`, while `during` runs every 10 ms.
    template <class F>
    double cpuShare(double seconds, F during) const {
        const double cpu0 = cpuSeconds(pid);
        const auto start = Clock::now();
        while (since(start) < seconds) {
            during(since(start));
            sleepFor(0.01);
        }
        const double wall = since(start);
        return 100.0 * (cpuSeconds(pid) - cpu0) / wall;
    }
};

int fail(const Game& game, const char* what) {
    std::fprintf(stderr, "measure_game: %s (log: %s)\n", what, game.log.c_str());
    if (game.pid > 0) kill(game.pid, SIGKILL), waitpid(game.pid, nullptr, 0);
    return 1;
}

// The end of a measurement: the game is asked to close (killed after five
// seconds), and the display connection is closed.
int finish(const Game& game, Display* display) {
    kill(game.pid, SIGTERM);
    for (int i = 0; i < 100 && alive(game.pid); ++i) sleepFor(0.05);
    if (alive(game.pid)) kill(game.pid, SIGKILL), waitpid(game.pid, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool idleOnly = argc == 5 && std::strcmp(argv[4], "idle") == 0;
    if (argc != 4 && !idleOnly) {
        std::fprintf(stderr, "usage: measure_game <game> <work folder> <seconds per stretch> [idle]\n");
        return 2;
    }
    const std::string program = argv[1], work = argv[2];
    const double seconds = std::atof(argv[3]);
    const char* silentSetting = std::getenv("MEASURE_SILENT");
    const bool silent = silentSetting && std::strcmp(silentSetting, "1") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "measure_game: no X display (set DISPLAY)\n");
        return 2;
    }
    XSetErrorHandler(onXError);
    Game game;
    game.log = work + "/game.log";
    const auto start = Clock::now();
    game.pid = fork();
    if (game.pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(126);
        setenv("XDG_DATA_HOME", (work + "/home").c_str(), 1);
        // Silent: a driver SDL does not have, so the game opens no sound
        // device and plays no music.
        setenv("SDL_AUDIODRIVER", silent ? "none" : "dummy", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const int fd = open(game.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // 1. The first frame.
    GameWindow window(display);
    double firstFrame = -1;
    while (since(start) < 30 && alive(game.pid)) {
        if (window.find(game.pid) && window.showsSomething()) {
            firstFrame = since(start);
            break;
        }
        sleepFor(0.002);
    }
    if (firstFrame < 0) return fail(game, "the game showed nothing");
    std::printf("first_frame_s %.3f\n", firstFrame);
    std::fflush(stdout);

    // 2. The new-player form, left alone once it has faded in.
    if (!game.waitFor(kFormLine, 30)) return fail(game, "the new-player form did not show");
    sleepFor(2.0);
    MemorySplit peakSplit = memorySplit(game.pid);
    auto sampleMemory = [&] {
        const MemorySplit m = memorySplit(game.pid);
        if (m.total() > peakSplit.total()) peakSplit = m;
    };
    const WakeUps before = wakeUps(game.pid);
    const auto idleStart = Clock::now();
    const double idle = game.cpuShare(seconds, [](double) {});
    const double idleSeconds = since(idleStart);
    const WakeUps after = wakeUps(game.pid);
    sampleMemory();
    const char* music = silent ? "silent" : "music";
    std::printf("menu_idle_cpu_percent_%s %.2f\n", music, idle);
    std::printf("idle_wakeups_main_per_s_%s %.1f\n", music, static_cast<double>(after.main - before.main) / idleSeconds);
    std::printf("idle_wakeups_all_per_s_%s %.1f\n", music, static_cast<double>(after.all - before.all) / idleSeconds);
    std::fflush(stdout);
    if (idleOnly) {
        return finish(game, display);
    }

    // 3. The first level (a full board placed by the script), played.
    if (!game.clickUntil(window, kFormButtonX, kFormButtonY, kLevelLine, 5))
        return fail(game, "the form's button did not start the level");
    sleepFor(2.0);  // the first level opens without a pre-start popup
    int swap = 0;
    double nextSwap = 0, nextSample = 0;
    const double cascade = game.cpuShare(seconds, [&](double t) {
        if (t >= nextSample) {
            sampleMemory();
            nextSample = t + 1.0;
        }
        if (t < nextSwap) return;
        // Neighbours across the board in a fixed order: most swaps make a line.
        const int cell = (swap * 7) % ((kCols - 1) * kRows);
        const int x = cell % (kCols - 1), y = cell / (kCols - 1);
        window.click(kBoardX + x * kCell + kCell / 2, kBoardY + y * kCell + kCell / 2);
        window.click(kBoardX + (x + 1) * kCell + kCell / 2, kBoardY + y * kCell + kCell / 2);
        ++swap;
        nextSwap = t + 0.3;
    });
    std::printf("cascade_cpu_percent %.2f\n", cascade);
    std::printf("swaps %d\n", swap);

    // 4. Peak memory, then close.
    const long peak = statusKB(game.pid, "VmHWM:");
    if (peak < 0) return fail(game, "the game ended before the end");
    sampleMemory();
    std::printf("peak_memory_mb %.1f\n", static_cast<double>(peak) / 1024.0);
    // The largest resident total seen, split by kind.
    std::printf("peak_libraries_mb %.1f\n", static_cast<double>(peakSplit.libs) / 1024.0);
    std::printf("peak_heap_mb %.1f\n", static_cast<double>(peakSplit.heap) / 1024.0);
    std::printf("peak_other_mb %.1f\n", static_cast<double>(peakSplit.other) / 1024.0);
    std::fflush(stdout);
    return finish(game, display);
}

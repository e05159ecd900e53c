/*
 * Runs the program's SDL window: it opens the window, picks how frames reach it, records each
 * frame's draws, presents them and turns SDL events into director calls. The scene draws through
 * QZSDLRenderer, which records each draw as an Op in window pixels and, on the streamed path, also
 * as a Call with its full state. At present time the back end either replays the ops through SDL
 * textures, or redraws only the tiles that differ from the last frame in a QZWindowCanvas and
 * uploads them to a streaming texture. Whether an accelerated renderer is made depends on a
 * setting, on facts read from the machine's DRM folders and on a memo file left by an earlier
 * start whose accelerated renderer drew on the CPU. createWindow must succeed first; each frame
 * then runs beginFrame, the draws and present.
 */
#include "vask/platform/QZPlatformSDL.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QZImageOps.h"
#include "vask/platform/QZAudio.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/platform/QZFont.h"
#include "vask/scene/QZInput.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/scene/QZWidgets.h"

namespace {

// The full texture in fractions, used when an op samples its whole image.
const CGRect kWholeTexture{{0.0f, 0.0f}, {1.0f, 1.0f}};

SDL_Window* asWindow(void* p) { return static_cast<SDL_Window*>(p); }
SDL_Texture* asTexture(void* p) { return static_cast<SDL_Texture*>(p); }

// Counts every texture textureFor creates in the process; texturesMade reports the growth since
// this window was set up.
uint64_t& texturesMadeCount() {
    static uint64_t count = 0;
    return count;
}
SDL_Renderer* asRenderer(void* p) { return static_cast<SDL_Renderer*>(p); }

// Pictures that carry a texture of the current window, so that the textures
// can be freed before the renderer goes.
std::vector<QZWeak<QZImageData>>& texturedImages() {
    // Never deleted; it holds weak references only, so it keeps no image alive.
    static auto* list = new std::vector<QZWeak<QZImageData>>;
    return *list;
}

void releaseTexture(void* texture) { SDL_DestroyTexture(static_cast<SDL_Texture*>(texture)); }

// Reuses the texture already on the image only when its release function is this file's; a handle
// from another back end is released and replaced. Each image is uploaded once to a static texture,
// and images with no or too few pixel bytes get none, so their ops are skipped.
SDL_Texture* textureFor(SDL_Renderer* renderer, QZImageData* image) {
    if (image->backendHandle && image->backendRelease == &releaseTexture)
        return static_cast<SDL_Texture*>(image->backendHandle);
    const int w = image->width(), h = image->height();
    if (w <= 0 || h <= 0 || image->rgba().size() < static_cast<std::size_t>(w) * h * 4) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        QZLog("QZSDLBackend: cannot make a texture for %@: %@", image->path(), SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(t, nullptr, image->rgba().data(), w * 4);
    ++texturesMadeCount();
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Linear filtering, since ops are scaled to fractional window rectangles.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    if (image->backendHandle && image->backendRelease) image->backendRelease(image->backendHandle);
    image->backendHandle = t;
    image->backendRelease = &releaseTexture;
    auto& list = texturedImages();
    // Dead entries are swept only once the list passes 4096, so each append stays cheap.
    if (list.size() > 4096)  // forget pictures that are gone
        list.erase(std::remove_if(list.begin(), list.end(), [](const QZWeak<QZImageData>& w) { return !w; }),
                   list.end());
    list.emplace_back(image);
    return t;
}

// Shows the director's window icon picture on the window; a missing one only logs.
void applyWindowIcon(SDL_Window* window) {
    // No icon set means nothing is done and nothing is logged.
    const std::string& path = getDirector()->windowIcon();
    if (path.empty()) return;
    QZRef<QZImageData> icon = QZResourceManager::sharedManager()->getImage(path);
    if (!icon || icon->width() <= 0 || icon->height() <= 0 ||
        icon->rgba().size() < static_cast<std::size_t>(icon->width()) * icon->height() * 4) {
        QZLog("QZSDLBackend: no window icon at %@", path);
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon->rgba().data()), icon->width(),
                                                              icon->height(), 32, icon->width() * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        QZLog("QZSDLBackend: cannot use the window icon %@: %@", path, SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
    QZLog("QZSDLBackend: window icon %@ (%ix%i)", path, icon->width(), icon->height());
}

// Window pixels whose centres lie inside the box (x0, y0, x1, y1).
SDL_Rect pixelRect(const float* box) {
    // A pixel lies inside when its centre x + 0.5 does; a box from 2.3 to 5.6 gives ceil(1.8) = 2
    // and ceil(5.1) = 6, covering pixels 2 through 5.
    const int x0 = static_cast<int>(std::ceil(box[0] - 0.5f)), y0 = static_cast<int>(std::ceil(box[1] - 0.5f));
    const int x1 = static_cast<int>(std::ceil(box[2] - 0.5f)), y1 = static_cast<int>(std::ceil(box[3] - 0.5f));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Destroys only handles this file made and clears them on the images, which survive and get a
// fresh texture if drawn again; it must run while the SDL renderer that owns the textures still
// exists.
void freeAllTextures() {
    for (auto& weak : texturedImages()) {
        QZImageData* image = weak.get();
        if (image && image->backendRelease == &releaseTexture && image->backendHandle) {
            SDL_DestroyTexture(static_cast<SDL_Texture*>(image->backendHandle));
            image->backendHandle = nullptr;
            image->backendRelease = nullptr;
        }
    }
    texturedImages().clear();
}

bool containsWord(std::string text, const char* word) {
    // Lowercases the text, so the words searched for must be lowercase.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(word) != std::string::npos;
}

// What OpenGL names as its renderer, when SDL draws with OpenGL; its context
// is current right after the renderer was made.
std::string glRendererOf(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // Only renderers whose SDL name starts with "opengl" are asked; any other renderer gives an
    // empty string.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return {};
    if (!SDL_GL_GetCurrentContext()) return {};
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGLRenderer = 0x1F01;
    // glGetString is fetched at run time, so this file needs no OpenGL link; a missing function or
    // a null answer gives an empty string.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGLRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

// Counts as software when SDL flags the renderer so, when its name contains "software", or when
// the OpenGL renderer string contains one of the listed CPU rasteriser words, all matched
// case-insensitively.
bool QZIsSoftwareRasteriser(const std::string& rendererName, uint32_t rendererFlags, const std::string& glRenderer) {
    if (rendererFlags & SDL_RENDERER_SOFTWARE) return true;
    if (containsWord(rendererName, "software")) return true;
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software"})
        if (containsWord(glRenderer, word)) return true;
    return false;
}

namespace {

// The first line of a small sysfs file, without its spaces; "?" when unreadable.
std::string sysfsWord(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string word;
    // Streaming with >> stops at whitespace, so only the first word is kept.
    if (!(in >> word)) return "?";
    return word;
}

// One line: line breaks become spaces.
std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

// Reads whichever folders it is given; ofThisMachine passes the system's own. A folder that cannot
// be opened gives no render nodes, and unreadable parts of a node read as "?".
QZGraphicsFacts QZGraphicsFacts::ofFolders(const std::string& devDri, const std::string& sysClassDrm) {
    QZGraphicsFacts facts;
    std::vector<std::string> nodes;
    if (DIR* dri = opendir(devDri.c_str())) {
        while (const dirent* e = readdir(dri))
            if (std::strncmp(e->d_name, "renderD", 7) == 0) nodes.emplace_back(e->d_name);
        closedir(dri);
    }
    // Sorted because readdir's order is unspecified, so the same machine always yields the same
    // renderNodes string that machineKey compares with the memo.
    std::sort(nodes.begin(), nodes.end());
    facts.renderNode = !nodes.empty();
    for (const std::string& node : nodes) {
        const std::filesystem::path device = std::filesystem::path(sysClassDrm) / node / "device";
        std::error_code ec;
        const std::filesystem::path driver = std::filesystem::read_symlink(device / "driver", ec);
        if (!facts.renderNodes.empty()) facts.renderNodes += ", ";
        // Each node adds "name vendor:device driver", joined by commas; with nothing readable in
        // the node's folder that is "renderD128 ?:? ?".
        facts.renderNodes += node + " " + sysfsWord(device / "vendor") + ":" + sysfsWord(device / "device") + " " +
                             (ec || driver.filename().empty() ? "?" : driver.filename().string());
    }
    // Before SDL's video starts there is no current driver, and the field stays empty.
    const char* driver = SDL_GetCurrentVideoDriver();
    facts.videoDriver = driver ? driver : "";
    const char* display = std::getenv("DISPLAY");
    facts.display = display ? display : "";
    return facts;
}

QZGraphicsFacts QZGraphicsFacts::ofThisMachine() { return ofFolders("/dev/dri", "/sys/class/drm"); }

// One line naming the graphics setup, compared with the memo; an empty node list reads "none", or
// "?" when renderNode is set without a list.
std::string QZGraphicsFacts::machineKey() const {
    return oneLine("video " + videoDriver + "; display " + display + "; render nodes " +
                   (renderNodes.empty() ? std::string(renderNode ? "?" : "none") : renderNodes));
}

std::string QZRendererMemoPath() { return QZUserManager::storageDirectory() + "/" + kQZRendererMemoFile; }

namespace {
// Prefixes of the memo's two lines, shared by the reader and the writer.
constexpr std::string_view kMemoMachine = "machine: ", kMemoDrewWith = "drew-with: ";
constexpr std::size_t kMemoMaxBytes = 4096;
}  // namespace

std::optional<QZRendererMemo> QZReadRendererMemo(const std::string& path) {
    std::error_code ec;
    // A file that is plainly not there counts as absent without a log; an error while checking
    // falls through to the read, which logs.
    if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
    std::string text;
    // Up to a megabyte is read (and refused below when over kMemoMaxBytes);
    // more, a folder or an unreadable file is the platform's log line and this one.
    if (!getPlatform()->readTextFile(path, text, 1024 * 1024)) {
        QZLog("QZSDLBackend: the renderer memo %@ cannot be read; it counts as absent", path);
        return std::nullopt;
    }
    // Two lines, "machine: ..." and "drew-with: ...", the last line break optional.
    QZRendererMemo memo;
    const std::size_t split = text.find('\n');
    std::string first = text.substr(0, split), second = split == std::string::npos ? "" : text.substr(split + 1);
    // Only one trailing line break comes off the second line; a further one remains and the memo
    // is refused below.
    if (!second.empty() && second.back() == '\n') second.pop_back();
    // Accepted only when the file has at most 4096 bytes and no NUL byte, the first line starts
    // with "machine: " and has more after it, and the second line starts with "drew-with: " and
    // contains no line break; the drew-with value may be empty.
    const bool ok = text.size() <= kMemoMaxBytes && text.find('\0') == std::string::npos &&
                    first.rfind(kMemoMachine, 0) == 0 && second.rfind(kMemoDrewWith, 0) == 0 &&
                    second.find('\n') == std::string::npos && first.size() > kMemoMachine.size();
    if (!ok) {
        QZLog("QZSDLBackend: the renderer memo %@ is not one (%@ bytes, not \"machine: ...\" and \"drew-with: "
              "...\"); it counts as absent",
              path, text.size());
        return std::nullopt;
    }
    memo.machine = first.substr(kMemoMachine.size());
    memo.drewWith = second.substr(kMemoDrewWith.size());
    return memo;
}

bool QZWriteRendererMemo(const std::string& path, const QZRendererMemo& memo) {
    std::error_code ec;
    // Missing parent folders are made first; if that fails, its error is logged and the file is
    // not written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Each value is flattened with oneLine so it stays on its own line and QZReadRendererMemo can
    // read it back.
    const std::string text = std::string(kMemoMachine) + oneLine(memo.machine) + "\n" + std::string(kMemoDrewWith) +
                             oneLine(memo.drewWith) + "\n";
    if (ec || !getPlatform()->writeTextFileAtomically(path, text)) {
        QZLog("QZSDLBackend: the renderer memo %@ was not written (%@); the next start tries the accelerated "
              "renderer again",
              path, ec ? ec.message() : std::string("see above"));
        return false;
    }
    return true;
}

// No DRM render node, or SDL's dummy video driver, means no GPU can draw.
bool QZGPUMayDraw(const QZGraphicsFacts& facts) {
    if (!facts.renderNode || facts.videoDriver == "dummy") return false;
    if (facts.videoDriver == "x11") {
        // "host:0" or "host/unix:0" is another machine's display; ":0" and
        // "unix:0" are this one's.
        const std::size_t colon = facts.display.rfind(':');
        const std::string host = colon == std::string::npos ? "" : facts.display.substr(0, colon);
        // "otherhost:0.0" gives the host "otherhost" and false; ":0" gives an empty host and
        // "unix:0" gives "unix", both true; a display starting with "/tmp/" counts as local.
        if (!host.empty() && host != "unix" && host.rfind("/tmp/", 0) != 0) return false;
    }
    return true;
}

// An explicit setting wins outright. Otherwise a memo recorded for exactly this machine key means
// none is tried, and failing that the machine's facts decide.
bool QZTryAcceleratedRenderer(const std::string& setting, const QZGraphicsFacts& facts,
                              const std::optional<QZRendererMemo>& memo) {
    if (setting == "sdl") return true;
    if (setting == "software") return false;
    if (memo && memo->machine == facts.machineKey()) return false;
    return QZGPUMayDraw(facts);
}

// Explicit settings decide; in auto mode the renderer's own report decides: a CPU rasteriser gets
// the streamed path, anything else SDL's renderer.
QZWindowDrawing QZChooseWindowDrawing(const std::string& setting, const std::string& rendererName,
                                      uint32_t rendererFlags, const std::string& glRenderer) {
    if (setting == "software") return QZWindowDrawing::streamed;
    if (setting == "sdl") return QZWindowDrawing::sdlRenderer;
    return QZIsSoftwareRasteriser(rendererName, rendererFlags, glRenderer) ? QZWindowDrawing::streamed
                                                                             : QZWindowDrawing::sdlRenderer;
}

// ---------------------------------------------------------------------------
// What changed between two frames, as rectangles of window pixels.

namespace {

uint64_t area(const QZPixelRect& r) {
    // Negative extents count as zero, and the product is 64-bit so huge rectangles cannot
    // overflow.
    return static_cast<uint64_t>(std::max(0, r.x1 - r.x0)) * static_cast<uint64_t>(std::max(0, r.y1 - r.y0));
}

QZPixelRect intersect(const QZPixelRect& a, const QZPixelRect& b) {
    const int x0 = std::max(a.x0, b.x0), y0 = std::max(a.y0, b.y0);
    // Disjoint rectangles give x1 == x0 or y1 == y0, so area reports 0.
    return QZPixelRect{x0, y0, std::max(x0, std::min(a.x1, b.x1)), std::max(y0, std::min(a.y1, b.y1))};
}

// Every pixel an op may touch (a pixel more on each side), within its clip.
QZPixelRect reach(const QZSDLRenderer::Op& op) {
    // For example x 10.5 with w 3 reaches from floor(10.5) - 1 = 9 to ceil(13.5) + 1 = 15.
    QZPixelRect r{static_cast<int>(std::floor(op.x)) - 1, static_cast<int>(std::floor(op.y)) - 1,
                  static_cast<int>(std::ceil(op.x + op.w)) + 1, static_cast<int>(std::ceil(op.y + op.h)) + 1};
    // A clip counts when either extent is positive, the same test drawWithSDL uses; an all-zero
    // clip means the op was unclipped.
    if (op.clip[2] > op.clip[0] || op.clip[3] > op.clip[1])
        r = intersect(r, QZPixelRect{static_cast<int>(std::floor(op.clip[0])) - 1,
                                     static_cast<int>(std::floor(op.clip[1])) - 1,
                                     static_cast<int>(std::ceil(op.clip[2])) + 1,
                                     static_cast<int>(std::ceil(op.clip[3])) + 1});
    return r;
}

// Tiles of the window marked where an op was drawn in one frame and not the
// other, then merged into rectangles.
class ChangedTiles {
public:
    static constexpr int kTile = 8;
    // The window is split into 8-pixel tiles, rounded up, so 100x30 gives 13 columns and 4 rows.
    ChangedTiles(int w, int h) : w_(w), h_(h), cols_((w + kTile - 1) / kTile), rows_((h + kTile - 1) / kTile),
                                 marks_(static_cast<std::size_t>(cols_) * rows_, 0) {}

    void mark(const QZSDLRenderer::Op& op) {
        // Clipped to the window first, so an op lying wholly off-window marks nothing.
        const QZPixelRect r = intersect(reach(op), QZPixelRect{0, 0, w_, h_});
        if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
        // (x1 - 1) / kTile is the tile of the last covered pixel: x0 5 and x1 17 mark tile columns
        // 0 through 2.
        for (int ty = r.y0 / kTile; ty <= (r.y1 - 1) / kTile; ++ty)
            for (int tx = r.x0 / kTile; tx <= (r.x1 - 1) / kTile; ++tx) marks_[static_cast<std::size_t>(ty) * cols_ + tx] = 1;
    }
    // Runs of marked tiles in a row, joined with the same run of the rows below.
    std::vector<QZPixelRect> rects() const {
        std::vector<QZPixelRect> out;
        std::vector<int> open(static_cast<std::size_t>(cols_), -1);  // out index of the run starting at a column
        for (int ty = 0; ty < rows_; ++ty) {
            std::vector<int> next(static_cast<std::size_t>(cols_), -1);
            for (int tx = 0; tx < cols_;) {
                if (!marks_[static_cast<std::size_t>(ty) * cols_ + tx]) {
                    ++tx;
                    continue;
                }
                int end = tx;
                while (end < cols_ && marks_[static_cast<std::size_t>(ty) * cols_ + end]) ++end;
                // Tiles in the last column and row are cut back to the window size.
                const QZPixelRect run{tx * kTile, ty * kTile, std::min(w_, end * kTile), std::min(h_, (ty + 1) * kTile)};
                const int prev = open[static_cast<std::size_t>(tx)];
                // A run extends the rectangle above only if it starts at the same column, because
                // open is indexed by a run's start, and ends at the same x1; tiles 2..4 marked in
                // rows 0 and 1 give one rectangle 24 wide and 16 high at x 16.
                if (prev >= 0 && out[static_cast<std::size_t>(prev)].x1 == run.x1) {
                    out[static_cast<std::size_t>(prev)].y1 = run.y1;
                    next[static_cast<std::size_t>(tx)] = prev;
                } else {
                    next[static_cast<std::size_t>(tx)] = static_cast<int>(out.size());
                    out.push_back(run);
                }
                tx = end;
            }
            // Runs above that found no match this row drop out of open, so a rectangle never
            // extends over a gap.
            open.swap(next);
        }
        return out;
    }

private:
    int w_, h_, cols_, rows_;
    std::vector<uint8_t> marks_;
};

}  // namespace

std::vector<QZPixelRect> QZChangedRects(const std::vector<QZSDLRenderer::Op>& before,
                                        const std::vector<QZSDLRenderer::Op>& after, int width, int height) {
    // Ops found in both frames in the same order (a common subsequence)
    // paint every pixel they cover alike; every other op marks its pixels.
    constexpr std::size_t kLookAhead = 32;
    ChangedTiles tiles(width, height);
    std::size_t i = 0, j = 0;
    const std::size_t n = before.size(), m = after.size();
    while (i < n && j < m) {
        if (before[i] == after[j]) {
            ++i, ++j;
            continue;
        }
        std::size_t dropped = 0, added = 0;  // ops gone before after[j], ops new before before[i]
        for (std::size_t d = 1; d <= kLookAhead && i + d < n && !dropped; ++d)
            if (before[i + d] == after[j]) dropped = d;
        for (std::size_t d = 1; d <= kLookAhead && j + d < m && !added; ++d)
            if (after[j + d] == before[i]) added = d;
        if (dropped && (!added || dropped <= added)) {
            for (std::size_t k = 0; k < dropped; ++k) tiles.mark(before[i++]);
        } else if (added) {
            for (std::size_t k = 0; k < added; ++k) tiles.mark(after[j++]);
        } else {
            // No match within reach either way: both current ops are marked and the walk moves on
            // by one on each side.
            tiles.mark(before[i++]);
            tiles.mark(after[j++]);
        }
    }
    while (i < n) tiles.mark(before[i++]);
    while (j < m) tiles.mark(after[j++]);
    return tiles.rects();
}

// ---------------------------------------------------------------------------
// The streamed path's frame in memory: our software renderer, drawing the
// calls the window's renderer kept, each in the state it was made in.
class QZWindowCanvas : public QZSoftwareRenderer {
public:
    // Black and opaque from the start: every draw keeps it opaque.
    QZWindowCanvas(int width, int height) : QZSoftwareRenderer(width, height) { clear(0xFF000000u); }

    // Paints a rectangle black.
    void fillBlack(const QZPixelRect& r) { fill(r.x0, r.y0, r.x1, r.y1, 0xFF000000u); }
    // Draws one call, kept inside a box (window pixels).
    void replay(const QZSDLRenderer::Call& call, const float* contentBox) {
        // Restores the call's recorded state, then narrows its clip to the box; a clip that does
        // not meet the box collapses to zero width or height.
        state_ = call.state;
        if (state_.clipped) {
            state_.cx0 = std::max(state_.cx0, contentBox[0]), state_.cy0 = std::max(state_.cy0, contentBox[1]);
            state_.cx1 = std::max(state_.cx0, std::min(state_.cx1, contentBox[2]));
            state_.cy1 = std::max(state_.cy0, std::min(state_.cy1, contentBox[3]));
        } else {
            // An unclipped call takes the box as its clip, so it cannot paint outside the
            // rectangle being redrawn.
            state_.clipped = true;
            state_.cx0 = contentBox[0], state_.cy0 = contentBox[1], state_.cx1 = contentBox[2], state_.cy1 = contentBox[3];
        }
        // Text is drawn again from its string and point size, not from the image the op recorded.
        if (call.text)
            drawText(call.utf8, call.rect.origin, call.pointSize);
        else
            drawRectWithTexRect(call.rect, call.texRect);
    }
};

// ---------------------------------------------------------------------------
// Renderer: records the frame's draws in window pixels.

void QZSDLRenderer::beginFrame(float scale, float offsetX, float offsetY) {
    // The last frame's ops move to lastOps_ for comparison, and its kept images to lastKeep_, so
    // the raw image pointers in lastOps_ stay valid for one more frame.
    std::swap(ops_, lastOps_);
    std::swap(keep_, lastKeep_);
    ops_.clear();
    keep_.clear();
    calls_.clear();
    resetState(scale, offsetX, offsetY);
}

// Compares whole op lists, image pointers, colours and clips included; present uses it to skip
// unchanged frames.
bool QZSDLRenderer::sameAsLastFrame() const { return ops_ == lastOps_; }

void QZSDLRenderer::drawRect(const CGRect& r) { drawRectWithTexRect(r, kWholeTexture); }

// With a mask, the cached composite already holds the texRect part, so the op samples the whole
// composite.
void QZSDLRenderer::drawRectWithTexRect(const CGRect& r, const CGRect& texRect) {
    bool recorded;
    if (state_.mask) {
        QZRef<QZImageData> masked = qz_platform::maskedImage(state_.image.get(), state_.mask.get(), texRect);
        recorded = record(r, masked.get(), kWholeTexture);
    } else {
        recorded = record(r, state_.image.get(), texRect);
    }
    // A Call is kept only for a draw that also recorded an op, so calls and ops stay paired by
    // index.
    if (recorded && keepCalls_) calls_.push_back(Call{state_, false, r, texRect, {}, 0});
}

void QZSDLRenderer::drawText(const std::string& utf8, CGPoint topLeft, float pointSize) {
    // Text is rendered at the window's pixel size so it is not scaled afterwards: 12 points at a
    // scale of 1.5 render at 18 pixels.
    const float pixelSize = pointSize * std::fabs(state_.sy);
    // Below one pixel, or NaN, nothing is drawn.
    if (utf8.empty() || !(pixelSize >= 1.0f)) return;
    QZRef<QZImageData> text = QZRenderTextImage(utf8, qz_platform::clampRound(pixelSize, 1, 512));
    if (!text) return;
    const float k = 1.0f / std::fabs(state_.sy);
    // The image's size is divided by the scale so that recording it scales it back to its own
    // pixel size; the Call keeps the unsnapped corner and the point size for replay.
    if (record(CGRect{onPixelGrid(topLeft), {text->width() * k, text->height() * k}}, text.get(), kWholeTexture) &&
        keepCalls_)
        calls_.push_back(Call{state_, true, CGRect{topLeft, {}}, {}, utf8, pointSize});
}

// Records nothing and returns false when toBox rejects the rectangle, the colour's alpha byte is
// 0, the clip is empty, or the box lies wholly outside the clip; an unclipped op keeps an all-zero
// clip.
bool QZSDLRenderer::record(const CGRect& r, QZImageData* image, const CGRect& tex) {
    Box box;
    if (!toBox(r, box)) return false;
    if ((state_.color >> 24) == 0) return false;  // fully transparent
    Op op{image, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, tex.origin.x, tex.origin.y,
          tex.size.width, tex.size.height, state_.color, box.flip, {0, 0, 0, 0}};
    if (state_.clipped) {
        if (state_.cx1 <= state_.cx0 || state_.cy1 <= state_.cy0) return false;  // an empty clip
        if (box.x1 <= state_.cx0 || box.x0 >= state_.cx1 || box.y1 <= state_.cy0 || box.y0 >= state_.cy1)
            return false;
        op.clip[0] = state_.cx0, op.clip[1] = state_.cy0, op.clip[2] = state_.cx1, op.clip[3] = state_.cy1;
    }
    ops_.push_back(op);
    // Consecutive draws of the same image add one reference rather than one per draw.
    if (image && (keep_.empty() || keep_.back().get() != image)) keep_.emplace_back(image);
    return true;
}

// ---------------------------------------------------------------------------
// Back end

QZSDLBackend::QZSDLBackend() = default;

// Textures go first, while the SDL renderer that owns them still exists; the canvas and recorder
// go next, then the SDL renderer, then its window.
QZSDLBackend::~QZSDLBackend() {
    freeAllTextures();
    if (stream_) SDL_DestroyTexture(asTexture(stream_));
    canvas_.reset();
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(asRenderer(sdlRenderer_));
    if (window_) {
        SDL_DestroyWindow(asWindow(window_));
    }
    // The video subsystem stays up: shutting it down unloads the system's
    // graphics drivers, which lose track of memory they still hold.
}

namespace {
// Set through setGraphicsFacts; when empty, createWindow reads the machine's own folders.
std::optional<QZGraphicsFacts>& graphicsFactsOverride() {
    static std::optional<QZGraphicsFacts> facts;
    return facts;
}

// The setting of QZ_WINDOW_RENDERER ("" when unset); a value it does not
// know is logged and counts as "auto".
std::string windowRendererSetting() {
    const char* env = std::getenv(kQZWindowRendererSetting);
    const std::string setting = env ? env : "";
    // An unknown value is still returned; every use compares it only with "sdl" and "software", so
    // it acts as auto.
    if (!setting.empty() && setting != "auto" && setting != "software" && setting != "sdl")
        QZLog("QZSDLBackend: %@=%@ is not \"software\", \"sdl\" or \"auto\"; auto", kQZWindowRendererSetting,
              setting);
    return setting;
}

// SDL's own software renderer, copying into the window's pixels (the
// framebuffer hint keeps SDL from putting an accelerated renderer of its
// own behind the window's surface).
SDL_Renderer* softwareRendererFor(SDL_Window* window) {
    // The hint is process-wide and has to be set before the renderer is created.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}
}  // namespace

// Uses title_, windowW_ and windowH_, so createWindow sets them before the first call and
// useCopyingRenderer reopens with the same values.
SDL_Window* QZSDLBackend::openWindow() {
    SDL_Window* window = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowW_,
                                          windowH_, SDL_WINDOW_RESIZABLE);
    if (!window) {
        QZLog("QZSDLBackend: cannot open a window: %@", SDL_GetError());
        return nullptr;
    }
    applyWindowIcon(window);
    return window;
}

bool QZSDLBackend::createWindow(CGSize windowSize, CGSize contentSize) {
    // Calling again while a window is open changes nothing and reports success.
    if (window_) return true;
    // Only a content size of at least 1x1 replaces the current one; anything smaller keeps the
    // earlier content_.
    if (contentSize.width >= 1 && contentSize.height >= 1) content_ = contentSize;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        QZLog("QZSDLBackend: no display: %@", SDL_GetError());
        return false;
    }
    // Clamped into at least 64x48, so asking for 20x20 opens a 64x48 window.
    windowW_ = qz_platform::clampRound(windowSize.width, 64, 16384);
    windowH_ = qz_platform::clampRound(windowSize.height, 48, 16384);
    title_ = QZResourceManager::sharedManager()->appName();
    if (title_.empty()) title_ = QZResourceManager::sharedManager()->appDirName();
    SDL_Window* window = openWindow();
    if (!window) return false;
    const std::string setting = windowRendererSetting();
    const QZGraphicsFacts facts = graphicsFactsOverride() ? *graphicsFactsOverride() : QZGraphicsFacts::ofThisMachine();
    // The memo matters only where the machine's facts alone say yes.
    const bool byMachine = setting != "sdl" && setting != "software";
    std::optional<QZRendererMemo> memo;
    // The memo is read only in auto mode and only when the facts alone would let a GPU draw.
    if (byMachine && QZGPUMayDraw(facts)) memo = QZReadRendererMemo(QZRendererMemoPath());
    SDL_Renderer* renderer = nullptr;
    const bool tried = QZTryAcceleratedRenderer(setting, facts, memo);
    if (tried) {
        // Tries with vsync first, then without it.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    } else {
        // Outside the software setting, QZGPUMayDraw being true here means a matching memo stopped
        // the attempt, so memo is set wherever it is used.
        QZLog("QZSDLBackend: %@; no accelerated renderer is made",
              setting == "software" ? std::string(kQZWindowRendererSetting) + "=software"
              : QZGPUMayDraw(facts)
                  ? QZFormat("OpenGL drew on the CPU (%@) at an earlier start on this machine (%@)", memo->drewWith,
                             QZRendererMemoPath())
                  : QZFormat("no GPU to draw (%@, video driver %@, display \"%@\")",
                             facts.renderNode ? "a DRM render node" : "no DRM render node", facts.videoDriver,
                             facts.display));
    }
    // A declined or failed accelerated attempt falls back to SDL's software renderer.
    if (!renderer) renderer = softwareRendererFor(window);
    if (!renderer) {
        QZLog("QZSDLBackend: cannot draw in the window: %@", SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    window_ = window;
    sdlRenderer_ = renderer;
    renderer_ = std::make_unique<QZSDLRenderer>();
    // sdlRenderer_ must be set before this, because chooseDrawing reads the OpenGL renderer string
    // from it.
    chooseDrawing(setting, info.name ? info.name : "", info.flags);
    if (drawing_ == QZWindowDrawing::streamed && !(info.flags & SDL_RENDERER_SOFTWARE)) {
        // Made because a GPU may draw, and it draws on the CPU: the next
        // starts with the same facts make none (the setting "sdl" never
        // streams, so it never gets here).
        const std::string drewWith = glRenderer_.empty() ? driverName() : glRenderer_;
        // Replaces both the window and the SDL renderer; on failure all of the creation is undone
        // and the back end has no window.
        if (!useCopyingRenderer()) {
            QZLog("QZSDLBackend: cannot draw in the window: %@", SDL_GetError());
            renderer_.reset();
            if (window_) SDL_DestroyWindow(asWindow(window_));
            window_ = sdlRenderer_ = nullptr;
            return false;
        }
        // The memo is written only in auto mode, so explicit settings never leave one behind.
        if (byMachine && QZWriteRendererMemo(QZRendererMemoPath(), QZRendererMemo{facts.machineKey(), drewWith}))
            QZLog("QZSDLBackend: remembered in %@: the next starts with the same graphics make no accelerated "
                  "renderer",
                  QZRendererMemoPath());
    }
    // window_ may have been reopened, so the local window and the renderer info are fetched again.
    window = asWindow(window_);
    SDL_GetRendererInfo(asRenderer(sdlRenderer_), &info);
    // Presenting with vsync is decided by the renderer kept in the end, not the one first made.
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // SDL's software renderer draws straight into the window's pixels and
    // keeps them between frames (an accelerated one may not).
    keepsWindowPixels_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Baseline so texturesMade counts only textures made after this point.
    texturesBefore_ = texturesMadeCount();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    // On X11 the connection's descriptor is kept so sleep can wait on it and wake early when
    // events arrive.
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 && wm.info.x11.display) {
        xDisplay_ = wm.info.x11.display;
        displayFd_ = ConnectionNumber(wm.info.x11.display);
    }
#endif
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        // SDL's event wait truly blocks only on these drivers; waitForEvents refuses elsewhere.
        blockingWait_ = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    }
    SDL_StartTextInput();
    // Text fields keep only what the real font can draw.
    if (!QZFontPath().empty())
        QZFont::setGlyphTest([](const QZFont&, char32_t c) { return QZFontHasGlyph(c); });
    QZLog("QZSDLBackend: window %ix%i, content %ix%i, renderer %@%@, drawn by %@%@", windowW_, windowH_,
          static_cast<int>(content_.width), static_cast<int>(content_.height), info.name ? info.name : "?",
          vsync_ ? " with vsync" : "",
          drawing_ == QZWindowDrawing::streamed ? "our software renderer, streamed" : "SDL's renderer",
          glRenderer_.empty() ? "" : " (OpenGL: " + glRenderer_ + ")");
    return true;
}

void QZSDLBackend::chooseDrawing(const std::string& setting, const std::string& rendererName, uint32_t flags) {
    // Empty unless SDL draws with OpenGL.
    glRenderer_ = glRendererOf(asRenderer(sdlRenderer_));
    drawing_ = QZChooseWindowDrawing(setting, rendererName, flags, glRenderer_);
    // Calls are needed only to replay into the canvas, so only the streamed path records them.
    renderer_->setKeepCalls(drawing_ == QZWindowDrawing::streamed);
}

bool QZSDLBackend::useCopyingRenderer() {
    // Our frame only has to be copied to the window: SDL's software renderer
    // copies it straight into the window's pixels, where a rasteriser
    // behind OpenGL would sample it as a texture pixel by pixel. The window
    // SDL made again for OpenGL goes with that renderer, so that the OpenGL
    // libraries are let go: where SDL reaches OpenGL through EGL (offscreen,
    // Wayland) it unloads them with their last window, and libEGL, libGL and
    // Mesa's driver are unmapped. Two things stay: Mesa's LLVM library (it
    // cannot be unloaded once loaded), and on X11 through GLX the whole of
    // libGL (SDL's X11 driver never unloads it, since it may have hooked the
    // display's shutdown). That is why a start that knows the answer (the
    // renderer memo) makes no accelerated renderer at all.
    QZLog("QZSDLBackend: SDL's accelerated renderer draws on the CPU (%@); it is closed with its window",
          glRenderer_.empty() ? driverName() : glRenderer_);
    SDL_DestroyRenderer(asRenderer(sdlRenderer_));
    sdlRenderer_ = nullptr;
    SDL_DestroyWindow(asWindow(window_));
    window_ = openWindow();
    if (!window_) return false;
    SDL_Renderer* r = softwareRendererFor(asWindow(window_));
    if (!r) {
        QZLog("QZSDLBackend: no software renderer for the window (%@); copying through the accelerated one",
              SDL_GetError());
        // The path stays streamed either way; only the copy to the window goes through the
        // accelerated renderer.
        r = SDL_CreateRenderer(asWindow(window_), -1, SDL_RENDERER_ACCELERATED);
    }
    sdlRenderer_ = r;
    return r != nullptr;
}

void QZSDLBackend::setGraphicsFacts(std::optional<QZGraphicsFacts> facts) {
    // Takes effect at the next createWindow; nullopt goes back to the machine's own folders.
    graphicsFactsOverride() = std::move(facts);
}

bool QZSDLBackend::hasWindow() const { return window_ != nullptr; }

uint64_t QZSDLBackend::texturesMade() const { return texturesMadeCount() - texturesBefore_; }

std::string QZSDLBackend::driverName() const {
    SDL_RendererInfo info{};
    if (!sdlRenderer_ || SDL_GetRendererInfo(asRenderer(sdlRenderer_), &info) != 0 || !info.name) return {};
    return info.name;
}

CGRect QZSDLBackend::contentViewport() const {
    // Before a renderer exists the output size defaults to the content size, which gives a scale
    // of 1.
    int w = static_cast<int>(content_.width), h = static_cast<int>(content_.height);
    if (sdlRenderer_) SDL_GetRendererOutputSize(asRenderer(sdlRenderer_), &w, &h);
    // Largest rectangle of the content's aspect, centred; content 320x240 in an 800x500 output
    // scales by min(2.5, 2.083) = 2.083, giving 666.7x500 at x 66.7.
    const float scale = std::min(w / content_.width, h / content_.height);
    const float vw = content_.width * scale, vh = content_.height * scale;
    return CGRect{{(w - vw) * 0.5f, (h - vh) * 0.5f}, {vw, vh}};
}

CGPoint QZSDLBackend::windowToContent(float x, float y) const {
    // Events come in window coordinates; drawing may have more pixels.
    float kx = 1.0f, ky = 1.0f;
    if (window_ && sdlRenderer_) {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(asWindow(window_), &ww, &wh);
        SDL_GetRendererOutputSize(asRenderer(sdlRenderer_), &pw, &ph);
        // Where the output has more pixels than the window, as with an 800-wide window and a
        // 1600-pixel output, kx is 2.
        if (ww > 0 && wh > 0 && pw > 0 && ph > 0) kx = static_cast<float>(pw) / ww, ky = static_cast<float>(ph) / wh;
    }
    const CGRect vp = contentViewport();
    const float scale = vp.size.width / content_.width;
    // A zero or NaN scale maps every event to the origin.
    if (!(scale > 0.0f)) return {};
    return CGPoint{(x * kx - vp.origin.x) / scale, (y * ky - vp.origin.y) / scale};
}

QZRenderer* QZSDLBackend::renderer() { return renderer_.get(); }

void QZSDLBackend::beginFrame() {
    if (!renderer_) return;
    const CGRect vp = contentViewport();
    // Draws are recorded in window pixels: content units times the viewport's scale, shifted by
    // its margin.
    renderer_->beginFrame(vp.size.width / content_.width, vp.origin.x, vp.origin.y);
}

void QZSDLBackend::drawRecorded(bool whole) {
    if (drawing_ == QZWindowDrawing::streamed)
        drawStreamed(whole);
    else
        drawWithSDL();
}

void QZSDLBackend::drawStreamed(bool whole) {
    SDL_Renderer* r = asRenderer(sdlRenderer_);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (!canvas_ || canvas_->width() != w || canvas_->height() != h) {
        if (stream_) SDL_DestroyTexture(asTexture(stream_));
        // In the window's own format where it is 32-bit RGB, so that showing
        // the texture is a plain copy; the changed pixels are converted once
        // when they are uploaded.
        const Uint32 windowFormat = SDL_GetWindowPixelFormat(asWindow(window_));
        // Only these two 32-bit formats are matched; any other window format streams as RGBA32.
        streamFormat_ = windowFormat == SDL_PIXELFORMAT_RGB888 || windowFormat == SDL_PIXELFORMAT_ARGB8888
                            ? windowFormat
                            : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32);
        stream_ = SDL_CreateTexture(r, streamFormat_, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!stream_) {
            QZLog("QZSDLBackend: cannot make the window's streaming texture: %@", SDL_GetError());
            canvas_.reset();
            return;
        }
        SDL_SetTextureBlendMode(asTexture(stream_), SDL_BLENDMODE_NONE);
        canvas_ = std::make_unique<QZWindowCanvas>(w, h);
        // A new canvas is black, so the whole frame is drawn into it.
        whole = true;
    }
    // The canvas holds the last frame drawn: only what changed is drawn again.
    const QZPixelRect all{0, 0, w, h};
    // Changed rectangles come from comparing last frame's ops with this frame's.
    const std::vector<QZPixelRect> rects =
        whole ? std::vector<QZPixelRect>{all} : QZChangedRects(renderer_->lastOps(), renderer_->ops(), w, h);
    // The content's pixels, as the other path clips them.
    const CGRect vp = contentViewport();
    // Rounded the same way drawWithSDL rounds its viewport clip.
    const QZPixelRect content{static_cast<int>(std::lround(vp.origin.x)), static_cast<int>(std::lround(vp.origin.y)),
                              static_cast<int>(std::lround(vp.origin.x + vp.size.width)),
                              static_cast<int>(std::lround(vp.origin.y + vp.size.height))};
    const auto& ops = renderer_->ops();
    const auto& calls = renderer_->calls();
    reaches_.clear();
    // Ops and calls pair up by index, and the lesser count bounds the loop.
    for (std::size_t k = 0; k < ops.size() && k < calls.size(); ++k) reaches_.push_back(reach(ops[k]));
    for (const QZPixelRect& rect : rects) {
        // Each changed rectangle is cleared to black, then every call whose reach meets its
        // content part is replayed in recording order, clipped to that part.
        canvas_->fillBlack(rect);
        const QZPixelRect inside = intersect(rect, content);
        const float box[4] = {static_cast<float>(inside.x0), static_cast<float>(inside.y0),
                              static_cast<float>(inside.x1), static_cast<float>(inside.y1)};
        for (std::size_t k = 0; k < reaches_.size(); ++k) {
            const QZPixelRect& r = reaches_[k];
            if (r.x0 < inside.x1 && inside.x0 < r.x1 && r.y0 < inside.y1 && inside.y0 < r.y1)
                canvas_->replay(calls[k], box);
        }
        upload(rect);
    }
    SDL_RenderSetClipRect(r, nullptr);
    uploaded_ = copied_ = 0;
    for (const QZPixelRect& rect : rects) uploaded_ += area(rect);
    // A full redraw, or an SDL renderer that may not keep the window's pixels, copies the whole
    // stream texture; otherwise only the changed rectangles are copied.
    if (whole || !keepsWindowPixels_) {
        SDL_RenderCopy(r, asTexture(stream_), nullptr, nullptr);
        copied_ = area(all);
        return;
    }
    // The window's pixels stay as the last frame left them: only the
    // changed rectangles are copied.
    for (const QZPixelRect& rect : rects) {
        const SDL_Rect a{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
        SDL_RenderCopy(r, asTexture(stream_), &a, &a);
        copied_ += area(rect);
    }
}

namespace {

// One row of canvas pixels (R, G, B, A bytes) as 0xAARRGGBB words: bytes 0
// and 2 change places.
void toARGBWords(const uint8_t* from, uint32_t* to, int n) {
    // On a little-endian machine the bytes 10 20 30 FF (hex) read as 0xFF302010 and come out as
    // 0xFF102030, with alpha and green kept and red and blue swapped.
    int x = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    // Four pixels per step; the scalar loop below finishes any remainder.
    for (; x + 4 <= n; x += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 4));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(w, keep),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                                          _mm_slli_epi32(_mm_and_si128(w, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), swapped);
    }
#endif
    for (; x < n; ++x) {
        uint32_t w;
        std::memcpy(&w, from + x * 4, 4);
        to[x] = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
    }
}

}  // namespace

void QZSDLBackend::upload(const QZPixelRect& rect) {
    const int w = canvas_->width();
    const uint8_t* from = canvas_->rgba().data() + (static_cast<std::size_t>(rect.y0) * w + rect.x0) * 4;
    const SDL_Rect area{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    // RGBA32 streams take the canvas rows as they are; the other formats are locked and converted
    // row by row.
    if (streamFormat_ == SDL_PIXELFORMAT_RGBA32) {
        SDL_UpdateTexture(asTexture(stream_), &area, from, w * 4);
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    // A failed lock skips this rectangle's upload.
    if (SDL_LockTexture(asTexture(stream_), &area, &pixels, &pitch) != 0) return;
    for (int y = 0; y < area.h; ++y)
        toARGBWords(from + static_cast<std::size_t>(y) * w * 4,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<std::size_t>(y) * pitch),
                    area.w);
    SDL_UnlockTexture(asTexture(stream_));
}

// Redraws everything every time: clears to black, clips to the content viewport, then draws each
// op in order.
void QZSDLBackend::drawWithSDL() {
    SDL_Renderer* r = asRenderer(sdlRenderer_);
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const CGRect vp = contentViewport();
    const SDL_Rect clip{static_cast<int>(std::lround(vp.origin.x)), static_cast<int>(std::lround(vp.origin.y)),
                        static_cast<int>(std::lround(vp.size.width)), static_cast<int>(std::lround(vp.size.height))};
    SDL_RenderSetClipRect(r, &clip);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    const float* clipOf = nullptr;  // the op clip in force (none: the viewport's)
    for (const QZSDLRenderer::Op& op : renderer_->ops()) {
        const bool clipped = op.clip[2] > op.clip[0] || op.clip[3] > op.clip[1];
        // The SDL clip changes only when an op's clip differs from the one in force, compared
        // float by float.
        if (clipped != (clipOf != nullptr) || (clipped && !std::equal(op.clip, op.clip + 4, clipOf))) {
            SDL_Rect c = clip;
            if (clipped) {
                const SDL_Rect own = pixelRect(op.clip);
                // An op clip that does not meet the viewport becomes an empty rectangle, which
                // hides the op.
                if (!SDL_IntersectRect(&clip, &own, &c)) c = SDL_Rect{0, 0, 0, 0};
            }
            SDL_RenderSetClipRect(r, &c);
            clipOf = clipped ? op.clip : nullptr;
        }
        const Uint8 a = op.color >> 24, cr = (op.color >> 16) & 0xFF, cg = (op.color >> 8) & 0xFF, cb = op.color & 0xFF;
        const SDL_FRect dst{op.x, op.y, op.w, op.h};
        // Ops without an image are filled rectangles in the op's colour.
        if (!op.image) {
            SDL_SetRenderDrawColor(r, cr, cg, cb, a);
            SDL_RenderFillRectF(r, &dst);
            continue;
        }
        SDL_Texture* t = textureFor(r, op.image);
        if (!t) continue;
        const int iw = op.image->width(), ih = op.image->height();
        // Source rectangle from the op's fractions: u 0.25 and width 0.5 on a 64-pixel-wide image
        // give x 16 and width 32, with the width kept inside the image.
        const int sx = qz_platform::clampRound(op.u * iw, 0, iw);
        const int sy = qz_platform::clampRound(op.v * ih, 0, ih);
        const int sw = qz_platform::clampRound(op.uw * iw, 0, iw - sx);
        const int sh = qz_platform::clampRound(op.vh * ih, 0, ih - sy);
        if (sw <= 0 || sh <= 0) continue;
        const SDL_Rect src{sx, sy, sw, sh};
        SDL_SetTextureColorMod(t, cr, cg, cb);
        SDL_SetTextureAlphaMod(t, a);
        // Bit 1 of op.flip mirrors horizontally and bit 2 vertically.
        const int flip = ((op.flip & 1) ? SDL_FLIP_HORIZONTAL : 0) | ((op.flip & 2) ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(r, t, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
}

void QZSDLBackend::present() {
    if (!renderer_) return;
    // Draws when skipping is off, a repaint is due, or the ops differ; only in that last case does
    // the streamed path redraw just the changed tiles.
    if (!skipUnchanged_ || needsRepaint_ || !renderer_->sameAsLastFrame()) {
        drawRecorded(!skipUnchanged_ || needsRepaint_);
        SDL_RenderPresent(asRenderer(sdlRenderer_));
        needsRepaint_ = false;
        presentedSinceRead_ = true;  // replies may have brought events along
        // Logs only once, for the first frame shown.
        if (drawn_++ == 0) QZLog("QZSDLBackend: first frame shown");
    } else {
        ++skipped_;
    }
}

void QZSDLBackend::presentUnchanged() {
    if (!renderer_) return;
    if (needsRepaint_ || !skipUnchanged_) {
        // The kept frame's draws are still the renderer's last ones.
        drawRecorded(true);
        SDL_RenderPresent(asRenderer(sdlRenderer_));
        needsRepaint_ = false;
        presentedSinceRead_ = true;
        ++drawn_;
    } else {
        ++skipped_;
    }
}

QZRef<QZImageData> QZSDLBackend::screenshot() {
    if (!renderer_) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(asRenderer(sdlRenderer_), &w, &h);
    if (w <= 0 || h <= 0) return nullptr;
    // The streamed path shows its canvas as the last frame left it.
    drawRecorded(needsRepaint_ || !canvas_);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    SDL_RenderSetClipRect(asRenderer(sdlRenderer_), nullptr);
    if (SDL_RenderReadPixels(asRenderer(sdlRenderer_), nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
        QZLog("QZSDLBackend: cannot read the window: %@", SDL_GetError());
        return nullptr;
    }
    // On SDL's path the next present then redraws fully, even if the ops are unchanged.
    if (drawing_ == QZWindowDrawing::sdlRenderer) needsRepaint_ = true;
    return QZMake<QZImageData>(w, h, std::move(pixels));
}

double QZSDLBackend::now() {
    // The counter's frequency is read once.
    static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
}

void QZSDLBackend::sleep(double seconds) {
    if (!(seconds > 0.0)) return;
    // With an X connection it waits on that connection for at most a second; otherwise, or when
    // that wait gives up, it pauses for 1 to 1000 ms.
    if (displayFd_ >= 0 && waitOnDisplay(std::min(seconds, 1.0))) return;
    SDL_Delay(static_cast<Uint32>(std::lround(std::clamp(seconds * 1000.0, 1.0, 1000.0))));
}

bool QZSDLBackend::waitForEvents(double seconds) {
    // Only where SDL waits on the display connection itself; elsewhere its
    // wait polls every millisecond.
    if (!blockingWait_ || !(seconds > 0.0)) return false;
    // Clamped to 1..1000 ms, so 0.0004 s waits 1 ms and 5 s waits 1000 ms.
    const int ms = static_cast<int>(std::lround(std::clamp(seconds * 1000.0, 1.0, 1000.0)));
    SDL_WaitEventTimeout(nullptr, ms);  // leaves the event in the queue
    // The next pollEvents then reads, since the wait may have returned because events arrived.
    readDue_ = true;
    return true;
}

bool QZSDLBackend::waitOnDisplay(double seconds) {
    const double end = now() + seconds;
    // Each read empties the connection; one that stays readable after
    // reads falls back to a plain pause.
    for (int reads = 0; reads < 3;) {
        const double left = end - now();
        // Less than half a millisecond left counts as done.
        if (left * 1000.0 < 0.5) return true;
        pollfd connection{displayFd_, POLLIN, 0};
        // The poll timeout is at least 1 ms, so rounding can never turn it into a non-blocking
        // poll.
        const int ready = poll(&connection, 1, static_cast<int>(std::max(1L, std::lround(left * 1000.0))));
        if (ready == 0) {
            // Nothing came: the next frame need not ask, unless a present
            // since the last read may have left events with the X library.
            if (!presentedSinceRead_) readDue_ = false;
            return true;
        }
        if (ready < 0) {
            // An interrupted poll is retried without counting as a read.
            if (errno == EINTR) continue;
            return false;
        }
        readEvents();
        ++reads;
    }
    // After three reads with data still arriving it returns false, and sleep pauses with SDL_Delay
    // instead.
    return false;
}

namespace {
// Events the X library has taken off the connection but SDL has not read
// (a call that waited for a reply may leave some there).
bool xEventsHeld(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // QLength counts events the X library has queued but not yet handed on.
    return display && QLength(static_cast<Display*>(display)) > 0;
#else
    (void)display;
    return false;
#endif
}
}  // namespace

void QZSDLBackend::readEvents() {
    SDL_PumpEvents();
    ++eventReads_;
    lastRead_ = now();
    // A fresh read clears the flag that a present may have left events with the X library.
    presentedSinceRead_ = false;
}

unsigned QZSDLBackend::keyCodeFor(int32_t sdlKey) {
    // SDL's letter keys carry their lowercase ASCII codes, so the key is passed on as a character.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return QZKeyForLetter(static_cast<char>(sdlKey));
    // F1 to F12 map by their offset from SDLK_F1 onto kbF1 and the codes after it.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return kbF1 + static_cast<unsigned>(sdlKey - SDLK_F1);
    switch (sdlKey) {
        case SDLK_ESCAPE: return kbEscape;
        case SDLK_SPACE: return kbSpace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return kbEnter;
        case SDLK_BACKSPACE: return kbBackspace;
        case SDLK_TAB: return kbTab;
        case SDLK_DELETE: return kbDelete;
        case SDLK_LEFT: return kbLeft;
        case SDLK_RIGHT: return kbRight;
        case SDLK_UP: return kbUp;
        case SDLK_DOWN: return kbDown;
        case SDLK_HOME: return kbHome;
        case SDLK_END: return kbEnd;
        default: return kbNone;
    }
}

// beforeClose reaches the director once per back end; close is called on every request.
void QZSDLBackend::closeWindow(QZDirector& director) {
    if (!closeSent_) {
        closeSent_ = true;
        director.beforeClose();
    }
    director.close();
}

void QZSDLBackend::pollEvents(QZDirector& director) {
    // Audio is updated once per poll, before any events are handled.
    QZAudioFrameUpdate();
    // Signals (a quit) and SDL's own timers are seen by a read too.
    constexpr double kReadPeriod = 0.25;
    // Reads when there is no X connection to watch, when a read is due, when the X library holds
    // unread events, or at least every 0.25 s.
    if (displayFd_ < 0 || readDue_ || xEventsHeld(xDisplay_) || now() - lastRead_ >= kReadPeriod) readEvents();
    readDue_ = true;  // until a pause finds the connection quiet
    SDL_Event e;
    // SDL_PeepEvents takes only what is already queued; it does not pump again.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_QUIT:
                closeWindow(director);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: closeWindow(director); break;
                    case SDL_WINDOWEVENT_MINIMIZED: director.onSuspend(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: director.onDeactivate(); break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    // These window events mark the window for a full repaint at the next present.
                    case SDL_WINDOWEVENT_SHOWN: needsRepaint_ = true; break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                unsigned button;
                // Buttons other than left and right are ignored.
                if (e.button.button == SDL_BUTTON_LEFT)
                    button = msLeft;
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    button = msRight;
                else
                    break;
                const CGPoint p = windowToContent(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    director.pressAt(p, button);
                else
                    director.releaseAt(p, button);
                break;
            }
            case SDL_MOUSEMOTION:
                director.moveTo(windowToContent(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_KEYDOWN: {
                const unsigned code = keyCodeFor(e.key.keysym.sym);
                if (code == kbNone) break;
                // Held keys repeat only where text is edited.
                const bool editing = code == kbBackspace || code == kbDelete || code == kbLeft || code == kbRight ||
                                     code == kbUp || code == kbDown;
                // A held key repeats only for the editing keys; any other key acts once per press.
                if (e.key.repeat && !editing) break;
                director.key(code);
                break;
            }
            case SDL_TEXTINPUT:
                // strnlen keeps the read within the event's fixed text buffer.
                director.textInput(std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
                break;
            default:
                break;
        }
    }
}

void QZInstallSDLBackend() {
    // Each request from the director builds a fresh back end with no window yet.
    QZDirector::setBackendFactory([]() -> std::unique_ptr<QZPlatformBackend> {
        return std::make_unique<QZSDLBackend>();
    });
}

namespace {
// Runs during static initialisation of this file, so linking it installs the SDL back end with no
// call from elsewhere.
[[maybe_unused]] const bool kInstalled = (QZInstallSDLBackend(), true);
}

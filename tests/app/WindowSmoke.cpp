// The window smoke test: starts a private X server (Xvfb), runs the real holdfire in it for some
// frames, and looks at the PNG it captured: the right size, not one flat colour, and a HUD band at
// the top that differs from the open sky below it. Exit 0 pass, 1 fail, 77 skipped (no X server).
//
//   window_smoke HOLDFIRE_BINARY WORK_DIR [holdfire arguments ...]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "tests/app/PrivateDisplay.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSkip = 77;
constexpr int kWidth = 1280, kHeight = 720;

using hf::test::FindXvfb;
using hf::test::XServer;

// Runs the program with DISPLAY set; its exit status, or -1 when it had to be stopped.
int RunWithDisplay(const std::vector<std::string>& argv, const std::string& display, int timeoutSeconds) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card is needed to look at a picture
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::perror("exec");
        ::_exit(127);
    }
    if (pid < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3]; }
};

struct Stats {
    double mean[3] = {0, 0, 0};
    double spread = 0;  // mean distance from the mean colour
};

// Colour statistics over [x0, x1) x [y0, y1) (y from the top).
Stats Measure(const Picture& p, int x0, int y0, int x1, int y1) {
    Stats s;
    double n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            for (int c = 0; c < 3; ++c) s.mean[c] += p.At(x, y)[c];
            n += 1;
        }
    for (double& m : s.mean) m /= n;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* px = p.At(x, y);
            s.spread += std::abs(px[0] - s.mean[0]) + std::abs(px[1] - s.mean[1]) + std::abs(px[2] - s.mean[2]);
        }
    s.spread /= n;
    return s;
}

// Pixels of the region that stand out from `colour` (summed channel difference over 90).
int CountUnlike(const Picture& p, int x0, int y0, int x1, int y1, const double colour[3]) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* px = p.At(x, y);
            double d = std::abs(px[0] - colour[0]) + std::abs(px[1] - colour[1]) + std::abs(px[2] - colour[2]);
            if (d > 90) ++count;
        }
    return count;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "window smoke: FAILED: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOLDFIRE_BINARY WORK_DIR [holdfire arguments ...]\n", argv[0]);
        return 2;
    }
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        std::printf("window smoke: skipped: no X server can be started (Xvfb is not installed: scripts/install-deps)\n");
        return kSkip;
    }
    XServer x;
    std::string why;
    if (!x.Start(xvfb, kWidth, kHeight, why)) {
        std::printf("window smoke: skipped: no X server can be started (%s)\n", why.c_str());
        return kSkip;
    }

    fs::path work = argv[2];
    std::error_code ec;
    fs::create_directories(work, ec);
    fs::path shot = work / "shot.png";
    fs::remove(shot, ec);  // a picture from an earlier run proves nothing
    fs::remove_all(work / "data", ec);
    std::vector<std::string> args = {argv[1], "--frames", "90", "--seed", "1", "--data-dir", (work / "data").string(),
                                      "--screenshot", shot.string()};
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    int status = RunWithDisplay(args, x.display, 120);
    x.Stop();
    if (status != 0) return Fail("holdfire exited with " + std::to_string(status));

    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(shot.c_str(), &p.w, &p.h, &channels, 3);
    if (!data) return Fail(shot.string() + ": not a readable PNG");
    p.rgb.assign(data, data + static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
    stbi_image_free(data);

    if (p.w != kWidth || p.h != kHeight)
        return Fail("the picture is " + std::to_string(p.w) + "x" + std::to_string(p.h) + ", not 1280x720");
    Stats whole = Measure(p, 0, 0, p.w, p.h);
    if (whole.spread < 4) return Fail("the picture is one flat colour");
    // The sky: a band above the horizon and the trees, below the HUD, left of the stage panel.
    int skyY0 = p.h * 16 / 100, skyY1 = p.h * 26 / 100;
    Stats sky = Measure(p, p.w * 2 / 100, skyY0, p.w * 24 / 100, skyY1);
    if (sky.spread > 25) return Fail("the sky band is not sky (spread " + std::to_string(sky.spread) + ")");
    // The HUD: the top band, where texts and gauges stand out from the sky's colour.
    int hudUnlike = CountUnlike(p, 0, 0, p.w, p.h * 11 / 100, sky.mean);
    int skyUnlike = CountUnlike(p, p.w * 2 / 100, skyY0, p.w * 24 / 100, skyY1, sky.mean);
    std::printf("window smoke: sky colour %.0f %.0f %.0f, HUD pixels unlike the sky %d, sky pixels unlike it %d\n",
                sky.mean[0], sky.mean[1], sky.mean[2], hudUnlike, skyUnlike);
    if (hudUnlike < 400) return Fail("the HUD band looks like the sky: nothing drawn over it");
    if (skyUnlike > 50) return Fail("the sky band is not one colour");
    std::printf("window smoke: passed (%s)\n", shot.c_str());
    return 0;
}

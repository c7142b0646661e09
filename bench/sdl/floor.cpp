// The floor under the window's figures: a bare SDL2 + OpenGL 3.3 program that opens the same kind of
// window as holdfire (1280x720, 4x multisampling, 24-bit depth) and only clears and presents.
// Writes the same frame figures as holdfire when HF_FRAME_STATS names a file.
//
//   sdl_floor [FRAMES]   (default 300)
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // strtol gives 0 for text without a number, so "abc", 0 and negative counts all run 300
    // frames.
    long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    if (frames <= 0) frames = 300;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    // The attributes have to be set before the window is created, since SDL picks the window's
    // pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("sdl_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    // A failed window also leaves the context null, so this one test covers both failures.
    if (!context) {
        std::fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    // Interval 0 asks the driver not to wait for the screen's refresh, which would otherwise pad
    // the swap times.
    SDL_GL_SetSwapInterval(0);
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<double, double>> stats;
    long long firstPresentNs = 0;
    for (long i = 0; i < frames; ++i) {
        Clock::time_point t0 = Clock::now();
        SDL_Event e;
        // Events are taken and dropped; only the frame count ends the loop.
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(0.4f, 0.6f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Clock::time_point t1 = Clock::now();
        SDL_GL_SwapWindow(window);
        Clock::time_point t2 = Clock::now();
        // A swap can return before the drawing is done, so the first frame waits for the GPU
        // before its time is noted. The wait comes after t2 and before the next t0, so it enters
        // no frame's figures.
        if (!firstPresentNs) {
            glFinish();
            // This is a raw steady clock reading, not a duration, so a parent process on the same
            // clock can subtract its own start time.
            firstPresentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        }
        stats.emplace_back(std::chrono::duration<double, std::milli>(t1 - t0).count(),
                           std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    // Written after the loop, so file output costs no measured frame.
    if (const char* path = std::getenv("HF_FRAME_STATS"); path && *path) {
        std::ofstream out(path);
        out << "firstPresentNs " << firstPresentNs << "\n";
        for (auto [cpu, frame] : stats) out << "frame " << cpu << " " << frame << "\n";
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

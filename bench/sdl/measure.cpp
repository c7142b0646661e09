// Whole-process figures of a windowed program, run several times on the current display:
// time from process start to the first presented frame, frame times (CPU: input, game step and
// draw calls; whole: with the buffer swap, where a software renderer does its drawing), and peak
// resident memory. The program writes its frame figures to the file named by HF_FRAME_STATS
// (holdfire and sdl_floor do).
//
//   sdl_measure RUNS SKIP PROGRAM [ARGS ...]     SKIP: frames left out at the start of each run
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The vector is a copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Takes the nearest rank without interpolating. For 300 values and p = 0.99, 0.99 * 299 + 0.5 =
// 296.51, so index 296, the fourth largest.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS SKIP PROGRAM [ARGS ...]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is no number, which here means one run and no skipped frames.
    int runs = std::max(1, std::atoi(argv[1]));
    size_t skip = static_cast<size_t>(std::max(0, std::atoi(argv[2])));
    // The process id keeps two measurements running at once from sharing a file.
    std::string statsPath = "/tmp/hf_frame_stats_" + std::to_string(::getpid()) + ".txt";
    std::vector<double> firsts, scenes, cpuMedians, cpuP99s, frameMedians, frameP99s, peaks, walls, cpus;
    for (int r = 0; r < runs; ++r) {
        // Without this, a program that writes no figures would be credited with those of the run
        // before.
        std::remove(statsPath.c_str());
        // Taken before the fork, so the time to the first frame includes fork, exec and library
        // loading.
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        // argv ends in a null pointer, so argv + 3 is already a complete argument list with the
        // program as its first entry. execv does not search PATH.
        if (pid == 0) {
            ::setenv("HF_FRAME_STATS", statsPath.c_str(), 1);
            ::execv(argv[3], argv + 3);
            // Reached only when execv fails; exit code 127 then makes the parent report a failed
            // run.
            std::perror("exec");
            ::_exit(127);
        }
        int status = 0;
        // wait4 fills in the usage of this one child, so peak memory and CPU time do not mix
        // between runs.
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // The child writes absolute steady clock readings; subtracting this start works because
        // both processes read the same system-wide clock.
        long long startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "sdl_measure: run %d: the program failed (status %d)\n", r + 1, status);
            return 1;
        }
        std::ifstream in(statsPath);
        std::string line;
        long long firstNs = 0, sceneNs = 0;
        std::vector<double> cpu, frame;
        // Each line is a key and its values, and unknown keys are ignored. "frame 1.5 4.2" adds
        // 1.5 to cpu and 4.2 to frame, so the two lists stay equally long.
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string key;
            s >> key;
            if (key == "firstPresentNs") s >> firstNs;
            if (key == "firstSceneFrameNs") s >> sceneNs;
            if (key == "frame") {
                double c = 0, f = 0;
                s >> c >> f;
                cpu.push_back(c);
                frame.push_back(f);
            }
        }
        // At least one frame must remain after the skip: with SKIP 10, a run of 10 frames fails
        // and one of 11 keeps a single frame. This also keeps the erases below in range.
        if (!firstNs || cpu.size() <= skip) {
            std::fprintf(stderr, "sdl_measure: run %d: no frame figures (HF_FRAME_STATS)\n", r + 1);
            return 1;
        }
        cpu.erase(cpu.begin(), cpu.begin() + static_cast<long>(skip));
        frame.erase(frame.begin(), frame.begin() + static_cast<long>(skip));
        double first = static_cast<double>(firstNs - startNs) / 1e6;
        // A program that reports no scene frame gets its first frame here, so both columns show
        // the same time.
        double scene = static_cast<double>((sceneNs ? sceneNs : firstNs) - startNs) / 1e6;
        double peak = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB to MiB
        std::printf("run %d: first frame %.1f ms, first scene frame %.1f ms, cpu median %.2f ms p99 %.2f ms, whole frame median %.2f ms p99 %.2f ms, peak %.1f MiB, exec to exit %.3f s, process cpu %.2f s\n",
                    r + 1, first, scene, Median(cpu), Percentile(cpu, 0.99), Median(frame), Percentile(frame, 0.99), peak, wall, cpuSeconds);
        walls.push_back(wall);
        cpus.push_back(cpuSeconds);
        firsts.push_back(first);
        scenes.push_back(scene);
        cpuMedians.push_back(Median(cpu));
        cpuP99s.push_back(Percentile(cpu, 0.99));
        frameMedians.push_back(Median(frame));
        frameP99s.push_back(Percentile(frame, 0.99));
        peaks.push_back(peak);
    }
    std::remove(statsPath.c_str());
    // Each run counts once, whatever its number of frames: the p99 shown is the median of the
    // runs' p99 values, not the p99 of all frames pooled.
    std::printf("median of %d runs: first frame %.1f ms, first scene frame %.1f ms, cpu median %.2f ms p99 %.2f ms, whole frame median %.2f ms p99 %.2f ms, peak %.1f MiB, exec to exit %.3f s, process cpu %.2f s\n",
                runs, Median(firsts), Median(scenes), Median(cpuMedians), Median(cpuP99s), Median(frameMedians), Median(frameP99s),
                Median(peaks), Median(walls), Median(cpus));
    return 0;
}

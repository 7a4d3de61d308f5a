/*
 * Shares a list of jobs among threads that each take the next index from a common counter until
 * none is left. One lock guards the counter, the progress figures and the statuses; a second one,
 * held for a whole job, makes the jobs take turns when asked. The calling thread works too, and
 * the results are ready once the others are joined.
 */
#include "tools/render_jobs.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// The progress line: what is done, what runs. Drawn under the lock.
struct progress {
    std::mutex lock;
    size_t next = 0, done = 0, total = 0;
    std::vector<size_t> running;
    const std::vector<std::string> *names = nullptr;
    bool shown = false;

    void draw()
    {
        if (!shown)
            return;
        // With 2 of 8 done and two running, the line reads "2/8 done; rendering c.spc, d.spc".
        std::string line = std::to_string(done) + "/" + std::to_string(total) + " done";
        for (size_t i = 0; i < running.size(); i++)
            line += (i ? ", " : "; rendering ") + (*names)[running[i]];
        // Cut to a terminal's usual width, so the line never wraps.
        if (line.size() > 79)
            line = line.substr(0, 76) + "...";
        // The cursor goes back to the line's start, so that a render's own
        // message writes over the line rather than after it.
        fprintf(stderr, "\r\033[K%s\r", line.c_str());
        fflush(stderr);
    }
    // Takes no lock, so it may run only after the workers are joined.
    void clear()
    {
        if (shown)
            fprintf(stderr, "\r\033[K");
    }
};

} // namespace

std::vector<int> run_jobs(const std::vector<std::string> &names, int workers, bool one_at_a_time,
                          const std::function<int(size_t)> &job)
{
    std::vector<int> statuses(names.size(), 0);
    progress p;
    p.total = names.size();
    p.names = &names;
    p.shown = isatty(STDERR_FILENO) != 0;
    std::mutex turn; // taken around each render when they take turns
    const auto work = [&] {
        for (;;) {
            size_t k;
            {
                std::lock_guard<std::mutex> g(p.lock);
                if (p.next == names.size())
                    return;
                k = p.next++;
            }
            // The turn is waited for without holding p.lock: the worker whose turn it is needs
            // that lock to record its result.
            std::unique_lock<std::mutex> own_turn(turn, std::defer_lock);
            if (one_at_a_time)
                own_turn.lock();
            {
                std::lock_guard<std::mutex> g(p.lock);
                p.running.push_back(k);
                p.draw();
            }
            const int status = job(k);
            std::lock_guard<std::mutex> g(p.lock);
            statuses[k] = status;
            p.done++;
            // Each index is handed out once, so the search finds exactly this job's entry.
            p.running.erase(std::find(p.running.begin(), p.running.end(), k));
            p.draw();
        }
    };
    // 8 workers for 3 names give 3, the caller and two threads; no names, or 0 workers, still give
    // 1.
    const size_t n = std::max<size_t>(1, std::min<size_t>(size_t(workers), names.size()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < n; t++)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    p.clear();
    return statuses;
}

bool report_failures(const std::vector<std::string> &inputs, const std::vector<int> &statuses)
{
    std::string failed;
    size_t count = 0;
    // Needs a status for each input; the separator is added from the second failure on.
    for (size_t k = 0; k < inputs.size(); k++)
        if (statuses[k] != 0)
            failed += (count++ ? ", " : "") + inputs[k];
    if (count == 0)
        return true;
    fprintf(stderr, "auralens-render: %zu of %zu renders failed: %s\n", count, inputs.size(),
            failed.c_str());
    return false;
}

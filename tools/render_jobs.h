// The renderer's --jobs: many renders of one run, shared out among worker
// threads, with a progress line on a terminal and the failures summed up at
// the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs job(k) for every k of names on at most `workers` threads; job
// returns 0 or the exit status of its failure. While the error stream is a
// terminal, a line there shows the renders done and those running. When
// one_at_a_time is set the renders take turns (a core that exists once per
// process). The statuses, by k.
std::vector<int> run_jobs(const std::vector<std::string> &names, int workers, bool one_at_a_time,
                          const std::function<int(size_t)> &job);

// "auralens-render: 2 of 8 renders failed: a.spc, b.spc" on the error
// stream when any failed; whether all succeeded.
bool report_failures(const std::vector<std::string> &inputs, const std::vector<int> &statuses);

// Runs a shell command line for the process-level tests and collects what
// it prints on standard output and how it ends.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct command_result {
    int status = -1; // exit status, -1 when killed by a signal or not started
    std::string out;
};

inline std::string shell_quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline command_result run_command(const std::string &cmd)
{
    command_result r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

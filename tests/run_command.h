// Runs shell command lines and the built programs for the process-level
// tests, and collects what they print and how they end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct command_result {
    int status = -1; // exit status, -1 when killed by a signal or not started
    std::string out;
    std::string err; // run_program only: the error stream, unless it went to out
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

// A shell command line (sh): its standard output and exit status.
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

// A bash command line run in folder dir, under a time limit so that a hang
// fails instead of waiting; its standard error goes to dir/err.
inline command_result run_shell_in(const std::string &dir, const std::string &line,
                                   int seconds = 60)
{
    return run_command("cd " + shell_quote(dir) + " && timeout -s KILL " + std::to_string(seconds) +
                       " bash -c " + shell_quote(line) + " 2>err");
}

// How run_program runs a program: program_options().within(60).errors_in_out().
struct program_options {
    // Killed after this long, so that a hang fails instead of waiting (the
    // status is then 137).
    int seconds = 300;
    // Shell words before the program: "cd DIR &&", "ulimit -v N;",
    // "env NAME=VALUE".
    std::string before;
    // The error stream into out, in the order written; else into err, or
    // into err_file for a test that reads it later.
    bool err_in_out = false;
    std::string err_file;

    program_options &within(int s) { seconds = s; return *this; }
    program_options &prefix(const std::string &words) { before = words; return *this; }
    program_options &errors_in_out() { err_in_out = true; return *this; }
    program_options &errors_to(const std::string &file) { err_file = file; return *this; }
};

#ifdef AURALENS_BUILD_DIR
// Runs the built program name (a file of the build folder) with args, shell
// words quoted where they need it, under bash.
inline command_result run_program(const std::string &name, const std::string &args,
                                  const program_options &how = program_options())
{
    char err_file[] = "/tmp/auralens-stderr-XXXXXX";
    const int fd = mkstemp(err_file);
    if (fd < 0)
        return {};
    close(fd);
    const std::string line = how.before + " timeout -s KILL " + std::to_string(how.seconds) + " " +
                             shell_quote(std::string(AURALENS_BUILD_DIR) + "/" + name) + " " +
                             args +
                             (how.err_in_out         ? std::string(" 2>&1")
                              : how.err_file.empty() ? " 2>" + shell_quote(err_file)
                                                     : " 2>" + shell_quote(how.err_file));
    command_result r = run_command("bash -c " + shell_quote(line));
    std::ifstream in(err_file, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(err_file);
    return r;
}
#endif

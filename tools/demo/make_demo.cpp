// Writes the bundled demo tune: auralens-demo-gen OUTPUT.spc
#include <cstdio>

#include "tune/safe_output.h"
#include "tune/standard_fds.h"
#include "tools/demo/demo_image.h"

// Builds the demo song, turns its snapshot into SPC bytes and writes them to the one path given,
// ending with status 1 on a wrong argument count, a build error or a failed write.
int main(int argc, char **argv)
{
    keep_standard_fds_taken();
    if (argc != 2) {
        fprintf(stderr, "Usage: auralens-demo-gen OUTPUT.spc\n");
        return 1;
    }
    const DemoBuild b = build_demo();
    if (!b.errors.empty()) {
        // Every build error is printed before leaving, so one run shows them all.
        for (const std::string &m : b.errors)
            fprintf(stderr, "auralens-demo-gen: %s\n", m.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = spc_file_bytes(b.snapshot);
    // Through a temporary file: a failed write leaves no half tune behind.
    std::string why;
    if (!write_file_safely(argv[1], bytes.data(), bytes.size(), &why)) {
        fprintf(stderr, "auralens-demo-gen: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    const DemoLayout &l = b.layout;
    // Reached only once the file is written; this report goes to standard output, the messages
    // above to the error stream.
    printf("%s: code $%04X-$%04X, tables $%04X-$%04X, sequence $%04X-$%04X, "
           "samples $%04X-$%04X, echo $%04X-$%04X\n",
           argv[1], l.code_start, l.code_end, l.tables_start, l.tables_end, l.sequence_start,
           l.sequence_end, l.samples_start, l.samples_end, unsigned(l.echo_start),
           unsigned(l.echo_end));
    return 0;
}

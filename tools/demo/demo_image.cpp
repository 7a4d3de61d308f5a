#include "tools/demo/demo_image.h"

#include "tools/demo/samples.h"

#include "apu/registers.h"

DemoBuild build_demo()
{
    DemoBuild b;
    const DriverLayout dl;
    const Song song = make_demo_song();
    b.errors = song.errors;

    Emitter e;
    emit_driver(e, song, dl);

    // Sample directory: start and loop address per source.
    const std::vector<DemoSample> samples = make_demo_samples();
    const uint16_t dir = uint16_t(dl.dir_page << 8);
    const uint16_t samples_start = uint16_t(dir + 4 * 8); // room for eight entries
    uint32_t at = samples_start;
    e.org(dir);
    e.label("directory");
    for (const DemoSample &s : samples) {
        const uint32_t loop = s.loop_block < 0 ? at : at + uint32_t(s.loop_block) * 9;
        e.dw(uint16_t(at));
        e.dw(uint16_t(loop));
        b.layout.sample_starts.push_back(uint16_t(at));
        at += uint32_t(s.brr.size());
    }
    e.org(samples_start);
    e.label("samples");
    for (const DemoSample &s : samples)
        e.db(s.brr);
    e.label("samples_end");

    if (!e.finish())
        b.errors.insert(b.errors.end(), e.errors.begin(), e.errors.end());

    DemoLayout &l = b.layout;
    l.code_start = dl.code;
    l.code_end = e.address_of("code_end");
    l.tables_start = dl.tables;
    l.tables_end = e.address_of("tables_end");
    l.sequence_start = dl.sequence;
    l.sequence_end = e.address_of("sequence_end");
    l.directory = dir;
    l.samples_start = samples_start;
    l.samples_end = e.address_of("samples_end");
    l.echo_start = uint32_t(dl.echo_page) << 8;
    l.echo_end = l.echo_start + uint32_t(dl.echo_delay) * 2048;

    // Sections must keep to their own pages.
    if (l.code_end > l.tables_start)
        b.errors.push_back("code runs into the tables");
    if (l.tables_end > l.sequence_start)
        b.errors.push_back("tables run into the sequence");
    if (l.sequence_end > l.directory)
        b.errors.push_back("sequence runs into the sample directory");
    if (at > l.echo_start)
        b.errors.push_back("samples run into the echo buffer");
    if (l.echo_end > ioreg::ROM_BASE)
        b.errors.push_back("echo buffer runs into the boot ROM area");
    if (driver_dsp_setup(dl).size() > 127)
        b.errors.push_back("DSP set-up table too long for an 8-bit index");

    SpcSnapshot &s = b.snapshot;
    s.ram = e.ram;
    s.pc = e.address_of("start");
    s.sp = 0xEF;
    s.psw = 0x02;
    // I/O bytes: timers off and the boot ROM hidden until the driver starts.
    for (int a = ioreg::FIRST; a <= ioreg::T2OUT; a++)
        s.ram[size_t(a)] = 0;
    // The DSP registers as the driver's set-up leaves them, nothing keyed on.
    for (const auto &rv : driver_dsp_setup(dl))
        s.dsp[rv.first] = rv.second;

    s.tag.title = "Auralens Demo";
    s.tag.game = "Auralens";
    s.tag.dumper = "auralens";
    // Short enough to show whole in the player's information panel.
    s.tag.comment = "Try the port tool +/-";
    s.tag.artist = "Auralens";
    s.tag.seconds = 90;
    s.tag.fade_ms = 5000;
    return b;
}

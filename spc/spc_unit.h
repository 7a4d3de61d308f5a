// A copy of the sound unit's whole emulated state: processor, sound RAM and
// the RAM under the IPL ROM, DSP registers, timers, ports, both
// synthesisers, the driver's clocks and the hardware-timed run's position.
// Restoring it makes the unit go on exactly as it went on from the moment
// of the copy. The sound RAM is held in 256-byte pages; a copy made with a
// previous one shares the pages that did not change, so a series of copies
// of a running tune costs little more than the RAM it writes.
//
// Not in a copy: the output settings (rate, model, switches, tempo), the
// access marks (the player clears its map on a jump), the events not yet
// taken by the views (a restore drops them), the instrument record, and the
// hardware-timed run's resampler: restore() starts the output stream afresh
// for a model whose copies do not hold its output (SpcModel).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SpcUnitState {
public:
    enum { PAGE = 256, PAGES = 0x10000 / PAGE };
    typedef std::array<uint8_t, PAGE> Page;

    // Copies the loaded unit's state. Pages equal to prev's are shared.
    // Before the first load (no RAM block) the copy holds the state alone:
    // restoring it then puts back the unit as the program started, RAM
    // apart, which the next load sets.
    void save(const SpcUnitState *prev = nullptr);
    // Puts the copy back into the unit.
    void restore() const;
    bool empty() const { return state_.empty(); }
    // Bytes this copy holds: its own state, and its pages not shared with
    // prev (as given to save).
    size_t own_bytes() const { return own_bytes_; }

private:
    std::vector<uint8_t> state_;
    std::array<std::shared_ptr<const Page>, PAGES> pages_;
    uint32_t pc_ = 0, direct_page_ = 0;
    size_t own_bytes_ = 0;
};

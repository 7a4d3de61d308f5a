/*
 * Copies the sound unit's whole state out and back: the registered regions as one run of bytes,
 * the RAM as pages that successive saves can share. Save and restore walk the same unit_regions,
 * with Saver appending and Loader reading back.
 */
#include "spc/spc_unit.h"

#include <cstring>

#include "apu/apu.h"
#include "apu/unit_state.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_model.h"

void spc_accurate_regions(KelStateRegions &r);
void spc_events_regions(KelStateRegions &r);
void spc_events_forget();
void spc_stream_regions(KelStateRegions &r);
void spc_tempo_regions(KelStateRegions &r);

namespace {

// The bytes carry no names or sizes, so this order is the format: a state can be restored only by
// a walk over the same regions in the same order.
void unit_regions(KelStateRegions &r)
{
    KelApuStateRegions(r);
    KelDspStateRegions(r);
    spc_accurate_regions(r);
    spc_events_regions(r);
    spc_stream_regions(r);
    spc_tempo_regions(r);
    r.of(last_pc);
    r.of(IAPU.Carry);
    r.of(IAPU.ZeroNegative);
    r.of(IAPU.Overflow);
    r.of(IAPU.Timer01Prescaler);
}

struct Saver final : KelStateRegions {
    std::vector<uint8_t> &out;
    explicit Saver(std::vector<uint8_t> &o) : out(o) {}
    void region(void *p, size_t bytes) override
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + bytes);
    }
};

struct Loader final : KelStateRegions {
    const uint8_t *in;
    explicit Loader(const uint8_t *i) : in(i) {}
    void region(void *p, size_t bytes) override
    {
        std::memcpy(p, in, bytes);
        in += bytes;
    }
};

} // namespace

void SpcUnitState::save(const SpcUnitState *prev)
{
    state_.clear();
    KelDspBeforeSave();
    Saver s(state_);
    unit_regions(s);
    state_.shrink_to_fit();
    own_bytes_ = state_.capacity() + sizeof *this;
    if (!IAPU.RAM) {
        // Before the first load: the state alone, the RAM left as it is.
        for (auto &page : pages_)
            page.reset();
        return;
    }
    // Kept as offsets, since restore rebuilds the pointers from the RAM's address at that time.
    pc_ = uint32_t(IAPU.PCPtr - IAPU.RAM);
    direct_page_ = uint32_t(IAPU.DirectPage - IAPU.RAM);
    for (int p = 0; p < PAGES; p++) {
        const uint8_t *ram = IAPU.RAM + p * PAGE;
        const std::shared_ptr<const Page> &old = prev ? prev->pages_[p] : nullptr;
        // An unchanged page is shared with prev and not counted in own_bytes_; pages are const
        // once stored, so sharing holds. Without prev, or where prev has no pages, the page is
        // copied.
        if (old && std::memcmp(old->data(), ram, PAGE) == 0) {
            pages_[p] = old;
            continue;
        }
        auto page = std::make_shared<Page>();
        std::memcpy(page->data(), ram, PAGE);
        pages_[p] = std::move(page);
        own_bytes_ += PAGE;
    }
}

void SpcUnitState::restore() const
{
    KelDspBeforeRestore();
    Loader l(state_.data());
    unit_regions(l);
    spc_events_forget();
    // Must follow the region walk. It calls the model's own begin, not SPC_stream_begin, which
    // would zero the batch and frame counts just restored.
    if (!spc_model->copies_hold_output)
        spc_model->stream_begin();
    // A state saved before the first load has no pages, so RAM and its pointers stay as they are.
    if (!pages_[0] || !IAPU.RAM)
        return;
    for (int p = 0; p < PAGES; p++)
        std::memcpy(IAPU.RAM + p * PAGE, pages_[p]->data(), PAGE);
    IAPU.PCPtr = IAPU.RAM + pc_;
    IAPU.DirectPage = IAPU.RAM + direct_page_;
}

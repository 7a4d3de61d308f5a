// The events table's rows in time order. A key-on's row waits for its note
// (known once the key-on delay is over); the rows before the first one that
// waits can go out. Each row is touched a fixed number of times, however
// many wait, and the table stops at a cap.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// Rows of one table: about 60 MB of text.
enum { EVENT_ROWS_MAX = 1 << 20 };

class EventRows {
public:
    explicit EventRows(uint64_t max_rows = EVENT_ROWS_MAX) : max_(max_rows) {}
    void clear()
    {
        rows_.clear();
        for (std::deque<uint64_t> &w : waiting_)
            w.clear();
        first_ = added_ = left_out_ = steps_ = 0;
    }
    // A complete row (waiting_voice -1, tail given), or a key-on row of
    // waiting_voice (0..7) whose tail comes with its note. Beyond the cap
    // the row is only counted.
    void add(std::string head, int waiting_voice, std::string tail)
    {
        if (added_ >= max_) {
            left_out_++;
            return;
        }
        if (waiting_voice >= 0 && waiting_voice < VOICES)
            waiting_[waiting_voice].push_back(first_ + rows_.size());
        rows_.push_back({std::move(head), std::move(tail), waiting_voice >= 0});
        added_++;
        steps_++;
    }
    // The oldest waiting key-on row of voice gets its tail.
    void known(int voice, std::string tail)
    {
        if (voice < 0 || voice >= VOICES || waiting_[voice].empty())
            return;
        Row &r = rows_[size_t(waiting_[voice].front() - first_)];
        waiting_[voice].pop_front();
        r.tail = std::move(tail);
        r.waiting = false;
        steps_++;
    }
    // Appends the complete rows at the front to text (all rows with all;
    // a row still waiting gets missing_tail).
    void flush(bool all, const char *missing_tail, std::string &text)
    {
        while (!rows_.empty() && (all || !rows_.front().waiting)) {
            const Row &r = rows_.front();
            text += r.head;
            text += '\t';
            text += r.waiting ? missing_tail : r.tail.c_str();
            text += '\n';
            rows_.pop_front();
            first_++;
            steps_++;
        }
        if (rows_.empty())
            for (std::deque<uint64_t> &w : waiting_)
                w.clear();
    }
    // At the cap: a row added now is only counted.
    bool full() const { return added_ >= max_; }
    void leave_out() { left_out_++; }
    uint64_t left_out() const { return left_out_; }
    uint64_t max_rows() const { return max_; }
    // Rows added, completed and written: the work done, for tests of its
    // shape.
    uint64_t steps() const { return steps_; }

private:
    enum { VOICES = 8 };
    struct Row {
        std::string head, tail;
        bool waiting;
    };
    std::deque<Row> rows_;
    std::deque<uint64_t> waiting_[VOICES]; // row numbers, oldest first
    uint64_t first_ = 0;                   // number of rows_.front()
    uint64_t max_, added_ = 0, left_out_ = 0, steps_ = 0;
};

// A render's output at the configured rate (SpcConfig.rate), whole frames
// exactly: batch b (10 ms of emulation each, counting from 1) ends at frame
// b * rate / 100, so N seconds give N * rate frames. The default model
// mixes each batch's share at that rate; the hardware run hands out the
// DSP's own samples at 32000 Hz, and at any other rate resamples them with
// the first frame on the tune's first sample, taking the resampler's tail
// at the end.
#pragma once

#include <cstdint>

// Frames that `batches` batches make in all.
int64_t SPC_stream_frames(int64_t batches);
// The most frames one SPC_stream_batch or SPC_stream_finish writes.
int SPC_stream_max_frames();
// After a load, before the first batch. false when the resampler cannot
// be made.
bool SPC_stream_begin();
// Runs one batch and writes the frames that are ready (interleaved stereo,
// at most SPC_stream_max_frames); returns how many.
int SPC_stream_batch(int16_t *out);
// After the last batch: the frames still owed, so that the stream holds
// SPC_stream_frames(batches) in all; returns how many.
int SPC_stream_finish(int16_t *out);

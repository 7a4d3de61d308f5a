// The pieces the two model tables of spc_model.cpp are made of, from the
// driver's files. Private to spc/.
#pragma once

#include <cstdint>

int spc_default_stream_batch(int16_t *out, int due);
int spc_default_stream_finish(int16_t *out);
int spc_default_stream_max_frames();
bool spc_default_stream_begin();
int spc_hardware_stream_batch(int16_t *out, int due);
int spc_hardware_stream_finish(int16_t *out);
int spc_hardware_stream_max_frames();
bool spc_hardware_stream_begin();

bool spc_default_stems_begin(int batch_values);
bool spc_hardware_stems_begin(int batch_values);

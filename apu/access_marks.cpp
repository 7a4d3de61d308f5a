/*
 * Defines the storage the inline marking code shares; both epochs start at 0, matching tables that
 * start with nothing marked.
 */
#include "apu/access_marks.h"
#include "apu/exec_marks.h"

uint8_t memsurface_default[MEMSURFACE_BYTES];
uint8_t *memsurface_data = memsurface_default;
uint8_t used2[256];
uint8_t memsurface_lit[256];
uint8_t sample_marks[0x10000];
uint32_t memsurface_epoch = 0;
uint32_t last_pc = 0xFFFFFFFF;
uint8_t exec_marked[0x10000];
uint32_t exec_marked_epoch = 0;
uint8_t data_read_marked[0x10000];
uint8_t data_write_marked[0x10000];

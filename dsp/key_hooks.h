// Key events as either synthesiser acts on them, for the record of the
// instruments a tune plays: a voice keyed on (its SRCN, DIR and the
// directory as they are now) and a sounding voice keyed off. The unit's
// owner installs them (SPC_set_state); until then they do nothing.
#pragma once

extern void (*KelKeyOnSeen)(int voice);
extern void (*KelKeyOffSeen)(int voice);

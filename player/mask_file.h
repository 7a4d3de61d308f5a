// Mask file: 32 bytes of used-page bits written beside the tune.
#pragma once

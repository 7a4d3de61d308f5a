// Information panel: static tag/settings block and the per-frame meters.
#pragma once

// Access map display: fade, blit, page strip, page counter, mask line.
#pragma once

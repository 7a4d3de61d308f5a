// Marquee band at the top of the window.
#pragma once

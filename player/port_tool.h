// Port tool: clicks and wheel notches that change the input ports.
#pragma once

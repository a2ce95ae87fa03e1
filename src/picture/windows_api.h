#pragma once

// <windows.h> for the few files that call Windows itself, included the same way
// everywhere: without its `min` and `max` macros, which would break std::min and
// std::max, and without the parts of the API that the program does not use.
// Elsewhere it includes nothing.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

// Export and attribute macros shared by the core library's headers.
#pragma once

#if defined(ZELCORE_BUILD)
#define ZELCORE_API __attribute__((visibility("default")))
#else
#define ZELCORE_API __attribute__((visibility("default")))
#endif

// printf-style argument checking: format string index and first variadic index (1-based,
// counting the implicit this of member functions).
#define ZEL_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

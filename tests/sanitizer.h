// ZORVI_UNDER_SANITIZER is defined when the tests are built with the address
// or thread sanitizer: their allocators end the process on a failed
// allocation instead of throwing, and address-space caps do not work under
// them, so the tests of allocation failures are skipped there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVI_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVI_UNDER_SANITIZER 1
#endif
#endif

#pragma once
// Whether this build can start threads. The web build runs on the page's one thread (a page with
// threads needs cross-origin isolation from whatever serves it); code with a worker has a
// same-thread path for it.
namespace hf {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

}  // namespace hf

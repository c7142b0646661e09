#pragma once
// The one place that includes coroutine support: older standard libraries (the web build's) only
// ship the experimental header.
#if __has_include(<coroutine>)
#include <coroutine>
namespace hf::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace hf::coro
#else
#include <experimental/coroutine>
namespace hf::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace hf::coro
#endif

#pragma once
// Straight-line code that hops between the window thread and a pool worker:
//
//     TFiber Run() {
//         ...                              // window thread
//         co_await SwitchToWorkerThread(); // long work on a pool worker
//         ...
//         co_await SwitchToMainThread();   // back on the window thread
//         ...
//     }
//
// Calling such a function makes a parked fiber; Start() runs it on the calling thread until its
// first switch (or its end). A fiber that is never started is freed with its TFiber. An exception that leaves
// its body is raised again on the thread that finished it, out of the call that resumed it
// there (for a fiber that ends on the window thread: out of the queued call, to the
// application's error report; on a worker: to the pool's OnError).
#include <coroutine>
#include <exception>
#include <functional>

namespace moyin {

class [[nodiscard]] TFiber {
public:
    struct promise_type {
        TFiber get_return_object() noexcept { return TFiber(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct TFinish {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        TFinish final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { FException = std::current_exception(); }
        std::exception_ptr FException;
    };
    using Handle = std::coroutine_handle<promise_type>;

    TFiber(TFiber&& other) noexcept : FHandle(other.FHandle) { other.FHandle = {}; }
    TFiber& operator=(TFiber&&) = delete;
    ~TFiber() {
        if (FHandle)
            FHandle.destroy();
    }
    // Runs the fiber on the calling thread until it leaves the thread or ends; from then on the
    // fiber frees itself when its body ends. Rethrows the body's exception if it ended here.
    void Start();

private:
    explicit TFiber(Handle h) : FHandle(h) {}
    Handle FHandle;
};

// Resumes a parked fiber on the calling thread. Used by the switches; rethrows the exception
// of a fiber that finished during this call.
void ResumeFiber(TFiber::Handle h);

// Posts a call to the window thread. Defaults to a queued call on the Qt application object.
using TMainDispatcher = std::function<void(std::function<void()>)>;
void SetMainThreadDispatcher(TMainDispatcher dispatcher); // empty restores the default
bool IsMainThread();

struct TSwitchToWorkerThread {
    bool await_ready() const noexcept { return false; }
    void await_suspend(TFiber::Handle h);
    void await_resume() const noexcept {}
};

struct TSwitchToMainThread {
    bool await_ready() const { return IsMainThread(); } // already there: go straight on
    void await_suspend(TFiber::Handle h);
    void await_resume() const noexcept {}
};

// Only a TFiber can await these, so leaving a thread outside a fiber does not compile.
inline TSwitchToWorkerThread SwitchToWorkerThread() {
    return {};
}
inline TSwitchToMainThread SwitchToMainThread() {
    return {};
}

} // namespace moyin

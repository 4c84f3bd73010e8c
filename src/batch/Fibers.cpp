/*
 * Implements starting a fiber and switching its thread. A switch parks the coroutine and hands its
 * handle to the thread pool or to the window-thread dispatcher, which resumes it through
 * ResumeFiber. When the body ends, the final suspend frees the frame and passes any exception to
 * the ResumeFiber call running on that thread, which rethrows it.
 */
#include "Fibers.h"

#include "ThreadPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>
#include <stdexcept>

namespace moyin {

namespace {

// The exception of a fiber that ended inside the innermost ResumeFiber of this thread.
thread_local std::exception_ptr* tFinished = nullptr;

std::mutex& DispatcherMutex() {
    static std::mutex m;
    return m;
}

TMainDispatcher& Dispatcher() {
    static TMainDispatcher d;
    return d;
}

void DefaultDispatch(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("no application object to return to the window thread");
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

} // namespace

void TFiber::promise_type::TFinish::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    // Moved out before destroy, because destroy frees the promise that holds it.
    std::exception_ptr e = std::move(h.promise().FException);
    h.destroy();
    if (tFinished)
        *tFinished = std::move(e);
}

void ResumeFiber(TFiber::Handle h) {
    std::exception_ptr finished;
    // Saved and restored, so a fiber resumed from inside another fiber's body reports its
    // exception to its own call.
    std::exception_ptr* outer = tFinished;
    tFinished = &finished;
    h.resume(); // h may already be running elsewhere or be freed once this returns
    tFinished = outer;
    if (finished)
        std::rethrow_exception(finished);
}

void TFiber::Start() {
    if (!FHandle)
        throw std::logic_error("Fiber has already been initialized.");
    Handle h = FHandle;
    // Cleared before resuming, because from here on the frame frees itself and the TFiber
    // destructor must not free it again.
    FHandle = {};
    ResumeFiber(h);
}

void SetMainThreadDispatcher(TMainDispatcher dispatcher) {
    std::lock_guard lock(DispatcherMutex());
    Dispatcher() = std::move(dispatcher);
}

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void TSwitchToWorkerThread::await_suspend(TFiber::Handle h) {
    ThreadPool().Queue([h] { ResumeFiber(h); });
}

void TSwitchToMainThread::await_suspend(TFiber::Handle h) {
    TMainDispatcher d;
    {
        // The dispatcher is copied under the lock and called outside it. A dispatcher that runs
        // the call at once, with the fiber switching again, therefore does not lock this
        // non-recursive mutex twice.
        std::lock_guard lock(DispatcherMutex());
        d = Dispatcher();
    }
    auto call = [h] { ResumeFiber(h); };
    if (d)
        d(std::move(call));
    else
        DefaultDispatch(std::move(call));
}

} // namespace moyin

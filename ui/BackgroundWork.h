// Work the user does not wait on with the mouse in hand: decoding pictures, reading folders and
// the files' columns, reading large tags, batches. It runs on a pool of its own whose threads
// have a lower CPU priority (a higher nice value): on a machine of few cores, a thread that wakes
// up then does not take the processor from the GUI thread while it handles a click or a paint.
#pragma once

#include <QThreadPool>
#include <QtConcurrent>
#include <functional>
#include <utility>

namespace quillon {

QThreadPool* backgroundPool();

// Lowers the CPU priority of the calling thread, once; the pool's tasks call it first.
void lowerCurrentThreadPriority();

// QtConcurrent::run on the background pool.
template <class Work> auto runInBackground(Work work) {
    return QtConcurrent::run(backgroundPool(), [work = std::move(work)]() mutable {
        lowerCurrentThreadPriority();
        return work();
    });
}

inline void startInBackground(std::function<void()> work) {
    backgroundPool()->start([work = std::move(work)] {
        lowerCurrentThreadPriority();
        work();
    });
}

} // namespace quillon

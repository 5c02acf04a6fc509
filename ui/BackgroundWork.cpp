#include "ui/BackgroundWork.h"

#include <QThread>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace quillon {

namespace {

// As much above the window's own nice value as background indexers keep; a thread of lower
// priority still gets a whole core when the machine is idle.
constexpr int NicerBy = 10;

Q_GLOBAL_STATIC(QThreadPool, pool)

} // namespace

QThreadPool* backgroundPool() {
    QThreadPool* threads = pool();
    // Reading the list's columns keeps two threads busy for as long as a huge folder takes, and
    // a batch holds one: two more, so that a folder listing or a large tag never waits behind
    // them. The threads are niced, so more of them than cores cost the window nothing.
    static const bool sized = [threads] {
        threads->setMaxThreadCount(QThread::idealThreadCount() + 3);
        return true;
    }();
    (void)sized;
    return threads;
}

void lowerCurrentThreadPriority() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux the nice value belongs to each thread. A failure leaves the thread as it was.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(now + NicerBy, 19));
}

} // namespace quillon

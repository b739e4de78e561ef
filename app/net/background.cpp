#include "app/net/background.h"

namespace korvane::net {

// Destroyed after main: by then every owner has stopped and waited for its work.
Q_GLOBAL_STATIC(QThreadPool, g_transferPool)

QThreadPool &transferPool()
{
    static const bool configured = [] {
        // Every page may transfer at once, and a stopped transfer takes up to a second to
        // end: never queue a new one behind them.
        g_transferPool->setMaxThreadCount(32);
        return true;
    }();
    Q_UNUSED(configured)
    return *g_transferPool;
}

void BackgroundWork::State::finish()
{
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    ended.notify_all();
}

void BackgroundWork::State::waitForFinish()
{
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [this] { return finished; });
}

BackgroundWork::BackgroundWork(QObject *parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork()
{
    if (m_state) {
        m_state->stop.store(true);
        m_state->waitForFinish();
    }
}

void BackgroundWork::requestStop()
{
    if (m_state)
        m_state->stop.store(true);
}

} // namespace korvane::net

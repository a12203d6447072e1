#pragma once

namespace mivolk {

// Marks a stretch in which the calling thread only waits: for a child process, the network, or an answer from
// another thread. On a thread of the global pool it widens the pool by one for that time, so that the pool's other
// work goes on however many threads wait. Qt paints scaled images on that pool too, and waits for it on the GUI
// thread: a pool as small as a two-core machine's is otherwise filled by one install (its action waits for the flow
// while the flow waits for the download or the unzip tool), and the window stops painting, and the quit with it,
// until the install ends. The waiting thread still counts as active. Elsewhere it does nothing.
class PoolWait {
public:
    PoolWait();
    ~PoolWait();
    PoolWait(const PoolWait &) = delete;
    PoolWait &operator=(const PoolWait &) = delete;

private:
    bool m_widened = false;
};

} // namespace mivolk

#pragma once

#include <functional>

// The one serial queue on which all cloud work runs: the folder's reads,
// hashes and writes happen one at a time, in order, and never on the global
// pool, so a slow or hostile cloud folder cannot take the threads that the
// importers read with.
class CloudQueue {
public:
    static void async(std::function<void()> work);
};

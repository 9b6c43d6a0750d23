/*
 * Keeps one process-wide factory under a mutex; callers share ownership, so replacing it leaves a
 * factory still in use alive.
 */
#include "core/localfileio.h"

#include <mutex>

namespace varnolt {

namespace {

std::mutex factoryMutex;
std::shared_ptr<FileIOFactory> installedFactory;

} // namespace

void installFileIOFactory(std::shared_ptr<FileIOFactory> factory)
{
    const std::lock_guard lock(factoryMutex);
    installedFactory = std::move(factory);
}

std::shared_ptr<FileIOFactory> fileIOFactory()
{
    const std::lock_guard lock(factoryMutex);
    return installedFactory;
}

} // namespace varnolt

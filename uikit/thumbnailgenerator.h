#pragma once

#include "core/asyncoperation.h"

#include <QHash>
#include <QUrl>

#include <memory>

namespace varnolt {

/// The state a thumbnail maker would keep: its request queue and the operation of each file.
/// Nothing creates it yet.
struct ThumbnailGenerator {
    std::shared_ptr<OperationQueue> requestQueue = std::make_shared<OperationQueue>();
    QHash<QUrl, std::shared_ptr<AsyncBlockOperation>> operations;
};

} // namespace varnolt

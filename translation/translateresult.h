#pragma once

#include "core/eventbus.h"
#include "translation/translateerror.h"
#include "translation/translatetypes.h"

#include <expected>

namespace varnolt {

/// What every batch, refusal and failure reports: the response, or the error.
using TranslateResult = std::expected<TranslateResponse, TranslateError>;

/// Receives translation results posted on a view model's event bus, on the main thread.
class TranslateResultSubscriber : public EventBusIdentifiable {
public:
    virtual void translateResult(const TranslateResult &result) = 0;
};

} // namespace varnolt

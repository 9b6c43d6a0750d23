#pragma once

#include <QUuid>

namespace varnolt {

/// A new random (version 4) uuid for a row, a value or another object of the model. Cheap: a
/// large group makes one per cell, where a system random call each would cost more than the
/// merge of the rows.
QUuid newIdentity();

} // namespace varnolt

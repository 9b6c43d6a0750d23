#pragma once

#include "core/filetype.h"
#include "translation/translatetypes.h"

#include <QList>
#include <QString>

namespace varnolt {

/// The text work of translation: sizes, batches, and the cleaning and escaping that keep
/// escaped values intact across an engine.
namespace TranslateDataService {

/// User-perceived characters (grapheme clusters) of a text.
int characterCount(const QString &text);
/// The characters of every content text; scenes do not count.
int length(const QList<TranslateContent> &contents);
/// Halves the contents by count until each half fits `limit`; a single content over the limit
/// is a batch of its own. Order is kept; an empty list gives one empty batch.
QList<QList<TranslateContent>> batches(const QList<TranslateContent> &contents, int limit);

/// Whether a group's values are kept as the file escapes them (every type but String Catalogs
/// and JSON): only those get their sources cleaned and their answers escaped (TranslateAnswer).
bool keepsValuesEscaped(FileType type);

} // namespace TranslateDataService

} // namespace varnolt

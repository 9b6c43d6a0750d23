#pragma once

#include "core/localizable.h"
#include "core/outsidechanges.h"
#include "formats/catalog/catalogdocument.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>

// Writing a String Catalog edits the file's text in place: entries whose rows did not change
// keep their bytes; a changed or new entry is written in Xcode's layout (see catalogjson.h);
// the rest of the file (version, source language, unknown members, the final line break or its
// absence) is copied as it stands.
// Normalisations that remain, inside a changed entry only: its members are sorted and indented
// as Xcode does, "\u" escapes of printable characters become the characters, and "/" is
// written escaped exactly when the file escapes it somewhere.
namespace varnolt {

/// Why a merge wrote nothing.
struct CatalogMergeError {
    CatalogMergeError(QString reason, QString shown = {}) : reason(std::move(reason)), shown(std::move(shown)) {}
    QString reason;
    /// For the user, where the rows asked for what the file cannot hold (a value beside another
    /// shape of its entry): the entry, the language and the shape. Empty otherwise.
    QString shown;

    friend bool operator==(const CatalogMergeError &, const CatalogMergeError &) = default;
};

/// The outcome of merging rows into a catalog.
struct CatalogUpdate {
    /// False when the rows match the file: nothing needs writing.
    bool changed = false;
    /// The new file, already parsed and decoded (null when unchanged).
    std::shared_ptr<const LoadedCatalog> catalog;
    /// What the rows hold now, for the next write's comparison (set by mergeCatalogRows; when
    /// nothing changed, only where `outside` is set).
    CatalogRowsView rowsView;
    /// Values others changed in the file since the rows were shown (`fileLanguage`'s at the top,
    /// the other languages' beside); null when none was found.
    std::shared_ptr<const OutsideChanges> outside;
};

/// Merges the group's rows into `current`. A row's values are placed at the path their
/// XcodeFileExtra names (a plain row under its current key); an edited value gets the state
/// "translated", or "needs_review" when empty; an unedited value keeps its state; entries that
/// lost all their rows are removed (also where only the source language's stand-in is left), as
/// is an entry the file did not hold as read whose rows hold no text any more; new keys become
/// entries with the extraction state "manual", inserted in Xcode's order. Only languages that some row has a value in (and `fileLanguage`)
/// are compared, so languages the group has no file for stay as they are.
/// `seenByRows` is what the rows showed when they were read or last written (null: `current`
/// as it is): what the rows changed is measured against it, so entries and values that others
/// added or changed in the file since then are kept. A value the rows changed that others
/// changed too is a conflict: the file's value stays (see OutsideChanges). With `readFrom`
/// (the catalog the rows were shown from) values others changed in entries the rows left alone
/// are reported too. `asRead` is the catalog as the rows were first read from it: an entry
/// whose values and comment are all back to it gets its bytes as read, a value back to what
/// was read its unit as read (or none, where none was), and an entry the rows gave back after a
/// write removed it (`seenByRows->removed`) its text as it went, with the rows' values set in.
/// Once every entry is back to its text as read, the "strings" object is its text as read.
/// A value goes only where a read finds it (catalogShapeHeld). Where another program gave an
/// entry another shape since the rows were shown, that is a change of others like a changed
/// value: the places the rows showed that are gone, and those new, are reported (a gone place
/// as no value); a value the rows edited there is a conflict, as is a value they never showed
/// there (a row put back, also after a write that found the change while its row was away:
/// `seenByRows->goneUnseen`), and a value the user keeps there after being told
/// (`seenByRows->gone`) is written over that shape. A new place is taken for shown only where a row of its key shows
/// it. An emptied cell where the file holds another shape writes nothing, and a cell empty where
/// the rows showed nothing is no edit.
/// Fails when no row holds a value and `seenByRows` is null, when a value would stand beside
/// another shape of its entry in the file as the rows were shown it (`shown` says where, for the
/// user), or when the new text does not decode.
std::expected<CatalogUpdate, CatalogMergeError> mergeCatalogRows(const LoadedCatalog &current,
                                                                 const QList<FileValueSetPtr> &rows,
                                                                 const QString &fileLanguage,
                                                                 const CatalogRowsView *seenByRows = nullptr,
                                                                 const LoadedCatalog *readFrom = nullptr,
                                                                 const LoadedCatalog *asRead = nullptr);

/// A new catalog holding the rows alone, for a file written anew: `sourceLanguage` as its
/// source language, the version "1.0", and every row's values (variation forms included) and
/// comment as new entries, in Xcode's layout. `fileLanguage` as in mergeCatalogRows. Fails when
/// the text made does not decode.
std::expected<CatalogUpdate, CatalogMergeError> catalogFromRows(const QList<FileValueSetPtr> &rows,
                                                                const QString &sourceLanguage,
                                                                const QString &fileLanguage);

/// Removes one language's localization from every entry that has it (an entry whose only
/// language it was keeps an empty "localizations"); everything else keeps its bytes.
std::expected<CatalogUpdate, QString> removeCatalogLanguage(const LoadedCatalog &current,
                                                            const QString &languageCode);

/// The document `document` becomes once `languageCode` was taken out of its catalog by
/// removeCatalogLanguage: the catalog as read and as last written, and what the rows showed,
/// without that language, so that the next write finds the removal neither a change made by
/// others nor one to take back. Null when `document` holds no catalog or its catalog cannot lose
/// the language.
LocalFileDocumentPtr catalogDocumentWithoutLanguage(const LocalFileDocumentPtr &document,
                                                    const QString &languageCode);

} // namespace varnolt

#pragma once

#include "core/filetype.h"
#include "core/localizable.h"
#include "translation/translateanswer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <memory>
#include <variant>

namespace varnolt {

/// Which rows and target languages a translation covers. The rows are the live rows of the
/// group, not copies, so a result finds the very rows to fill. Equal by case only.
class TranslateScope {
public:
    enum class Case { all, key, valueSet, column };

    /// Several targets, each with its own rows.
    struct All {
        QMap<QString, QList<FileValueSetPtr>> keyValueSets;
    };
    /// One row into several targets.
    struct Key {
        FileValueSetPtr valueSet;
        QStringList columns;
    };
    /// One cell.
    struct ValueSet {
        FileValueSetPtr valueSet;
        QString column;
    };
    /// Several rows into one target.
    struct Column {
        QList<FileValueSetPtr> valueSets;
        QString column;
    };

    TranslateScope() : m_payload(All{}) {}
    static TranslateScope all(QMap<QString, QList<FileValueSetPtr>> keyValueSets)
    {
        return TranslateScope(All{std::move(keyValueSets)});
    }
    static TranslateScope key(FileValueSetPtr valueSet, QStringList columns)
    {
        return TranslateScope(Key{std::move(valueSet), std::move(columns)});
    }
    static TranslateScope valueSet(FileValueSetPtr valueSet, QString column)
    {
        return TranslateScope(ValueSet{std::move(valueSet), std::move(column)});
    }
    static TranslateScope column(QList<FileValueSetPtr> valueSets, QString column)
    {
        return TranslateScope(Column{std::move(valueSets), std::move(column)});
    }

    Case kind() const { return static_cast<Case>(m_payload.index()); }
    const All *asAll() const { return std::get_if<All>(&m_payload); }
    const Key *asKey() const { return std::get_if<Key>(&m_payload); }
    const ValueSet *asValueSet() const { return std::get_if<ValueSet>(&m_payload); }
    const Column *asColumn() const { return std::get_if<Column>(&m_payload); }

    /// What the translate bar titles a result with: the targets of `all` sorted, the row's key of
    /// `key` and `valueSet`, every row's key of `column`.
    QStringList keys() const;
    /// "all", "key", "valueSet" or "column".
    QString name() const;

    friend bool operator==(const TranslateScope &a, const TranslateScope &b) { return a.kind() == b.kind(); }

private:
    template <typename P>
    explicit TranslateScope(P payload) : m_payload(std::move(payload)) {}
    std::variant<All, Key, ValueSet, Column> m_payload;
};

/// One text to translate: the source text and a hint where it is used (the row's comment).
struct TranslateContent {
    QString scene;
    QString content;

    /// {"scene": ..., "content": ...}, in that order.
    QByteArray toJson() const;
    /// Both keys are required texts.
    static std::expected<TranslateContent, QString> fromJson(const QByteArray &json);

    friend bool operator==(const TranslateContent &, const TranslateContent &) = default;
};

/// One unit of work for an engine: one source and one target with its texts, in row order.
struct TranslateRequest {
    QUuid id = QUuid::createUuid();
    TranslateScope scope;
    /// The source code as the setting "localizeSourceLang" stores it.
    QString from;
    QString to;
    QList<TranslateContent> contents;
    /// The sources as their file holds them, one per content (or none, for a request made by
    /// hand: the contents are then their own sources).
    QList<TranslateSource> sources;
    /// Batch number within a split request; 0 as built.
    int index = 0;
    FileType fileType = FileType::strings;
    /// The group whose rows the scope holds: results are written there, selected or not.
    std::weak_ptr<FileGroup> group;
};

/// An engine's answer to one request: one translation per content, in order.
struct TranslateResponse {
    QUuid id = QUuid::createUuid();
    TranslateScope scope;
    QString to;
    QStringList translations;
    int index = 0;
    /// The request's group, filled in by the manager.
    std::weak_ptr<FileGroup> group;
    /// The translations that cannot be written, by position, each with why (the manager's
    /// checks of what an answer keeps of its source).
    QMap<int, QString> failures;

    /// {"translations": [...], "to": ...}, in that order.
    QByteArray toJson() const;
    /// Reads the two keys (both required); the rest gets fresh values.
    static std::expected<TranslateResponse, QString> fromJson(const QByteArray &json);
};

} // namespace varnolt

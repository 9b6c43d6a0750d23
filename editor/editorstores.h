#pragma once

#include "core/error.h"

#include "core/localizeproject.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace varnolt {

/// Where the editor keeps the projects the user added. Failures are reported by the store
/// itself (printed); the editor's list changes either way.
class ProjectStore {
public:
    virtual ~ProjectStore() = default;
    /// Every stored project with its folders, in stored order; empty when the read fails.
    virtual QList<LocalizeProjectPtr> fetchAllWithPaths() = 0;
    /// Inserts or updates the project, then its folders.
    virtual std::expected<void, Error> saveWithPaths(const LocalizeProject &project) = 0;
    /// Saves the project and replaces its stored folders by its current ones.
    virtual std::expected<void, Error> saveReplacingPaths(const LocalizeProject &project) = 0;
    /// Deletes the project and its folders.
    virtual std::expected<void, Error> deleteProject(const LocalizeProject &project) = 0;
};

/// The two settings the editor reads and writes.
class EditorSettings {
public:
    virtual ~EditorSettings() = default;
    /// "localizeLastSelectedId": the digest of the last selected file group; empty by default.
    virtual QString localizeLastSelectedId() const = 0;
    virtual void setLocalizeLastSelectedId(const QString &digest) = 0;
    /// "localizeSourceLang": the source language code.
    virtual QString localizeSourceLang() const = 0;
    virtual void setLocalizeSourceLang(const QString &code) = 0;
};

/// The user's settings, as the rest of the program sees them.
class UserEditorSettings final : public EditorSettings {
public:
    QString localizeLastSelectedId() const override;
    void setLocalizeLastSelectedId(const QString &digest) override;
    QString localizeSourceLang() const override;
    void setLocalizeSourceLang(const QString &code) override;
};

/// Settings kept in memory for one run; for tools and tests.
class MemoryEditorSettings final : public EditorSettings {
public:
    explicit MemoryEditorSettings(QString sourceLang = QStringLiteral("en"), QString lastSelectedId = {})
        : m_sourceLang(std::move(sourceLang)), m_lastSelectedId(std::move(lastSelectedId))
    {
    }
    QString localizeLastSelectedId() const override
    {
        std::lock_guard lock(m_mutex);
        return m_lastSelectedId;
    }
    void setLocalizeLastSelectedId(const QString &digest) override
    {
        std::lock_guard lock(m_mutex);
        m_lastSelectedId = digest;
    }
    QString localizeSourceLang() const override
    {
        std::lock_guard lock(m_mutex);
        return m_sourceLang;
    }
    void setLocalizeSourceLang(const QString &code) override
    {
        std::lock_guard lock(m_mutex);
        m_sourceLang = code;
    }

private:
    mutable std::mutex m_mutex;
    QString m_sourceLang;
    QString m_lastSelectedId;
};

} // namespace varnolt

#pragma once

#include "chat/chatmodels.h"
#include "chat/jsoncoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnolt::chat {

/// The body of a text-completions request. `stream` is not a constructor argument: it starts
/// false and only the stream operation sets it, on its own copy.
struct CompletionsQuery {
    QString model;
    QString prompt;
    std::optional<double> temperature;
    std::optional<qint64> maxTokens;
    std::optional<double> topP;
    std::optional<double> frequencyPenalty;
    std::optional<double> presencePenalty;
    std::optional<QList<QString>> stop;
    std::optional<QString> user;
    bool stream = false;

    static CompletionsQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
};

/// A text-completions answer, or one part of its stream: every part has all five required keys.
struct CompletionsResult {
    struct Choice {
        QString text;
        qint64 index = 0;
        std::optional<QString> finishReason;

        static Choice fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Choice &) const = default;
    };
    /// The same token counts as a chat answer's.
    using Usage = ChatResult::Usage;

    QString id;
    QString object;
    double created = 0;
    QString model;
    QList<Choice> choices;
    std::optional<Usage> usage;

    static CompletionsResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const CompletionsResult &) const = default;
};

/// One input text to embed.
struct EmbeddingsQuery {
    QString model;
    QString input;

    static EmbeddingsQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
};

struct EmbeddingsResult {
    struct Embedding {
        QString object;
        QList<double> embedding;
        qint64 index = 0;

        static Embedding fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Embedding &) const = default;
    };
    struct Usage {
        qint64 promptTokens = 0;
        qint64 totalTokens = 0;

        static Usage fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Usage &) const = default;
    };

    QList<Embedding> data;
    QString model;
    Usage usage;

    static EmbeddingsResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const EmbeddingsResult &) const = default;
};

/// Which model the model operation asks about; its id is appended to the path unchanged.
struct ModelQuery {
    QString model;

    static ModelQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ModelQuery &) const = default;
};

struct ModelResult {
    QString id;
    QString object;
    QString ownedBy;

    static ModelResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ModelResult &) const = default;
};

struct ModelsResult {
    QList<ModelResult> data;
    QString object;

    static ModelsResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ModelsResult &) const = default;
};

struct EditsQuery {
    QString model;
    std::optional<QString> input;
    QString instruction;
    std::optional<qint64> n;
    std::optional<double> temperature;
    std::optional<double> topP; ///< written as "topP", unlike the other queries

    static EditsQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
};

/// An edits answer: no "id" or "model", and its usage is required.
struct EditsResult {
    struct Choice {
        QString text;
        qint64 index = 0;

        static Choice fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Choice &) const = default;
    };
    using Usage = ChatResult::Usage;

    QString object;
    double created = 0;
    QList<Choice> choices;
    Usage usage;

    static EditsResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const EditsResult &) const = default;
};

struct ImagesQuery {
    QString prompt;
    std::optional<qint64> n;
    std::optional<QString> size;

    static ImagesQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
};

struct ImagesResult {
    struct URLResult {
        QString url; ///< as received, not parsed

        static URLResult fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const URLResult &) const = default;
    };

    double created = 0;
    QList<URLResult> data;

    static ImagesResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ImagesResult &) const = default;
};

struct ModerationsQuery {
    QString input;
    std::optional<QString> model;

    static ModerationsQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
};

/// The seven moderation categories, as flags or as scores; every key is required and keys
/// the list does not name are ignored.
template <typename T>
struct ModerationCategories {
    T hate{};
    T hateThreatening{};
    T selfHarm{};
    T sexual{};
    T sexualMinors{};
    T violence{};
    T violenceGraphic{};

    static ModerationCategories fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ModerationCategories &) const = default;
};

struct ModerationsResult {
    struct CategoryResult {
        using Categories = ModerationCategories<bool>;
        using CategoryScores = ModerationCategories<double>;

        Categories categories;
        CategoryScores categoryScores;
        bool flagged = false;

        static CategoryResult fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const CategoryResult &) const = default;
    };

    QString id;
    QString model;
    QList<CategoryResult> results;

    static ModerationsResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ModerationsResult &) const = default;
};

} // namespace varnolt::chat

#include "display/NamePattern.h"

#include "display/NameRules.h"
#include "display/TagFields.h"
#include "shell/FileName.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace quillon {

namespace {

const QString kDummy = QStringLiteral("dummy");

bool isPlaceholderName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

// The placeholder's name that follows the "%" at `at` when no "%" ends it there ("artist" in
// "%artist - "), or empty: a "%" before any other word is a character of the name.
QString openPlaceholderAt(const QString& text, qsizetype at) {
    if (text.at(at) != QLatin1Char('%'))
        return {};
    qsizetype end = at + 1;
    while (end < text.size() && isPlaceholderName(QString(text.at(end))))
        ++end;
    if (end < text.size() && text.at(end) == QLatin1Char('%'))
        return {};
    const QString name = text.mid(at + 1, end - at - 1);
    return NamePattern::placeholders().contains(name.toLower()) ? name : QString();
}

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

QStringList NamePattern::placeholders() {
    static const QStringList names = [] {
        QStringList list;
        for (const auto& field : ID3v2Fields())
            list.append(fromView(field.key));
        for (const auto& field : ID3v1Fields()) {
            if (!list.contains(fromView(field.key)))
                list.append(fromView(field.key));
        }
        list.append(kDummy);
        return list;
    }();
    return names;
}

NamePattern::NamePattern(const QString& pattern) : m_text(pattern) {
    if (pattern.isEmpty()) {
        m_error = QStringLiteral("the pattern is empty");
        return;
    }
    const QStringList known = placeholders();
    bool anyField = false;
    qsizetype levelStart = 0; // of the level in the whole pattern, for the messages
    for (const QString& levelText : pattern.split(QLatin1Char('/'))) {
        if (levelText.isEmpty()) {
            m_error = QStringLiteral("the pattern has an empty folder level");
            return;
        }
        Level level;
        QString literal;
        qsizetype i = 0;
        while (i < levelText.size()) {
            const qsizetype end = levelText.at(i) == QLatin1Char('%')
                                      ? levelText.indexOf(QLatin1Char('%'), i + 1)
                                      : -1;
            const QString name = end > i ? levelText.mid(i + 1, end - i - 1) : QString();
            if (!isPlaceholderName(name)) {
                // "%artist - %title%": a field's name after a "%" that no "%" closes is a
                // placeholder left open, which would make every name fail to match.
                if (const QString open = openPlaceholderAt(levelText, i); !open.isEmpty()) {
                    m_error = QStringLiteral("%%1 at character %2 lacks its closing %")
                                  .arg(open)
                                  .arg(levelStart + i + 1);
                    return;
                }
                literal += levelText.at(i++);
                continue;
            }
            const QString field = name.toLower();
            if (!known.contains(field)) {
                m_error = QStringLiteral("unknown placeholder %%1%").arg(name);
                return;
            }
            if (literal.isEmpty() && !level.empty()) {
                m_error = QStringLiteral("%%1% follows another placeholder with nothing between")
                              .arg(name);
                return;
            }
            if (!literal.isEmpty())
                level.push_back({literal, {}});
            literal.clear();
            level.push_back({{}, field});
            anyField = anyField || field != kDummy;
            i = end + 1;
        }
        if (!literal.isEmpty())
            level.push_back({literal, {}});
        m_parts.push_back(std::move(level));
        levelStart += levelText.size() + 1;
    }
    if (!anyField) {
        m_error = QStringLiteral("the pattern has no placeholder");
        m_parts.clear();
        return;
    }
    m_levels = int(m_parts.size()) - 1;
}

QStringList NamePattern::fields() const {
    QStringList list;
    for (const Level& level : m_parts) {
        for (const Token& token : level) {
            if (!token.field.isEmpty() && token.field != kDummy && !list.contains(token.field))
                list.append(token.field);
        }
    }
    return list;
}

namespace {

// Work a match may do before it gives up: far more than any pattern whose fields are each named
// once needs (about the name's length times the pattern's parts), reached only by a field named
// several times over a name of many possible splits.
constexpr long kMaxMatchSteps = 200'000;

using MatchLevel = std::vector<std::pair<QString, QString>>; // literal, field

// Which positions of each level the rest of that level can match from, fields named twice taken
// as free: reach[t][pos] is true when tokens t.. can take the text from pos to the level's end.
// A field is always followed by a literal or by the level's end, so a field before a literal may
// end wherever that literal can start: the table fills from the end in time linear in the text
// times the pattern's length.
std::vector<std::vector<char>> reachOf(const MatchLevel& tokens, QStringView text) {
    const qsizetype size = text.size();
    std::vector<std::vector<char>> reach(tokens.size() + 1,
                                         std::vector<char>(std::size_t(size) + 2, 0));
    reach[tokens.size()][std::size_t(size)] = 1;
    for (std::size_t t = tokens.size(); t-- > 0;) {
        const auto& [literal, field] = tokens[t];
        std::vector<char>& here = reach[t];
        const std::vector<char>& next = reach[t + 1];
        for (qsizetype pos = size; pos >= 0; --pos) {
            const std::size_t p = std::size_t(pos);
            if (field.isEmpty())
                here[p] = pos + literal.size() <= size && next[p + std::size_t(literal.size())] &&
                          text.mid(pos).startsWith(literal);
            else if (t + 1 == tokens.size())
                here[p] = 1; // the last value takes the rest
            else
                here[p] = here[p + 1] || next[p];
        }
    }
    return reach;
}

struct Matcher {
    const std::vector<MatchLevel>& levels;
    const QStringList& texts;
    std::vector<std::vector<std::vector<char>>> reach; // per level
    // Per level and token: the fields named at that token or after it, elsewhere named before.
    std::vector<std::vector<QStringList>> bound;
    PatternValues values;
    QHash<QString, std::array<qsizetype, 3>> taken; // where each value came from: level, start, end
    // States known not to match: where, and where the values the rest depends on came from.
    QSet<QByteArray> failed;
    long steps = 0;
    bool tooComplex = false;

    Matcher(const std::vector<MatchLevel>& levels_, const QStringList& texts_)
        : levels(levels_), texts(texts_) {
        // The fields in the order the pattern names them, over all levels.
        QStringList named;
        for (const MatchLevel& level : levels) {
            for (const auto& token : level)
                named.append(token.second == kDummy ? QString() : token.second);
        }
        qsizetype at = 0;
        for (std::size_t l = 0; l < levels.size(); ++l) {
            reach.push_back(reachOf(levels[l], texts[qsizetype(l)]));
            bound.emplace_back();
            for (std::size_t t = 0; t <= levels[l].size(); ++t) {
                const qsizetype here = at + qsizetype(t);
                QStringList both;
                for (const QString& field : named.mid(here)) {
                    if (!field.isEmpty() && named.first(here).contains(field) &&
                        !both.contains(field))
                        both.append(field);
                }
                bound.back().push_back(both);
            }
            at += qsizetype(levels[l].size());
        }
    }

    bool possible() const {
        for (const auto& table : reach) {
            if (!table[0][0])
                return false;
        }
        return true;
    }

    QByteArray stateKey(std::size_t level, std::size_t token, qsizetype pos) const {
        std::vector<qsizetype> numbers{qsizetype(level), qsizetype(token), pos};
        for (const QString& field : bound[level][token]) {
            const std::array<qsizetype, 3> from = taken.value(field);
            numbers.insert(numbers.end(), from.begin(), from.end());
        }
        return QByteArray(reinterpret_cast<const char*>(numbers.data()),
                          qsizetype(numbers.size() * sizeof(qsizetype)));
    }

    // Shortest values first; a field named twice must be given the same text both times. Only
    // ends from which the rest of the level can match are tried, so that a pattern whose fields
    // are each named once never goes back; the states that failed are remembered.
    bool matchFrom(std::size_t level, std::size_t token, qsizetype pos) {
        if (level == levels.size())
            return true;
        const auto& tokens = levels[level];
        const QString& text = texts[qsizetype(level)];
        if (token == tokens.size())
            return pos == text.size() && matchFrom(level + 1, 0, 0);
        if (!reach[level][token][std::size_t(pos)])
            return false;
        const QByteArray key = stateKey(level, token, pos);
        if (failed.contains(key))
            return false;
        if (matchTokenFrom(level, token, pos))
            return true;
        failed.insert(key);
        return false;
    }

    bool matchTokenFrom(std::size_t level, std::size_t token, qsizetype pos) {
        const auto& tokens = levels[level];
        const QString& text = texts[qsizetype(level)];
        const auto& [literal, field] = tokens[token];
        if (field.isEmpty())
            return matchFrom(level, token + 1, pos + literal.size());
        const bool last = token + 1 == tokens.size();
        const auto known = values.constFind(field);
        if (field != kDummy && known != values.constEnd()) {
            // Named before: its text must stand here again.
            const qsizetype end = pos + known->size();
            return (!last || end == text.size()) && QStringView(text).mid(pos).startsWith(*known) &&
                   matchFrom(level, token + 1, end);
        }
        for (qsizetype end = last ? text.size() : pos; end <= text.size(); ++end) {
            if (!last && !reach[level][token + 1][std::size_t(end)])
                continue;
            if (++steps > kMaxMatchSteps) {
                tooComplex = true;
                return false;
            }
            if (field != kDummy) {
                values.insert(field, text.mid(pos, end - pos));
                taken.insert(field, {qsizetype(level), pos, end});
            }
            if (matchFrom(level, token + 1, end))
                return true;
            if (field != kDummy) {
                values.remove(field);
                taken.remove(field);
            }
            if (tooComplex)
                return false;
        }
        return false;
    }
};

} // namespace

std::optional<PatternValues> NamePattern::match(const QString& path, QString* why) const {
    if (why)
        why->clear();
    if (!isValid())
        return std::nullopt;
    QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < qsizetype(m_parts.size()) ||
        (parts.size() == qsizetype(m_parts.size()) && m_levels > 0 && parts.front().isEmpty()))
        return std::nullopt;
    QStringList texts;
    const qsizetype first = parts.size() - qsizetype(m_parts.size());
    for (qsizetype i = first; i < parts.size(); ++i) {
        const QString part = i + 1 == parts.size() ? baseNameOf(parts[i]) : parts[i];
        texts.append(tagTextOfName(part));
    }
    std::vector<MatchLevel> levels;
    for (const Level& level : m_parts) {
        levels.emplace_back();
        for (const Token& token : level)
            levels.back().emplace_back(token.literal, token.field);
    }
    Matcher matcher(levels, texts);
    if (!matcher.possible())
        return std::nullopt;
    if (!matcher.matchFrom(0, 0, 0)) {
        if (matcher.tooComplex && why)
            *why = QStringLiteral("the pattern is too complex for this name");
        return std::nullopt;
    }
    return matcher.values;
}

namespace {} // namespace

QString NamePattern::nameFor(const PatternValues& values, const QString& oldPath) const {
    if (!isValid())
        return {};
    const QString oldName = fileNameOf(oldPath);
    QStringList names;
    for (const Level& level : m_parts) {
        QString name;
        for (const Token& token : level) {
            if (token.field.isEmpty())
                name += token.literal;
            else if (token.field != kDummy)
                name += name.isEmpty()
                            ? visibleName(namePartOfTagText(values.value(token.field), oldName))
                            : namePartOfTagText(values.value(token.field), oldName);
        }
        names.append(name);
    }
    // The path loses its name and one folder per level; a relative path may run out of folders
    // only at its last level.
    QString folder = oldPath;
    for (int i = 0; i <= m_levels; ++i) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 && i < m_levels)
            return {};
        folder.truncate(std::max<qsizetype>(slash, 0));
    }
    const QString name = names.join(QLatin1Char('/')) + extensionOf(oldPath);
    if (folder.isEmpty())
        return oldPath.startsWith(QLatin1Char('/')) ? QLatin1Char('/') + name : name;
    return folder + QLatin1Char('/') + name;
}

} // namespace quillon

/*
 * Turns the text of a search box into a SearchQuery, or into one message that says what is wrong
 * with it. parseQuery runs a Parser whose position i moves through the text from left to right; at
 * each position that is not a space it reads either a filter or a term. The readers share i, the
 * query being filled and the error. A reader that answers false ends the parse, and the
 * half-filled query is then dropped.
 */
#include "search/SearchQuery.h"

namespace Search {
namespace {

bool isSpace(QChar c)
{
    return c.isSpace();
}

// The position in this list is the filter's identity: the switch in readFilter and the examples in
// its messages go by the index, so a change of order must be made there too.
const char* const FilterNames[] = {"project", "owner", "by", "in", "after", "before"};
constexpr int FilterCount = 6;

struct Parser {
    explicit Parser(const QString& text) : s(text) {}

    // A reference, not a copy: the text must outlive the parser.
    const QString& s;
    qsizetype i = 0;
    QString error;
    SearchQuery query;
    bool seen[FilterCount] = {};

    // Keeps the first message and answers false, so that a reader can report and stop in one
    // statement.
    bool fail(const QString& text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    // A quoted text starting at i (on the quote); moves past the closing quote.
    bool readQuoted(QString& out)
    {
        const qsizetype open = i;
        const qsizetype close = s.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            return fail(QStringLiteral("The quote at character %1 is not closed: add the closing \".").arg(open + 1));
        out = s.mid(open + 1, close - open - 1);
        i = close + 1;
        return true;
    }

    // Stops at a quote as well as at a space, so plan"big deal" is read as the word plan followed
    // by a phrase. Answers an empty text when i is already on a space, a quote or the end.
    QString readBare()
    {
        const qsizetype start = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != QLatin1Char('"'))
            ++i;
        return s.mid(start, i - start);
    }

    // "name:" at i when it names a filter: its index in the list, else -1.
    int filterAt() const
    {
        for (int k = 0; k < FilterCount; ++k) {
            const QLatin1String name(FilterNames[k]);
            // The colon must stand exactly where the name ends: with before:2024-05-31, "by" fails
            // because the third character is no colon.
            const qsizetype colon = i + name.size();
            if (colon < s.size() && s[colon] == QLatin1Char(':') &&
                QStringView(s).mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0)
                return k;
        }
        return -1;
    }

    // Expects filterAt to have answered k for the present i, since it steps over the name without
    // looking at it again.
    bool readFilter(int k)
    {
        const QString name = QLatin1String(FilterNames[k]) + QLatin1Char(':');
        i += name.size();
        QString value;
        if (i < s.size() && s[i] == QLatin1Char('"')) {
            if (!readQuoted(value))
                return false;
        }
        else {
            value = readBare();
        }
        // Catches project:"  " as well as a space after the colon, where readBare has read
        // nothing.
        value = value.trimmed();
        if (value.isEmpty())
            return fail(QStringLiteral("%1 needs a value right after the colon, as in %2.")
                            .arg(name, k == 0   ? QStringLiteral("project:\"Big Plan\"")
                                       : k == 3 ? QStringLiteral("in:documents")
                                       : k >= 4 ? name + QStringLiteral("2024-05-31")
                                                : name + QStringLiteral("ALICE")));
        if (seen[k])
            return fail(QStringLiteral("%1 may be given only once.").arg(name));
        seen[k] = true;
        switch (k) {
        case 0:
            query.project = value;
            break;
        case 1:
            query.owner = value.toUpper();
            break;
        case 2:
            query.savedBy = value.toUpper();
            break;
        case 3:
            if (value.compare(QLatin1String("documents"), Qt::CaseInsensitive) == 0)
                query.scope = SearchQuery::Scope::Documents;
            else if (value.compare(QLatin1String("messages"), Qt::CaseInsensitive) == 0)
                query.scope = SearchQuery::Scope::Messages;
            else
                return fail(QStringLiteral("in: takes documents or messages, not \"%1\".").arg(value));
            break;
        // Indexes 4 and 5, after and before, share the date check.
        default: {
            const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                return fail(QStringLiteral("%1 needs a date written YYYY-MM-DD, as in %1%2; \"%3\" is not one.")
                                .arg(name, QStringLiteral("2024-05-31"), value));
            (k == 4 ? query.after : query.before) = date;
        }
        }
        return true;
    }

    bool readTerm()
    {
        QueryTerm term;
        const qsizetype start = i;
        if (s[i] == QLatin1Char('-')) {
            term.exclude = true;
            ++i;
            if (i >= s.size() || isSpace(s[i]))
                return fail(QStringLiteral("A minus sign must stand right before the word or phrase to leave out, "
                                           "as in -draft."));
            // Tested after the minus sign is passed; otherwise -owner:ALICE would be searched for
            // as a plain word.
            if (filterAt() >= 0)
                return fail(QStringLiteral("A filter cannot be left out: remove the minus sign before \"%1\".")
                                .arg(readBare()));
        }
        QString text;
        if (s[i] == QLatin1Char('"')) {
            term.phrase = true;
            if (!readQuoted(text))
                return false;
        }
        else {
            text = readBare();
            // Takes off all closing stars, so calib** means the same as calib*. Within quotes a
            // star stays part of the phrase.
            while (text.endsWith(QLatin1Char('*'))) {
                term.prefix = true;
                text.chop(1);
            }
        }
        term.typed = s.mid(start, i - start);
        term.pieces = pieces(text);
        if (term.pieces.isEmpty()) {
            if (term.phrase)
                return fail(QStringLiteral("The phrase %1 has no words in it.").arg(term.typed));
            if (term.prefix)
                return fail(QStringLiteral("A * must follow the beginning of a word, as in calib*."));
            return true; // punctuation on its own looks for nothing
        }
        // Stands after the check for empty pieces, so lone punctuation does not count towards the
        // limit.
        if (query.terms.size() >= MaxQueryTerms)
            return fail(QStringLiteral("A search can take at most %1 words and phrases.").arg(MaxQueryTerms));
        query.terms << term;
        return true;
    }

    bool run()
    {
        if (s.size() > MaxQueryLength)
            return fail(QStringLiteral("The search is too long: at most %1 characters.").arg(MaxQueryLength));
        // Each round moves i on or ends the parse: a quote goes to readQuoted, and other
        // characters that are no space are taken by readBare or as a minus sign.
        while (i < s.size()) {
            if (isSpace(s[i])) {
                ++i;
                continue;
            }
            const int k = filterAt();
            if (!(k >= 0 ? readFilter(k) : readTerm()))
                return false;
        }
        bool wanted = false;
        for (const QueryTerm& t : query.terms)
            wanted = wanted || !t.exclude;
        // Filters are no terms, so project:PLAN alone is refused here, as is -draft alone.
        // Searcher::run relies on a term that is not excluded.
        if (!wanted)
            return fail(query.terms.isEmpty()
                            ? QStringLiteral("Type a word to look for.")
                            : QStringLiteral("Type a word to look for: a search cannot only leave words out."));
        return true;
    }
};

} // namespace

bool QueryTerm::needsAdjacency() const
{
    if (pieces.size() > 1)
        return true;
    // One CJK piece of three or more characters is matched by two or more pairs.
    return !pieces.isEmpty() && queryPairs(pieces.first()).size() > 1;
}

// Writes *error only on failure, and accepts a null pointer for it.
std::optional<SearchQuery> parseQuery(const QString& text, QString* error)
{
    Parser p(text);
    if (!p.run()) {
        if (error)
            *error = p.error;
        return std::nullopt;
    }
    return p.query;
}

QString querySyntaxHelp()
{
    return QStringLiteral("Words: all must occur (any case and accents)\n"
                          "\"an exact phrase\"\n"
                          "calib*: words that begin so\n"
                          "-word or -\"a phrase\": leave out what contains it\n"
                          "project:NAME   owner:USER   by:USER (last saved by)\n"
                          "in:documents or in:messages\n"
                          "after:YYYY-MM-DD   before:YYYY-MM-DD");
}

} // namespace Search

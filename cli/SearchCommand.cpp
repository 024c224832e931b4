// vmark search and vmark reindex: the client's search, and building its index, without a window.
#include "Commands.h"
#include "Login.h"
#include "projects/Rights.h"
#include "search/Backfill.h"
#include "search/Searcher.h"
#include "workspace/OutlineReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextStream>

namespace Cli {
namespace {

// searchHelp() states both numbers as plain text, so a change here needs the same change there.
constexpr int DefaultLimit = 20, MaxLimit = 1000;

// The query syntax comes from the search code itself, while the options and the order of the
// output fields are written out here and have to match runSearch().
QString searchHelp()
{
    return QStringLiteral(
               "Usage: vmark search QUERY [--project NAME] [--limit N] [--json] --user NAME [--config FILE]\n"
               "\n"
               "Searches document topics and bodies, discussion messages and catagory and project names in the\n"
               "projects the user is a member of (an administrator: in all of them), as the client's search box\n"
               "does. The words of QUERY may be several arguments; quote a phrase for the shell as well:\n"
               "  vmark search '\"exact phrase\"' budget -draft --user MARA\n"
               "\n") +
           Search::querySyntaxHelp() +
           QStringLiteral("\n"
                          "\n"
                          "  --project NAME     in that project only (as project:NAME)\n"
                          "  --limit N          at most N results, the best first (default 20, at most 1000)\n"
                          "  --json             a JSON array of results instead of lines\n") +
           QString::fromLatin1(LoginOptionsHelp) +
           QStringLiteral("\n"
                          "Each result is a line of tab-separated fields: kind (document, message, catagory or\n"
                          "project), project, document key (a message's document; empty for a name), topic or\n"
                          "subject, snippet.\n"
                          "\n"
                          "Exit codes: 0 results found, 1 none (or no such project), 2 a usage error or a query that\n"
                          "cannot be parsed, 3 a login or connection error.\n");
}

QString reindexHelp()
{
    return QStringLiteral("Usage: vmark reindex [--project NAME] [--rebuild] --user NAME [--config FILE]\n"
                          "\n"
                          "Brings the search index up to the rows: indexes what it lacks (rows written before it or by\n"
                          "other tools), what changed behind its back, and drops what is gone. An interrupted run keeps\n"
                          "what it did; the next one goes on from there. Other users may keep working meanwhile; bodies\n"
                          "that cannot be read are named, and their documents are found by their topics.\n"
                          "Administrators only.\n"
                          "\n"
                          "  --project NAME     only that project's documents, messages and names\n"
                          "  --rebuild          empty the index (of the project) first and build all of it again;\n"
                          "                     until it ends, searches find only what is built\n") +
           QString::fromLatin1(LoginOptionsHelp) +
           QStringLiteral("\n"
                          "Exit codes: 0 built, 1 no such project, 2 a usage error, 3 a login or connection error or\n"
                          "a user who is not an administrator.\n");
}

// These words appear in both the lines and the JSON, so scripts may depend on them, including the
// spelling "catagory", which the help shows too. Document leaves the switch for the return at the
// end; a new kind would also print as "document" until it gets a case of its own.
QString kindName(Search::Kind kind)
{
    switch (kind) {
    case Search::Kind::Message:
        return QStringLiteral("message");
    case Search::Kind::Category:
        return QStringLiteral("catagory");
    case Search::Kind::Project:
        return QStringLiteral("project");
    case Search::Kind::Document:
        break;
    }
    return QStringLiteral("document");
}

// One field of a line: a tab or a line break in it would split the line.
QString field(QString s)
{
    // Each such character becomes one space, so "a\r\nb" turns into "a", two spaces and "b". The
    // field keeps its length and the line its five columns.
    for (QChar& c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// The document a result belongs to; 0 for a catagory or project name.
int documentKey(const Search::SearchResult& r)
{
    // The 0 is what callers test: the lines then leave the column empty and the JSON leaves out
    // "document".
    return r.kind == Search::Kind::Document || r.kind == Search::Kind::Message ? r.documentID : 0;
}

QJsonObject jsonOf(const Search::SearchResult& r)
{
    // "key" is the result's own id whatever its kind, while "document" is added below only when
    // documentKey() finds one. Texts go in unchanged, without field(), because JSON escapes tabs
    // and line breaks itself.
    QJsonObject o{{"kind", kindName(r.kind)},
                  {"key", r.id},
                  {"project", r.projectName},
                  {"path", QJsonArray::fromStringList(r.path)},
                  {"title", r.title},
                  {"who", r.who},
                  {"snippet", r.snippet.text}};
    if (documentKey(r))
        o.insert("document", documentKey(r));
    if (r.when.isValid())
        o.insert("when", r.when.toString(Qt::ISODate));
    // Where the matched words stand in the snippet: start and length, in UTF-16 units.
    QJsonArray marks;
    // In the snippet "the budget plan" a match on "budget" gives [4, 6]. The array is written even
    // when it is empty, unlike "document" and "when".
    for (const Search::Snippet::Mark& m : r.snippet.marks)
        marks.append(QJsonArray{int(m.start), int(m.length)});
    o.insert("marks", marks);
    return o;
}

// Parses and checks everything that needs no database, then logs in, searches and prints. Results
// go to standard output and remarks to standard error, so a script can read the results alone.
int runSearch(const QStringList& arguments, Io& io)
{
    QStringList args = arguments;
    LoginOptions login;
    QString problem, project, limitText;
    bool projectGiven = false, limitGiven = false;
    // Each call removes what it recognises, and what remains in args at the end is the query. The
    // first call that fails stops the chain, so problem holds its message.
    if (!takeLoginOptions(args, login, &problem) ||
        !takeOption(args, QStringLiteral("--project"), &project, &projectGiven, &problem) ||
        !takeOption(args, QStringLiteral("--limit"), &limitText, &limitGiven, &problem))
        return usageError(io, problem, "search");
    // removeAll() answers how many it removed, so a repeated --json does no harm. It has to go
    // before the loop below, which refuses whatever still starts with two dashes.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    // A single dash starts an excluded word; two start an option.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--")))
            return usageError(io, QStringLiteral("unknown argument '%1'").arg(a), "search");
    int limit = DefaultLimit;
    if (limitGiven) {
        bool number = false;
        limit = limitText.toInt(&number);
        // A text that is not a number is caught by the flag, and 0, -5 and 1001 by the range.
        if (!number || limit < 1 || limit > MaxLimit)
            return usageError(io, QStringLiteral("--limit takes a number from 1 to %1").arg(MaxLimit), "search");
    }
    // projectGiven tells a blank value from an absent option; without it "--project=" would search
    // all of the user's projects.
    if (projectGiven && project.trimmed().isEmpty())
        return usageError(io, QStringLiteral("--project needs a project's name"), "search");
    // Joined without a separator, arguments that are empty or hold only blanks leave nothing, so a
    // query of '' or ' ' is refused like a missing one.
    if (args.join(QString()).trimmed().isEmpty())
        return usageError(io, QStringLiteral("say what to look for: vmark search QUERY"), "search");
    // The words are joined with spaces into one text: the arguments budget and -draft become
    // "budget -draft". A phrase keeps its quotes only if the shell was made to pass them on.
    std::optional<Search::SearchQuery> query = Search::parseQuery(args.join(' '), &problem);
    if (!query)
        return usageError(io, problem, "search");
    if (projectGiven) {
        // The query may name its own project. The same name in another case is no conflict, so
        // project:alpha goes with --project Alpha, and the option's spelling is then used.
        if (!query->project.isEmpty() && query->project.compare(project, Qt::CaseInsensitive) != 0)
            return usageError(io, QStringLiteral("--project and project: name different projects"), "search");
        query->project = project;
    }

    // Bad options and unparsable queries have been reported by now, before any password is asked
    // for.
    const std::unique_ptr<LoggedIn> in = logIn(login, io);
    if (!in)
        return LoginError;
    const Search::SearchOutcome outcome = Search::Searcher(in->db, in->session).run(*query, limit);
    if (!outcome.problem.isEmpty()) {
        io.err << "vmark: " << outcome.problem << '\n';
        // Otherwise a prefix that stands for too many words: the query must be typed narrower.
        return outcome.noSuchProject ? NothingFound : UsageError;
    }
    if (json) {
        QJsonArray list;
        for (const Search::SearchResult& r : outcome.results)
            list.append(jsonOf(r));
        // With no results this is still an empty array, so whoever reads standard output gets
        // valid JSON each time.
        io.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    else {
        for (const Search::SearchResult& r : outcome.results)
            io.out << kindName(r.kind) << '\t' << field(r.projectName) << '\t'
                   << (documentKey(r) ? QString::number(documentKey(r)) : QString()) << '\t' << field(r.title) << '\t'
                   << field(r.snippet.text) << '\n';
    }
    if (outcome.results.isEmpty())
        io.err << "vmark: " << Search::NoResultsText << '\n';
    if (outcome.more)
        io.err << "vmark: there are more results than the " << limit << " shown (--limit N shows more)\n";
    // A search over an index that lags behind the rows would miss things without a word.
    const qsizetype missing = Search::Backfill(in->db, in->session.site).pending().size();
    // The count is asked for without a project, even when the search was limited to one. It is
    // only a remark and leaves the exit code as it is.
    if (missing > 0)
        io.err << "vmark: the search index lacks " << QLocale(QLocale::English).toString(missing)
               << " documents, messages or names, which this search could not find; an administrator's "
                  "'vmark reindex' builds them\n";
    return outcome.results.isEmpty() ? NothingFound : Success;
}

// Goes from the arguments through the login and the administrator check to the index: it empties
// it if asked, lists what is pending, then builds that. Progress goes to standard output, refusals
// and unreadable texts to standard error.
int runReindex(const QStringList& arguments, Io& io)
{
    QStringList args = arguments;
    LoginOptions login;
    QString problem, project;
    bool projectGiven = false;
    if (!takeLoginOptions(args, login, &problem) ||
        !takeOption(args, QStringLiteral("--project"), &project, &projectGiven, &problem))
        return usageError(io, problem, "reindex");
    const bool rebuild = args.removeAll(QStringLiteral("--rebuild")) > 0;
    // This command takes no free words, so anything left after the options were removed is an
    // error.
    if (!args.isEmpty())
        return usageError(io, QStringLiteral("unknown argument '%1'").arg(args.first()), "reindex");
    if (projectGiven && project.trimmed().isEmpty())
        return usageError(io, QStringLiteral("--project needs a project's name"), "reindex");

    const std::unique_ptr<LoggedIn> in = logIn(login, io);
    if (!in)
        return LoginError;
    // Needs the session, so it follows the login, and it stands before the first call that changes
    // the index.
    if (!Rights::isAdministrator(in->session)) {
        io.err << "vmark: only an administrator may build the search index\n";
        return LoginError;
    }
    // Stays empty for the whole index; clear() and pending() get the same value, so both work on
    // the same range.
    std::optional<int> projectID;
    if (projectGiven) {
        projectID = findProjectId(in->db, project);
        // Tests the number and not whether the optional is filled: findProjectId() answers 0 for
        // an unknown name, and that 0 must not go on to clear() as if it were a project.
        if (!*projectID) {
            io.err << "vmark: there is no project named \"" << project << "\"\n";
            return NothingFound;
        }
    }
    // Fixes the grouping of digits whatever the machine's locale: 12345 is printed as "12,345".
    const QLocale english(QLocale::English);
    const QString of = projectGiven ? " of " + project : QString();
    Search::Backfill backfill(in->db, in->session.site);
    if (rebuild) {
        io.out << "Emptying the search index" << of << "...\n";
        // Pushes the line out of the stream's buffer before the work starts; otherwise it could
        // show up only after the index has been emptied.
        io.out.flush();
        backfill.clear(projectID);
    }
    // Must come after clear(): the list holds what the index lacks, so once the index is emptied
    // it covers everything to be rebuilt. Taken earlier, it would miss what was indexed until
    // then.
    const QList<Search::BackfillItem> items = backfill.pending(projectID);
    if (items.isEmpty()) {
        io.out << "The search index" << of << " is up to date.\n";
        return Success;
    }
    io.out << "Indexing " << english.toString(items.size()) << " documents, messages and names" << of << "...\n";
    io.out.flush();
    QStringList skipped;
    // The count at the last printed line. The callback compares the tenths reached by done and by
    // shown: with 25 items counted one by one, 2 gives 20 / 25 = 0 and prints nothing, 3 gives 30
    // / 25 = 1 and prints, and the next line comes at 5.
    int shown = 0;
    Search::backfillAll(backfill, items, &skipped, [&](int done, int total) {
        // A line every tenth of the way, and at the end.
        if (done == total || done * 10 / total > shown * 10 / total) {
            io.out << english.toString(done) << " of " << english.toString(total) << '\n';
            io.out.flush();
            shown = done;
        }
        return true;
    });
    // Items named here are part of the total printed below, and they leave the exit code at
    // Success.
    for (const QString& s : skipped)
        io.err << "vmark: the text could not be read, found by its topic only: " << s << '\n';
    io.out << "The search index" << of << " is complete: " << english.toString(items.size()) << " items indexed";
    if (!skipped.isEmpty())
        io.out << ", " << english.toString(skipped.size()) << " of them without their text";
    io.out << ".\n";
    return Success;
}

} // namespace

// The help text is put together when the command is created, not when somebody asks for it.
Command searchCommand()
{
    return Command{QStringLiteral("search"), QStringLiteral("searches documents, messages and names"), searchHelp(),
                   runSearch};
}

Command reindexCommand()
{
    return Command{QStringLiteral("reindex"), QStringLiteral("builds the search index (administrators)"),
                   reindexHelp(), runReindex};
}

} // namespace Cli

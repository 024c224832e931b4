// vmark pdf: a project, or one document, as the client's PDF exports write them.
#include "Commands.h"
#include "Login.h"
#include "db/Errors.h"
#include "documents/DocumentStore.h"
#include "pdf/DocumentPdf.h"
#include "pdf/PdfFile.h"
#include "pdf/PdfSections.h"
#include "pdf/ProjectPdf.h"
#include "workspace/OutlineReader.h"

#include <QDateTime>
#include <QDir>
#include <QTextDocument>
#include <QTextStream>

namespace Cli {
namespace {

// The exit codes are spelled out in this text and have to follow the Exit enum when a code changes
// its meaning.
QString help()
{
    return QStringLiteral(
               "Usage: vmark pdf --project NAME [-o FILE] --user NAME [--config FILE]\n"
               "       vmark pdf --document KEY [-o FILE] --user NAME [--config FILE]\n"
               "\n"
               "Writes a whole project, or one document, as a paginated PDF with bookmarks: the same file as the\n"
               "client's Reports > \"Project Document as PDF...\" and File > \"Export as PDF...\".\n"
               "\n"
               "  --project NAME     the project of that name; you must be a member (or an administrator)\n"
               "  --document KEY     the document with that key, in a project you may open\n"
               "  -o, --output FILE  the PDF to write (default: the project's name or the document's topic and\n"
               "                     \".pdf\", in the current folder); an existing file is replaced, and stays as\n"
               "                     it was when the export fails\n") +
           QString::fromLatin1(LoginOptionsHelp) +
           QStringLiteral("\n"
                          "Exit codes: 0 written, 1 no such project or document, 2 a usage error, 3 a login,\n"
                          "connection or rights error, 4 the PDF could not be written.\n");
}

// What the arguments ask for, an empty string standing for an option not given. runPdf() lets a
// request through only when exactly one of project and document is filled; an empty output makes
// outputPath() derive the file name.
struct Request {
    QString project;
    QString document;
    QString output;
};

// Takes "--name VALUE" or "--name=VALUE" at i; false when the argument is not this option.
bool option(const QStringList& args, qsizetype& i, const QStringList& names, QString* value, bool* missing)
{
    const QString& a = args[i];
    for (const QString& name : names) {
        if (a == name) {
            if (i + 1 >= args.size()) {
                *missing = true;
                // i stays on the option itself, so the caller can name it in its message as
                // args[i].
                return true;
            }
            *value = args[++i];
            // i now stands on the value, and the caller's loop steps past it to the next argument.
            return true;
        }
        // Only names with two dashes take the = form: "--output=plan.pdf" gives "plan.pdf", while
        // "-o=plan.pdf" matches nothing and is reported as unknown. "--output=" gives an empty
        // value and is not counted as missing.
        if (name.startsWith("--") && a.startsWith(name + '=')) {
            *value = a.mid(name.size() + 1);
            return true;
        }
    }
    return false;
}

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

// An absolute path given with -o is kept; a relative one is resolved against the current folder.
// Only the name made from the title gets ".pdf" added, a given name is used as typed.
QString outputPath(const QString& given, const QString& title)
{
    return QDir::current().absoluteFilePath(given.isEmpty() ? PdfFile::nameFor(title) + ".pdf" : given);
}

// Called after commit(), so the line appears only when that call has returned without throwing.
int written(Io& io, int pages, const QString& path)
{
    io.out << "PDF written (" << pagesText(pages) << "): " << QDir::toNativeSeparators(path) << '\n';
    return Success;
}

int exportProject(LoggedIn& in, const Request& r, Io& io)
{
    // An id of 0 means that no project has this name; the read below is then skipped and refusal
    // stays empty.
    const int id = findProjectId(in.db, r.project);
    QString refusal;
    const std::optional<ProjectPdfInfo> project =
        id ? readProjectForPdf(in.db, in.session, id, &refusal) : std::nullopt;
    if (!project) {
        // A project that was found by name but gone by the time it was read counts as not
        // existing. Any other refusal is a matter of rights and exits with LoginError. The test of
        // id matters because the empty refusal of an unknown name also differs from
        // ProjectGoneText.
        if (id && refusal != ProjectGoneText) {
            io.err << "vmark: " << refusal << '\n';
            return LoginError;
        }
        io.err << "vmark: there is no project named \"" << r.project << "\"\n";
        return NothingFound;
    }
    ProjectOutline outline;
    readProjectOutline(in.db, project->name, outline);

    const QString path = outputPath(r.output, project->name);
    PdfFile file(path);
    ProjectPdf writer(in.db, in.session.site);
    const ProjectPdf::Result result = file.write([&] {
        return writer.write(*project, ProjectPdf::nodesOf(outline),
                            ProjectPdf::Options{in.session.user, QDateTime::currentDateTime()}, file.device());
    });
    // An exception while the pages are written skips this call, so an unfinished PDF is never
    // committed.
    file.commit();
    return written(io, result.pages, path);
}

int exportDocument(LoggedIn& in, const Request& r, Io& io)
{
    bool number = false;
    const int key = r.document.toInt(&number);
    // Text such as "12a" fails the conversion; 0 is excluded because it stands for no key, and
    // negative numbers with it.
    if (!number || key <= 0)
        return usageError(io, QStringLiteral("--document takes a document's key, a number"), "pdf");
    DocumentStore store(in.db, in.session.site);
    const std::optional<StoredDocument> document = store.readDocument(key);
    const int projectID = document ? store.projectOf(key) : 0;
    if (!document || projectID == 0) {
        io.err << "vmark: there is no document with the key " << key << '\n';
        return NothingFound;
    }
    QString refusal;
    // The user's rights come from the document's project, and they are checked before the body is
    // read. The project's details are not needed here, only whether the read succeeds.
    if (!readProjectForPdf(in.db, in.session, projectID, &refusal)) {
        io.err << "vmark: " << refusal << '\n';
        return refusal == ProjectGoneText ? NothingFound : LoginError;
    }

    // A body that cannot be read does not stop the export: a warning goes to standard error, the
    // PDF is still written and the exit code is Success.
    const StoredBody body = store.readBody(key);
    QTextDocument content;
    PdfSections::setStoredBody(&content, body);
    if (body.state != StoredBody::State::Found)
        io.err << "vmark: the document's text could not be read; the PDF says why\n";

    const QString path = outputPath(r.output, document->topic);
    PdfFile file(path);
    const int pages = file.write([&] { return DocumentPdf::write(content, document->topic, file.device()); });
    file.commit();
    return written(io, pages, path);
}

int runPdf(const QStringList& arguments, Io& io)
{
    QStringList args = arguments;
    LoginOptions login;
    QString problem;
    // Has to run before the loop below, which would refuse --user and --config as unknown
    // arguments.
    if (!takeLoginOptions(args, login, &problem))
        return usageError(io, problem, "pdf");
    Request r;
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (!option(args, i, {"--project"}, &r.project, &missing) &&
            !option(args, i, {"--document"}, &r.document, &missing) &&
            !option(args, i, {"-o", "--output"}, &r.output, &missing))
            return usageError(io, QStringLiteral("unknown argument '%1'").arg(args[i]), "pdf");
        if (missing)
            return usageError(io, QStringLiteral("%1 needs a value").arg(args[i]), "pdf");
    }
    // Equal means both are empty or both are filled, and either is an error. An empty value, as in
    // "--project=", counts as not given.
    if (r.project.isEmpty() == r.document.isEmpty())
        return usageError(io, QStringLiteral("name either a project (--project NAME) or a document (--document KEY)"),
                          "pdf");

    // The arguments are parsed before the login, so a mistyped option is reported without
    // connecting or asking for a password.
    const std::unique_ptr<LoggedIn> in = logIn(login, io);
    if (!in)
        return LoginError;
    return r.project.isEmpty() ? exportDocument(*in, r, io) : exportProject(*in, r, io);
}

} // namespace

Command pdfCommand()
{
    return Command{QStringLiteral("pdf"), QStringLiteral("writes a project or a document as a PDF"), help(), runPdf};
}

} // namespace Cli

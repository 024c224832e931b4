// Reports > "Formatted Project Document": the open project's outline as one HTML page in WorkDir,
// opened in the desktop's browser.
#include "activity/ProjectReportWriter.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "documents/DocumentStore.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

namespace {
const char ReportName[] = "vmarkTemp.html";
const char PicturePrefix[] = "vm_";

// Picture files of an earlier report: this run numbers its own from 1 again.
void removeOldPictures(const QString& dir)
{
    static const QRegularExpression name(QStringLiteral("^vm_[0-9]+\\.(png|jpg|gif|bmp)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QDir folder(dir);
    for (const QString& file : folder.entryList({"vm_*"}, QDir::Files))
        if (name.match(file).hasMatch())
            folder.remove(file);
}

// Status bar text while the report runs; "Ready" again however the run ends.
class Progress {
public:
    explicit Progress(QLabel* label) : m_label(label) {}
    ~Progress() { m_label->setText("Ready"); }
    void show(int done, int total)
    {
        m_label->setText(QStringLiteral("Writing the report: %1 of %2 documents").arg(done).arg(total));
        // Repaint without taking input: the outline must not change under the walk.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QLabel* m_label;
};
} // namespace

void TVellumark::StructuredProjectDocument1Click()
{
    HourglassCursor hourglass;
    ProjectTree->setFocus();
    const QString path = WorkDir + ReportName;
    removeOldPictures(WorkDir);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));

        Progress progress(StatusPanel0);
        DocumentStore store(mySQLDatabase1, session.site);
        ProjectReportWriter writer(
            store, {WorkDir, PicturePrefix, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)});
        writer.write(ProjectTree->outline(), file, [&progress](int done, int total) { progress.show(done, total); });
        if (!file.flush())
            throw FileError(QStringLiteral("Cannot write the report: %1").arg(file.errorString()));
    }
    if (!QFile::exists(path)) {
        Dialogs::instance().showMessage("Can't open file: " + path);
        return;
    }
    // Without a browser the page is still there: say where.
    Shell::instance().open(path, [shown = QDir::toNativeSeparators(path)] {
        Dialogs::instance().showMessage("The report was written to " + shown + ".");
    });
}

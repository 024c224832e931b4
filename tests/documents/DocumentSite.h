#pragma once
// A client on a fresh database with a project "Plan" and its category "Chapters", whose bodies go to
// the central database or to the shared folder. Each test's site adds its own documents. Helpers
// for bodies and the outline.

#include "ClientFixture.h"
#include "OutlineFind.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QtTest>

inline QByteArray bodyWithText(const QString& text)
{
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    editor.addLine(text, 1);
    return editor.saveBody();
}

// The text of a stored body, paragraphs joined by new lines.
inline QString bodyText(const QByteArray& bytes)
{
    Body body;
    QString error;
    if (!BodyReader::read(bytes, body, &error))
        return "unreadable: " + error;
    QStringList lines;
    for (const BodyParagraph& p : body.paragraphs) {
        QString line;
        for (const BodyItem& item : p.items)
            line += item.text;
        lines << line;
    }
    return lines.join('\n');
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void typeInto(RichEditor* editor, const QString& text)
{
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

struct DocumentSite {
    ClientFixture f;
    ProjectData data{f.db};
    int project = 0, chapters = 0;
    QString documentsDir;
    bool asFiles;

    // `users` join ADMIN as members of the project, each with the password "pw".
    explicit DocumentSite(bool files, const QStringList& users = {}) : asFiles(files)
    {
        documentsDir = f.db.sharedDir() + "/documents";
        QDir().mkpath(documentsDir);
        f.db.exec("update global_settings set SaveAsFiles = " + QString(asFiles ? "1" : "0"));
        for (const QString& user : users)
            f.addUser(user, "pw");
        project = data.project("Plan", "ADMIN", QStringList{"ADMIN"} + users);
        chapters = data.catagory(project, "Chapters");
    }

    QString bodyFile(int id) const { return documentsDir + "/" + QString::number(id) + ".rvf"; }

    // Puts the body in the store the site was made with, replacing any there.
    void storeBody(int id, const QByteArray& bytes) const
    {
        if (asFiles) {
            QFile file(bodyFile(id));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        else {
            f.db.exec("delete from req_objects where RequirementID = :id", {{"id", id}});
            f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)", {{"id", id}, {"d", bytes}});
        }
    }

    QByteArray storedBody(int id) const
    {
        if (asFiles)
            return readFile(bodyFile(id));
        return f.db.scalar("select Document from req_objects where RequirementID = :id", {{"id", id}}).toByteArray();
    }

    // Logs in on `app` and opens "Plan"; false when the login or the project's outline failed.
    static bool openProject(AppWindows& app, const QString& user)
    {
        if (!ClientFixture::login(app, user, user == "ADMIN" ? "ADMIN" : "pw"))
            return false;
        TVellumark* m = app.Vellumark;
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Plan"));
        return m->ProjectTree->rootNode() != nullptr;
    }

    // Starts the client and opens the project as `user`; null on failure.
    TVellumark* open(const QString& user = "ADMIN")
    {
        f.start();
        f.writeSettings();
        return openProject(*f.windows, user) ? f.main() : nullptr;
    }

    static void select(TVellumark* m, const QString& caption)
    {
        OutlineNode* n = findNode(m->ProjectTree, caption);
        QVERIFY2(n, qPrintable(caption));
        m->ProjectTree->setCurrentItem(n);
    }
};

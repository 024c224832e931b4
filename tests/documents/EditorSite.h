#pragma once
// A logged-in client with one project: a category "Chapters" holding documents whose bodies the
// test gives, stored in the central database. Helpers to select nodes and text in the editor.

#include "ClientFixture.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "richview/RichEditor.h"
#include "richview/StyleFormats.h"

#include <QComboBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

struct EditorSite {
    ClientFixture f;
    ProjectData data{f.db};
    int project = 0, catagory = 0;
    TVellumark* m = nullptr;

    EditorSite()
    {
        project = data.project("Plan", "ADMIN", {"ADMIN"});
        catagory = data.catagory(project, "Chapters");
    }

    // A document under the category; an empty body leaves it without a stored body.
    int document(const QString& topic, const QByteArray& body) const
    {
        const int id = data.document(catagory, 2, topic);
        if (!body.isNull())
            f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)", {{"id", id}, {"d", body}});
        return id;
    }

    QByteArray storedBody(int id) const
    {
        return f.db.scalar("select Document from req_objects where RequirementID = :id", {{"id", id}}).toByteArray();
    }

    int updates() const { return f.db.scalar("select count(*) from activity_log where Note = 'UPD_DOC'").toInt(); }

    // Starts the client, logs in as ADMIN and opens the project; false on failure.
    bool open()
    {
        f.start();
        f.writeSettings();
        if (!f.login("ADMIN", "ADMIN"))
            return false;
        m = f.main();
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Plan"));
        return true;
    }

    void selectProject() const { m->ProjectTree->setCurrentItem(m->ProjectTree->rootNode()); }

    // Selects the outline node with this caption (categories show as "  ...Name").
    bool select(const QString& caption) const
    {
        for (OutlineNode* n = m->ProjectTree->rootNode(); n; n = OutlineTree::nextNode(n)) {
            if (n->text(0) == caption) {
                m->ProjectTree->setCurrentItem(n);
                return true;
            }
        }
        return false;
    }
};

// Selects the first occurrence of text in the editor; false when it is not there.
inline bool selectText(RichEditor* editor, const QString& text)
{
    const QTextCursor found = editor->document()->find(text);
    if (found.isNull())
        return false;
    editor->setTextCursor(found);
    return true;
}

// The caret just inside the first occurrence of text (after its first character).
inline bool caretInto(RichEditor* editor, const QString& text)
{
    QTextCursor found = editor->document()->find(text);
    if (found.isNull())
        return false;
    found.setPosition(found.selectionStart() + 1);
    editor->setTextCursor(found);
    return true;
}

// The text style number of the character at the start of the first occurrence of text.
inline int styleOf(const RichEditor* editor, const QString& text)
{
    const QTextCursor found = editor->document()->find(text);
    if (found.isNull())
        return -1;
    QTextCursor c(editor->document());
    c.setPosition(found.selectionStart() + 1);
    return StyleFormats::textStyleOf(c.charFormat());
}

// The paragraph style number of the paragraph holding text.
inline int paraStyleOf(const RichEditor* editor, const QString& text)
{
    const QTextCursor found = editor->document()->find(text);
    return found.isNull() ? -1 : StyleFormats::paraStyleOf(found.block().blockFormat());
}

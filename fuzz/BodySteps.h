#pragma once
// What every input to the body reader must survive, shared by the fuzzer and by the test that
// replays the fuzzer's finds: whatever the editor accepts must lay out, export to RTF and HTML, and
// save to a body that reads back with the same paragraphs; whatever it refuses must say why.

#include "richview/BodyFormat.h"
#include "richview/HtmlWriter.h"
#include "richview/RichEditor.h"
#include "richview/RtfWriter.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QString>

// Loads `data` into `editor`, whose style sheet is `sheet` (reset to the default first), and runs
// every step on what it accepted. Returns the step that failed, or nothing.
inline QString runBodySteps(RichEditor& editor, StyleSheet& sheet, QByteArrayView data)
{
    sheet = StyleSheet::createDefault();
    QString error;
    if (!editor.loadBody(data, &error))
        return error.isEmpty() ? QStringLiteral("refused without a reason") : QString();
    editor.reformat();

    if (!RtfWriter::toRtf(editor.document(), sheet).startsWith("{\\rtf1"))
        return QStringLiteral("RTF export");
    QBuffer html;
    html.open(QIODevice::WriteOnly);
    // Picture files cannot be written there: the page is still written, and the failure reported.
    HtmlWriter::write(editor, &html, {.title = "t", .imageFolder = "/nonexistent/vellumark-fuzz", .imagePrefix = "vm_"});
    if (!html.data().contains("</html>"))
        return QStringLiteral("HTML export");

    Body again;
    if (!BodyReader::read(editor.saveBody(), again, &error))
        return "saved body unreadable: " + error;
    if (again.paragraphs.size() != editor.document()->blockCount())
        return QStringLiteral("saved body has %1 paragraphs, the editor %2")
            .arg(again.paragraphs.size())
            .arg(editor.document()->blockCount());
    return {};
}

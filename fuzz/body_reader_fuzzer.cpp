// Feeds arbitrary bytes to the editor as a body. Whatever it accepts must lay out, export to RTF
// and HTML, and save to a body that reads back with the same paragraphs; whatever it refuses must
// say why.

#include "richview/BodyFormat.h"
#include "richview/HtmlWriter.h"
#include "richview/RichEditor.h"
#include "richview/RtfWriter.h"

#include <QApplication>
#include <QBuffer>
#include <cstdlib>

namespace {
StyleSheet* sheet;
RichEditor* editor;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "body_reader_fuzzer";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    sheet = new StyleSheet;
    editor = new RichEditor(sheet);
    editor->resize(900, 600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    *sheet = StyleSheet::createDefault();
    QString error;
    if (!editor->loadBody(QByteArrayView(data, qsizetype(size)), &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    editor->reformat();

    if (!RtfWriter::toRtf(editor->document(), *sheet).startsWith("{\\rtf1"))
        std::abort();
    QBuffer html;
    html.open(QIODevice::WriteOnly);
    // Picture files cannot be written there: the page is still written, and the failure reported.
    HtmlWriter::write(*editor, &html,
                      {.title = "t", .imageFolder = "/nonexistent/vellumark-fuzz", .imagePrefix = "vm_"});
    if (!html.data().contains("</html>"))
        std::abort();

    Body again;
    if (!BodyReader::read(editor->saveBody(), again, &error))
        std::abort();
    if (again.paragraphs.size() != editor->document()->blockCount())
        std::abort();
    return 0;
}

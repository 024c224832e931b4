// Feeds arbitrary bytes to the body reader. Whatever it accepts must load into a document, lay out,
// and save to a body that reads back with the same paragraphs; whatever it refuses must say why.

#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "body_reader_fuzzer";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Body body;
    QString error;
    if (!BodyReader::read(QByteArrayView(data, qsizetype(size)), body, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    StyleSheet sheet = StyleSheet::createDefault();
    QTextDocument doc;
    BodyDocument::load(body, sheet, &doc);
    doc.setTextWidth(816);
    doc.documentLayout()->documentSize();

    const Body saved = BodyDocument::save(&doc, sheet, BodySaveOptions::full());
    Body again;
    if (!BodyReader::read(BodyWriter::write(saved), again, &error))
        std::abort();
    if (again.paragraphs.size() != saved.paragraphs.size() || again.pictures.size() != saved.pictures.size())
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to the editor as a body and aborts when a step of BodySteps.h fails. Its
// finds go to tests/richview/fuzz-regressions/, where the test runs the same steps on each.

#include "BodySteps.h"

#include <QApplication>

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
    const QString failed = runBodySteps(*editor, *sheet, QByteArrayView(data, qsizetype(size)));
    if (!failed.isEmpty())
        qFatal("%s", qPrintable(failed)); // aborts: the input becomes a crasher
    return 0;
}

// Feeds arbitrary bytes to the search box's parser and the tokeniser, and aborts when a step of
// QuerySteps.h fails. Its finds go to tests/search/fuzz-regressions/, where the test runs the same
// steps on each.

#include "QuerySteps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString failed = runQuerySteps(QByteArrayView(data, qsizetype(size)));
    if (!failed.isEmpty())
        qFatal("%s", qPrintable(failed)); // aborts: the input becomes a crasher
    return 0;
}

#pragma once
// One document as a paginated PDF: its topic as the title, then its body with every format and
// picture, "Page x of n" in the footer, and a bookmark on the title.

#include <QString>
#include <functional>

class QIODevice;
class QTextDocument;

namespace DocumentPdf {

// Writes `body` (which is left as it is) to out and answers the number of pages. `onPage` is told
// the pages painted so far. Throws FileError.
int write(const QTextDocument& body, const QString& topic, QIODevice* out,
          const std::function<void(int pages)>& onPage = {});

} // namespace DocumentPdf
